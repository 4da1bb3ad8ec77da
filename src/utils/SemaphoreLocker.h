#pragma once

class CountingSemaphore;

// Takes one unit of a semaphore for the length of a scope and gives it back
// when the scope ends, also when it is left by an exception.
class SemaphoreLocker
{
public:
    explicit SemaphoreLocker(CountingSemaphore* semaphore);
    explicit SemaphoreLocker(CountingSemaphore& semaphore) : SemaphoreLocker(&semaphore) {}
    ~SemaphoreLocker();

    SemaphoreLocker(const SemaphoreLocker&) = delete;
    SemaphoreLocker& operator=(const SemaphoreLocker&) = delete;

private:
    CountingSemaphore* semaphore_;
};
