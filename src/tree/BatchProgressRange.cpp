#include "tree/BatchProgressRange.h"

#include "tree/LogInfo.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Range {
    float start;
    float end;
};

struct BatchProgressState {
    std::mutex mutex;
    std::vector<Range> ranges;
    std::string lastText;
};

BatchProgressState& state()
{
    static BatchProgressState progress;
    return progress;
}

float clampPercentage(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 100.0f) : 0.0f;
}

} // namespace

BatchProgressRange::BatchProgressRange(float start, float end)
{
    BatchProgressState& progress = state();
    std::lock_guard<std::mutex> lock(progress.mutex);
    const Range outer = progress.ranges.empty() ? Range{0.0f, 100.0f} : progress.ranges.back();
    const float span = outer.end - outer.start;
    progress.ranges.push_back(Range{outer.start + span * clampPercentage(start) / 100.0f,
                                    outer.start + span * clampPercentage(end) / 100.0f});
}

BatchProgressRange::~BatchProgressRange()
{
    BatchProgressState& progress = state();
    std::lock_guard<std::mutex> lock(progress.mutex);
    if (!progress.ranges.empty())
        progress.ranges.pop_back();
}

void reportBatchProgress(float percentage)
{
    BatchProgressState& progress = state();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(progress.mutex);
        const Range range = progress.ranges.empty() ? Range{0.0f, 100.0f} : progress.ranges.back();
        const float mapped = range.start + (range.end - range.start) * clampPercentage(percentage) / 100.0f;
        // Whole percent reached: "100%" only once the run is really done.
        text = "Completed " + std::to_string(int(std::floor(mapped + 1e-4f))) + "%";
        if (text == progress.lastText)
            return;
        progress.lastText = text;
    }
    logInfo(text);
}

void resetBatchProgress()
{
    BatchProgressState& progress = state();
    std::lock_guard<std::mutex> lock(progress.mutex);
    progress.ranges.clear();
    progress.lastText.clear();
}
