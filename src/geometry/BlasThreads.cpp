#include "geometry/BlasThreads.h"

#include "utils/ApplicationLog.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kThreadsVariable = "OPENBLAS_NUM_THREADS";

void* load()
{
    std::optional<std::string> old;
    if (const char* value = std::getenv(kThreadsVariable))
        old = value;
    ::setenv(kThreadsVariable, "1", 1);
    void* handle = nullptr;
    for (const char* name : {"liblapacke.so.3", "liblapacke.so"}) {
        // Global, so that the BLAS loaded with it is the one every later
        // look-up of its symbols finds.
        handle = ::dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        if (handle)
            break;
    }
    const char* why = handle ? nullptr : ::dlerror();
    if (old)
        ::setenv(kThreadsVariable, old->c_str(), 1);
    else
        ::unsetenv(kThreadsVariable);
    if (!handle) {
        ApplicationLog::log(std::string("Linear algebra: cannot load LAPACK (liblapacke.so.3): ") +
                            (why ? why : "unknown error"));
        return nullptr;
    }
    // A BLAS loaded before LAPACK (by another library, or one that ignores
    // the variable) is held by its own setter; the look-up through the
    // handle finds the one LAPACK's calls resolve to.
    using SetThreads = void (*)(int);
    for (const char* setter : {"openblas_set_num_threads", "bli_thread_set_num_threads"}) {
        if (auto* set = reinterpret_cast<SetThreads>(::dlsym(handle, setter)))
            set(1);
    }
    return handle;
}

} // namespace

void* openSingleThreadedLapack()
{
    static void* const handle = load();
    return handle;
}
