#pragma once

#include "prefs/editors/PreferencesEditor.h"

class DiskIOPrefs;
class QCheckBox;
class QLineEdit;
class QkvIntEditSlider;
class QkvByteValidator;

// The "Disk I/O" page. Chunk sizes are typed as byte sizes ("4 Mb") and
// committed on Return or when the field loses the focus.
class DiskIOPrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    DiskIOPrefsEditor(DiskIOPrefs* prefs, QWidget* parent);
    ~DiskIOPrefsEditor() override;

    // Tells the user that a changed direct-I/O switch needs a restart.
    void apply() override;
    void revert() override;
    void refresh() override;

    const DiskIOPrefs& editCopy() const { return *editPrefs_; }

    // Replaces the modal information box of apply when set (tests).
    static void (*informationHook_)(QWidget* parent, const QString& title, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void directIOChanged(bool on);
    void readChunkSizeChanged();
    void writeChunkSizeChanged();
    void preloadChanged(const QString& text);
    void readThreadsChanged(const QString& text);

private:
    DiskIOPrefs* prefs_;
    DiskIOPrefs* editPrefs_;
    QkvByteValidator* validator_ = nullptr;
    QCheckBox* directIO_ = nullptr;
    QLineEdit* readChunkSize_ = nullptr;
    QLineEdit* writeChunkSize_ = nullptr;
    QkvIntEditSlider* preload_ = nullptr;
    QkvIntEditSlider* readThreads_ = nullptr;
};
