#include "utils/CountingSemaphore.h"

CountingSemaphore::CountingSemaphore(int32_t count)
    : initialCount_(count)
    , semaphore_(count)
{
}

CountingSemaphore::~CountingSemaphore() = default;

void CountingSemaphore::acquire(int32_t n)
{
    semaphore_.acquire(n);
}

void CountingSemaphore::release(int32_t n)
{
    semaphore_.release(n);
}
