#pragma once

#include <string>
#include <vector>

#include "effects/GrainParams.h"
#include "metadata/MetaData.h"

class UniqueId;

// The clip's grain-preset layer: the film-grain and noise presets that the
// grain, paint and clean-up editors offer for this clip, in the order they
// were added.
class GrainPresetMetaData : public MetaData
{
public:
    static constexpr const char* TYPE_STRING_ = "GrainPreset";

    GrainPresetMetaData();
    ~GrainPresetMetaData() override;

    MetaData* copy(bool newDataFiles) const override;
    std::string typeString() const override { return TYPE_STRING_; }
    std::string typeName() const override { return TYPE_STRING_; }
    std::string typeCategory() const override { return "Global"; }
    bool typeGlobal() const override { return true; }
    bool isEmpty() const override { return presets_.empty(); }

    const std::vector<GrainParams>& getPresets() const { return presets_; }
    // Appends a copy and marks the layer changed.
    void addGrainPreset(const GrainParams& preset);

    // Whether a preset with this identifier is held.
    bool hasGrainPreset(const UniqueId& id) const;
    // Fills `out` with a copy of the preset with this identifier, or with
    // default parameters when there is none, and returns it.
    GrainParams& grainPresetParams(GrainParams& out, const UniqueId& id) const;

    // Appends every preset of the user's grain preset folder whose
    // identifier the layer does not hold yet, marking the layer changed when
    // any was added. Files that cannot be read or parsed are skipped, and so
    // are presets whose element carries no valid, non-nil identifier.
    void importPresetFolder();

private:
    std::vector<GrainParams> presets_;
};
