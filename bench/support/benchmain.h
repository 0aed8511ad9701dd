#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

// The shared main of every benchmark program: a QApplication on the offscreen platform, the
// French locale, a message-box handler that stops the run (a benchmark must never meet a
// box), then the benchmarks that the program registers.
//
// Each run is registered as "<benchmark>/<variant>/<size>" ("open/ours/10000",
// "open/careful/10000"), or "<benchmark>/<variant>/<size>/<records>" where the size is not
// the table's ("copy/ours/1000/100000": k = 1000 in a table of 100,000); bench-table's rows
// name the variants they compare.
namespace benchmain {

struct Options
{
    bool smoke = false;               // --smoke: the smallest size, one iteration each
    std::vector<int> sizes;           // --sizes=10000,100000: the sizes R to run
    // The sizes of the wanted list that this run keeps (all of them when no --sizes).
    std::vector<int> pick(const std::vector<int> &wanted) const;
};

// Defined by each benchmark program.
void registerBenchmarks(const Options &options);

// Wall time in milliseconds (what the user waits for, fsync included); one iteration under
// --smoke.
benchmark::internal::Benchmark *configure(benchmark::internal::Benchmark *b, const Options &options);
// The same for a benchmark that times itself (SetIterationTime), such as a child process.
benchmark::internal::Benchmark *configureManual(benchmark::internal::Benchmark *b, const Options &options);

std::string name(const char *benchmark, const char *variant, long long size, long long records = 0);

// Runs after the last benchmark, while the QApplication still lives: fixtures that keep
// windows across the calls of a benchmark function release them here.
void atShutdown(std::function<void()> release);

} // namespace benchmain
