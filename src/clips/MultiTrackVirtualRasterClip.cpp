#include "clips/MultiTrackVirtualRasterClip.h"

#include "clips/ClipFrameMap.h"

MultiTrackVirtualRasterClip::MultiTrackVirtualRasterClip() = default;
MultiTrackVirtualRasterClip::~MultiTrackVirtualRasterClip() = default;

const std::string& MultiTrackVirtualRasterClip::typeWord()
{
    static const std::string word = "MultiTrackVirtualRasterClip";
    return word;
}

void MultiTrackVirtualRasterClip::getFrameMap(ClipFrameMap& map, int, int)
{
    // The tracks' frame maps are built by the time-line work; until then the
    // first active track maps nothing.
    map.clear();
    map.setSequence(this);
}

int MultiTrackVirtualRasterClip::previousTrack(int track)
{
    if (track == 1)
        return -1;
    if (track <= -4)
        return endTrack();
    return track - 1;
}

bool MultiTrackVirtualRasterClip::isTrack(int track)
{
    return track != 0 && track >= -4 && track <= 4;
}

std::vector<MultiTrackVirtualRasterClip::MapEntry> MultiTrackVirtualRasterClip::trackFrameMap(int track) const
{
    const auto it = tracks_.find(track);
    return it == tracks_.end() ? std::vector<MapEntry>() : it->second;
}

bool MultiTrackVirtualRasterClip::setTrackFrameMap(int track, const std::vector<MapEntry>& entries)
{
    if (!isTrack(track))
        return false;
    tracks_[track] = entries;
    return true;
}

bool MultiTrackVirtualRasterClip::findEntry(const UniqueId& id, int& track, size_t& index) const
{
    if (id.isNil())
        return false;
    for (int t = 2; t != endTrack(); t = previousTrack(t)) {
        const auto it = tracks_.find(t);
        if (it == tracks_.end())
            continue;
        for (size_t i = 0; i < it->second.size(); ++i) {
            if (it->second[i].id_ == id) {
                track = t;
                index = i;
                return true;
            }
        }
    }
    return false;
}

const MultiTrackVirtualRasterClip::MapEntry* MultiTrackVirtualRasterClip::getMapEntry(const UniqueId& id) const
{
    int track = 0;
    size_t index = 0;
    return findEntry(id, track, index) ? &tracks_.at(track)[index] : nullptr;
}

UniqueId MultiTrackVirtualRasterClip::previousMapEntryId(const UniqueId& id) const
{
    int track = 0;
    size_t index = 0;
    if (!findEntry(id, track, index) || index == 0)
        return UniqueId();
    return tracks_.at(track)[index - 1].id_;
}

UniqueId MultiTrackVirtualRasterClip::nextMapEntryId(const UniqueId& id) const
{
    int track = 0;
    size_t index = 0;
    if (!findEntry(id, track, index) || index + 1 >= tracks_.at(track).size())
        return UniqueId();
    return tracks_.at(track)[index + 1].id_;
}
