#include "utils/ApplicationRunMode.h"

#include <atomic>

namespace {

std::atomic<int> runMode{RUN_INTERACTIVE};
std::atomic<bool> hasGui{false};
std::atomic<bool> stationarySolve{false};

} // namespace

int applicationRunMode()
{
    return runMode.load(std::memory_order_relaxed);
}

void setApplicationRunMode(int mode)
{
    runMode.store(mode, std::memory_order_relaxed);
}

bool applicationHasGui()
{
    return hasGui.load(std::memory_order_relaxed);
}

void setApplicationHasGui(bool on)
{
    hasGui.store(on, std::memory_order_relaxed);
}

bool allowStationarySolve()
{
    return stationarySolve.load(std::memory_order_relaxed);
}

void setAllowStationarySolve(bool on)
{
    stationarySolve.store(on, std::memory_order_relaxed);
}
