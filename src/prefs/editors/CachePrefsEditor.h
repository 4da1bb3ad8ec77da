#pragma once

#include "prefs/editors/PreferencesEditor.h"

#include <cstdint>

class CachePrefs;
class QLineEdit;
class QProgressBar;
class QkvPushButton;

// The "Cache" page: the cache size as byte-size text, how full the raster
// cache is, and a button that empties it at once.
//
// The page reaches the raster cache through the three functions below, which
// the application installs where the cache exists; without them the usage
// row and the button are shown disabled.
class CachePrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    CachePrefsEditor(CachePrefs* prefs, QWidget* parent);
    ~CachePrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    // The raster cache's used and largest size in bytes, and removing every
    // frame of every clip from it.
    static uint64_t (*cacheUsedBytes_)();
    static uint64_t (*cacheMaxBytes_)();
    static void (*clearRasterCache_)();

    const CachePrefs* editPrefs() const { return editPrefs_; }
    QLineEdit* sizeEdit() const { return sizeEdit_; }
    QProgressBar* usageBar() const { return usageBar_; }
    QkvPushButton* clearButton() const { return clearButton_; }

private slots:
    void cacheSizeChanged(QString text);
    void clearCache();

private:
    static bool cacheAvailable();

    CachePrefs* prefs_;
    CachePrefs* editPrefs_;
    QLineEdit* sizeEdit_ = nullptr;
    QProgressBar* usageBar_ = nullptr;
    QkvPushButton* clearButton_ = nullptr;
};
