#pragma once

// What the image-format benchmarks share: a scratch folder for their
// frames, the thread count of the runs across every core, file sizes and
// the per-frame counters.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace kvbench {

// A folder "kv-<name>-XXXXXX" below $TMPDIR (else /tmp), made on the first
// call and removed at exit; later calls answer the same folder whatever
// name they give. A folder that cannot be made ends the program: the frames
// would otherwise be written, and removed, somewhere shared.
inline const std::string& scratchFolder(const char* name)
{
    // The text is never destroyed, so the exit handler may still read it.
    static const std::string* path = [name] {
        const char* tmp = std::getenv("TMPDIR");
        auto* made = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-" + name + "-XXXXXX");
        if (!::mkdtemp(made->data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(scratchFolder(nullptr)); });
        return made;
    }();
    return *path;
}

// One benchmark thread for each hardware thread, at least one.
inline int threadCount()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The size of a file, 0 when it does not exist.
inline int64_t fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// bytes_per_second of the raster's pixels (frameBytes a frame), frames a
// second, and "files MB/s" of the bytes on disk (fileBytes a frame).
inline void setFrameCounters(benchmark::State& state, int64_t frameBytes, int64_t fileBytes)
{
    state.SetBytesProcessed(state.iterations() * frameBytes);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["files MB/s"] =
        benchmark::Counter(double(state.iterations()) * double(fileBytes) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace kvbench
