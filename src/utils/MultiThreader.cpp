#include "utils/MultiThreader.h"

#include "utils/ExitCleanup.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreaderParam.h"
#include "utils/ScanInt.h"
#include "utils/SemaphoreLocker.h"
#include "utils/SystemHardware.h"
#include "utils/ThreadManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Every worker ever created, in creation order, and the lock that serialises
// lending and returning them. Never destroyed: the exit clean-up list empties
// it, and static destructors that run after that must still find it.
struct WorkerPool
{
    CountingSemaphore lock{1};
    std::vector<MultiThreader::WorkerThread*> workers;
};

WorkerPool& pool()
{
    static WorkerPool* shared = new WorkerPool;
    return *shared;
}

} // namespace

int getMultiThreaderDebugLevel()
{
    static const int level = [] {
        int value = 0;
        return scanInt(std::getenv("MULTI_THREADER_DEBUG_LEVEL"), value) ? value : 0;
    }();
    return level;
}

int countBusyThreads()
{
    return ThreadManager::instance().numBusyThreads();
}

// ---------------------------------------------------------------------------

MultiThreader::WorkerThread::WorkerThread() = default;

MultiThreader::WorkerThread::~WorkerThread() = default;

void MultiThreader::WorkerThread::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QkvThread::stop();
    condition_.notify_one();
}

void MultiThreader::WorkerThread::process()
{
    std::unique_lock<std::mutex> lock(mutex_);
    started_.store(true);
    for (;;) {
        // Only a portion handed over by a run or a stop request ends the
        // wait; a spurious wake-up goes back to sleep.
        condition_.wait(lock, [this] { return portionPending_ || isStopRequested(); });
        if (!portionPending_)
            break; // stop requested
        portionPending_ = false;
        MultiThreader* job = job_;
        if (!job)
            continue;
        const int portion = job->threadIndex(this);
        // The mutex is not held during the portion: a portion may start a
        // nested run, which locks other workers' mutexes, and clean-up must
        // be able to ask a working thread to stop.
        lock.unlock();
        busy_.store(true);
        try {
            if (portion >= 0)
                job->processPortion(portion);
        } catch (...) {
            busy_.store(false);
            throw;
        }
        busy_.store(false);
        job->semaphore_->release(1);
        lock.lock();
    }
}

void MultiThreader::WorkerThread::run()
{
    try {
        process();
    } catch (const std::bad_alloc&) {
        std::fputs("MultiThreader::WorkerThread: caught bad_alloc\n", stdout);
        std::fflush(stdout);
        outOfMemory_.store(true);
        busy_.store(false);
        MultiThreader* job = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job = job_;
        }
        // The flag is set before the release so that the woken caller sees
        // it; the caller still waits for the run's other portions.
        if (job)
            job->semaphore_->release(1);
        exit(-12);
    }
}

// ---------------------------------------------------------------------------

MultiThreader::MultiThreader(int splitMode, int maxThreads) : splitMode_(splitMode)
{
    SystemHardware& hardware = SystemHardware::instance();
    numThreads_ = std::max(hardware.getNumThreads(), 1);
    if (const char* text = std::getenv("MULTI_THREADER_NUM_THREADS")) {
        int value = 0;
        if (scanInt(text, value))
            numThreads_ = value;
        numThreads_ = std::max(numThreads_, 1);
    }
    maxThreads_ = maxThreads < 0 ? hardware.getNumActiveProcessors() : maxThreads;
    semaphore_ = std::make_unique<CountingSemaphore>(numThreads_);
}

MultiThreader::~MultiThreader() = default;

void MultiThreader::setCallback(ItemFunction itemFunction, PortionFunction beginFunction,
                                PortionFunction endFunction)
{
    itemFunction_ = itemFunction;
    beginFunction_ = beginFunction;
    endFunction_ = endFunction;
}

void MultiThreader::setNumThreads(int n)
{
    n = std::max(n, 0);
    if (n == numThreads_)
        return;
    numThreads_ = n;
    semaphore_ = std::make_unique<CountingSemaphore>(n);
}

bool MultiThreader::run(int from, int to, MultiThreaderParam* param)
{
    if (!itemFunction_)
        return false;
    KV_ASSERT(param != nullptr);
    if (!param)
        return false;

    from_ = from;
    to_ = to;
    param_ = param;
    runThreads_ = numThreads_;
    serialProgress_.store(0);

    if (maxThreads_ > 0 && countBusyThreads() + runThreads_ > maxThreads_)
        runThreads_ = std::max(maxThreads_ - countBusyThreads(), 0);

    if (getMultiThreaderDebugLevel() != 0 || runThreads_ == 0) {
        const int portions = std::max(runThreads_, 1);
        for (int i = 0; i < portions; ++i)
            processPortion(i);
        return true;
    }

    setupThreads();
    semaphore_->acquire(numThreads_);
    for (WorkerThread* worker : workers_) {
        std::lock_guard<std::mutex> lock(worker->mutex_);
        worker->portionPending_ = true;
        worker->condition_.notify_one();
    }
    // Every worker gives back one unit when its portion is over, also one
    // that ran out of memory, so this returns only once no portion is left
    // using the record, the functions or the semaphore.
    semaphore_->acquire(runThreads_);
    semaphore_->release(numThreads_);

    for (WorkerThread* worker : workers_)
        if (worker->caughtOutOfMemory()) {
            // These workers stay lent to this run and are never used again;
            // the dead one could not serve, and later runs make new ones.
            SemaphoreLocker locker(pool().lock);
            workers_.clear();
            throw std::bad_alloc();
        }

    releaseThreads();
    serialProgress_.store(100);
    return true;
}

int MultiThreader::getProgress() const
{
    SemaphoreLocker locker(pool().lock);
    if (workers_.empty())
        return serialProgress_.load();
    int sum = 0;
    for (const WorkerThread* worker : workers_)
        sum += worker->progress();
    return sum / int(workers_.size());
}

void MultiThreader::processPortion(int portion)
{
    const int64_t portions = std::max(runThreads_, 1);
    int64_t first, last, step;
    if (splitMode_ == 1) {
        first = int64_t(from_) + portion;
        last = to_;
        step = portions;
    } else {
        // 64-bit products: a range of a few hundred million pixels times the
        // portion number overflows 32 bits.
        const int64_t n = int64_t(to_) - int64_t(from_) + 1;
        first = from_ + (n * portion) / portions;
        last = from_ + (n * (portion + 1)) / portions - 1;
        step = 1;
    }

    std::atomic<int>& progress = workers_.empty() ? serialProgress_ : workers_[size_t(portion)]->progress_;
    progress.store(0);

    std::unique_ptr<MultiThreaderParam> copy(param_->clone());
    if (beginFunction_)
        beginFunction_(copy.get());

    const int64_t count = last - first + 1;
    int64_t done = 0;
    for (int64_t index = first; index <= last; index += step) {
        // Only a figure for display: no ordering needed, and a fenced store
        // per index would cost more than many item functions.
        progress.store(int(done / count), std::memory_order_relaxed);
        itemFunction_(int(index), copy.get());
        done += step * 100;
    }

    if (endFunction_)
        endFunction_(copy.get());
    copy.reset();
    progress.store(100);
}

void MultiThreader::setupThreads()
{
    std::vector<WorkerThread*> chosen;
    chosen.reserve(size_t(runThreads_));
    for (int i = 0; i < runThreads_; ++i)
        chosen.push_back(nullptr);

    SemaphoreLocker locker(pool().lock);
    WorkerPool& shared = pool();
    for (int i = 0; i < runThreads_; ++i) {
        WorkerThread* worker = nullptr;
        for (WorkerThread* candidate : shared.workers)
            if (!candidate->job_) {
                worker = candidate;
                break;
            }
        if (!worker) {
            if (shared.workers.empty())
                addExitCleanup(&MultiThreader::cleanup);
            worker = new WorkerThread;
            ThreadManager::instance().addThread(worker, "MultiThreader Worker Thread");
            // No need to wait for the thread to reach its wait: the portion
            // is handed over through a flag under the worker's mutex, so a
            // wake-up that comes first is not lost.
            worker->start(QThread::InheritPriority);
            shared.workers.push_back(worker);
        }
        {
            std::lock_guard<std::mutex> lock(worker->mutex_);
            worker->job_ = this;
        }
        chosen[size_t(i)] = worker;
    }
    workers_ = std::move(chosen);
}

void MultiThreader::releaseThreads()
{
    SemaphoreLocker locker(pool().lock);
    for (WorkerThread* worker : workers_) {
        std::lock_guard<std::mutex> lock(worker->mutex_);
        worker->job_ = nullptr;
    }
    workers_.clear();
}

int MultiThreader::threadIndex(const WorkerThread* worker) const
{
    for (size_t i = 0; i < workers_.size(); ++i)
        if (workers_[i] == worker)
            return int(i);
    return -1;
}

void MultiThreader::cleanup()
{
    SemaphoreLocker locker(pool().lock);
    WorkerPool& shared = pool();
    while (!shared.workers.empty()) {
        WorkerThread* worker = shared.workers.back();
        worker->stop();
        worker->wait();
        ThreadManager::instance().removeThread(worker);
        delete worker;
        shared.workers.pop_back();
    }
}

int MultiThreader::poolSize()
{
    SemaphoreLocker locker(pool().lock);
    return int(pool().workers.size());
}
