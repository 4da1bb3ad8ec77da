#include "utils/ExitCleanup.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct ExitCleanupList
{
    std::mutex mutex;
    std::vector<ExitCleanupFunction> functions;
    bool registered = false;
};

// Never destroyed: the list must outlive every static destructor that might
// still add to it, and its own destructor must not race the runner.
ExitCleanupList& cleanupList()
{
    static ExitCleanupList* list = new ExitCleanupList;
    return *list;
}

} // namespace

void addExitCleanup(ExitCleanupFunction function)
{
    if (!function)
        return;
    ExitCleanupList& list = cleanupList();
    std::lock_guard<std::mutex> lock(list.mutex);
    if (std::find(list.functions.begin(), list.functions.end(), function) == list.functions.end())
        list.functions.push_back(function);
    if (!list.registered) {
        list.registered = true;
        std::atexit(runExitCleanups);
    }
}

void runExitCleanups()
{
    ExitCleanupList& list = cleanupList();
    for (;;) {
        ExitCleanupFunction function;
        {
            std::lock_guard<std::mutex> lock(list.mutex);
            if (list.functions.empty())
                return;
            function = list.functions.back();
        }
        // Called without the lock so that it may add further functions.
        function();
        std::lock_guard<std::mutex> lock(list.mutex);
        auto it = std::find(list.functions.begin(), list.functions.end(), function);
        if (it != list.functions.end())
            list.functions.erase(it);
    }
}
