#pragma once

// Runs code that must not wait on a named pipe. The code runs on its own
// thread; when it has not returned within the time allowed, the test fails
// and the pipes are opened for writing (and closed again) until it does, so
// that a reader stuck on one is released and the test program still ends.
//
//     const std::string fifo = FifoGuard::make(folder + "/wait.xml");
//     EXPECT_TRUE(FifoGuard::finishes([&] { result = read(fifo); }, {fifo}));

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace FifoGuard {

// Makes a named pipe at path (0600) and answers path.
inline std::string make(const std::string& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// True when work returned within seconds; false (after releasing it) when it
// had to be released from the pipes.
inline bool finishes(const std::function<void()>& work, const std::vector<std::string>& fifos,
                     double seconds = 5.0)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const std::string& fifo : fifos) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    done.get();
    return false;
}

} // namespace FifoGuard
