#pragma once

#include "nodes/tracking/engine/TrackClip.h"

// A clip as tracks see it: an id, a frame range and an image size.
class FakeTrackClip : public TrackClip
{
public:
    FakeTrackClip(int first, int last, int width, int height)
        : id_(UniqueId::createRandom()), first_(first), last_(last), extents_(width, height)
    {
    }

    UniqueId trackClipId() const override { return id_; }
    void getTrackFrameRange(int& first, int& last) const override
    {
        first = first_;
        last = last_;
    }
    Extents getTrackImageExtents() const override { return extents_; }

    UniqueId id_;
    int first_;
    int last_;
    Extents extents_;
};
