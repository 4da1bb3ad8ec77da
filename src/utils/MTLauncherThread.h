#pragma once

#include "utils/MultiThreader.h"

#include <QThread>

#include <atomic>

// A thread that runs one multi-threaded loop (items 0 .. count - 1 over a
// job record) so that the GUI thread can keep processing events while it
// polls isFinished(). Contiguous blocks, one portion per processor (or the
// given number), never more portions than items; no begin function.
class MTLauncherThread : public QThread
{
public:
    // The record stays the caller's and must outlive the run. threads < 1
    // uses the multi-threader's default.
    MTLauncherThread(int count, MultiThreaderParam* param, MultiThreader::ItemFunction item,
                     MultiThreader::PortionFunction finish, int threads = -1);
    ~MTLauncherThread() override;

    // Whether the loop ran (false without items, record or item function).
    bool ran() const { return ran_.load(); }

protected:
    void run() override;

private:
    int count_;
    MultiThreaderParam* param_;
    MultiThreader::ItemFunction item_;
    MultiThreader::PortionFunction finish_;
    int threads_;
    std::atomic<bool> ran_{false};
};
