#pragma once

#include "utils/UndoObject.h"
#include "utils/UniqueLabel.h"

#include <cstdint>
#include <string>
#include <vector>

class Raster;
class UserTrackData;

// One image feature followed through the frames of one or more clips: its
// identity and presentation, one data block per clip, its solved and
// surveyed 3-D positions and the solver's settings. This is the shared
// tracker type of the whole program.
class UserTrack : public UndoObject, public UniqueLabel
{
public:
    UserTrack();
    UserTrack(const std::string& name, bool isAuto);
    // A copy keeps the id of its source and deep-copies every data block
    // and every kept window.
    UserTrack(const UserTrack& other);
    UserTrack& operator=(const UserTrack&) = delete;
    ~UserTrack() override;

    UserTrack* clone() const override;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const UniqueId& getGroup() const { return group_; }
    void setGroup(const UniqueId& group) { group_ = group; }
    bool isAuto() const { return auto_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    // Deletes every data block, then the kept windows.
    void clearTrackData();
    // Deletes every kept reference and gradient window.
    void clearReferenceWindows();

    std::string name_ = "Unknown";
    float colour_[3] = {1.0f, 1.0f, 0.0f};
    bool hasColour_ = false;
    float pointColour_[3] = {1.0f, 1.0f, 1.0f};
    UniqueId group_;
    bool selected_ = false;
    bool trackFailed_ = false;
    bool auto_ = false;
    bool hard_ = true;
    bool locked_ = false;
    // The 3-D and solver fields, the data blocks' model and the remaining
    // operations are completed with the track model.
    std::vector<Raster*> referenceWindows_;
    std::vector<Raster*> gradientWindows_;
    std::vector<UserTrackData*> data_;
    bool autoSkip_ = false;
    bool scriptCopy_ = false;
    float motionWeight_ = 1.0f;
    float markerSize_ = -1.0f;
    int32_t solverIndex_ = -1;
};
