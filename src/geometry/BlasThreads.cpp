#include "geometry/BlasThreads.h"

#include <dlfcn.h>

#include <mutex>

void useSingleThreadedBlas()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Looked up at run time: which BLAS the system's LAPACK resolves to
        // is chosen by the installation, not at link time.
        using SetThreads = void (*)(int);
        if (auto* set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
            set(1);
        if (auto* set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "bli_thread_set_num_threads")))
            set(1);
    });
}
