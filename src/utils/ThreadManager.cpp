#include "utils/ThreadManager.h"

#include "utils/QkvThread.h"
#include "utils/SemaphoreLocker.h"

#include <algorithm>
#include <cstdio>

namespace {
// Namespace scope, not a function-local static: it must be constructed when
// the library is loaded, before anything registers with atexit, so that its
// destructor runs after the exit clean-up list.
ThreadManager globalThreadManager;
} // namespace

ThreadManager& ThreadManager::instance()
{
    return globalThreadManager;
}

ThreadManager::ThreadManager() = default;

ThreadManager::~ThreadManager()
{
    SemaphoreLocker locker(lock_);
    while (!threads_.empty()) {
        auto& [thread, name] = threads_.back();
        std::fprintf(stderr, "Warning: ThreadManager cancelling thread \"%s\"\n", name.c_str());
        std::fflush(stderr);
        thread->stop();
        thread->wait();
        threads_.pop_back();
    }
}

void ThreadManager::addThread(QkvThread* thread, const std::string& name)
{
    SemaphoreLocker locker(lock_);
    threads_.emplace_back(thread, name);
}

void ThreadManager::removeThread(QkvThread* thread)
{
    SemaphoreLocker locker(lock_);
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [thread](const auto& entry) { return entry.first == thread; });
    if (it != threads_.end())
        threads_.erase(it);
}

int ThreadManager::numBusyThreads()
{
    SemaphoreLocker locker(lock_);
    int busy = 0;
    for (const auto& entry : threads_)
        if (entry.first->isBusy())
            ++busy;
    return busy;
}

std::vector<std::string> ThreadManager::threadNames()
{
    SemaphoreLocker locker(lock_);
    std::vector<std::string> names;
    names.reserve(threads_.size());
    for (const auto& entry : threads_)
        names.push_back(entry.second);
    return names;
}
