#include "utils/CountingSemaphore.h"
#include "utils/SemaphoreLocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Long enough for a thread that is not blocked to get through; the checks
// only ever wait this long when the code under test is wrong or blocks as
// it should.
void waitABit()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

TEST(CountingSemaphore, LockerOfOneBlocksASecondLockerUntilItsScopeEnds)
{
    CountingSemaphore semaphore(1);
    std::atomic<bool> entered{false};
    std::thread other;
    {
        SemaphoreLocker locker(&semaphore);
        other = std::thread([&] {
            SemaphoreLocker second(semaphore);
            entered = true;
        });
        waitABit();
        EXPECT_FALSE(entered.load());
    }
    other.join();
    EXPECT_TRUE(entered.load());

    // Both scopes gave their unit back.
    semaphore.acquire(1);
    semaphore.release(1);
}

TEST(CountingSemaphore, LockerReleasesWhenTheScopeIsLeftByAnException)
{
    CountingSemaphore semaphore(1);
    try {
        SemaphoreLocker locker(&semaphore);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    std::atomic<bool> entered{false};
    std::thread other([&] {
        SemaphoreLocker locker(&semaphore);
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(CountingSemaphore, AcquireMoreThanFreeWaitsForAReleaseFromAnotherThread)
{
    CountingSemaphore semaphore(1);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        semaphore.acquire(2);
        acquired = true;
    });
    waitABit();
    EXPECT_FALSE(acquired.load());
    semaphore.release(1);
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(semaphore.initialCount(), 1);
}

TEST(CountingSemaphore, ReleaseBeyondTheInitialCountLetsThatManyAcquiresPass)
{
    CountingSemaphore semaphore(0);
    semaphore.release(3);
    std::vector<std::thread> threads;
    std::atomic<int> passed{0};
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            semaphore.acquire(1);
            ++passed;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(passed.load(), 3);
    EXPECT_EQ(semaphore.initialCount(), 0);

    // A fourth acquire has to wait for another release; units taken by one
    // thread may be given back by another.
    std::atomic<bool> fourth{false};
    std::thread late([&] {
        semaphore.acquire(1);
        fourth = true;
    });
    waitABit();
    EXPECT_FALSE(fourth.load());
    std::thread([&] { semaphore.release(1); }).join();
    late.join();
    EXPECT_TRUE(fourth.load());
}
