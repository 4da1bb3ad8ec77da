#pragma once

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A meeting point for a fixed number of threads (the playback engine's read
// threads): each waits until all have arrived, then all go on together.
class ThreadBarrier
{
public:
    // numThreads: how many threads make up the barrier; values below 1 act
    // as 1 (nobody waits).
    explicit ThreadBarrier(int numThreads);

    ThreadBarrier(const ThreadBarrier&) = delete;
    ThreadBarrier& operator=(const ThreadBarrier&) = delete;

    // Set by the owner while no thread waits at the barrier.
    void setNumThreads(int numThreads);
    int numThreads() const;

    // Counts this thread as arrived. The last to arrive releases every
    // waiter and returns true at once; the others wait for it at most
    // timeoutMs milliseconds (ULONG_MAX: no limit) and return true when
    // released, false on time-out (and then no longer count as arrived).
    bool wait(unsigned long timeoutMs = ULONG_MAX);

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    int arrived_ = 0;
    int numThreads_ = 1;
    // Counts the releases, so a waiter tells its own release from a
    // spurious wake-up or a later round.
    uint64_t generation_ = 0;
};
