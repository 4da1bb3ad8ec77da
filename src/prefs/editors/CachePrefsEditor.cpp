#include "prefs/editors/CachePrefsEditor.h"

#include "prefs/CachePrefs.h"
#include "qkv/QkvByteValidator.h"
#include "qkv/QkvPushButton.h"
#include "utils/ByteSize.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

uint64_t (*CachePrefsEditor::cacheUsedBytes_)() = nullptr;
uint64_t (*CachePrefsEditor::cacheMaxBytes_)() = nullptr;
void (*CachePrefsEditor::clearRasterCache_)() = nullptr;

CachePrefsEditor::CachePrefsEditor(CachePrefs* prefs, QWidget* parent)
    : PreferencesEditor(parent), prefs_(prefs), editPrefs_(static_cast<CachePrefs*>(prefs->clone()))
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(5, 5, 5, 5);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    box->addLayout(grid);

    grid->addWidget(new QLabel(tr("Cache Size"), this), 0, 0);
    sizeEdit_ = new QLineEdit(this);
    sizeEdit_->setValidator(new QkvByteValidator(sizeEdit_, true));
    grid->addWidget(sizeEdit_, 0, 1, 1, 2);

    grid->addWidget(new QLabel(tr("Cache Used"), this), 1, 0);
    usageBar_ = new QProgressBar(this);
    usageBar_->setRange(0, 100);
    grid->addWidget(usageBar_, 1, 1, 1, 2);

    clearButton_ = new QkvPushButton(tr("Clear Cache"), this);
    clearButton_->setAutoDefault(false);
    grid->addWidget(clearButton_, 2, 2);

    if (!cacheAvailable()) {
        usageBar_->setEnabled(false);
        usageBar_->setFormat(tr("Not available"));
        clearButton_->setEnabled(false);
    }

    box->addStretch();

    connect(sizeEdit_, &QLineEdit::textChanged, this, &CachePrefsEditor::cacheSizeChanged);
    connect(clearButton_, &QPushButton::clicked, this, &CachePrefsEditor::clearCache);

    refresh();
}

CachePrefsEditor::~CachePrefsEditor()
{
    delete editPrefs_;
}

bool CachePrefsEditor::cacheAvailable()
{
    return cacheUsedBytes_ && cacheMaxBytes_ && clearRasterCache_;
}

void CachePrefsEditor::apply()
{
    if (*prefs_ != *editPrefs_)
        *prefs_ = *editPrefs_;
}

void CachePrefsEditor::revert()
{
    *editPrefs_ = *prefs_;
    refresh();
}

void CachePrefsEditor::refresh()
{
    sizeEdit_->setText(formatByteSize(editPrefs_->getCacheSize()));
    int percent = 0;
    if (cacheAvailable()) {
        const uint64_t maximum = cacheMaxBytes_();
        const uint64_t used = cacheUsedBytes_();
        // The cache may run over its ceiling for a moment; the bar ignores
        // values beyond its range.
        if (maximum > 0)
            percent = used >= maximum ? 100 : int(used * 100 / maximum);
    }
    usageBar_->setValue(percent);
}

void CachePrefsEditor::cacheSizeChanged(QString text)
{
    // The text stays as typed; the edit copy holds the clamped size, which
    // the next refresh shows.
    editPrefs_->setCacheSize(parseByteSize(text));
}

void CachePrefsEditor::clearCache()
{
    if (clearRasterCache_)
        clearRasterCache_();
    refresh();
}
