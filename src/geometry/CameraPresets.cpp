#include "geometry/CameraPresets.h"

#include "utils/ApplicationLog.h"
#include "utils/DirectoryScanner.h"
#include "utils/FileLocations.h"
#include "utils/PixelAspect.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number at p as "%f" would (leading blanks skipped, a '+' allowed),
// in the "C" form whatever the user's locale. Advances p past it.
bool readNumber(const char*& p, const char* end, double& value)
{
    const char* q = p;
    while (q < end && isBlank(*q))
        ++q;
    if (q < end && *q == '+' && (q + 1 == end || q[1] != '-'))
        ++q;
    const auto result = std::from_chars(q, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return false;
    p = result.ptr;
    return true;
}

bool readNumber(const std::string& text, double& value)
{
    const char* p = text.data();
    return readNumber(p, p + text.size(), value);
}

// "16/9" gives the ratio with its numerator and denominator; "1.85" the
// number alone, with -1 for both.
bool readFrameAspect(const std::string& text, double& aspect, double& numerator, double& denominator)
{
    const char* p = text.data();
    const char* end = p + text.size();
    double a = 0.0;
    if (!readNumber(p, end, a))
        return false;
    double b = 0.0;
    if (p < end && *p == '/' && readNumber(++p, end, b)) {
        aspect = a / b;
        numerator = a;
        denominator = b;
    } else {
        aspect = a;
        numerator = -1.0;
        denominator = -1.0;
    }
    return true;
}

// Zero, negative, infinite and NaN values all mean the file is unusable; a
// denominator of 0 gives an infinite frame aspect.
bool isPositive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

} // namespace

CameraPresets::CameraPresets(QObject* parent)
    : QObject(parent)
{
}

CameraPresets& CameraPresets::instance()
{
    static CameraPresets presets;
    return presets;
}

const QList<Camera::Preset>& CameraPresets::readPresets()
{
    if (loaded_)
        return presets_;
    // Set first: the addPreset calls below come back here.
    loaded_ = true;

    Camera::Preset automatic;
    automatic.name = "Auto";
    automatic.frameAspect = -1.0;
    addPreset(automatic);

    loadFolder(FileLocations::getDirectory(FileLocations::LOC_SYSTEM_CAMERA_PRESETS), false);
    loadFolder(FileLocations::getDirectory(FileLocations::LOC_APPLICATION_CAMERA_PRESETS), false);
    loadFolder(FileLocations::getDirectory(FileLocations::LOC_USER_CAMERA_PRESETS), true);
    return presets_;
}

void CameraPresets::loadFolder(const std::string& folder, bool userFolder)
{
    if (folder.empty())
        return;
    DirectoryScanner scanner(folder);
    scanner.scan(DirectoryScanner::SCAN_NO_DOT_NAMES | DirectoryScanner::SCAN_FILES_ONLY);
    for (const DirectoryScanner::Entry& entry : scanner.entries_) {
        const std::string path = entry.getPath(SFN_FULL_PATH);
        // Editor back-up copies.
        if (!path.empty() && path.back() == '~')
            continue;
        Camera::Preset preset;
        if (!readPresetFile(path, preset)) {
            ApplicationLog::log("Failed to parse camera preset file " + path);
            continue;
        }
        if (userFolder)
            ApplicationLog::log("Loaded user-defined camera preset " + preset.name);
        addPreset(preset);
    }
}

bool CameraPresets::readPresetFile(const std::string& path, Camera::Preset& preset)
{
    preset = Camera::Preset("", -1.0, -1.0, -1.0, -1.0, -1.0);

    FILE* file = SafeInputFile::openStream(FileLocations::expandPath(path));
    if (!file)
        return false;
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    if (!root)
        return false;

    for (int i = 0; i < root->getNumChildren(); ++i) {
        const XMLElement* child = root->getChild(i);
        const std::string& name = child->getName();
        const std::string& value = child->getValue();
        if (name == "name") {
            preset.name = value;
        } else if (name == "frameAspect") {
            if (!readFrameAspect(value, preset.frameAspect, preset.frameAspectNumerator,
                                 preset.frameAspectDenominator))
                preset.frameAspect = -1.0;
        } else if (name == "filmBackHeight") {
            if (!readNumber(value, preset.filmBackHeight))
                preset.filmBackHeight = -1.0;
        } else if (name == "pixelAspect") {
            if (!readNumber(value, preset.pixelAspect))
                preset.pixelAspect = -1.0;
        }
    }
    return !preset.name.empty() && isPositive(preset.frameAspect) && isPositive(preset.filmBackHeight) &&
           isPositive(preset.pixelAspect);
}

void CameraPresets::addPreset(const Camera::Preset& preset)
{
    readPresets();
    if (PixelAspect::instance().indexOf(static_cast<float>(preset.pixelAspect)) < 0) {
        ApplicationLog::log("Camera preset [" + preset.name + "] pixel aspect " +
                            QString::number(preset.pixelAspect, 'g', 6).toStdString() + " not supported");
    }
    presets_.append(preset);
    emit newCameraPreset(preset);
}

int CameraPresets::indexOf(const Camera::Preset& preset)
{
    readPresets();
    for (qsizetype i = 0; i < presets_.size(); ++i)
        if (presets_[i] == preset)
            return static_cast<int>(i);
    return -1;
}

int CameraPresets::indexOf(const std::string& name)
{
    readPresets();
    for (qsizetype i = 0; i < presets_.size(); ++i)
        if (presets_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool CameraPresets::isValidPresetName(const std::string& name)
{
    // Preset files are found again through the path expansion every stored
    // name goes through, so a name holding an environment reference "$(" would
    // save but never load.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.find("$(") == std::string::npos;
}

bool CameraPresets::saveUserPreset(const Camera::Preset& preset)
{
    if (!isValidPresetName(preset.name)) {
        ApplicationLog::log("Invalid camera preset name [" + preset.name + "]");
        return false;
    }
    const std::string folder = FileLocations::getDirectory(FileLocations::LOC_USER_CAMERA_PRESETS);
    if (folder.empty() || !QDir().mkpath(QFile::decodeName(folder.c_str()))) {
        ApplicationLog::log("Failed to create camera preset folder " + folder);
        return false;
    }
    // Built before the file exists, or the first build would list the new
    // file and the addition below would list it twice.
    readPresets();
    const std::string path = folder + preset.name + ".xml";
    XMLDocument document;
    document.setRootElement(preset.getXML());
    if (!document.writeFile(path)) {
        ApplicationLog::log("Failed to save camera preset file " + path);
        return false;
    }
    addPreset(preset);
    return true;
}
