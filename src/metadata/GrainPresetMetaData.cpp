#include "metadata/GrainPresetMetaData.h"

#include "utils/UniqueId.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// A preset holds a handful of numbers; anything far larger is not one of
// ours and is not worth parsing.
constexpr std::uintmax_t kMaxPresetFileSize = 1024 * 1024;

} // namespace

GrainPresetMetaData::GrainPresetMetaData() = default;

GrainPresetMetaData::~GrainPresetMetaData() = default;

MetaData* GrainPresetMetaData::copy(bool) const
{
    return new GrainPresetMetaData(*this);
}

void GrainPresetMetaData::addGrainPreset(const GrainParams& preset)
{
    presets_.push_back(preset);
    setChanged(true);
}

bool GrainPresetMetaData::hasGrainPreset(const UniqueId& id) const
{
    return std::any_of(presets_.begin(), presets_.end(),
                       [&id](const GrainParams& p) { return p.getId() == id; });
}

GrainParams& GrainPresetMetaData::grainPresetParams(GrainParams& out, const UniqueId& id) const
{
    for (const GrainParams& p : presets_) {
        if (p.getId() == id) {
            out = p;
            return out;
        }
    }
    out = GrainParams();
    return out;
}

void GrainPresetMetaData::importPresetFolder()
{
    namespace fs = std::filesystem;
    const std::string folder = GrainParams::presetFolder();
    if (folder.empty())
        return;

    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;

    // Sorted so that presets new to the layer are appended in a stable order.
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() != ".xml")
            continue;
        std::error_code fileEc;
        if (!fs::is_regular_file(path, fileEc) || fs::file_size(path, fileEc) > kMaxPresetFileSize || fileEc)
            continue;
        files.push_back(path);
    }
    std::sort(files.begin(), files.end());

    for (const fs::path& path : files) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            continue;
        XMLParser parser;
        std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
        std::fclose(file);
        if (!root)
            continue;

        // A preset read without a valid identifier would get a fresh one on
        // every import and so be added again each time: skip it.
        GrainParams preset;
        preset.setId(UniqueId());
        if (!preset.setXML(root.get()) || preset.getId().isNil())
            continue;
        if (hasGrainPreset(preset.getId()))
            continue;
        presets_.push_back(preset);
        setChanged(true);
    }
}
