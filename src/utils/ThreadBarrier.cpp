#include "utils/ThreadBarrier.h"

#include <algorithm>
#include <chrono>

ThreadBarrier::ThreadBarrier(int numThreads) : numThreads_(std::max(numThreads, 1)) {}

void ThreadBarrier::setNumThreads(int numThreads)
{
    std::lock_guard<std::mutex> lock(mutex_);
    numThreads_ = std::max(numThreads, 1);
}

int ThreadBarrier::numThreads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return numThreads_;
}

bool ThreadBarrier::wait(unsigned long timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    if (arrived_ >= numThreads_) {
        arrived_ = 0;
        ++generation_;
        condition_.notify_all();
        return true;
    }

    const uint64_t myGeneration = generation_;
    auto released = [&] { return generation_ != myGeneration; };
    // Beyond a few decades the deadline would overflow the clock: no limit.
    constexpr unsigned long kUnlimited = 1000UL * 60 * 60 * 24 * 365 * 30;
    if (timeoutMs >= kUnlimited) {
        condition_.wait(lock, released);
        return true;
    }
    if (condition_.wait_for(lock, std::chrono::milliseconds(timeoutMs), released))
        return true;
    --arrived_;
    return false;
}
