#include "utils/ThreadBarrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

TEST(ThreadBarrier, NobodyPassesARoundBeforeAllHaveArrived)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    ThreadBarrier barrier(kThreads);
    std::vector<std::atomic<int>> arrivals(kRounds);
    std::atomic<int> early{0};
    std::atomic<int> failedWaits{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ++arrivals[r];
                if (!barrier.wait())
                    ++failedWaits;
                if (arrivals[r].load() != kThreads)
                    ++early;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(failedWaits.load(), 0);
}

TEST(ThreadBarrier, LastToArriveReturnsAtOnceAndReleasesTheOthers)
{
    ThreadBarrier barrier(3);
    auto first = std::async(std::launch::async, [&] { return barrier.wait(); });
    auto second = std::async(std::launch::async, [&] { return barrier.wait(); });
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // On a loaded machine the two others may not have arrived yet; until they
    // have, a wait with no time allowed times out and no longer counts, so
    // ask again until this one is the last.
    bool released = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!released && std::chrono::steady_clock::now() < deadline) {
        released = barrier.wait(0);
        if (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(released) << "the last one does not wait, even with no time allowed";
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(ThreadBarrier, TimedOutThreadNoLongerCountsAsArrived)
{
    ThreadBarrier barrier(2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(barrier.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    // Were the timed-out thread still counted, this one would pass alone.
    auto waiter = std::async(std::launch::async, [&] { return barrier.wait(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(barrier.wait());
    EXPECT_TRUE(waiter.get());
}

TEST(ThreadBarrier, BarrierOfOneOrLessNeverWaits)
{
    for (int size : {1, 0, -3}) {
        ThreadBarrier barrier(size);
        EXPECT_TRUE(barrier.wait(0)) << size;
        EXPECT_TRUE(barrier.wait()) << size;
    }
}
