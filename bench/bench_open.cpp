// Opening the four tables as start-up does, beside SELECT * ... ORDER BY N stepped into a
// vector of structs, at R = 10,000, 100,000 and 1,000,000 records per table.
#include "benchmain.h"
#include "generator.h"
#include "rawsql.h"

#include "table.h"

#include <memory>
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
        int index = 0;
        for (const benchdata::TableFile &file : benchdata::tableFiles()) {
            auto table = std::make_unique<brelo::Table>(
                QLatin1String(componentName(index++)), folder + QLatin1Char('/') + QLatin1String(file.fileName),
                file.incomes ? brelo::FlagField::Comptabilise : brelo::FlagField::Effectue);
            table->open();
            tables.push_back(std::move(table));
        }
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
        std::vector<std::unique_ptr<rawsql::Db>> connections;
        std::vector<std::vector<rawsql::Record>> contents;
        for (const benchdata::TableFile &file : benchdata::tableFiles()) {
            auto db = std::make_unique<rawsql::Db>(folder + QLatin1Char('/') + QLatin1String(file.fileName));
            contents.push_back(rawsql::loadAll(*db));
            connections.push_back(std::move(db));
        }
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
