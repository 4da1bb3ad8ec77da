// Throughput of the binary data file buffers: putting and getting doubles
// one at a time must cost memory speed, not a system call per value.
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

std::string benchFile()
{
    return "/tmp/IOBufferBench." + std::to_string(::getpid()) + ".dat";
}

void writeDoubles(const std::string& path, int64_t count)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("#Bench\n", f);
    IOWriteBuffer out(f, 1048576);
    out.streaming_ = true;
    for (int64_t i = 0; i < count; ++i)
        out.putDouble(double(i));
    out.flush();
    std::fclose(f);
}

void BM_PutDoubleStreaming(benchmark::State& state)
{
    const std::string path = benchFile();
    for (auto _ : state)
        writeDoubles(path, state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
    std::remove(path.c_str());
}
BENCHMARK(BM_PutDoubleStreaming)->Arg(1 << 20)->Arg(1 << 23);

void BM_GetDoubleMapped(benchmark::State& state)
{
    const std::string path = benchFile();
    writeDoubles(path, state.range(0));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        IOReadBuffer in(f, std::ftell(f), 7);
        double sum = 0;
        for (int64_t i = 0; i < state.range(0); ++i)
            sum += in.getDouble();
        benchmark::DoNotOptimize(sum);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
    std::remove(path.c_str());
}
BENCHMARK(BM_GetDoubleMapped)->Arg(1 << 20)->Arg(1 << 23);

} // namespace
