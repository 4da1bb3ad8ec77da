#pragma once

#include <QSemaphore>

#include <cstdint>

// The program's counting semaphore. Created with a count of 1 it serves as a
// plain (non-recursive) lock; with a larger count it counts free slots or
// finished jobs. There is no owner: a unit taken by one thread may be given
// back by another, and more units may be given back than were ever taken.
class CountingSemaphore
{
public:
    explicit CountingSemaphore(int32_t count);
    ~CountingSemaphore();

    CountingSemaphore(const CountingSemaphore&) = delete;
    CountingSemaphore& operator=(const CountingSemaphore&) = delete;

    // Blocks until n units are free and takes them.
    void acquire(int32_t n = 1);
    // Gives n units back, waking any waiter that can now proceed.
    void release(int32_t n = 1);

    // The count the semaphore was created with; never changes.
    int32_t initialCount() const { return initialCount_; }

private:
    const int32_t initialCount_;
    QSemaphore semaphore_;
};
