#include "utils/QkvThread.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>
#include <new>
#include <string>

namespace {

// Counts loop turns until asked to stop, the way every worker's loop polls.
class LoopThread : public QkvThread
{
public:
    std::atomic<int> runs{0};
    std::atomic<int> turns{0};

protected:
    void process() override
    {
        ++runs;
        while (!isStopRequested()) {
            ++turns;
            QThread::usleep(200);
        }
    }
};

// Blocks on a gate, then notes whether it saw a stop request.
class GatedThread : public QkvThread
{
public:
    QSemaphore gate;
    QSemaphore entered;
    std::atomic<int> runs{0};
    std::atomic<bool> sawStop{true};

protected:
    void process() override
    {
        ++runs;
        entered.release();
        gate.acquire();
        sawStop = isStopRequested();
    }
};

class FailingThread : public QkvThread
{
public:
    std::atomic<bool> fail{true};
    std::atomic<bool> finishedNormally{false};

protected:
    void process() override
    {
        busy_ = true;
        if (fail)
            throw std::bad_alloc();
        busy_ = false;
        finishedNormally = true;
    }
};

} // namespace

TEST(QkvThread, NewThreadHasNoFlagsSet)
{
    LoopThread t;
    EXPECT_FALSE(t.isStopRequested());
    EXPECT_FALSE(t.isBusy());
    EXPECT_FALSE(t.caughtOutOfMemory());
    EXPECT_FALSE(t.isPaused());
    EXPECT_FALSE(t.isRunning());
}

TEST(QkvThread, StopEndsTheLoopAndStartClearsTheRequest)
{
    LoopThread t;
    // A stop before any start only sets the flag.
    t.stop();
    EXPECT_TRUE(t.isStopRequested());
    EXPECT_FALSE(t.isRunning());

    for (int round = 1; round <= 2; ++round) {
        t.start(QThread::InheritPriority);
        EXPECT_FALSE(t.isStopRequested());
        while (t.turns.load() < 3 * round)
            QThread::usleep(100);
        t.stop();
        ASSERT_TRUE(t.wait(10000));
        EXPECT_EQ(t.runs.load(), round) << "a restarted thread runs its loop again";
    }
}

TEST(QkvThread, StartOnARunningThreadOnlyClearsTheStopRequest)
{
    GatedThread t;
    t.start(QThread::InheritPriority);
    t.entered.acquire();
    t.stop();
    EXPECT_TRUE(t.isStopRequested());
    t.start(QThread::InheritPriority);
    EXPECT_FALSE(t.isStopRequested());
    t.gate.release();
    ASSERT_TRUE(t.wait(10000));
    EXPECT_EQ(t.runs.load(), 1);
    EXPECT_FALSE(t.sawStop.load());
}

TEST(QkvThread, MemoryExhaustionEndsOnlyThatThreadAndIsRemembered)
{
    FailingThread t;
    testing::internal::CaptureStdout();
    t.start(QThread::InheritPriority);
    ASSERT_TRUE(t.wait(10000));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "QkvThread: caught bad_alloc\n");
    EXPECT_TRUE(t.caughtOutOfMemory());
    EXPECT_FALSE(t.isBusy()) << "a dead thread must not count as busy";
    EXPECT_FALSE(t.finishedNormally.load());

    t.fail = false;
    t.start(QThread::InheritPriority);
    ASSERT_TRUE(t.wait(10000));
    EXPECT_TRUE(t.finishedNormally.load());
    EXPECT_TRUE(t.caughtOutOfMemory()) << "kept after a restart";
}
