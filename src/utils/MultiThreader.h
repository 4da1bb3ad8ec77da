#pragma once

#include "utils/CountingSemaphore.h"
#include "utils/QkvThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class MultiThreaderParam;

// Runs one function over an inclusive range of indices on several threads
// and returns when every index is done. The range is cut into portions, one
// per thread; each portion clones the job record, calls the begin function
// with its copy, the item function for each of its indices and the end
// function. The threads come from one process-wide pool of workers shared by
// every MultiThreader and kept until exit; the caller blocks for the whole
// run and does no item work itself unless the run goes serial.
//
// Environment: MULTI_THREADER_NUM_THREADS replaces the number of portions
// (values below 1 give 1); a non-zero MULTI_THREADER_DEBUG_LEVEL makes every
// run serial on the calling thread, still cut into the same portions.
class MultiThreader
{
public:
    using ItemFunction = void (*)(int index, MultiThreaderParam* param);
    using PortionFunction = void (*)(MultiThreaderParam* param);

    // splitMode 0 cuts the range into contiguous blocks, 1 deals the indices
    // out in turn. maxThreads caps the busy threads of the whole program
    // (this run's included) when a run starts: negative means the number of
    // processors, 0 no cap.
    explicit MultiThreader(int splitMode = 0, int maxThreads = -1);
    virtual ~MultiThreader();

    MultiThreader(const MultiThreader&) = delete;
    MultiThreader& operator=(const MultiThreader&) = delete;

    // The item function is required; begin and end may be null.
    void setCallback(ItemFunction itemFunction, PortionFunction beginFunction = nullptr,
                     PortionFunction endFunction = nullptr);

    // Portions per run (negative values count as 0, which runs serially).
    void setNumThreads(int n);
    int getNumThreads() const { return numThreads_; }
    int getMaxThreads() const { return maxThreads_; }
    int getSplitMode() const { return splitMode_; }

    // Passes every index from..to (inclusive) to the item function; false,
    // with nothing called, when no item function is set or param is null.
    // The caller keeps param. Throws std::bad_alloc when a worker ran out of
    // memory, once every other portion of the run has finished.
    bool run(int from, int to, MultiThreaderParam* param);

    // Portions of the current or last run after the cap.
    int getRunThreads() const { return runThreads_; }

    // Percentage done of the current run, averaged over its portions while
    // workers run it (serial runs: of the portion being run); 100 once a run
    // has returned. May be read from another thread while run() blocks.
    int getProgress() const;

    // Stops and deletes every pooled worker. Put on the exit clean-up list
    // when the first worker is created.
    static void cleanup();

    // Workers in the process-wide pool, idle or lent.
    static int poolSize();

    class WorkerThread;

private:
    void processPortion(int portion);
    void setupThreads();
    void releaseThreads();
    int threadIndex(const WorkerThread* worker) const;

    int numThreads_ = 1;
    int maxThreads_ = 0;
    int splitMode_ = 0;
    std::unique_ptr<CountingSemaphore> semaphore_;
    ItemFunction itemFunction_ = nullptr;
    PortionFunction beginFunction_ = nullptr;
    PortionFunction endFunction_ = nullptr;
    int from_ = 0;
    int to_ = -1;
    MultiThreaderParam* param_ = nullptr;
    int runThreads_ = 0;
    std::vector<WorkerThread*> workers_;
    std::atomic<int> serialProgress_{0};
};

// A pooled worker: sleeps on its own condition until a run lends it a
// portion, runs it, reports it done on the run's semaphore and sleeps again.
class MultiThreader::WorkerThread : public QkvThread
{
public:
    WorkerThread();
    ~WorkerThread() override;

    // Wakes the worker so that it sees the request.
    void stop() override;

    int progress() const { return progress_.load(); }

protected:
    void run() override;
    void process() override;

private:
    friend class MultiThreader;

    std::atomic<bool> started_{false};
    MultiThreader* job_ = nullptr;      // guarded by mutex_
    bool portionPending_ = false;       // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable condition_;
    std::atomic<int> progress_{0};
};

// MULTI_THREADER_DEBUG_LEVEL read as "%d", 0 when unset or unreadable. Read
// once and kept.
int getMultiThreaderDebugLevel();

// Registered threads of the program that are busy right now.
int countBusyThreads();
