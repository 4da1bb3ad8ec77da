#include "nodes/solver/SolveProgressFactory.h"

#include <atomic>

namespace {

std::atomic<SolveProgressFactory*> installedFactory{nullptr};

} // namespace

SolveProgressFactory* SolveProgressFactory::installed()
{
    return installedFactory.load(std::memory_order_acquire);
}

void SolveProgressFactory::install(SolveProgressFactory* factory)
{
    installedFactory.store(factory, std::memory_order_release);
}
