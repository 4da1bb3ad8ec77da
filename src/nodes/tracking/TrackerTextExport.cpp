#include "nodes/tracking/TrackerTextExport.h"

#include "clips/RasterClip.h"
#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/TrackerTextFile.h"
#include "nodes/tracking/engine/FramePair.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/ApplicationLog.h"

#include <algorithm>
#include <utility>

namespace
{

// The frames of the data's range that are neither hidden nor trimmed, as
// inclusive stretches: worked out from the stretches, so that a long range
// costs nothing per frame.
std::vector<std::pair<int32_t, int32_t>> measuredStretches(const UserTrackData& data)
{
    std::vector<std::pair<int32_t, int32_t>> measured;
    const int32_t first = data.inPoint_;
    const int32_t last = data.outPoint_;
    if (first < 0 || last < first)
        return measured;
    std::vector<std::pair<int32_t, int32_t>> covered;
    for (const std::vector<FramePair>* pairs : {&data.hidden_, &data.trimmed_})
        for (const FramePair& p : *pairs) {
            int32_t from = p.start_, to = p.end_;
            if (p.start_ < 0)
                from = first;
            else if (p.end_ < p.start_)
                to = last;
            from = std::max(from, first);
            to = std::min(to, last);
            if (from <= to)
                covered.emplace_back(from, to);
        }
    std::sort(covered.begin(), covered.end());
    int64_t next = first;
    for (const auto& [from, to] : covered) {
        if (from > next)
            measured.emplace_back(int32_t(next), from - 1);
        next = std::max<int64_t>(next, int64_t(to) + 1);
    }
    if (next <= last)
        measured.emplace_back(int32_t(next), last);
    return measured;
}

} // namespace

std::vector<TrackerTextBlock> TrackerTextExport::blocks(const std::vector<UserTrack*>& tracks,
                                                        const std::vector<RasterClip*>& inputs)
{
    std::vector<TrackerTextBlock> blocks;
    for (const UserTrack* track : tracks) {
        if (!track)
            continue;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const RasterClip* footage = inputs[i] ? inputs[i]->getSourceClip() : nullptr;
            const UserTrackData* data = footage ? track->getTrackData(footage->trackClipId()) : nullptr;
            if (!data)
                continue;
            const auto stretches = measuredStretches(*data);
            if (stretches.empty())
                continue;
            TrackerTextBlock block;
            block.name = track->getName();
            block.clipNumber = int32_t(i + 1);
            for (const auto& [from, to] : stretches)
                for (int64_t f = from; f <= to; ++f) {
                    const Vector3 v = data->getPositionAndScore(int(f));
                    block.frames.push_back(TrackerTextBlock::Frame{int32_t(f), v.x, v.y, v.z});
                }
            blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

bool TrackerTextExport::write(const std::string& path, const std::vector<UserTrack*>& tracks,
                              const std::vector<RasterClip*>& inputs, std::string& error)
{
    return TrackerTextFile::write(path, blocks(tracks, inputs), error);
}

bool TrackerTextExport::write(const std::string& path, const Auto2DNode& node, std::string& error)
{
    ApplicationLog::log(node.getName() + " exporting trackers to [" + path + "]");
    return write(path, node.getTrackers(), inputsOf(node), error);
}

std::vector<RasterClip*> TrackerTextExport::inputsOf(const TrackingTreeNode& node)
{
    std::vector<RasterClip*> inputs;
    for (int i = 0; i < node.numAvailableInputLabels(); ++i)
        inputs.push_back(node.getNodeRasterClip(i));
    return inputs;
}
