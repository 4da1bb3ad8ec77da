#include "utils/MTLauncherThread.h"

#include <algorithm>

MTLauncherThread::MTLauncherThread(int count, MultiThreaderParam* param, MultiThreader::ItemFunction item,
                                   MultiThreader::PortionFunction finish, int threads)
    : count_(count), param_(param), item_(item), finish_(finish), threads_(threads)
{
}

MTLauncherThread::~MTLauncherThread()
{
    wait();
}

void MTLauncherThread::run()
{
    if (count_ <= 0 || !param_ || !item_)
        return;
    MultiThreader threader(0);
    if (threads_ >= 1)
        threader.setNumThreads(threads_);
    threader.setNumThreads(std::min(threader.getNumThreads(), count_));
    threader.setCallback(item_, nullptr, finish_);
    ran_ = threader.run(0, count_ - 1, param_);
}
