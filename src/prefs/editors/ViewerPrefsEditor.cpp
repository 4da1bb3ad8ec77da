#include "prefs/editors/ViewerPrefsEditor.h"

#include "prefs/ViewerPrefs.h"
#include "qkv/QkvComboBox.h"
#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvSlider.h"
#include "utils/ScanInt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QColor chooseWithDialog(const QColor& initial, QWidget* parent)
{
    return QColorDialog::getColor(initial, parent);
}

void showColour(QToolButton* button, const QColor& colour)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Button, QBrush(colour, Qt::SolidPattern));
    button->setPalette(palette);
    button->setAutoFillBackground(true);
}

const char* const kFrameNumber = "Frame Number";
const char* const kBaseClip = "Base Clip";
const char* const kFullUpdate = "Full Update";

} // namespace

QColor (*ViewerPrefsEditor::colourChooser_)(const QColor&, QWidget*) = chooseWithDialog;

ViewerPrefsEditor::ViewerPrefsEditor(ViewerPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<ViewerPrefs*>(prefs->clone()))
{
    const int32_t options = prefs_->getEditorOptions();
    const bool transparencies = options & ViewerPrefs::SHOW_TRANSPARENCIES;
    const bool trackerDisplay = options & ViewerPrefs::SHOW_TRACKER_DISPLAY;
    const int u = transparencies ? 5 : 2;
    const int v = trackerDisplay ? u + 12 : u + 3;

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(5, 5, 5, 5);
    auto* grid = new QGridLayout();
    box->addLayout(grid);
    box->addStretch();

    auto makeTileRow = [&](int row, const QString& label, QkvSlider*& slider, QkvIntEditSlider*& edit) {
        grid->addWidget(new QLabel(label, this), row, 0);
        slider = new QkvSlider(5, 12, 1, 5, Qt::Horizontal, this);
        grid->addWidget(slider, row, 1);
        edit = new QkvIntEditSlider(this);
        edit->setMaxLength(3);
        edit->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        edit->setMinimum(slider->minimum());
        edit->setMaximum(slider->maximum());
        grid->addWidget(edit, row, 2);
    };
    makeTileRow(0, tr("X Tile Size"), xSlider_, xEdit_);
    makeTileRow(1, tr("Y Tile Size"), ySlider_, yEdit_);

    if (transparencies) {
        auto makeTransparencyRow = [&](int row, const QString& label) {
            grid->addWidget(new QLabel(label, this), row, 0);
            auto* edit = new QkvFloatEditSlider(this);
            edit->setMinimum(0.0f);
            edit->setMaximum(1.0f);
            edit->installEventFilter(this);
            grid->addWidget(edit, row, 1, 1, 2);
            return edit;
        };
        transparencyEdit_ = makeTransparencyRow(2, tr("Effect stack overlay transparency"));
        selectionEdit_ = makeTransparencyRow(3, tr("Selection list overlay transparency"));
        roiEdit_ = makeTransparencyRow(4, tr("ROI overlay transparency"));
    }

    scrollDuringPlayBox_ = new QCheckBox(tr("Update scroll during play"), this);
    grid->addWidget(scrollDuringPlayBox_, u, 0, 1, 3);
    glVideoSyncBox_ = new QCheckBox(tr("Use GL Video Sync"), this);
    if (!ViewerPrefs::isVideoSyncSupported()) {
        glVideoSyncBox_->setEnabled(false);
        glVideoSyncBox_->setToolTip(tr("This display does not support GL video sync"));
    }
    grid->addWidget(glVideoSyncBox_, u + 1, 0, 1, 3);

    grid->addWidget(new QLabel(tr("Update on Drag"), this), u + 2, 0);
    dragBox_ = new QComboBox(this);
    dragBox_->addItem(QString::fromLatin1(kFrameNumber));
    if (options & ViewerPrefs::SHOW_BASE_CLIP_DRAG)
        dragBox_->addItem(QString::fromLatin1(kBaseClip));
    dragBox_->addItem(QString::fromLatin1(kFullUpdate));
    grid->addWidget(dragBox_, u + 2, 1, 1, 2);

    if (trackerDisplay) {
        grid->addWidget(new QLabel(tr("Tracker display type"), this), u + 3, 0);
        markerBox_ = new QkvComboBox(this);
        markerBox_->insertItem(0, QStringLiteral("Dot"));
        markerBox_->insertItem(1, QStringLiteral("Cross"));
        markerBox_->insertItem(2, QStringLiteral("Triangle"));
        grid->addWidget(markerBox_, u + 3, 1, 1, 2);

        const QString labels[8] = {
            tr("Tracker colour (base)"), tr("Tracker colour (selected)"), tr("Tracker colour (un-solved)"),
            tr("Tracker colour (bad)"),  tr("Tracker colour (okay)"),     tr("Tracker colour (good)"),
            tr("Tracker colour (error)"), tr("Tracker colour (missing)"),
        };
        for (int i = 0; i < 8; ++i) {
            grid->addWidget(new QLabel(labels[i], this), u + 4 + i, 0);
            markerColourButtons_[i] = new QToolButton(this);
            grid->addWidget(markerColourButtons_[i], u + 4 + i, 1);
        }
    }

    grid->addWidget(new QLabel(tr("Background Colour"), this), v, 0);
    backgroundButton_ = new QToolButton(this);
    grid->addWidget(backgroundButton_, v, 1);

    xEdit_->setText(QString::number(editPrefs_->xTileSize_));
    yEdit_->setText(QString::number(editPrefs_->yTileSize_));

    connect(xSlider_, &QSlider::valueChanged, this, &ViewerPrefsEditor::xSliderChanged);
    connect(xEdit_, &QLineEdit::textChanged, this, &ViewerPrefsEditor::xTextChanged);
    connect(ySlider_, &QSlider::valueChanged, this, &ViewerPrefsEditor::ySliderChanged);
    connect(yEdit_, &QLineEdit::textChanged, this, &ViewerPrefsEditor::yTextChanged);
    if (transparencies) {
        // Focus loss and Return reach the slots through the event filter;
        // a value dragged with the mouse arrives through returnPressed.
        connect(transparencyEdit_, &QLineEdit::returnPressed, this, &ViewerPrefsEditor::transparencyEditChanged);
        connect(selectionEdit_, &QLineEdit::returnPressed, this, &ViewerPrefsEditor::selectionEditChanged);
        connect(roiEdit_, &QLineEdit::returnPressed, this, &ViewerPrefsEditor::roiEditChanged);
    }
    connect(scrollDuringPlayBox_, &QCheckBox::toggled, this, &ViewerPrefsEditor::scrollDuringPlayChanged);
    connect(glVideoSyncBox_, &QCheckBox::toggled, this, &ViewerPrefsEditor::glVideoSyncChanged);
    connect(dragBox_, &QComboBox::textActivated, this, &ViewerPrefsEditor::dragChanged);
    if (trackerDisplay) {
        connect(markerBox_, &QComboBox::activated, this, &ViewerPrefsEditor::markerBoxChanged);
        void (ViewerPrefsEditor::*const handlers[8])() = {
            &ViewerPrefsEditor::markerColourClicked,         &ViewerPrefsEditor::markerColourSelectedClicked,
            &ViewerPrefsEditor::markerColourUnsolvedClicked, &ViewerPrefsEditor::markerColourBadClicked,
            &ViewerPrefsEditor::markerColourOkayClicked,     &ViewerPrefsEditor::markerColourGoodClicked,
            &ViewerPrefsEditor::markerColourErrorLineClicked, &ViewerPrefsEditor::markerColourMissingClicked,
        };
        for (int i = 0; i < 8; ++i)
            connect(markerColourButtons_[i], &QToolButton::clicked, this, handlers[i]);
    }
    connect(backgroundButton_, &QToolButton::clicked, this, &ViewerPrefsEditor::backgroundColourClicked);

    refresh();
}

ViewerPrefsEditor::~ViewerPrefsEditor()
{
    delete editPrefs_;
}

QToolButton* ViewerPrefsEditor::markerColourButton(int index) const
{
    return index >= 0 && index < 8 ? markerColourButtons_[index] : nullptr;
}

void ViewerPrefsEditor::apply()
{
    if (*prefs_ != *editPrefs_)
        *prefs_ = *editPrefs_;
}

void ViewerPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void ViewerPrefsEditor::refresh()
{
    // Moving the X slider stores both sliders, while the Y slider still shows
    // its old value, so both sizes are taken before either slider moves.
    const int32_t x = editPrefs_->xTileSize_;
    const int32_t y = editPrefs_->yTileSize_;
    xSlider_->setValue(x);
    ySlider_->setValue(y);
    // A stored size outside the range that moved neither slider is clamped
    // here too, so the page never shows or applies a size it cannot offer.
    if (editPrefs_->xTileSize_ != xSlider_->value() || editPrefs_->yTileSize_ != ySlider_->value())
        storeTileSizes();
    xEdit_->setText(QString::number(xSlider_->value()));
    yEdit_->setText(QString::number(ySlider_->value()));

    scrollDuringPlayBox_->setChecked(editPrefs_->scrollDuringPlay_);
    glVideoSyncBox_->setChecked(editPrefs_->useGLVideoSync_);

    const char* dragText = editPrefs_->dragMode_ == ViewerPrefs::DRAG_FRAME_NUMBER ? kFrameNumber
                           : editPrefs_->dragMode_ == ViewerPrefs::DRAG_BASE_CLIP ? kBaseClip
                                                                                  : kFullUpdate;
    const int dragIndex = dragBox_->findText(QString::fromLatin1(dragText));
    if (dragIndex >= 0)
        dragBox_->setCurrentIndex(dragIndex);
    else
        dragBox_->setItemText(dragBox_->currentIndex(), QString::fromLatin1(dragText));

    showColour(backgroundButton_, editPrefs_->backgroundColour_);

    if (transparencyEdit_) {
        transparencyEdit_->setText(QString("%1").arg(double(editPrefs_->overlayTransparency_)));
        selectionEdit_->setText(QString("%1").arg(double(editPrefs_->selectionTransparency_)));
        roiEdit_->setText(QString("%1").arg(double(editPrefs_->roiTransparency_)));
    }

    if (markerBox_) {
        showColour(markerColourButtons_[0], editPrefs_->markerColour_);
        showColour(markerColourButtons_[1], editPrefs_->markerColourSelected_);
        showColour(markerColourButtons_[2], editPrefs_->markerColourUnsolved_);
        showColour(markerColourButtons_[3], editPrefs_->markerColourBad_);
        showColour(markerColourButtons_[4], editPrefs_->markerColourOkay_);
        showColour(markerColourButtons_[5], editPrefs_->markerColourGood_);
        showColour(markerColourButtons_[6], editPrefs_->markerColourErrorLine_);
        showColour(markerColourButtons_[7], editPrefs_->markerColourMissing_);
        markerBox_->setCurrentIndex(std::clamp<int32_t>(editPrefs_->markerType_, 0, markerBox_->count() - 1));
    }
}

bool ViewerPrefsEditor::eventFilter(QObject* watched, QEvent* event)
{
    bool commit = false;
    if (event->type() == QEvent::FocusOut)
        commit = static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason;
    else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        commit = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    if (commit) {
        if (watched == transparencyEdit_)
            transparencyEditChanged();
        else if (watched == selectionEdit_)
            selectionEditChanged();
        else if (watched == roiEdit_)
            roiEditChanged();
    }
    return PreferencesEditor::eventFilter(watched, event);
}

void ViewerPrefsEditor::storeTileSizes()
{
    editPrefs_->xTileSize_ = xSlider_->value();
    editPrefs_->yTileSize_ = ySlider_->value();
}

void ViewerPrefsEditor::xSliderChanged(int value)
{
    xEdit_->setText(QString::number(value));
    storeTileSizes();
}

void ViewerPrefsEditor::ySliderChanged(int value)
{
    yEdit_->setText(QString::number(value));
    storeTileSizes();
}

void ViewerPrefsEditor::takeTileText(const QString& text, QkvSlider* slider, QkvIntEditSlider* edit)
{
    int value = 0;
    if (!scanInt(text.toLatin1().constData(), value))
        return;
    // While the user types, a number outside the range may be the start of
    // one inside it ("1" on the way to "11"); it is clamped when the field
    // commits it, on Return or focus loss.
    if (edit->isModified() && (value < slider->minimum() || value > slider->maximum()))
        return;
    slider->setValue(value);
    // The slider stays put when the clamped value is the one it shows.
    if (!edit->isModified())
        edit->setText(QString::number(slider->value()));
}

void ViewerPrefsEditor::xTextChanged(QString text)
{
    takeTileText(text, xSlider_, xEdit_);
}

void ViewerPrefsEditor::yTextChanged(QString text)
{
    takeTileText(text, ySlider_, yEdit_);
}

void ViewerPrefsEditor::scrollDuringPlayChanged(bool)
{
    editPrefs_->scrollDuringPlay_ = scrollDuringPlayBox_->isChecked();
    refresh();
}

void ViewerPrefsEditor::glVideoSyncChanged(bool)
{
    editPrefs_->useGLVideoSync_ = glVideoSyncBox_->isChecked();
    refresh();
}

void ViewerPrefsEditor::dragChanged(QString text)
{
    if (text == QLatin1String(kFrameNumber))
        editPrefs_->dragMode_ = ViewerPrefs::DRAG_FRAME_NUMBER;
    else if (text == QLatin1String(kBaseClip))
        editPrefs_->dragMode_ = ViewerPrefs::DRAG_BASE_CLIP;
    else
        editPrefs_->dragMode_ = ViewerPrefs::DRAG_FULL;
    refresh();
}

void ViewerPrefsEditor::markerBoxChanged(int index)
{
    editPrefs_->markerType_ = index;
    refresh();
}

void ViewerPrefsEditor::takeTransparency(QkvFloatEditSlider* edit, float& value)
{
    if (!edit)
        return;
    const float typed = edit->text().toFloat(); // 0 when it is not a number
    if (typed >= 0.0f && typed <= 1.0f)
        value = typed;
    refresh();
}

void ViewerPrefsEditor::transparencyEditChanged()
{
    takeTransparency(transparencyEdit_, editPrefs_->overlayTransparency_);
}

void ViewerPrefsEditor::selectionEditChanged()
{
    takeTransparency(selectionEdit_, editPrefs_->selectionTransparency_);
}

void ViewerPrefsEditor::roiEditChanged()
{
    takeTransparency(roiEdit_, editPrefs_->roiTransparency_);
}

void ViewerPrefsEditor::chooseColour(QColor& colour)
{
    const QColor chosen = colourChooser_(colour, this);
    if (chosen.isValid())
        colour = chosen;
    refresh();
}

void ViewerPrefsEditor::backgroundColourClicked()
{
    chooseColour(editPrefs_->backgroundColour_);
}

void ViewerPrefsEditor::markerColourClicked()
{
    chooseColour(editPrefs_->markerColour_);
}

void ViewerPrefsEditor::markerColourSelectedClicked()
{
    chooseColour(editPrefs_->markerColourSelected_);
}

void ViewerPrefsEditor::markerColourUnsolvedClicked()
{
    chooseColour(editPrefs_->markerColourUnsolved_);
}

void ViewerPrefsEditor::markerColourBadClicked()
{
    chooseColour(editPrefs_->markerColourBad_);
}

void ViewerPrefsEditor::markerColourOkayClicked()
{
    chooseColour(editPrefs_->markerColourOkay_);
}

void ViewerPrefsEditor::markerColourGoodClicked()
{
    chooseColour(editPrefs_->markerColourGood_);
}

void ViewerPrefsEditor::markerColourErrorLineClicked()
{
    chooseColour(editPrefs_->markerColourErrorLine_);
}

void ViewerPrefsEditor::markerColourMissingClicked()
{
    chooseColour(editPrefs_->markerColourMissing_);
}
