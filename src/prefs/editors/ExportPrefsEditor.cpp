#include "prefs/editors/ExportPrefsEditor.h"

#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "prefs/ExportPrefs.h"
#include "prefs/PrefsNumbers.h"
#include "qkv/QkvCheckBox.h"
#include "qkv/QkvComboBox.h"
#include "qkv/QkvFileDialog.h"
#include "qkv/QkvIntEditSlider.h"
#include "utils/FileLocations.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

ExportPrefsEditor::ExportPrefsEditor(ExportPrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<ExportPrefs*>(prefs->clone()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch();

    directory_ = new QLineEdit(this);
    directoryButton_ = new QToolButton(this);
    directoryButton_->setText(QStringLiteral("..."));
    grid->addWidget(new QLabel(tr("Default Export Directory"), this), 0, 0);
    grid->addWidget(directory_, 0, 1, 1, 3);
    grid->addWidget(directoryButton_, 0, 4);

    format_ = new QkvComboBox(this);
    grid->addWidget(new QLabel(tr("Default Format"), this), 1, 0);
    grid->addWidget(format_, 1, 1, 1, 3);

    codecLabel_ = new QLabel(tr("Default QuickTime Codec"), this);
    codec_ = new QkvComboBox(this);
    qualityLabel_ = new QLabel(tr("Default QuickTime Quality"), this);
    quality_ = new QkvComboBox(this);
    grid->addWidget(codecLabel_, 2, 0);
    grid->addWidget(codec_, 2, 1);
    grid->addWidget(qualityLabel_, 2, 2);
    grid->addWidget(quality_, 2, 3);

    padding_ = new QkvIntEditSlider(this);
    padding_->setMinimum(1);
    padding_->setMaximum(10);
    grid->addWidget(new QLabel(tr("Default number padding"), this), 4, 0);
    grid->addWidget(padding_, 4, 1, 1, 2);

    const QString boxLabels[] = {tr("Export DPX without alpha"), tr("Export Source Header"), tr("Export Info File"),
                                 tr("Export Sequentially"), tr("Preserve Hard Links on export")};
    QCheckBox** boxes[] = {&dpxWithoutAlpha_, &exportSourceHeader_, &exportInfoFile_, &exportSequential_,
                           &preserveHardLinks_};
    for (int i = 0; i < 5; ++i) {
        *boxes[i] = new QkvCheckBox(QString(), this);
        grid->addWidget(new QLabel(boxLabels[i], this), 5 + i, 0);
        grid->addWidget(*boxes[i], 5 + i, 1);
    }

    // The combos are filled once: the movie entry and codecs only where a
    // movie server answers, then every image format that can write.
    const bool movies = QuicktimeFile::supported();
    if (movies) {
        format_->addItem(QString::fromLatin1(ExportPrefs::kMovieFormat));
        codecs_ = QuicktimeFile::getCodecList();
        for (const QuicktimeCodec& c : codecs_)
            codec_->addItem(QString::fromStdString(c.name));
        const char* names[] = {"Minimum", "Low", "Normal", "High", "Maximum", "Lossless"};
        for (int q = 0; q < 6; ++q) {
            qualities_.emplace_back(tr(names[q]), q);
            quality_->addItem(qualities_.back().first);
        }
    }
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    for (int i = 0; i < manager->getNumFormats(); ++i) {
        const RasterFileIO* format = manager->getFormat(i);
        if (format && format->canWritePixelType(0))
            format_->addItem(QString::fromStdString(format->getName()));
    }

    connect(directory_, &QLineEdit::textChanged, this, &ExportPrefsEditor::exportDirChanged);
    connect(directoryButton_, &QToolButton::clicked, this, &ExportPrefsEditor::exportDirSelect);
    connect(format_, &QComboBox::textActivated, this, &ExportPrefsEditor::formatChanged);
    connect(codec_, &QComboBox::textActivated, this, &ExportPrefsEditor::quicktimeCodecChanged);
    connect(quality_, &QComboBox::textActivated, this, &ExportPrefsEditor::quicktimeQualityChanged);
    connect(padding_, &QLineEdit::textChanged, this, &ExportPrefsEditor::numberPaddingChanged);
    connect(dpxWithoutAlpha_, &QCheckBox::toggled, this, &ExportPrefsEditor::dpxExportAlphaChanged);
    connect(exportSourceHeader_, &QCheckBox::toggled, this, &ExportPrefsEditor::exportSourceHeaderChanged);
    connect(exportInfoFile_, &QCheckBox::toggled, this, &ExportPrefsEditor::exportInfoFileChanged);
    connect(exportSequential_, &QCheckBox::toggled, this, &ExportPrefsEditor::exportSequentialChanged);
    connect(preserveHardLinks_, &QCheckBox::toggled, this, &ExportPrefsEditor::preserveHardLinksChanged);

    refresh();
}

ExportPrefsEditor::~ExportPrefsEditor()
{
    delete editPrefs_;
}

void ExportPrefsEditor::apply()
{
    if (*prefs_ != *editPrefs_)
        *prefs_ = *editPrefs_;
}

void ExportPrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void ExportPrefsEditor::refresh()
{
    const ExportPrefs settings = *editPrefs_;

    directory_->setText(QString::fromStdString(settings.defaultExportDirectory_));

    const QString format = QString::fromStdString(settings.defaultFormat_);
    const int formatIndex = format_->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (formatIndex >= 0)
        format_->setCurrentIndex(formatIndex);
    else if (format_->count() > 0)
        format_->setItemText(format_->currentIndex(), format);
    else
        // Nothing to choose from: the stored format is still shown.
        format_->addItem(format);

    for (size_t i = 0; i < codecs_.size(); ++i) {
        if (codecs_[i].id == settings.defaultQuicktimeCodec_) {
            codec_->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    for (size_t i = 0; i < qualities_.size(); ++i) {
        if (qualities_[i].second == settings.defaultQuicktimeQuality_) {
            quality_->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }

    padding_->setText(QString::fromStdString(PrefsNumbers::formatInt(settings.frameNumberPadding_)));
    dpxWithoutAlpha_->setChecked(!settings.dpxExportAlpha_);
    exportSourceHeader_->setChecked(settings.exportSourceHeader_);
    exportInfoFile_->setChecked(settings.exportInfoFile_);
    exportSequential_->setChecked(settings.exportSequential_);
    preserveHardLinks_->setChecked(settings.preserveHardLinks_);

    const bool movie = settings.defaultFormat_ == ExportPrefs::kMovieFormat;
    codecLabel_->setEnabled(movie);
    codec_->setEnabled(movie);
    qualityLabel_->setEnabled(movie);
    quality_->setEnabled(movie);
}

void ExportPrefsEditor::exportDirChanged(const QString& text)
{
    editPrefs_->defaultExportDirectory_ = text.toStdString();
}

void ExportPrefsEditor::exportDirSelect()
{
    const QString start = QString::fromStdString(FileLocations::expandPath(editPrefs_->defaultExportDirectory_));
    const QString chosen = QkvFileDialog::getExistingDirectory(this, tr("Select a path"), start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    editPrefs_->defaultExportDirectory_ = FileLocations::unexpandPath(chosen.toStdString());
    refresh();
}

void ExportPrefsEditor::formatChanged(const QString& text)
{
    if (text == QLatin1String(ExportPrefs::kMovieFormat))
        editPrefs_->defaultFormat_ = ExportPrefs::kMovieFormat;
    else if (const RasterFileIO* format = RasterFileIOManager::instance()->findFormat(text.toStdString()))
        editPrefs_->defaultFormat_ = format->getName();
    refresh();
}

void ExportPrefsEditor::quicktimeCodecChanged(const QString& text)
{
    for (const QuicktimeCodec& c : codecs_)
        if (QString::fromStdString(c.name) == text)
            editPrefs_->defaultQuicktimeCodec_ = c.id;
}

void ExportPrefsEditor::quicktimeQualityChanged(const QString& text)
{
    for (const auto& q : qualities_)
        if (q.first == text)
            editPrefs_->defaultQuicktimeQuality_ = q.second;
}

void ExportPrefsEditor::numberPaddingChanged(const QString& text)
{
    // The field's validator holds typed text to 1..10; anything else (an
    // empty field) counts as 0.
    int32_t padding = 0;
    if (!PrefsNumbers::readUnsigned(text.toStdString(), padding))
        padding = 0;
    editPrefs_->frameNumberPadding_ = static_cast<uint32_t>(padding);
}

void ExportPrefsEditor::dpxExportAlphaChanged(bool on)
{
    // The box reads "without alpha".
    editPrefs_->dpxExportAlpha_ = !on;
}

void ExportPrefsEditor::exportSourceHeaderChanged(bool on)
{
    editPrefs_->exportSourceHeader_ = on;
}

void ExportPrefsEditor::exportInfoFileChanged(bool on)
{
    editPrefs_->exportInfoFile_ = on;
}

void ExportPrefsEditor::exportSequentialChanged(bool on)
{
    editPrefs_->exportSequential_ = on;
}

void ExportPrefsEditor::preserveHardLinksChanged(bool on)
{
    editPrefs_->preserveHardLinks_ = on;
}
