// Start-up: the real program (runProgram, through the bench-only brelo-startup-probe) from
// process start until the main window has been painted, then exit, with 4 × 10,000 and
// 4 × 100,000 records; beside the least Qt Widgets program that shows one empty window
// and exits (brelo-minimal-qt). Both run on the offscreen platform.
#include "benchmain.h"
#include "child.h"
#include "generator.h"

namespace {

void measure(benchmark::State &state, const std::string &program, const std::vector<std::string> &arguments)
{
    for (auto _ : state) {
        const child::Run run = child::run(program, arguments);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
    }
}

void ours(benchmark::State &state, int records)
{
    measure(state, BRELO_STARTUP_PROBE, {benchdata::workload(records).toStdString()});
}

void baseline(benchmark::State &state, int)
{
    measure(state, BRELO_MINIMAL_QT, {});
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    for (int records : options.pick({10000, 100000})) {
        configureManual(benchmark::RegisterBenchmark(name("startup", "ours", records).c_str(), ours, records), options);
        configureManual(benchmark::RegisterBenchmark(name("startup", "baseline", records).c_str(), baseline, records), options);
    }
}
