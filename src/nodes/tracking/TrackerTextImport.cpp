#include "nodes/tracking/TrackerTextImport.h"

#include "clips/LayerFrameRange.h"
#include "clips/RasterClip.h"
#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/TrackerTextExport.h"
#include "nodes/tracking/TrackerTextFile.h"
#include "nodes/tracking/engine/FramePair.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/ApplicationLog.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{

// Every frame of first..last without a key hidden, as stretches between the
// keys rather than frame by frame: a file may key frames millions apart.
void hideUnkeyed(UserTrackData& data, const std::set<int32_t>& keys, int32_t first, int32_t last)
{
    data.hidden_.clear();
    if (first < 0 || last < first)
        return;
    int64_t next = first;
    for (auto it = keys.lower_bound(first); it != keys.end() && *it <= last; ++it) {
        if (*it > next)
            data.hidden_.push_back(FramePair{int32_t(next), *it - 1});
        next = int64_t(*it) + 1;
    }
    if (next <= last)
        data.hidden_.push_back(FramePair{int32_t(next), last});
}

UserTrack* findTrack(const std::vector<std::unique_ptr<UserTrack>>& tracks, const std::string& name)
{
    for (const auto& track : tracks)
        if (track->getName() == name)
            return track.get();
    return nullptr;
}

} // namespace

bool TrackerTextImport::acceptsInput(const std::vector<RasterClip*>& inputs, int32_t number)
{
    return number >= 1 && size_t(number) <= inputs.size() && inputs[size_t(number) - 1] &&
           inputs[size_t(number) - 1]->getSourceClip();
}

std::vector<std::unique_ptr<UserTrack>> TrackerTextImport::build(const std::vector<TrackerTextBlock>& blocks,
                                                                 const std::vector<RasterClip*>& inputs,
                                                                 Target target, std::string* warning)
{
    std::vector<std::unique_ptr<UserTrack>> tracks;
    std::map<const UserTrackData*, std::set<int32_t>> keys;
    if (warning)
        warning->clear();
    for (const TrackerTextBlock& block : blocks) {
        if (!acceptsInput(inputs, block.clipNumber))
            continue;
        RasterClip* clip = inputs[size_t(block.clipNumber) - 1];
        UserTrack* track = findTrack(tracks, block.name);
        if (!track) {
            if (target == AUTO_TRACK_) {
                tracks.push_back(std::make_unique<UserTrack>(block.name, true));
            } else {
                tracks.push_back(std::make_unique<UserTrack>());
                tracks.back()->setName(block.name);
            }
            track = tracks.back().get();
        }
        UserTrackData* data = track->createTrackData(*clip->getSourceClip(), 1.0f, 1.0f);
        std::set<int32_t>& keyed = keys[data];
        int32_t lowest = 0, highest = -1;
        bool whole = block.complete;
        for (const TrackerTextBlock::Frame& f : block.frames) {
            // The data-file readers refuse frames beyond MAX_FRAME, so such a
            // track would not survive the next load.
            if (f.frame < 0 || f.frame > UserTrackData::MAX_FRAME) {
                if (warning)
                    *warning = "Tracker \"" + block.name + "\": frame " + std::to_string(f.frame) +
                               " lies outside 0 to " + std::to_string(UserTrackData::MAX_FRAME) +
                               "; the import stopped there";
                whole = false;
                break;
            }
            data->setKey(f.frame, UserTrackData::KEYED, Point2(f.x, f.y), float(f.score), Vector3(0.0, 0.0, 0.0));
            keyed.insert(f.frame);
            if (highest < lowest) {
                lowest = highest = f.frame;
            } else {
                lowest = std::min(lowest, f.frame);
                highest = std::max(highest, f.frame);
            }
        }
        if (!whole) {
            if (warning && warning->empty())
                *warning = "Tracker \"" + block.name +
                           "\": fewer frame lines than its count (the file ends or a line is broken); the "
                           "import stopped there";
            break;
        }
        int32_t first = lowest, last = highest;
        if (target == USER_TRACK_)
            getLayerFrameRange(clip, UniqueId(), first, last);
        data->setStartFrame(first);
        data->setEndFrame(last);
        hideUnkeyed(*data, keyed, first, last);
    }
    return tracks;
}

bool TrackerTextImport::read(const std::string& path, const std::vector<RasterClip*>& inputs, Target target,
                             std::vector<std::unique_ptr<UserTrack>>& tracks, std::string& error,
                             std::string* warning)
{
    tracks.clear();
    std::vector<TrackerTextBlock> blocks;
    if (!TrackerTextFile::read(
            path, [&inputs](int32_t number) { return acceptsInput(inputs, number); }, blocks, error))
        return false;
    tracks = build(blocks, inputs, target, warning);
    return true;
}

bool TrackerTextImport::read(const std::string& path, Auto2DNode& node, std::string& error, std::string* warning)
{
    std::vector<std::unique_ptr<UserTrack>> tracks;
    if (!read(path, TrackerTextExport::inputsOf(node), AUTO_TRACK_, tracks, error, warning))
        return false;
    ApplicationLog::log(node.getName() + " importing trackers from [" + path + "]");
    node.deleteAllTrackers();
    for (auto& track : tracks)
        node.addTracker(track.release());
    if (!node.writeFiles()) {
        error = "Failed to write file:\n" + node.getFileName().getPath();
        return false;
    }
    return true;
}
