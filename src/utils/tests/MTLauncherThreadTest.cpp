#include "utils/MTLauncherThread.h"
#include "utils/MultiThreaderParam.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Each portion sums its items; the finish function merges under one lock.
struct SumJob : public MultiThreaderParam
{
    MultiThreaderParam* clone() const override { return new SumJob(*this); }
    long long partial = 0;
    int portionItems = 0;
    std::mutex* lock = nullptr;
    long long* total = nullptr;
    int* items = nullptr;
    int* portions = nullptr;
};

void addItem(int index, MultiThreaderParam* param)
{
    auto* job = static_cast<SumJob*>(param);
    job->partial += (long long)index * index;
    ++job->portionItems;
}

void finishPortion(MultiThreaderParam* param)
{
    auto* job = static_cast<SumJob*>(param);
    std::lock_guard<std::mutex> guard(*job->lock);
    *job->total += job->partial;
    *job->items += job->portionItems;
    ++*job->portions;
}

struct Result {
    long long total = 0;
    int items = 0;
    int portions = 0;
    bool ran = false;
};

Result launch(int count, int threads)
{
    std::mutex lock;
    Result r;
    SumJob job;
    job.lock = &lock;
    job.total = &r.total;
    job.items = &r.items;
    job.portions = &r.portions;
    MTLauncherThread thread(count, &job, &addItem, &finishPortion, threads);
    thread.start();
    while (!thread.isFinished())
        QThread::msleep(1); // the GUI thread would process events here
    thread.wait();
    r.ran = thread.ran();
    return r;
}

} // namespace

TEST(MTLauncherThread, RunsEveryItemOnceWhateverTheThreadCount)
{
    const long long expected = 999LL * 1000 * 1999 / 6;
    for (int threads : {1, 3, 16, -1}) {
        const Result r = launch(1000, threads);
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.total, expected) << threads;
        EXPECT_EQ(r.items, 1000) << threads;
        EXPECT_GE(r.portions, 1);
    }
}

TEST(MTLauncherThread, NeverMorePortionsThanItems)
{
    const Result r = launch(2, 16);
    EXPECT_EQ(r.items, 2);
    EXPECT_LE(r.portions, 2);
}

TEST(MTLauncherThread, NothingToRunFinishesAtOnce)
{
    const Result r = launch(0, 4);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.portions, 0);
    MTLauncherThread noRecord(5, nullptr, &addItem, nullptr);
    noRecord.start();
    noRecord.wait();
    EXPECT_FALSE(noRecord.ran());
}
