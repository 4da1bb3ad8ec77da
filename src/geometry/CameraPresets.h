#pragma once

#include "geometry/Camera.h"

#include <QList>
#include <QMetaType>
#include <QObject>

#include <string>

// The program's list of camera film-back presets: a built-in "Auto" preset,
// then one preset per file of the camera_presets folders (system,
// application, then the user's), read on first use. Files that cannot be
// read are logged and skipped; nothing fails outwards. Used on the GUI
// thread only.
class CameraPresets : public QObject
{
    Q_OBJECT

public:
    explicit CameraPresets(QObject* parent = nullptr);

    // The program-wide list.
    static CameraPresets& instance();

    // The presets in the order they were added; built on the first call.
    const QList<Camera::Preset>& readPresets();

    // Appends a copy and announces it with newCameraPreset. A pixel aspect
    // missing from the pixel-aspect list is logged, and the preset is added
    // all the same.
    void addPreset(const Camera::Preset& preset);

    // The first preset equal to this one (name, and aspects within 1e-5), or
    // the first with this name; -1 when there is none.
    int indexOf(const Camera::Preset& preset);
    int indexOf(const std::string& name);

    // Saves the preset as "<name>.xml" in the user's camera_presets folder
    // (creating the folder) and adds it to the list. The name must be a
    // single file-name component: not empty, without "/" or NUL, not
    // starting with "." (such files are never listed). False, logged, when
    // the name is refused or the file cannot be written; the list is then
    // unchanged.
    bool saveUserPreset(const Camera::Preset& preset);

    // Whether a preset name can be saved as a file name.
    static bool isValidPresetName(const std::string& name);

signals:
    void newCameraPreset(Camera::Preset preset);

private:
    void loadFolder(const std::string& folder, bool userFolder);
    static bool readPresetFile(const std::string& path, Camera::Preset& preset);

    QList<Camera::Preset> presets_;
    bool loaded_ = false;
};

Q_DECLARE_METATYPE(Camera::Preset)
