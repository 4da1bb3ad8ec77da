#include "utils/SemaphoreLocker.h"

#include "utils/CountingSemaphore.h"

SemaphoreLocker::SemaphoreLocker(CountingSemaphore* semaphore)
    : semaphore_(semaphore)
{
    semaphore_->acquire(1);
}

SemaphoreLocker::~SemaphoreLocker()
{
    semaphore_->release(1);
}
