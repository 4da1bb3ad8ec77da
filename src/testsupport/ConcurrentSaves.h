#pragma once

// Two writers saving one file over and over (as two threads or as two
// processes) while the calling thread reads it back after every step it can
// take: the harness of the tests that each save is whole. The file should
// hold a complete version before the run starts.
//
//     const ConcurrentSaves result = ConcurrentSaves::run(ConcurrentSaves::PROCESSES, 200,
//         [&](int writer, int round) { return save(writer == 0 ? a : b); },
//         [&] { return wholeVersion(path) ? std::string() : "torn"; });
//     EXPECT_EQ(result.failedSaves, 0);
//     EXPECT_EQ(result.badReads, 0) << result.firstBad;

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct ConcurrentSaves {
    enum Kind { THREADS, PROCESSES };
    static constexpr int kDeadlineSeconds = 120;

    int failedSaves = 0;
    int reads = 0;
    int badReads = 0;
    // What check() said of the first bad read.
    std::string firstBad;

    // save(writer, round) answers whether the save succeeded; check() answers
    // an empty text when the file holds one whole version, else what is
    // wrong. Processes are forked: save must not rely on other threads.
    static ConcurrentSaves run(Kind kind, int rounds, const std::function<bool(int, int)>& save,
                               const std::function<std::string()>& check)
    {
        ConcurrentSaves result;
        const auto read = [&] {
            ++result.reads;
            const std::string problem = check();
            if (!problem.empty() && result.badReads++ == 0)
                result.firstBad = problem;
        };

        if (kind == THREADS) {
            std::atomic<int> failed{0};
            std::atomic<int> running{2};
            std::thread writers[2];
            for (int w = 0; w < 2; ++w) {
                writers[w] = std::thread([&, w] {
                    for (int round = 0; round < rounds; ++round)
                        if (!save(w, round))
                            ++failed;
                    --running;
                });
            }
            while (running.load() > 0)
                read();
            for (std::thread& t : writers)
                t.join();
            result.failedSaves = failed.load();
        } else {
            pid_t children[2] = {-1, -1};
            for (int w = 0; w < 2; ++w) {
                children[w] = ::fork();
                if (children[w] == 0) {
                    int failed = 0;
                    for (int round = 0; round < rounds; ++round)
                        if (!save(w, round))
                            ++failed;
                    ::_exit(std::min(failed, 100));
                }
                if (children[w] < 0)
                    result.failedSaves += rounds;
            }
            int finished = 0;
            for (pid_t child : children)
                finished += child < 0 ? 1 : 0;
            // A writer stuck for good is a failure, not a test that hangs.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
            while (finished < 2) {
                read();
                if (std::chrono::steady_clock::now() > deadline) {
                    for (pid_t& child : children) {
                        if (child > 0) {
                            ::kill(child, SIGKILL);
                            ::waitpid(child, nullptr, 0);
                            child = -1;
                            result.failedSaves += rounds;
                            ++finished;
                        }
                    }
                    result.firstBad += " (writers stopped after " + std::to_string(kDeadlineSeconds) + " s)";
                }
                for (pid_t& child : children) {
                    int status = 0;
                    if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                        result.failedSaves += WIFEXITED(status) ? WEXITSTATUS(status) : rounds;
                        child = -1;
                        ++finished;
                    }
                }
            }
        }
        read();
        return result;
    }
};
