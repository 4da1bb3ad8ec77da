#include "utils/MultiThreader.h"

#include "utils/MultiThreaderParam.h"
#include "utils/QkvThread.h"
#include "utils/SystemHardware.h"
#include "utils/ThreadManager.h"

#include <gmock/gmock.h>
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;

namespace {


// What every portion reports back: the indices it was given, on which
// thread, and how often begin and end ran on its copy.
struct Portion
{
    std::vector<int> indices;
    std::thread::id thread;
    int begins = 0;
    int ends = 0;
};

struct Record
{
    int from = 0;
    std::vector<std::atomic<int>>* hits = nullptr; // per index, from `from`
    std::mutex mutex;
    std::vector<Portion> portions;
    std::atomic<int> liveCopies{0};
    std::atomic<int> clones{0};
};

class CountingParam : public MultiThreaderParam
{
public:
    explicit CountingParam(Record* record) : record_(record) {}
    CountingParam(const CountingParam& other) : MultiThreaderParam(other), record_(other.record_)
    {
        ++record_->liveCopies;
        ++record_->clones;
    }
    ~CountingParam() override
    {
        if (isCopy_)
            --record_->liveCopies;
    }
    MultiThreaderParam* clone() const override
    {
        auto* copy = new CountingParam(*this);
        copy->isCopy_ = true;
        return copy;
    }

    Record* record_;
    bool isCopy_ = false;
    Portion portion;
};

CountingParam* asParam(MultiThreaderParam* p)
{
    return static_cast<CountingParam*>(p);
}

void countItem(int index, MultiThreaderParam* p)
{
    CountingParam* param = asParam(p);
    param->portion.indices.push_back(index);
    if (param->record_->hits)
        ++(*param->record_->hits)[size_t(index - param->record_->from)];
}

void beginPortion(MultiThreaderParam* p)
{
    asParam(p)->portion.begins++;
    asParam(p)->portion.thread = std::this_thread::get_id();
}

void endPortion(MultiThreaderParam* p)
{
    CountingParam* param = asParam(p);
    param->portion.ends++;
    std::lock_guard<std::mutex> lock(param->record_->mutex);
    param->record_->portions.push_back(param->portion);
}

// Runs one job over from..to and checks that each index came exactly once,
// that every portion began and ended once and that no copy was leaked.
void runAndCheck(MultiThreader& threader, int from, int to, const std::string& what)
{
    const size_t n = to >= from ? size_t(to - from + 1) : 0;
    std::vector<std::atomic<int>> hits(n);
    Record record;
    record.from = from;
    record.hits = &hits;
    CountingParam param(&record);
    threader.setCallback(countItem, beginPortion, endPortion);
    ASSERT_TRUE(threader.run(from, to, &param)) << what;

    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(hits[i].load(), 1) << what << " index " << from + int(i);
    const int portions = std::max(threader.getRunThreads(), 1);
    EXPECT_EQ(int(record.portions.size()), portions) << what;
    EXPECT_EQ(record.clones.load(), portions) << what;
    for (const Portion& p : record.portions) {
        EXPECT_EQ(p.begins, 1) << what;
        EXPECT_EQ(p.ends, 1) << what;
    }
    EXPECT_EQ(record.liveCopies.load(), 0) << what;
}

// A registered thread that only pretends to be busy.
class BusyThread : public QkvThread
{
public:
    explicit BusyThread(bool busy) { busy_ = busy; }

protected:
    void process() override {}
};

// Registers some busy threads with the global thread manager for a scope.
class BusyThreads
{
public:
    explicit BusyThreads(int n)
    {
        for (int i = 0; i < n; ++i) {
            threads_.push_back(std::make_unique<BusyThread>(true));
            ThreadManager::instance().addThread(threads_.back().get(), "Busy test thread");
        }
    }
    ~BusyThreads()
    {
        for (auto& t : threads_)
            ThreadManager::instance().removeThread(t.get());
    }

private:
    std::vector<std::unique_ptr<BusyThread>> threads_;
};

std::vector<std::vector<int>> sortedPortions(const Record& record)
{
    std::vector<std::vector<int>> out;
    for (const Portion& p : record.portions) {
        std::vector<int> indices = p.indices;
        std::sort(indices.begin(), indices.end());
        out.push_back(indices);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(MultiThreader, EveryIndexRunsExactlyOnce)
{
    struct Range
    {
        int from, to;
    };
    const Range ranges[] = {{0, 0},        {0, 9},       {-5, 1000},
                            {0, 1},        {7, 6},       {3, -20},
                            {100, 100099}, {INT_MAX - 20, INT_MAX}, {INT_MIN, INT_MIN + 20}};
    for (const char* threads : {"1", "3", "8", "13"}) {
        ScopedEnv env("MULTI_THREADER_NUM_THREADS", threads);
        for (int mode : {0, 1}) {
            MultiThreader threader(mode, 0);
            for (const Range& r : ranges) {
                runAndCheck(threader, r.from, r.to,
                            std::string("threads ") + threads + " mode " + std::to_string(mode) + " range "
                                + std::to_string(r.from) + ".." + std::to_string(r.to));
                EXPECT_EQ(threader.getRunThreads(), threader.getNumThreads());
            }
        }
    }
}

TEST(MultiThreader, PortionsAreContiguousBlocksOrInterleaved)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "3");
    const std::vector<std::vector<int>> expected[2] = {
        {{0, 1, 2}, {3, 4, 5}, {6, 7, 8, 9}},
        {{0, 3, 6, 9}, {1, 4, 7}, {2, 5, 8}},
    };
    for (int mode : {0, 1}) {
        MultiThreader threader(mode, 0);
        Record record;
        CountingParam param(&record);
        threader.setCallback(countItem, beginPortion, endPortion);
        ASSERT_TRUE(threader.run(0, 9, &param));
        EXPECT_EQ(sortedPortions(record), expected[mode]) << "mode " << mode;
    }
}

TEST(MultiThreader, SurplusAndEmptyPortionsStillBeginAndEnd)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "4");
    MultiThreader threader(0, 0);
    threader.setCallback(countItem, beginPortion, endPortion);

    Record twoIndices;
    CountingParam p1(&twoIndices);
    ASSERT_TRUE(threader.run(5, 6, &p1));
    EXPECT_EQ(sortedPortions(twoIndices), (std::vector<std::vector<int>>{{}, {}, {5}, {6}}));

    Record empty;
    CountingParam p2(&empty);
    ASSERT_TRUE(threader.run(6, 5, &p2));
    EXPECT_EQ(sortedPortions(empty), (std::vector<std::vector<int>>{{}, {}, {}, {}}));
    EXPECT_EQ(empty.clones.load(), 4);
}

namespace {
// Each copy keeps its own tally, so the check costs no shared writes.
class SpanParam : public MultiThreaderParam
{
public:
    struct Span
    {
        long long first, last, count;
    };
    std::mutex* mutex = nullptr;
    std::vector<Span>* spans = nullptr;
    long long first = -1, last = -1, count = 0;
    MultiThreaderParam* clone() const override { return new SpanParam(*this); }
};

void spanItem(int index, MultiThreaderParam* p)
{
    auto* param = static_cast<SpanParam*>(p);
    if (param->count++ == 0)
        param->first = index;
    param->last = index;
}

void spanEnd(MultiThreaderParam* p)
{
    auto* param = static_cast<SpanParam*>(p);
    std::lock_guard<std::mutex> lock(*param->mutex);
    param->spans->push_back({param->first, param->last, param->count});
}
} // namespace

TEST(MultiThreader, LargeRangesAreSplitWithoutOverflow)
{
    // 400 million indices times portion number 7 is beyond 32 bits.
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "8");
    MultiThreader threader(0, 0);
    threader.setCallback(spanItem, nullptr, spanEnd);
    std::mutex mutex;
    std::vector<SpanParam::Span> spans;
    SpanParam param;
    param.mutex = &mutex;
    param.spans = &spans;
    const int from = -1000, to = 400000000;
    ASSERT_TRUE(threader.run(from, to, &param));

    ASSERT_EQ(spans.size(), 8u);
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    long long next = from;
    for (const auto& span : spans) {
        EXPECT_EQ(span.first, next);
        EXPECT_EQ(span.count, span.last - span.first + 1);
        next = span.last + 1;
    }
    EXPECT_EQ(next, to + 1LL);
}

TEST(MultiThreader, NothingRunsWithoutItemFunctionOrRecord)
{
    MultiThreader threader(0, 0);
    Record record;
    CountingParam param(&record);
    EXPECT_FALSE(threader.run(0, 10, &param));
    EXPECT_EQ(record.clones.load(), 0);
    threader.setCallback(nullptr, beginPortion, endPortion);
    EXPECT_FALSE(threader.run(0, 10, &param));
    EXPECT_EQ(record.clones.load(), 0);
    EXPECT_TRUE(record.portions.empty());

    threader.setCallback(countItem);
    EXPECT_FALSE(threader.run(0, 10, nullptr));
}

TEST(MultiThreader, ThreadCountFromEnvironment)
{
    const int processors = SystemHardware::instance().getNumThreads();
    struct Case
    {
        const char* value;
        int expected; // -1: the processor count
    };
    const Case cases[] = {{"0", 1}, {"-2", 1}, {"1", 1}, {"5", 5}, {"abc", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        ScopedEnv env("MULTI_THREADER_NUM_THREADS", c.value);
        MultiThreader threader(0, 0);
        EXPECT_EQ(threader.getNumThreads(), c.expected < 0 ? std::max(processors, 1) : c.expected)
            << (c.value ? c.value : "unset");
    }
    MultiThreader capped(1, -1);
    EXPECT_EQ(capped.getMaxThreads(), SystemHardware::instance().getNumActiveProcessors());
    EXPECT_EQ(capped.getSplitMode(), 1);
}

TEST(MultiThreader, OnePortionRunsOnAPooledWorkerNotTheCaller)
{
    for (const char* value : {"0", "-3", "1"}) {
        ScopedEnv env("MULTI_THREADER_NUM_THREADS", value);
        MultiThreader threader(0, 0);
        Record record;
        CountingParam param(&record);
        threader.setCallback(countItem, beginPortion, endPortion);
        ASSERT_TRUE(threader.run(0, 99, &param));
        ASSERT_EQ(record.portions.size(), 1u) << value;
        EXPECT_EQ(record.portions[0].indices.size(), 100u) << value;
        EXPECT_NE(record.portions[0].thread, std::this_thread::get_id()) << value;
    }
}

TEST(MultiThreader, BusyThreadsOfTheProgramCapARun)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "8");
    ASSERT_EQ(countBusyThreads(), 0);

    struct Case
    {
        int cap, busy, expectedRunThreads;
    };
    const Case cases[] = {
        {5, 2, 3},  // cut down to what the cap leaves
        {10, 2, 8}, // room for all
        {2, 2, 0},  // nothing left: serial
        {2, 5, 0},  // already over the cap
        {0, 20, 8}, // no cap
    };
    for (const Case& c : cases) {
        BusyThreads busy(c.busy);
        EXPECT_EQ(countBusyThreads(), c.busy);
        MultiThreader threader(0, c.cap);
        Record record;
        CountingParam param(&record);
        threader.setCallback(countItem, beginPortion, endPortion);
        ASSERT_TRUE(threader.run(0, 49, &param));
        EXPECT_EQ(threader.getRunThreads(), c.expectedRunThreads) << "cap " << c.cap << " busy " << c.busy;
        const size_t portions = size_t(std::max(c.expectedRunThreads, 1));
        ASSERT_EQ(record.portions.size(), portions);
        if (c.expectedRunThreads == 0) {
            // One portion covering the whole range, on the calling thread.
            EXPECT_EQ(record.portions[0].indices.size(), 50u);
            EXPECT_EQ(record.portions[0].thread, std::this_thread::get_id());
        } else {
            for (const Portion& p : record.portions)
                EXPECT_NE(p.thread, std::this_thread::get_id());
        }
    }
}

namespace {
QSemaphore* blockedEntered = nullptr;
QSemaphore* blockedGate = nullptr;

void blockingItem(int, MultiThreaderParam*)
{
    blockedEntered->release();
    blockedGate->acquire();
}
} // namespace

TEST(MultiThreader, WorkersOfARunningJobCountAsBusy)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "4");
    QSemaphore entered, gate;
    blockedEntered = &entered;
    blockedGate = &gate;
    // With no application object Qt takes the first thread that makes a
    // QObject for its main thread. Were that the launcher, the record Qt
    // keeps of this thread once it makes workers below would be reachable
    // from nowhere at exit and reported as a leak; a program makes its
    // application object on this thread first, and so does this test.
    QThread::currentThread();

    MultiThreader outer(1, 0);
    outer.setCallback(blockingItem);
    Record outerRecord;
    CountingParam outerParam(&outerRecord);
    std::thread launcher([&] { outer.run(0, 3, &outerParam); });
    entered.acquire(4);

    EXPECT_EQ(countBusyThreads(), 4);
    // With four busy workers a run capped at four goes serial...
    MultiThreader capped(0, 4);
    runAndCheck(capped, 0, 20, "capped while busy");
    EXPECT_EQ(capped.getRunThreads(), 0);
    // ...and one capped at six gets two portions.
    MultiThreader roomy(0, 6);
    runAndCheck(roomy, 0, 20, "room for two");
    EXPECT_EQ(roomy.getRunThreads(), 2);

    gate.release(4);
    launcher.join();
    EXPECT_EQ(countBusyThreads(), 0);
}

TEST(MultiThreader, IdleWorkersAreReused)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "3");
    MultiThreader first(0, 0);
    runAndCheck(first, 0, 30, "first");
    const int pool = MultiThreader::poolSize();
    EXPECT_GE(pool, 3);
    runAndCheck(first, 0, 30, "second run");
    MultiThreader other(1, 0);
    runAndCheck(other, 0, 30, "other object");
    EXPECT_EQ(MultiThreader::poolSize(), pool);
}

namespace {
struct NestedRecord
{
    std::vector<std::atomic<int>>* hits;
    int width;
};

class NestedParam : public MultiThreaderParam
{
public:
    NestedRecord* record;
    int row = 0;
    MultiThreaderParam* clone() const override { return new NestedParam(*this); }
};

void nestedCell(int column, MultiThreaderParam* p)
{
    auto* param = static_cast<NestedParam*>(p);
    ++(*param->record->hits)[size_t(param->row * param->record->width + column)];
}

// Each row runs its own multi-threader over the columns, from a worker.
void nestedRow(int row, MultiThreaderParam* p)
{
    auto* param = static_cast<NestedParam*>(p);
    MultiThreader inner(row % 2, row % 3 == 0 ? 0 : -1);
    inner.setCallback(nestedCell);
    NestedParam rowParam(*param);
    rowParam.row = row;
    inner.run(0, param->record->width - 1, &rowParam);
}
} // namespace

TEST(MultiThreader, ConcurrentAndNestedCallersUnderLoad)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "4");
    constexpr int kCallers = 6;
    constexpr int kRounds = 40;
    constexpr int kRows = 9, kWidth = 37;

    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<std::atomic<int>> hits(kRows * kWidth);
                NestedRecord record{&hits, kWidth};
                NestedParam param;
                param.record = &record;
                MultiThreader outer((c + round) % 2, c % 2 == 0 ? 0 : -1);
                outer.setCallback(nestedRow);
                if (!outer.run(0, kRows - 1, &param))
                    ++failures;
                for (auto& h : hits)
                    if (h.load() != 1)
                        ++failures;
            }
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(countBusyThreads(), 0);
}

TEST(MultiThreader, ProgressOfARun)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "1");
    static QSemaphore reached, resume;
    MultiThreader threader(0, 0);
    threader.setCallback([](int index, MultiThreaderParam*) {
        if (index == 5) {
            reached.release();
            resume.acquire();
        }
    });
    Record record;
    CountingParam param(&record);
    std::thread caller([&] { threader.run(0, 9, &param); });
    reached.acquire();
    EXPECT_EQ(threader.getProgress(), 50);
    resume.release();
    caller.join();
    EXPECT_EQ(threader.getProgress(), 100);
}

TEST(MultiThreader, CleanupStopsEveryPooledWorker)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "3");
    MultiThreader threader(0, 0);
    runAndCheck(threader, 0, 10, "before clean-up");
    ASSERT_GE(MultiThreader::poolSize(), 3);

    MultiThreader::cleanup(); // returns only once every worker has ended
    EXPECT_EQ(MultiThreader::poolSize(), 0);
    const auto names = ThreadManager::instance().threadNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "MultiThreader Worker Thread"), 0);

    // The pool grows again on demand.
    runAndCheck(threader, 0, 10, "after clean-up");
    EXPECT_EQ(MultiThreader::poolSize(), 3);
}

namespace {
std::atomic<int> finishedOthers{0};

void failingItem(int index, MultiThreaderParam*)
{
    if (index == 0)
        throw std::bad_alloc();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void countEnd(MultiThreaderParam*)
{
    ++finishedOthers;
}
} // namespace

TEST(MultiThreader, MemoryExhaustionInAWorkerIsRaisedInTheCaller)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "4");
    MultiThreader threader(0, 0);
    threader.setCallback(failingItem, nullptr, countEnd);
    Record record;
    CountingParam param(&record);
    finishedOthers = 0;

    testing::internal::CaptureStdout();
    EXPECT_THROW(threader.run(0, 39, &param), std::bad_alloc);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "MultiThreader::WorkerThread: caught bad_alloc\n");
    // The caller was woken only after the other portions had finished.
    EXPECT_EQ(finishedOthers.load(), 3);
    EXPECT_EQ(record.liveCopies.load(), 0);
    EXPECT_EQ(countBusyThreads(), 0) << "the dead worker must not stay busy";

    // The same object runs again with all its portions.
    runAndCheck(threader, 0, 39, "after exhaustion");
    EXPECT_EQ(threader.getRunThreads(), 4);
}

TEST(MultiThreader, MemoryExhaustionInASerialRunReachesTheCaller)
{
    ScopedEnv env("MULTI_THREADER_NUM_THREADS", "4");
    BusyThreads busy(2);
    MultiThreader threader(0, 2);
    threader.setCallback(failingItem);
    Record record;
    CountingParam param(&record);
    EXPECT_THROW(threader.run(0, 9, &param), std::bad_alloc);
    EXPECT_EQ(threader.getRunThreads(), 0);
    EXPECT_EQ(record.liveCopies.load(), 0);
}
