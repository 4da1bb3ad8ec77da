#include "utils/ThreadManager.h"

#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"
#include "utils/QkvThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSemaphore>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// A registered thread whose busy flag the test sets; never started.
class IdleThread : public QkvThread
{
public:
    void setBusy(bool busy) { busy_ = busy; }

protected:
    void process() override {}
};

// Notes in a shared log when it is asked to stop and when its loop ends, so
// the order of a shut-down can be checked.
class LoggingThread : public QkvThread
{
public:
    LoggingThread(std::string name, std::vector<std::string>& log, std::mutex& logMutex)
        : name_(std::move(name)), log_(log), logMutex_(logMutex)
    {
    }

    QSemaphore started;

    void stop() override
    {
        note("stop " + name_);
        QkvThread::stop();
    }

protected:
    void process() override
    {
        started.release();
        while (!isStopRequested())
            QThread::usleep(200);
        // Give a manager that did not wait a chance to move on first.
        QThread::msleep(20);
        note("end " + name_);
    }

private:
    void note(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.push_back(text);
    }

    std::string name_;
    std::vector<std::string>& log_;
    std::mutex& logMutex_;
};

class NoOpParam : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new NoOpParam(*this); }
};

} // namespace

TEST(ThreadManager, RegistryKeepsOrderDuplicatesAndIgnoresUnknownThreads)
{
    ThreadManager manager;
    IdleThread a, b, c, stranger;
    manager.addThread(&a, "A");
    manager.addThread(&b, "B");
    manager.addThread(&a, "A again");
    manager.addThread(&c, "C");

    manager.removeThread(&stranger);
    EXPECT_THAT(manager.threadNames(), ElementsAre("A", "B", "A again", "C"));

    // Only the first entry of a thread twice registered goes.
    manager.removeThread(&a);
    EXPECT_THAT(manager.threadNames(), ElementsAre("B", "A again", "C"));

    manager.removeThread(&a);
    manager.removeThread(&b);
    manager.removeThread(&c);
    EXPECT_TRUE(manager.threadNames().empty());
}

TEST(ThreadManager, CountsBusyEntries)
{
    ThreadManager manager;
    IdleThread a, b;
    manager.addThread(&a, "A");
    manager.addThread(&b, "B");
    EXPECT_EQ(manager.numBusyThreads(), 0);

    a.setBusy(true);
    EXPECT_EQ(manager.numBusyThreads(), 1);
    manager.addThread(&a, "A twice");
    EXPECT_EQ(manager.numBusyThreads(), 2) << "a thread registered twice counts twice";
    b.setBusy(true);
    EXPECT_EQ(manager.numBusyThreads(), 3);

    a.setBusy(false);
    EXPECT_EQ(manager.numBusyThreads(), 1);
    manager.removeThread(&a);
    manager.removeThread(&a);
    manager.removeThread(&b);
    EXPECT_EQ(manager.numBusyThreads(), 0);
}

TEST(ThreadManager, ShutDownStopsNewestFirstAndWaitsForEach)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    LoggingThread a("A", log, logMutex), b("B", log, logMutex), c("C", log, logMutex);

    testing::internal::CaptureStderr();
    {
        ThreadManager manager;
        for (LoggingThread* t : {&a, &b, &c}) {
            manager.addThread(t, t == &a ? "A" : t == &b ? "B" : "C");
            t->start(QThread::InheritPriority);
            t->started.acquire();
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "Warning: ThreadManager cancelling thread \"C\"\n"
                   "Warning: ThreadManager cancelling thread \"B\"\n"
                   "Warning: ThreadManager cancelling thread \"A\"\n");
    EXPECT_THAT(log, ElementsAre("stop C", "end C", "stop B", "end B", "stop A", "end A"));
    for (LoggingThread* t : {&a, &b, &c})
        EXPECT_TRUE(t->isFinished());
}

TEST(ThreadManagerDeathTest, AtExitOnlyThreadsLeftRegisteredAreNamed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The multi-threader's pool is emptied by the exit clean-up list before
    // the registry is destroyed, so its workers are not named.
    auto body = [] {
        setenv("MULTI_THREADER_NUM_THREADS", "3", 1);
        MultiThreader threader(0, 0);
        threader.setCallback([](int, MultiThreaderParam*) {});
        NoOpParam param;
        threader.run(0, 99, &param);

        static LoggingThread* leftover = nullptr;
        static std::vector<std::string> log;
        static std::mutex logMutex;
        leftover = new LoggingThread("Leftover", log, logMutex);
        ThreadManager::instance().addThread(leftover, "Leftover");
        leftover->start(QThread::InheritPriority);
        leftover->started.acquire();
        std::exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0),
                AllOf(HasSubstr("Warning: ThreadManager cancelling thread \"Leftover\"\n"),
                      Not(HasSubstr("MultiThreader Worker Thread"))));
}
