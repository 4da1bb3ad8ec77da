#pragma once

#include "prefs/editors/PreferencesEditor.h"

#include <QTreeWidgetItem>

#include <string>
#include <vector>

class DevicePrefs;
class QLabel;
class QTreeWidget;
class QkvIntEditSlider;
class QkvSlider;

// The "Input devices" page: the jog sensitivity, and the device modules that
// the device handler found with their state, read once when the page is
// built.
class DevicePrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    // What the device handler reports of one module.
    struct DeviceRecord
    {
        std::string fileName;
        bool loaded = false;
        std::string status;
        // "Unknown" for a module that is not loaded.
        std::string name;
        bool present = false;
        bool active = false;
    };

    // One row of the device list; keeps what the detail labels show.
    class DeviceItem : public QTreeWidgetItem
    {
    public:
        DeviceItem(QTreeWidget* list, const DeviceRecord& record);

        std::string fileName_;
        std::string status_;
    };

    DevicePrefsEditor(DevicePrefs* prefs, QWidget* parent);
    ~DevicePrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    // The device handler's list of modules. The application installs it
    // where a device handler exists; without it the page says that
    // jog/shuttle devices are not supported and lists nothing.
    static std::vector<DeviceRecord> (*listDeviceModules_)();

    const DevicePrefs* editPrefs() const { return editPrefs_; }
    QkvSlider* slider() const { return slider_; }
    QkvIntEditSlider* edit() const { return edit_; }
    QTreeWidget* deviceList() const { return deviceList_; }
    QLabel* fileNameLabel() const { return fileNameLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }
    // Null where device modules are supported.
    QLabel* unsupportedLabel() const { return unsupportedLabel_; }

private slots:
    void sensitivityChanged(int value);
    void sensitivityTextChanged(QString text);
    void selectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);

private:
    DevicePrefs* prefs_;
    DevicePrefs* editPrefs_;
    QkvSlider* slider_ = nullptr;
    QkvIntEditSlider* edit_ = nullptr;
    QTreeWidget* deviceList_ = nullptr;
    QLabel* fileNameLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* unsupportedLabel_ = nullptr;
};
