#pragma once

#include <QThread>

#include <atomic>

// Base of every worker thread of the program. Adds a cooperative stop request
// that the thread's own work loop polls, a busy flag through which other code
// (the thread manager's busy count, pools looking for idle workers) sees
// whether the thread is inside a unit of work, and a run() that contains
// memory exhaustion so that a failed allocation ends this worker, not the
// program.
//
// Usual life: construct, register with ThreadManager under a readable name,
// start(QThread::InheritPriority); later stop(), wait(), unregister, delete.
class QkvThread : public QThread
{
    Q_OBJECT

public:
    QkvThread();
    ~QkvThread() override;

    // Polled by process(); set by stop(), cleared by start().
    virtual bool isStopRequested() const;

    // Whether the thread is held back from its work by its owner. No worker
    // pauses, so the base answers false.
    virtual bool isPaused() const;

    // Asks a worker that sleeps on a queue of its own to look at it again.
    // The base has no queue, so there is nothing to wake.
    virtual void wakeUp();

    // Clears an earlier stop request, then starts the thread. On a thread
    // that is still running only the request is cleared.
    virtual void start(QThread::Priority priority = QThread::InheritPriority);

    // Asks process() to return; does not wait. Subclasses that sleep on a
    // wait condition override it to wake themselves as well.
    virtual void stop();

    virtual bool isBusy() const;

    // True once process() ran out of memory; never cleared, also not by a
    // restart, so whoever waits for the thread can still learn of it.
    virtual bool caughtOutOfMemory() const;

    // QThread::wait(), which they hide: once the thread has finished, a
    // thread sanitizer also learns that all it did happened before the return.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long milliseconds);

protected:
    void run() override;

    // The thread's work. Returns when isStopRequested() or when done.
    virtual void process() = 0;

    // Set by subclasses around each unit of work.
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> outOfMemory_{false};
};
