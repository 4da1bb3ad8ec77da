#pragma once

#include <cstdint>

// A stretch of frames of a track's data that is hidden or trimmed. A
// negative start leaves it open towards the first frame (every frame up to
// end); a non-negative start with an end before it leaves it open towards
// the last frame; otherwise it is start..end inclusive.
struct FramePair
{
    int32_t start_ = -1;
    int32_t end_ = -1;

    constexpr bool covers(int32_t frame) const
    {
        if (start_ < 0)
            return frame <= end_;
        if (end_ < start_)
            return frame >= start_;
        return start_ <= frame && frame <= end_;
    }

    constexpr bool operator==(const FramePair& other) const = default;
};
