#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "utils/SequenceFileName.h"
#include "utils/UniqueLabel.h"

class XMLElement;

// One complete set of film-grain or video-noise settings: how grain (or
// noise) is removed and added back per colour channel, the enhancement levels
// applied with removal, per-frame seed overrides, and the identity, name and
// file that make the set a preset. A plain value: copies are deep and keep
// the identifier.
//
// Channel index c of every four-value group: 0 red, 1 green, 2 blue, 3 grey.
//
// The response curves over brightness and the tables sampled from them are
// not held yet: the curve class they need does not exist so far.
class GrainParams : public UniqueLabel
{
public:
    using ChannelValues = std::array<float, 4>;
    // A seed override: (frame, seed), seed never equal to frame.
    using SeedOverride = std::pair<int32_t, int32_t>;

    // A fresh id, file name and name "Untitled", grain mode, no film, then
    // reset.
    GrainParams();
    GrainParams(const GrainParams& other);
    GrainParams& operator=(const GrainParams& other);
    ~GrainParams() override;

    // The preset file, relative to the grain preset folder.
    const SequenceFileName& getFileName() const { return fileName_; }
    void setFileName(const SequenceFileName& fileName) { fileName_ = fileName; }

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    // [0]: removal works on grey instead of red, green and blue; [1]: the
    // same for adding. Each 0 or 1.
    const std::array<int32_t, 2>& getMode() const { return mode_; }
    void setMode(int32_t removal, int32_t adding) { mode_ = {removal, adding}; }

    // [0]: the removal channel values are edited together; [1]: the adding
    // ones.
    const std::array<bool, 2>& getGang() const { return gang_; }
    void setGang(bool removal, bool adding) { gang_ = {removal, adding}; }

    // Video noise (denoise, renoise) rather than film grain (degrain,
    // regrain).
    bool isNoise() const { return noise_; }
    // Sets the mode, then degrainStrength and regrainSize to the defaults of
    // the new mode.
    void setNoise(bool noise);

    // Removal uses neighbouring frames.
    bool isTemporal() const { return temporal_; }
    void setTemporal(bool temporal) { temporal_ = temporal; }

    // Grain mode: grain size to remove; noise mode: impulsive-noise level.
    const ChannelValues& getDegrainStrength() const { return degrainStrength_; }
    void setDegrainStrength(const ChannelValues& values) { degrainStrength_ = values; }
    // Intensity (standard deviation) of the grain or noise to remove.
    const ChannelValues& getDegrainStdDev() const { return degrainStdDev_; }
    void setDegrainStdDev(const ChannelValues& values) { degrainStdDev_ = values; }
    // Size of the grain to add.
    const ChannelValues& getRegrainSize() const { return regrainSize_; }
    void setRegrainSize(const ChannelValues& values) { regrainSize_ = values; }
    // Intensity (standard deviation) of the grain or noise to add.
    const ChannelValues& getRegrainStdDev() const { return regrainStdDev_; }
    void setRegrainStdDev(const ChannelValues& values) { regrainStdDev_ = values; }

    int32_t getLevel() const { return level_; }
    void setLevel(int32_t level) { level_ = level; }
    int32_t getEdges() const { return edges_; }
    void setEdges(int32_t edges) { edges_ = edges; }
    int32_t getMotion() const { return motion_; }
    void setMotion(int32_t motion) { motion_ = motion; }
    int32_t getDespeckle() const { return despeckle_; }
    void setDespeckle(int32_t despeckle) { despeckle_ = despeckle; }
    int32_t getDefringe() const { return defringe_; }
    void setDefringe(int32_t defringe) { defringe_ = defringe; }
    int32_t getSharpen() const { return sharpen_; }
    void setSharpen(int32_t sharpen) { sharpen_ = sharpen; }

    // Film manufacturer code and film type code the set is meant for; 0, 0
    // for none.
    const std::array<int32_t, 2>& getFilm() const { return film_; }
    void setFilm(int32_t manufacturer, int32_t type) { film_ = {manufacturer, type}; }

    const std::vector<SeedOverride>& getSeeds() const { return seeds_; }

    // resetDegrain, resetRegrain, clearSeeds, then gang on, mode 0, not
    // temporal, edges/despeckle/defringe/sharpen 0, level and motion 2. The
    // id, file name, name, noise flag and film stay.
    void reset();
    // degrainStdDev 2 each; degrainStrength 100 each (noise) or 1 (grain).
    void resetDegrain();
    // regrainSize 0 each (noise) or 1 (grain); regrainStdDev 2 each.
    void resetRegrain();
    // All sixteen channel values to 0: with default settings otherwise, the
    // set that does no grain processing.
    void clearChannelTable();
    // Noise mode: every regrainStdDev within 0.00001 of 0; grain mode: every
    // degrainStrength and regrainStdDev so.
    bool isNull() const;

    // Same noise and temporal flags; every channel value of the four groups
    // within 1e-6 (regrainSize only in grain mode); the same seed overrides
    // in the same order. Id, file name, name, mode, gang, levels and film do
    // not count.
    bool compare(const GrainParams& other) const;
    // Same settings as far as a preset list is concerned: same noise and
    // temporal flags and all sixteen channel values within 1e-6.
    bool equals(const GrainParams& other) const;

    // The first override of frame, else |frame|.
    int32_t seedForFrame(int32_t frame) const;
    // Updates or removes (seed == frame) the override of frame, or appends a
    // new one when seed differs from frame.
    void setSeed(int32_t frame, int32_t seed);
    void clearSeeds() { seeds_.clear(); }

    // Weight of the processed pixel against the unprocessed one: level 0:
    // 0.5, 1: 0.75, else 1.
    double levelMix() const;
    // edges 3: 0.4, 2: 0.7, else 1.
    double edgesFactor() const;
    // despeckle 1: 0.3, 2: 0.5, 3: 0.8, else 0.
    double despeckleAmount() const;
    // sharpen 1: 0.4, 2: 0.7, 3: 1.2, else 0.
    double sharpenAmount() const;
    // defringe 1: 1.0, 2: 0.7, 3: 0.4, else 0.
    double defringeAmount() const;
    // 1 / (0.25 s^2 + 0.0001) with s = degrainStdDev of channel c * 0.01;
    // 0 for a channel out of range.
    double rangeWeight(int channel) const;

    // The element "grain" with type "grainParams" and one child per setting.
    // The caller owns it.
    XMLElement* getXML() const;
    // Resets the settings, then reads them from the element; a malformed
    // value leaves its setting at the default. False (the settings reset)
    // when the element's "type" is not "grainParams". The id and file name
    // change only when the element carries them.
    bool setXML(const XMLElement* element);

    // "presets/grain/" below the user's application-data folder; empty when
    // that folder is unknown.
    static std::string presetFolder();
    // The preset folder joined with the file name; empty when the file name
    // is not a single path component (empty, ".", "..", or holding a
    // separator), so it never reaches outside the folder.
    std::string presetFileName() const;
    // Whether that file exists as a regular file; false for any path that
    // cannot be examined.
    bool presetFileExists() const;
    bool isInPresetFolder() const { return presetFileExists(); }

private:
    SequenceFileName fileName_;
    std::string name_;
    std::array<int32_t, 2> mode_{};
    std::array<bool, 2> gang_{true, true};
    bool noise_ = false;
    bool temporal_ = false;
    ChannelValues degrainStrength_{};
    ChannelValues degrainStdDev_{};
    ChannelValues regrainSize_{};
    ChannelValues regrainStdDev_{};
    int32_t level_ = 2;
    int32_t edges_ = 0;
    int32_t motion_ = 2;
    int32_t despeckle_ = 0;
    int32_t defringe_ = 0;
    int32_t sharpen_ = 0;
    std::vector<SeedOverride> seeds_;
    std::array<int32_t, 2> film_{};
};
