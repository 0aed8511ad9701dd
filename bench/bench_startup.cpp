// Start-up, each run a new process on the offscreen platform: the real program (runProgram,
// through the bench-only brelo-startup-probe) with 4 × 10,000 and 4 × 100,000 records;
// the main window alone with no table (brelo-mainwindow-probe), its floor; and the least Qt
// Widgets program that shows one line of text (brelo-minimal-qt).
// "first-paint" times the process from its start to the first paint of its window, which
// is what the user waits for; "exit" the same runs up to their exit.
#include "benchmain.h"
#include "child.h"
#include "generator.h"

#include <utility>

namespace {

enum class Until { Exit, FirstPaint };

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

void mainWindowAlone(benchmark::State &state, Until until)
{
    measure(state, until, BRELO_MAINWINDOW_PROBE, {});
}

void minimal(benchmark::State &state, Until until)
{
    measure(state, until, BRELO_MINIMAL_QT, {});
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    for (const auto &[label, until] : {std::pair{"first-paint", Until::FirstPaint}, std::pair{"exit", Until::Exit}}) {
        for (int records : options.pick({10000, 100000}))
            configureManual(benchmark::RegisterBenchmark(name(label, "ours", records).c_str(), ours, until, records), options);
        // Size 0: these open no table, and bench-table sets them beside every size.
        configureManual(benchmark::RegisterBenchmark(name(label, "mainwindow", 0).c_str(), mainWindowAlone, until), options);
        if (until == Until::FirstPaint)
            configureManual(benchmark::RegisterBenchmark(name(label, "minimal", 0).c_str(), minimal, until), options);
    }
}
