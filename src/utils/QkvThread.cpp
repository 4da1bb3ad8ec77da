#include "utils/QkvThread.h"

#include "utils/TsanAnnotations.h"

#include <cstdio>
#include <new>

QkvThread::QkvThread() : QThread(nullptr)
{
    // Emitted on the thread itself once run() has returned, whichever
    // subclass's run() that was; the waiter's side is in wait().
    connect(this, &QThread::finished, this, [this] { tsanRelease(this); }, Qt::DirectConnection);
}

QkvThread::~QkvThread() = default;

bool QkvThread::wait(QDeadlineTimer deadline)
{
    const bool finished = QThread::wait(deadline);
    if (finished)
        tsanAcquire(this);
    return finished;
}

bool QkvThread::wait(unsigned long milliseconds)
{
    const bool finished = QThread::wait(milliseconds);
    if (finished)
        tsanAcquire(this);
    return finished;
}

bool QkvThread::isStopRequested() const
{
    return stopRequested_.load();
}

bool QkvThread::isPaused() const
{
    return false;
}

void QkvThread::wakeUp() {}

void QkvThread::start(QThread::Priority priority)
{
    stopRequested_.store(false);
    QThread::start(priority);
}

void QkvThread::stop()
{
    stopRequested_.store(true);
}

bool QkvThread::isBusy() const
{
    return busy_.load();
}

bool QkvThread::caughtOutOfMemory() const
{
    return outOfMemory_.load();
}

void QkvThread::run()
{
    try {
        process();
    } catch (const std::bad_alloc&) {
        std::fputs("QkvThread: caught bad_alloc\n", stdout);
        std::fflush(stdout);
        outOfMemory_.store(true);
        // A thread that ran out inside its unit of work must not count as
        // busy for ever: the multi-threader caps new runs by the busy count.
        busy_.store(false);
        exit(-12);
    }
}
