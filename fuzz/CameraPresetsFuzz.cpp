// A camera preset file in the user's camera_presets folder, read by a fresh
// preset list. A preset that reads back is saved as the user would save it;
// its name comes from the file, so the save must stay inside the folder, and
// the saved file must give the preset again.

#include "FuzzSupport.h"

#include "geometry/CameraPresets.h"
#include "utils/FileLocations.h"

#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = kvfuzz::setUp();
    const std::string folder = FileLocations::getDirectory(FileLocations::LOC_USER_CAMERA_PRESETS);
    if (folder.empty() || folder.compare(0, root.size(), root) != 0)
        kvfuzz::fail("the user's camera_presets folder lies outside the scratch folder");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!kvfuzz::writeFile(folder + "input.xml", data, size))
        return 0;

    CameraPresets presets;
    const QList<Camera::Preset>& list = presets.readPresets();
    if (list.isEmpty() || list.front().name != "Auto")
        kvfuzz::fail("the preset list does not start with Auto");
    if (list.size() < 2)
        return 0;

    const Camera::Preset preset = list.back();
    if (!presets.saveUserPreset(preset))
        return 0;
    if (!CameraPresets::isValidPresetName(preset.name))
        kvfuzz::fail("a preset was saved under a name that is not a single file name");
    if (!std::filesystem::exists(folder + preset.name + ".xml"))
        kvfuzz::fail("a saved preset is not in the user's camera_presets folder");

    std::filesystem::remove(folder + "input.xml", ec);
    CameraPresets reread;
    // By name: the file keeps six significant digits, so values with more
    // come back only close to what was saved.
    if (reread.indexOf(preset.name) < 1)
        kvfuzz::fail("a saved preset does not read back");
    return 0;
}
