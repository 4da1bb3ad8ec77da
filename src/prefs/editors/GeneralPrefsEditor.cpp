#include "prefs/editors/GeneralPrefsEditor.h"

#include "prefs/GeneralPrefs.h"
#include "qkv/BlockSignalsRecursive.h"
#include "qkv/ButtonIcons.h"
#include "qkv/QkvComboBox.h"
#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvPushButton.h"
#include "utils/SystemHardware.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

void (*GeneralPrefsEditor::restartNoticeHook_)(QWidget*, const QString&, const QString&) = nullptr;

namespace {

const char* const kUnitCodes[] = {"mi", "km", "m", "ft", "in", "cm", "mm"};
const char* const kUnitItems[] = {"Miles", "Kilometres", "Metres", "Feet", "Inches", "Centimetres", "Millimetres"};

enum ProcessorChoice { ALL = 0, ONLY = 1, ALL_BUT = 2 };

int processorCount()
{
    return std::max(1, int(SystemHardware::instance().getNumActiveProcessors()));
}

QkvComboBox* unitBox(QWidget* parent, const char* name)
{
    auto* box = new QkvComboBox(parent);
    box->setObjectName(name);
    for (int code = GeneralPrefs::MILLIMETRES; code <= GeneralPrefs::METRES; ++code)
        box->insertItem(code, GeneralPrefs::getLengthUnitName(code));
    return box;
}

QkvFloatEditSlider* lengthField(QWidget* parent, const char* name)
{
    auto* field = new QkvFloatEditSlider(parent);
    field->setObjectName(name);
    field->setMinimum(0.0f);
    field->setPrecision(3);
    field->setSmallStep(0.01f);
    field->setLargeStep(0.1f);
    return field;
}

} // namespace

GeneralPrefsEditor::GeneralPrefsEditor(GeneralPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<GeneralPrefs*>(prefs->clone()))
{
    const uint32_t options = prefs_->getEditorOptions();
    const auto has = [options](uint32_t bit) { return (options & bit) != 0; };

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    auto* column = new QVBoxLayout;
    outer->addLayout(column);
    outer->addStretch();
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    column->addStretch();
    grid->setColumnStretch(1, 1);

    int row = 0;
    rightHandedBox_ = addCheckRow(grid, row, tr("Right Handed"), "rightHanded");
    splitClipsBox_ = addCheckRow(grid, row, tr("Split Clip Sequences at Missing Frames"), "splitClipsAtMissingFrames");
    osNativeFileBrowserBox_ = addCheckRow(grid, row, tr("OS Native File Browser"), "osNativeFileBrowser");

    grid->addWidget(new QLabel(tr("Automatic Version Check"), this), row, 0);
    autoVersionCheckBox_ = new QCheckBox(this);
    autoVersionCheckBox_->setObjectName("autoVersionCheck");
    grid->addWidget(autoVersionCheckBox_, row, 1);
    checkNowButton_ = new QkvPushButton(tr("Check Now"), this);
    checkNowButton_->setObjectName("checkNow");
    checkNowButton_->setAutoDefault(false);
    grid->addWidget(checkNowButton_, row, 2);
    ++row;

    addProcessorRow(grid, row, CPUsTypeBox_, CPUsEdit_, CPUsStatus_, "CPUs");
    if (has(GeneralPrefs::EDIT_PROCESSING_CPUS))
        addProcessorRow(grid, row, processingCPUsTypeBox_, processingCPUsEdit_, processingCPUsStatus_,
                        "processingCPUs");

    grid->addWidget(new QLabel(tr("Help browser command"), this), row, 0);
    browserPathEdit_ = new QLineEdit(this);
    browserPathEdit_->setObjectName("browserPath");
    browserPathEdit_->setMinimumWidth(300);
    grid->addWidget(browserPathEdit_, row++, 1, 1, 2);

    if (has(GeneralPrefs::EDIT_UNDO_LEVELS)) {
        grid->addWidget(new QLabel(tr("Number of undo levels"), this), row, 0);
        undoEdit_ = new QkvIntEditSlider(this);
        undoEdit_->setObjectName("undoLevel");
        undoEdit_->setMinimum(0);
        undoEdit_->setMaximum(100);
        grid->addWidget(undoEdit_, row++, 1, 1, 2);
    }
    if (has(GeneralPrefs::EDIT_MANIPULATOR_SCALE)) {
        grid->addWidget(new QLabel(tr("Manipulator scale %"), this), row, 0);
        manipulatorScaleEdit_ = new QkvIntEditSlider(this);
        manipulatorScaleEdit_->setObjectName("manipulatorScale");
        manipulatorScaleEdit_->setMinimum(1);
        grid->addWidget(manipulatorScaleEdit_, row++, 1, 1, 2);
    }
    if (has(GeneralPrefs::EDIT_NUDGE_AMOUNT)) {
        grid->addWidget(new QLabel(tr("Tracker keyboard nudging distance %"), this), row, 0);
        nudgeAmountEdit_ = new QkvFloatEditSlider(this);
        nudgeAmountEdit_->setObjectName("nudgeAmount");
        nudgeAmountEdit_->setMinimum(1.0f);
        grid->addWidget(nudgeAmountEdit_, row++, 1, 1, 2);
    }
    if (has(GeneralPrefs::EDIT_UNITS)) {
        grid->addWidget(new QLabel(tr("Scene units"), this), row, 0);
        unitsBox_ = new QComboBox(this);
        unitsBox_->setObjectName("units");
        for (int i = 0; i < 7; ++i)
            unitsBox_->insertItem(i, QString::fromLatin1(kUnitItems[i]));
        grid->addWidget(unitsBox_, row++, 1, 1, 2);
    }
    if (has(GeneralPrefs::EDIT_NODE_SORT))
        nodeSortBox_ = addCheckRow(grid, row, tr("Order nodes alphabetically"), "nodeSort");
    if (has(GeneralPrefs::EDIT_SUPPORT_EMAIL)) {
        grid->addWidget(new QLabel(tr("Support email"), this), row, 0);
        supportEmailEdit_ = new QLineEdit(this);
        supportEmailEdit_->setObjectName("supportEmail");
        grid->addWidget(supportEmailEdit_, row++, 1, 1, 2);
    }
    if (has(GeneralPrefs::EDIT_FINAL_RENDER_IN_BATCH))
        finalRenderInBatchBox_ = addCheckRow(grid, row, tr("Batch process final render"), "finalRenderInBatch");
    if (has(GeneralPrefs::EDIT_MAX_OBJECT_FILE_SIZE)) {
        const QString tip = "The maximum file size for OBJ/FBX files that will be rendered as a thumbnail";
        auto* label = new QLabel(tr("Maximum OBJ/FBX file size for thumbnails (Mb)"), this);
        setWidgetToolTip(label, tip);
        grid->addWidget(label, row, 0);
        maxObjectFileSizeEdit_ = new QkvFloatEditSlider(this);
        maxObjectFileSizeEdit_->setObjectName("maxObjectFileSize");
        maxObjectFileSizeEdit_->setMinimum(0.0f);
        maxObjectFileSizeEdit_->setPrecision(1);
        maxObjectFileSizeEdit_->setSmallStep(10.0f);
        maxObjectFileSizeEdit_->setLargeStep(1.0f);
        setWidgetToolTip(maxObjectFileSizeEdit_, tip);
        grid->addWidget(maxObjectFileSizeEdit_, row++, 1, 1, 2);
    }
    if (has(GeneralPrefs::EDIT_DEFAULT_OBJECT_COORD)) {
        auto* label = new QLabel(tr("Default system for OBJ geometry track import"), this);
        setWidgetToolTip(label, "The default coordinate system used to import OBJ objects for geometry tracking");
        grid->addWidget(label, row, 0);
        defaultHandBox_ = new QkvComboBox(this);
        defaultHandBox_->setObjectName("defaultObjectHand");
        defaultHandBox_->insertItem(0, tr("Left-handed"));
        defaultHandBox_->insertItem(1, tr("Right-handed"));
        grid->addWidget(defaultHandBox_, row, 1);
        defaultUpBox_ = new QkvComboBox(this);
        defaultUpBox_->setObjectName("defaultObjectUp");
        defaultUpBox_->insertItem(0, tr("Y up"));
        defaultUpBox_->insertItem(1, tr("Z up"));
        grid->addWidget(defaultUpBox_, row++, 2);
    }
    if (has(GeneralPrefs::EDIT_STEREO)) {
        const QString distanceTip = "Distance between viewer and screen for stereo comfort zone calculations";
        auto* distanceLabel = new QLabel(tr("Stereo viewer distance"), this);
        setWidgetToolTip(distanceLabel, distanceTip);
        grid->addWidget(distanceLabel, row, 0);
        stereoComfortDistanceEdit_ = lengthField(this, "stereoComfortDistance");
        setWidgetToolTip(stereoComfortDistanceEdit_, distanceTip);
        grid->addWidget(stereoComfortDistanceEdit_, row, 1);
        stereoComfortDistanceBox_ = unitBox(this, "stereoComfortDistanceUnit");
        grid->addWidget(stereoComfortDistanceBox_, row++, 2);

        const QString widthTip = "Width of the image on screen for stereo comfort zone calculations";
        auto* widthLabel = new QLabel(tr("Stereo screen width"), this);
        setWidgetToolTip(widthLabel, widthTip);
        grid->addWidget(widthLabel, row, 0);
        stereoComfortWidthEdit_ = lengthField(this, "stereoComfortWidth");
        setWidgetToolTip(stereoComfortWidthEdit_, widthTip);
        grid->addWidget(stereoComfortWidthEdit_, row, 1);
        stereoComfortWidthBox_ = unitBox(this, "stereoComfortWidthUnit");
        grid->addWidget(stereoComfortWidthBox_, row++, 2);

        stereoLogScaleBox_ =
            addCheckRow(grid, row, tr("Use a logarithmic scale for stereo disparity histograms"), "stereoLogScale");
    }
    displayCalculatorBox_ =
        addCheckRow(grid, row, tr("Enable calculator icon for numeric entries"), "displayCalculator");

    connect(rightHandedBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::rightHandedChanged);
    connect(splitClipsBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::splitClipsAtMissingFramesChanged);
    connect(osNativeFileBrowserBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::osNativeFileBrowserChanged);
    connect(autoVersionCheckBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::autoVersionCheckChanged);
    connect(checkNowButton_, &QPushButton::clicked, this, &GeneralPrefsEditor::manualCheckVersion);
    connect(CPUsTypeBox_, qOverload<int>(&QComboBox::activated), this, &GeneralPrefsEditor::CPUsTypeChanged);
    watchField(CPUsEdit_, &GeneralPrefsEditor::CPUsChanged);
    if (processingCPUsTypeBox_) {
        connect(processingCPUsTypeBox_, qOverload<int>(&QComboBox::activated), this,
                &GeneralPrefsEditor::processingCPUsTypeChanged);
        watchField(processingCPUsEdit_, &GeneralPrefsEditor::processingCPUsChanged);
    }
    watchField(browserPathEdit_, &GeneralPrefsEditor::browserPathChanged);
    if (undoEdit_)
        watchField(undoEdit_, &GeneralPrefsEditor::undoEditChanged);
    if (manipulatorScaleEdit_)
        watchField(manipulatorScaleEdit_, &GeneralPrefsEditor::manipulatorScaleChanged);
    if (nudgeAmountEdit_)
        watchField(nudgeAmountEdit_, &GeneralPrefsEditor::nudgeAmountChanged);
    if (unitsBox_)
        connect(unitsBox_, qOverload<int>(&QComboBox::activated), this, &GeneralPrefsEditor::unitsChanged);
    if (nodeSortBox_)
        connect(nodeSortBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::slotNodeSortBoxChanged);
    if (supportEmailEdit_)
        watchField(supportEmailEdit_, &GeneralPrefsEditor::supportEmailChanged);
    if (finalRenderInBatchBox_)
        connect(finalRenderInBatchBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::finalRenderInBatchChanged);
    if (maxObjectFileSizeEdit_)
        watchField(maxObjectFileSizeEdit_, &GeneralPrefsEditor::slotMaxObjectFileSizeTextChanged);
    if (defaultHandBox_) {
        connect(defaultHandBox_, qOverload<int>(&QComboBox::activated), this,
                &GeneralPrefsEditor::slotDefaultHandChanged);
        connect(defaultUpBox_, qOverload<int>(&QComboBox::activated), this,
                &GeneralPrefsEditor::slotDefaultUpChanged);
    }
    if (stereoComfortDistanceEdit_) {
        watchField(stereoComfortDistanceEdit_, &GeneralPrefsEditor::slotStereoComfortDistanceTextChanged);
        connect(stereoComfortDistanceBox_, qOverload<int>(&QComboBox::activated), this,
                &GeneralPrefsEditor::slotStereoComfortDistanceBox);
        watchField(stereoComfortWidthEdit_, &GeneralPrefsEditor::slotStereoComfortWidthTextChanged);
        connect(stereoComfortWidthBox_, qOverload<int>(&QComboBox::activated), this,
                &GeneralPrefsEditor::slotStereoComfortWidthBox);
        connect(stereoLogScaleBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::slotStereoLogScaleToggled);
    }
    connect(displayCalculatorBox_, &QCheckBox::toggled, this, &GeneralPrefsEditor::slotDisplayCalculatorToggled);

    refresh();
}

GeneralPrefsEditor::~GeneralPrefsEditor()
{
    // The fields may still lose the focus while the widgets go away.
    for (const auto& entry : fieldSlots_)
        entry.first->removeEventFilter(this);
    fieldSlots_.clear();
    delete editPrefs_;
    editPrefs_ = nullptr;
}

QCheckBox* GeneralPrefsEditor::addCheckRow(QGridLayout* grid, int& row, const QString& label, const char* name)
{
    grid->addWidget(new QLabel(label, this), row, 0);
    auto* box = new QCheckBox(this);
    box->setObjectName(name);
    grid->addWidget(box, row++, 1, 1, 2);
    return box;
}

void GeneralPrefsEditor::addProcessorRow(QGridLayout* grid, int& row, QComboBox*& type, QkvIntEditSlider*& field,
                                         QLabel*& status, const char* name)
{
    auto* box = new QHBoxLayout;
    box->addWidget(new QLabel(tr("Use"), this));
    type = new QComboBox(this);
    type->setObjectName(QString::fromLatin1(name) + "Type");
    type->insertItem(ALL, "all");
    type->insertItem(ONLY, "only");
    type->insertItem(ALL_BUT, "all but");
    type->setFixedWidth(60);
    box->addWidget(type);
    field = new QkvIntEditSlider(this);
    field->setObjectName(name);
    field->setFixedWidth(60);
    field->setMinimum(1);
    box->addWidget(field);
    status = new QLabel(this);
    status->setObjectName(QString::fromLatin1(name) + "Status");
    box->addWidget(status);
    box->addStretch();
    grid->addLayout(box, row++, 0, 1, 3);
}

void GeneralPrefsEditor::watchField(QLineEdit* field, CommitSlot slot)
{
    fieldSlots_.emplace_back(field, slot);
    field->installEventFilter(this);
    // The edit sliders report the end of a drag through returnPressed().
    connect(field, &QLineEdit::returnPressed, this, slot);
}

bool GeneralPrefsEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusOut && type != QEvent::KeyPress)
        return PreferencesEditor::eventFilter(watched, event);
    for (const auto& entry : fieldSlots_) {
        if (entry.first != watched)
            continue;
        if (type == QEvent::FocusOut) {
            // A popup (the field's context menu) takes the focus only for a
            // moment. The field itself still sees the event afterwards.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                (this->*entry.second)();
            return false;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The typed text itself is judged here, before the field clamps
            // it to its own range, and Return is not passed on so the commit
            // runs once.
            (this->*entry.second)();
            return true;
        }
        return false;
    }
    return PreferencesEditor::eventFilter(watched, event);
}

void GeneralPrefsEditor::apply()
{
    if (*editPrefs_ != *prefs_)
        *prefs_ = *editPrefs_;
}

void GeneralPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

int GeneralPrefsEditor::storedProcessors(QComboBox* type, int count)
{
    return type->currentIndex() == ONLY ? count : -count;
}

void GeneralPrefsEditor::refreshProcessors(int value, QComboBox* type, QkvIntEditSlider* field, QLabel* status,
                                           const QString& statusFormat)
{
    const int processors = processorCount();
    int used = processors;
    if (value == 0) {
        type->setCurrentIndex(ALL);
        field->setVisible(false);
    } else if (value > 0) {
        type->setCurrentIndex(ONLY);
        field->setVisible(true);
        field->setMaximum(processors);
        used = std::min(value, processors);
        field->setText(QString::number(used));
    } else {
        type->setCurrentIndex(ALL_BUT);
        field->setVisible(true);
        field->setMaximum(processors - 1);
        // -value cannot overflow for any stored value above INT_MIN.
        const int spared = value == INT_MIN ? processors - 1 : std::min(-value, processors - 1);
        field->setText(QString::number(spared));
        used = processors - spared;
    }
    status->setText(statusFormat.arg(used).arg(processors));
}

void GeneralPrefsEditor::refresh()
{
    blockSignalsRecursive(this, true);
    const GeneralPrefs& p = *editPrefs_;

    if (undoEdit_)
        undoEdit_->setText(QString::number(p.undoLevel_));
    if (manipulatorScaleEdit_)
        manipulatorScaleEdit_->setText(QString::number(p.manipulatorScale_));
    if (nudgeAmountEdit_)
        nudgeAmountEdit_->setText(QString::number(double(p.nudgeAmount_), 'g', 6));

    rightHandedBox_->setChecked(p.rightHanded_);
    splitClipsBox_->setChecked(p.splitClipsAtMissingFrames_);
    osNativeFileBrowserBox_->setChecked(p.osNativeFileBrowser_);
    autoVersionCheckBox_->setChecked(p.autoVersionCheck_);
    if (finalRenderInBatchBox_)
        finalRenderInBatchBox_->setChecked(p.finalRenderInBatch_);
    if (nodeSortBox_)
        nodeSortBox_->setChecked(p.nodeSort_);
    displayCalculatorBox_->setChecked(p.displayCalculator_);
    if (maxObjectFileSizeEdit_)
        maxObjectFileSizeEdit_->setValue(p.maxObjectFileSize_);
    if (defaultHandBox_) {
        // Values read from a file are kept as they are; shown within the boxes.
        defaultHandBox_->setCurrentIndex(std::clamp(p.defaultObjectHand_, 0, 1));
        defaultUpBox_->setCurrentIndex(std::clamp(p.defaultObjectUp_, 0, 1));
    }
    if (supportEmailEdit_)
        supportEmailEdit_->setText(p.supportEmail_);
    browserPathEdit_->setText(p.browserPath_);

    const bool forRendering = processingCPUsTypeBox_ != nullptr;
    refreshProcessors(p.CPUs_, CPUsTypeBox_, CPUsEdit_, CPUsStatus_,
                      forRendering ? QString("CPUs (%1/%2) for rendering") : QString("CPUs (%1/%2)"));
    if (processingCPUsTypeBox_)
        refreshProcessors(p.processingCPUs_, processingCPUsTypeBox_, processingCPUsEdit_, processingCPUsStatus_,
                          QString("CPUs (%1/%2) for processing"));

    if (unitsBox_) {
        int index = 2;
        for (int i = 0; i < 7; ++i) {
            if (i != 2 && p.units_ == QLatin1String(kUnitCodes[i]))
                index = i;
        }
        unitsBox_->setCurrentIndex(index);
    }

    if (stereoComfortDistanceEdit_) {
        // Codes outside the list are shown as metres, as they are treated.
        const auto unitIndex = [](int code) {
            return (code < GeneralPrefs::MILLIMETRES || code > GeneralPrefs::METRES) ? int(GeneralPrefs::METRES)
                                                                                     : code;
        };
        stereoComfortDistanceEdit_->setValue(p.getStereoComfortDistance(p.stereoComfortDistanceUnit_));
        stereoComfortDistanceBox_->setCurrentIndex(unitIndex(p.stereoComfortDistanceUnit_));
        stereoComfortWidthEdit_->setValue(p.getStereoComfortWidth(p.stereoComfortWidthUnit_));
        stereoComfortWidthBox_->setCurrentIndex(unitIndex(p.stereoComfortWidthUnit_));
        stereoLogScaleBox_->setChecked(p.stereoLogScale_);
    }

    blockSignalsRecursive(this, false);
}

void GeneralPrefsEditor::rightHandedChanged(bool on)
{
    editPrefs_->rightHanded_ = on;
}

void GeneralPrefsEditor::autoVersionCheckChanged(bool on)
{
    editPrefs_->autoVersionCheck_ = on;
}

void GeneralPrefsEditor::splitClipsAtMissingFramesChanged(bool on)
{
    editPrefs_->splitClipsAtMissingFrames_ = on;
}

void GeneralPrefsEditor::osNativeFileBrowserChanged(bool on)
{
    editPrefs_->osNativeFileBrowser_ = on;
}

void GeneralPrefsEditor::writeCleanupFlowChanged(bool on)
{
    editPrefs_->writeCleanupFlow_ = on;
}

void GeneralPrefsEditor::finalRenderInBatchChanged(bool on)
{
    editPrefs_->finalRenderInBatch_ = on;
}

void GeneralPrefsEditor::manualCheckVersion()
{
    // The main window does the check; the page only asks it to.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->metaObject()->indexOfSlot("slotVersionCheck()") < 0)
            continue;
        QTimer::singleShot(0, window, [window] { QMetaObject::invokeMethod(window, "slotVersionCheck"); });
        return;
    }
}

void GeneralPrefsEditor::undoEditChanged()
{
    const int value = undoEdit_->text().toInt(nullptr, 10);
    if (value >= 0 && value <= 100)
        editPrefs_->undoLevel_ = value;
    refresh();
}

void GeneralPrefsEditor::manipulatorScaleChanged()
{
    const int value = manipulatorScaleEdit_->text().toInt(nullptr, 10);
    if (value > 0)
        editPrefs_->manipulatorScale_ = value;
    refresh();
}

void GeneralPrefsEditor::nudgeAmountChanged()
{
    const float value = nudgeAmountEdit_->text().toFloat();
    if (value > 0.0f)
        editPrefs_->nudgeAmount_ = value;
    refresh();
}

void GeneralPrefsEditor::CPUsTypeChanged()
{
    const int index = CPUsTypeBox_->currentIndex();
    editPrefs_->CPUs_ = index == ONLY ? 1 : index == ALL_BUT ? -1 : 0;
    refresh();
}

void GeneralPrefsEditor::CPUsChanged()
{
    const int count = CPUsEdit_->text().toInt(nullptr, 10);
    if (count > 0)
        editPrefs_->CPUs_ = storedProcessors(CPUsTypeBox_, count);
    refresh();
}

void GeneralPrefsEditor::processingCPUsTypeChanged()
{
    const int index = processingCPUsTypeBox_->currentIndex();
    editPrefs_->processingCPUs_ = index == ONLY ? 1 : index == ALL_BUT ? -1 : 0;
    refresh();
}

void GeneralPrefsEditor::processingCPUsChanged()
{
    const int count = processingCPUsEdit_->text().toInt(nullptr, 10);
    if (count > 0)
        editPrefs_->processingCPUs_ = storedProcessors(processingCPUsTypeBox_, count);
    refresh();
}

void GeneralPrefsEditor::browserPathChanged()
{
    editPrefs_->browserPath_ = browserPathEdit_->text();
    refresh();
}

void GeneralPrefsEditor::unitsChanged()
{
    const int index = unitsBox_->currentIndex();
    editPrefs_->units_ = QString::fromLatin1((index >= 0 && index < 7) ? kUnitCodes[index] : "m");
    refresh();
}

void GeneralPrefsEditor::supportEmailChanged()
{
    editPrefs_->supportEmail_ = supportEmailEdit_->text();
    refresh();
}

void GeneralPrefsEditor::slotNodeSortBoxChanged(bool on)
{
    editPrefs_->nodeSort_ = on;
    refresh();
    const QString title = tr("Order Nodes Alphabetically");
    const QString text = tr("The application must be restarted for this change to take effect.");
    if (restartNoticeHook_) {
        restartNoticeHook_(this, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, this);
    box.addButton(tr("Okay"), QMessageBox::AcceptRole);
    box.exec();
}

void GeneralPrefsEditor::slotMaxObjectFileSizeTextChanged()
{
    const float value = maxObjectFileSizeEdit_->text().toFloat();
    editPrefs_->maxObjectFileSize_ = value > 0.0f ? value : 0.0f;
    refresh();
}

void GeneralPrefsEditor::slotDefaultHandChanged(int index)
{
    editPrefs_->defaultObjectHand_ = index;
    refresh();
}

void GeneralPrefsEditor::slotDefaultUpChanged(int index)
{
    editPrefs_->defaultObjectUp_ = index;
    refresh();
}

void GeneralPrefsEditor::slotStereoComfortDistanceTextChanged()
{
    float value = stereoComfortDistanceEdit_->text().toFloat();
    if (!(value > 0.0f))
        value = 0.0f;
    editPrefs_->setStereoComfortDistance(value, editPrefs_->stereoComfortDistanceUnit_);
    refresh();
}

void GeneralPrefsEditor::slotStereoComfortDistanceBox(int index)
{
    editPrefs_->stereoComfortDistanceUnit_ = index;
    refresh();
}

void GeneralPrefsEditor::slotStereoComfortWidthTextChanged()
{
    float value = stereoComfortWidthEdit_->text().toFloat();
    if (!(value > 0.0f))
        value = 0.0f;
    editPrefs_->setStereoComfortWidth(value, editPrefs_->stereoComfortWidthUnit_);
    refresh();
}

void GeneralPrefsEditor::slotStereoComfortWidthBox(int index)
{
    editPrefs_->stereoComfortWidthUnit_ = index;
    refresh();
}

void GeneralPrefsEditor::slotStereoLogScaleToggled(bool on)
{
    editPrefs_->stereoLogScale_ = on;
    refresh();
}

void GeneralPrefsEditor::slotDisplayCalculatorToggled(bool on)
{
    editPrefs_->displayCalculator_ = on;
    refresh();
}
