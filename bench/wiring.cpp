// Proves the benchmark wiring; real benchmarks live beside it, one program per file.
#include <benchmark/benchmark.h>

#include "core/model/engine_version.h"

static void BM_EngineVersion(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zentra::engineVersion());
}
BENCHMARK(BM_EngineVersion);
