#include "utils/CountingSemaphore.h"

#include "utils/TsanAnnotations.h"

CountingSemaphore::CountingSemaphore(int32_t count)
    : initialCount_(count)
    , semaphore_(count)
{
}

CountingSemaphore::~CountingSemaphore() = default;

void CountingSemaphore::acquire(int32_t n)
{
    semaphore_.acquire(n);
    tsanAcquire(this);
}

void CountingSemaphore::release(int32_t n)
{
    // Before the units go back: a waiter may run as soon as they are free.
    tsanRelease(this);
    semaphore_.release(n);
}
