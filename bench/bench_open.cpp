// Opening the four tables as start-up does (side by side, a thread each), beside SELECT *
// ... ORDER BY N stepped into a vector of structs, also a thread per table, at R = 10,000,
// 100,000 and 1,000,000 records per table.
#include "benchmain.h"
#include "generator.h"
#include "rawsql.h"

#include "table.h"
#include "tableopening.h"

#include <memory>
#include <thread>
#include <vector>

namespace {

const char *componentName(int index)
{
    return index % 2 == 0 ? "Table1" : "Table2";
}

void ours(benchmark::State &state, int records)
{
    const QString folder = benchdata::workload(records);
    for (auto _ : state) {
        std::vector<std::unique_ptr<brelo::Table>> tables;
        std::vector<brelo::Table *> opening;
        int index = 0;
        for (const benchdata::TableFile &file : benchdata::tableFiles()) {
            tables.push_back(std::make_unique<brelo::Table>(
                QLatin1String(componentName(index++)), folder + QLatin1Char('/') + QLatin1String(file.fileName),
                file.incomes ? brelo::FlagField::Comptabilise : brelo::FlagField::Effectue));
            opening.push_back(tables.back().get());
        }
        brelo::TableOpening(opening).wait();
        // Closing is the end of the program's life, not part of its start.
        state.PauseTiming();
        tables.clear();
        state.ResumeTiming();
    }
    state.counters["records"] = 4.0 * records;
}

void baseline(benchmark::State &state, int records)
{
    const QString folder = benchdata::workload(records);
    for (auto _ : state) {
        const auto &files = benchdata::tableFiles();
        std::vector<std::unique_ptr<rawsql::Db>> connections(std::size(files));
        std::vector<std::vector<rawsql::Record>> contents(std::size(files));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < std::size(files); ++i) {
            threads.emplace_back([&, i] {
                connections[i] = std::make_unique<rawsql::Db>(folder + QLatin1Char('/') + QLatin1String(files[i].fileName));
                contents[i] = rawsql::loadAll(*connections[i]);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        state.PauseTiming();
        contents.clear();
        connections.clear();
        state.ResumeTiming();
    }
    state.counters["records"] = 4.0 * records;
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    for (int records : options.pick({10000, 100000, 1000000})) {
        configure(benchmark::RegisterBenchmark(name("open", "ours", records).c_str(), ours, records), options);
        configure(benchmark::RegisterBenchmark(name("open", "baseline", records).c_str(), baseline, records), options);
    }
}
