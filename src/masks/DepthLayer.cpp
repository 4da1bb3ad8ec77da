#include "masks/DepthLayer.h"

#include "utils/ApplicationLog.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <algorithm>
#include <string>

DepthLayer::SuperPixelFrame::SuperPixelFrame(int32_t value)
    : value_(value), firstId_(UniqueId::createRandom()), secondId_(UniqueId::createRandom())
{
}

void DepthLayer::SuperPixelFrame::write(IOWriteBuffer& out) const
{
    out.putInt(version);
    out.putInt(value_);
    out.putUniqueId(firstId_);
    out.putUniqueId(secondId_);
}

namespace {
void warnNewerVersion(int32_t storedVersion)
{
    ApplicationLog::log("Warning: depth layer super-pixel frame of version " + std::to_string(storedVersion) +
                        " read as version " + std::to_string(DepthLayer::SuperPixelFrame::version));
}
} // namespace

bool DepthLayer::SuperPixelFrame::read(IOReadBuffer& in, int32_t* storedVersion)
{
    // The record's layout has never changed, so a newer one is read as
    // version 1, but not silently.
    const int32_t stored = in.getInt();
    if (storedVersion)
        *storedVersion = stored;
    else if (stored > version && !in.failed())
        warnNewerVersion(stored);
    value_ = in.getInt();
    firstId_ = in.getUniqueId();
    secondId_ = in.getUniqueId();
    return !in.failed();
}

void DepthLayer::write(IOWriteBuffer& out) const
{
    out.putInt(int32_t(superPixelFrames_.size()));
    for (const SuperPixelFrame& frame : superPixelFrames_)
        frame.write(out);
}

bool DepthLayer::read(IOReadBuffer& in)
{
    const int32_t count = in.getCount(SuperPixelFrame::minStoredBytes);
    if (count < 0)
        return false;
    std::vector<SuperPixelFrame> frames;
    frames.reserve(size_t(count));
    int32_t newest = SuperPixelFrame::version;
    for (int32_t i = 0; i < count; ++i) {
        SuperPixelFrame frame(-1);
        int32_t stored = 0;
        if (!frame.read(in, &stored))
            return false;
        newest = std::max(newest, stored);
        frames.push_back(frame);
    }
    if (newest > SuperPixelFrame::version)
        warnNewerVersion(newest);
    superPixelFrames_ = std::move(frames);
    return true;
}
