// Memory: the peak resident set of the real program (brelo-startup-probe, up to the main
// window's first paint) with 4 × 100,000 records open, minus the same with four empty
// tables; beside the total size of the four table files. Reported as the counter "bytes".
#include "benchmain.h"
#include "child.h"
#include "generator.h"

namespace {

long peakKiB(benchmark::State &state, int records)
{
    const child::Run run = child::run(BRELO_STARTUP_PROBE, {benchdata::workload(records).toStdString()});
    if (!run.error.empty()) {
        state.SkipWithError(run.error.c_str());
        return -1;
    }
    return run.maxRssKiB;
}

void ours(benchmark::State &state, int records)
{
    double bytes = 0;
    for (auto _ : state) {
        const long full = peakKiB(state, records);
        const long empty = peakKiB(state, 0);
        if (full < 0 || empty < 0)
            break;
        bytes = 1024.0 * double(full - empty);
    }
    state.counters["bytes"] = bytes;
}

void files(benchmark::State &state, int records)
{
    const QString folder = benchdata::workload(records);
    for (auto _ : state)
        benchmark::DoNotOptimize(folder);
    state.counters["bytes"] = double(benchdata::filesSize(folder));
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    const int records = options.smoke ? 10000 : 100000;
    benchmark::RegisterBenchmark(name("memory", "ours", records).c_str(), ours, records)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark(name("memory", "files", records).c_str(), files, records)->Iterations(1)->UseRealTime();
}
