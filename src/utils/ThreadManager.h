#pragma once

#include "utils/CountingSemaphore.h"

#include <string>
#include <utility>
#include <vector>

class QkvThread;

// Process-wide registry of the program's worker threads. Owners register each
// QkvThread under a readable name when they create it and unregister it before
// deleting it. The multi-threader asks it how many registered threads are
// busy to cap its runs; at exit it stops and waits for every thread still
// registered, naming each on standard error.
class ThreadManager
{
public:
    // The global registry. It is a static object built during static
    // initialisation so that it is destroyed after the exit clean-up list has
    // run (the multi-threader's pool is gone by then).
    static ThreadManager& instance();

    // Separate registries exist only in tests; the program uses instance().
    ThreadManager();
    virtual ~ThreadManager();

    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // Appends an entry. A thread may be registered more than once.
    void addThread(QkvThread* thread, const std::string& name);

    // Removes the first entry of that thread; nothing happens when it is not
    // registered.
    void removeThread(QkvThread* thread);

    // Entries whose thread answers true from isBusy(); a thread registered
    // twice counts twice. A snapshot.
    int numBusyThreads();

    // Names of the entries in registration order.
    std::vector<std::string> threadNames();

private:
    std::vector<std::pair<QkvThread*, std::string>> threads_;
    CountingSemaphore lock_{1};
};
