#include "nodes/solver/SolveMessageHandler.h"

#include <atomic>

namespace {

std::atomic<SolveMessageHandler*> handler{nullptr};

} // namespace

SolveMessageHandler* SolveMessageHandler::installed()
{
    return handler.load(std::memory_order_acquire);
}

void SolveMessageHandler::install(SolveMessageHandler* h)
{
    handler.store(h, std::memory_order_release);
}
