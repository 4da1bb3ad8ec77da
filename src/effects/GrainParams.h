#pragma once

#include <string>
#include <vector>

#include "utils/UniqueLabel.h"

class XMLElement;

// The settings of film grain or noise added to a clip. Presets of these
// settings are kept in a clip's grain-preset layer and, one file each, in the
// user's grain preset folder; the identifier tells presets apart, `equals`
// tells whether two of them would give the same result.
class GrainParams : public UniqueLabel
{
public:
    GrainParams();
    GrainParams(const GrainParams& other);
    GrainParams& operator=(const GrainParams& other);
    ~GrainParams() override;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    // A noise preset rather than a film-grain preset.
    bool isNoise() const { return noise_; }
    void setNoise(bool noise) { noise_ = noise; }

    // The pattern changes from frame to frame.
    bool isTemporal() const { return temporal_; }
    void setTemporal(bool temporal) { temporal_ = temporal; }

    // Per-channel amounts, one value per colour channel.
    const std::vector<float>& getChannelValues() const { return channelValues_; }
    void setChannelValues(const std::vector<float>& values) { channelValues_ = values; }

    // Same settings (the name and identifier do not count): equal flags, and
    // channel values that differ by no more than 1e-6.
    bool equals(const GrainParams& other) const;

    // "presets/grain/" below the user's application-data folder; empty when
    // that folder is unknown.
    static std::string presetFolder();
    // The file this preset is saved to in the preset folder: the preset's
    // name with ".xml". Empty when the name cannot be a single file name
    // (empty, ".", ".." or holding "/"), so a name never reaches outside the
    // folder.
    std::string presetFileName() const;
    // Whether the preset folder holds a file for this preset.
    bool isInPresetFolder() const;

    // The element "GrainParams" with the attributes "id", "name", "noise",
    // "temporal" and "channels". The caller owns it.
    XMLElement* getXML() const;
    // Reads that form. False (and the parameters unchanged) when the element
    // is not a grain preset or carries no valid identifier: a preset without
    // one could not be told apart from itself on the next import.
    bool setXML(const XMLElement* element);

private:
    std::string name_;
    bool noise_ = false;
    bool temporal_ = false;
    std::vector<float> channelValues_;
};
