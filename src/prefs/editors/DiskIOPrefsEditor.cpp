#include "prefs/editors/DiskIOPrefsEditor.h"

#include "prefs/DiskIOPrefs.h"
#include "prefs/PrefsNumbers.h"
#include "qkv/QkvByteValidator.h"
#include "qkv/QkvCheckBox.h"
#include "qkv/QkvIntEditSlider.h"
#include "utils/ByteSize.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

void (*DiskIOPrefsEditor::informationHook_)(QWidget*, const QString&, const QString&) = nullptr;

DiskIOPrefsEditor::DiskIOPrefsEditor(DiskIOPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<DiskIOPrefs*>(prefs->clone()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    layout->addStretch();

    validator_ = new QkvByteValidator(this, false);

    directIO_ = new QkvCheckBox(QString(), this);
    readChunkSize_ = new QLineEdit(this);
    readChunkSize_->setValidator(validator_);
    writeChunkSize_ = new QLineEdit(this);
    writeChunkSize_->setValidator(validator_);
    preload_ = new QkvIntEditSlider(this);
    preload_->setMinimum(1);
    preload_->setMaximum(32);
    readThreads_ = new QkvIntEditSlider(this);
    readThreads_->setMinimum(1);
    readThreads_->setMaximum(32);

    const QString labels[] = {tr("Direct I/O"), tr("Read Chunk Size"), tr("Write Chunk Size"),
                              tr("Number of preload frames"), tr("Number of read threads")};
    QWidget* widgets[] = {directIO_, readChunkSize_, writeChunkSize_, preload_, readThreads_};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(labels[row], this), row, 0);
        grid->addWidget(widgets[row], row, 1);
    }

    connect(directIO_, &QCheckBox::toggled, this, &DiskIOPrefsEditor::directIOChanged);
    connect(readChunkSize_, &QLineEdit::returnPressed, this, &DiskIOPrefsEditor::readChunkSizeChanged);
    connect(writeChunkSize_, &QLineEdit::returnPressed, this, &DiskIOPrefsEditor::writeChunkSizeChanged);
    readChunkSize_->installEventFilter(this);
    writeChunkSize_->installEventFilter(this);
    connect(preload_, &QLineEdit::textChanged, this, &DiskIOPrefsEditor::preloadChanged);
    connect(readThreads_, &QLineEdit::textChanged, this, &DiskIOPrefsEditor::readThreadsChanged);

    refresh();
}

DiskIOPrefsEditor::~DiskIOPrefsEditor()
{
    delete editPrefs_;
}

bool DiskIOPrefsEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A size typed and then left (another field clicked, Apply pressed) is
    // committed like one confirmed with Return.
    if (event->type() == QEvent::FocusOut) {
        if (watched == readChunkSize_)
            readChunkSizeChanged();
        else if (watched == writeChunkSize_)
            writeChunkSizeChanged();
    }
    return PreferencesEditor::eventFilter(watched, event);
}

void DiskIOPrefsEditor::apply()
{
    if (!(*editPrefs_ != *prefs_))
        return;
    if (editPrefs_->directIO_ != prefs_->directIO_) {
        const QString title = tr("Information");
        const QString text = tr("Changing the Direct I/O setting requires a restart of the application");
        if (informationHook_)
            informationHook_(this, title, text);
        else
            QMessageBox::information(this, title, text, QMessageBox::Ok);
    }
    *prefs_ = *editPrefs_;
}

void DiskIOPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void DiskIOPrefsEditor::refresh()
{
    // Signals stay connected: the fields' change signals store the same
    // values again.
    directIO_->setChecked(editPrefs_->directIO_);
    readChunkSize_->setText(formatByteSize(editPrefs_->readChunkSize_));
    writeChunkSize_->setText(formatByteSize(editPrefs_->writeChunkSize_));
    preload_->setText(QString::fromStdString(PrefsNumbers::formatInt(editPrefs_->numPreload_)));
    readThreads_->setText(QString::fromStdString(PrefsNumbers::formatInt(editPrefs_->numReadThreads_)));
}

void DiskIOPrefsEditor::directIOChanged(bool on)
{
    editPrefs_->directIO_ = on;
}

void DiskIOPrefsEditor::readChunkSizeChanged()
{
    editPrefs_->setReadChunkSize(parseByteSize(readChunkSize_->text()));
    readChunkSize_->setText(formatByteSize(editPrefs_->readChunkSize_));
}

void DiskIOPrefsEditor::writeChunkSizeChanged()
{
    editPrefs_->setWriteChunkSize(parseByteSize(writeChunkSize_->text()));
    writeChunkSize_->setText(formatByteSize(editPrefs_->writeChunkSize_));
}

void DiskIOPrefsEditor::preloadChanged(const QString& text)
{
    int32_t count = 0;
    if (PrefsNumbers::readUnsigned(text.toStdString(), count))
        editPrefs_->numPreload_ = static_cast<uint32_t>(count);
}

void DiskIOPrefsEditor::readThreadsChanged(const QString& text)
{
    int32_t count = 0;
    if (PrefsNumbers::readUnsigned(text.toStdString(), count))
        editPrefs_->numReadThreads_ = static_cast<uint32_t>(count);
}
