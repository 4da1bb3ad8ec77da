// Dispatch overhead of the multi-threader: an empty item function over N
// indices, run serially on the caller (0 threads) or on pooled workers, with
// contiguous (mode 0) or interleaved (mode 1) portions.
//
// Time per iteration is the time per job (one run); the "per_index" counter
// is the time per index.
//
//   build/bench/MultiThreaderBench --benchmark_filter=Pooled

#include "utils/MultiThreader.h"
#include "utils/MultiThreaderParam.h"
#include "utils/SystemHardware.h"

#include <benchmark/benchmark.h>

namespace {

class EmptyParam : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new EmptyParam(*this); }
};

void emptyItem(int index, MultiThreaderParam*)
{
    benchmark::DoNotOptimize(index);
}

// Args: split mode, threads (0: serial on the caller), indices.
void runJob(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const int threads = int(state.range(1));
    const int indices = int(state.range(2));

    MultiThreader threader(mode, 0); // no cap: measure dispatch, not the cap
    threader.setNumThreads(threads);
    threader.setCallback(emptyItem);
    EmptyParam param;
    threader.run(0, indices - 1, &param); // the pool grows outside the timing

    for (auto _ : state)
        threader.run(0, indices - 1, &param);

    state.counters["per_index"] = benchmark::Counter(double(indices), benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * indices);
}

void jobArguments(benchmark::internal::Benchmark* b)
{
    const int hardware = SystemHardware::instance().getNumActiveProcessors();
    b->ArgNames({"mode", "threads", "indices"});
    for (int mode : {0, 1})
        for (int threads : {0, 1, 4, hardware})
            for (int indices : {1, 1000, 1000000})
                b->Args({mode, threads, indices});
    b->UseRealTime();
}

} // namespace

BENCHMARK(runJob)->Name("MultiThreader")->Apply(jobArguments);
