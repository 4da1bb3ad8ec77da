#pragma once

// Happens-before edges for ThreadSanitizer where the synchronisation happens
// inside Qt, which the distribution builds without instrumentation: QSemaphore
// and the wait for a finished QThread sleep on futexes that the sanitizer
// cannot see, so every hand-over through them would read as a race. A
// tsanRelease(p) before the hand-over and a tsanAcquire(p) on the same address
// after it tell the sanitizer what the futex guarantees. In any other build
// both are empty.

#if defined(__SANITIZE_THREAD__)
#define KV_TSAN_ENABLED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_TSAN_ENABLED 1
#endif
#endif

#ifdef KV_TSAN_ENABLED
#include <sanitizer/tsan_interface.h>
#endif

inline void tsanRelease([[maybe_unused]] const void* address)
{
#ifdef KV_TSAN_ENABLED
    __tsan_release(const_cast<void*>(address));
#endif
}

inline void tsanAcquire([[maybe_unused]] const void* address)
{
#ifdef KV_TSAN_ENABLED
    __tsan_acquire(const_cast<void*>(address));
#endif
}
