#include "nodes/tracking/engine/TrackerColour.h"

#include <atomic>
#include <cstdint>

namespace
{

// Packed 0xRRGGBB, so readers on worker threads see a whole colour.
std::atomic<uint32_t> packedColour{0xFFFF00u};

} // namespace

void setTrackerColour(const QColor& colour)
{
    packedColour.store((uint32_t(colour.red()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.blue()),
                       std::memory_order_relaxed);
}

QColor trackerColour()
{
    const uint32_t packed = packedColour.load(std::memory_order_relaxed);
    return QColor(int((packed >> 16) & 0xFF), int((packed >> 8) & 0xFF), int(packed & 0xFF), 255);
}
