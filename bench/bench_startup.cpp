// Start-up: the real program (runProgram, through the bench-only brelo-startup-probe) from
// process start until the main window has been painted, then exit, with 4 × 10,000 and
// 4 × 100,000 records; beside the least Qt Widgets program that shows one empty window
// and exits (brelo-minimal-qt). Both run on the offscreen platform.
// "startup" times the whole process, exit included; "shown" the same runs up to the first
// paint, which is what the user waits for before the window is there.
#include "benchmain.h"
#include "child.h"
#include "generator.h"

#include <utility>

namespace {

enum class Until { Exit, Shown };

void measure(benchmark::State &state, Until until, const std::string &program, const std::vector<std::string> &arguments)
{
    for (auto _ : state) {
        const child::Run run = child::run(program, arguments);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        if (run.shownSeconds < 0) {
            state.SkipWithError("the program never said its window was shown");
            break;
        }
        state.SetIterationTime(until == Until::Exit ? run.seconds : run.shownSeconds);
    }
}

void ours(benchmark::State &state, Until until, int records)
{
    measure(state, until, BRELO_STARTUP_PROBE, {benchdata::workload(records).toStdString()});
}

void baseline(benchmark::State &state, Until until, int)
{
    measure(state, until, BRELO_MINIMAL_QT, {});
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    for (const auto &[label, until] : {std::pair{"startup", Until::Exit}, std::pair{"shown", Until::Shown}}) {
        for (int records : options.pick({10000, 100000})) {
            configureManual(benchmark::RegisterBenchmark(name(label, "ours", records).c_str(), ours, until, records), options);
            configureManual(benchmark::RegisterBenchmark(name(label, "baseline", records).c_str(), baseline, until, records), options);
        }
    }
}
