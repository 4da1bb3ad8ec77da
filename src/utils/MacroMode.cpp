#include "utils/MacroMode.h"

#include <atomic>

namespace {
// Worker threads read it while the command runner changes it.
std::atomic<int> currentMacroMode{0};
} // namespace

int macroMode()
{
    return currentMacroMode.load(std::memory_order_acquire);
}

void setMacroMode(int mode)
{
    currentMacroMode.store(mode, std::memory_order_release);
}
