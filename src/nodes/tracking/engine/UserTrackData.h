#pragma once

#include "utils/UniqueId.h"

#include <cstdint>

// The per-clip data of a UserTrack (completed with the track model).
class UserTrackData
{
public:
    UserTrackData() = default;
    UserTrackData(const UserTrackData& other) = default;
    ~UserTrackData() = default;

    UniqueId clipId_;
    int32_t inPoint_ = -1;
    int32_t outPoint_ = -1;
};
