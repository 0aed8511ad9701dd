// Opening the four tables as start-up does (side by side, a thread each), beside the careful
// raw load (rawsql::loadCompact), also a thread per table, at R = 10,000, 100,000 and
// 1,000,000 records per table: both with the integrity check that the program makes
// (PRAGMA quick_check), and both without it, so that the reader sees what the check costs.
#include "benchmain.h"
#include "generator.h"
#include "rawsql.h"

#include "table.h"
#include "tableopening.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// While set, the table component's integrity check is answered "ok" without being run (see
// sqlite3_prepare_v2 below); each check so skipped is counted.
std::atomic<bool> skipIntegrityCheck{false};
std::atomic<int> integrityChecksSkipped{0};
constexpr const char *integrityCheckSql = "PRAGMA quick_check";

} // namespace

// The program's open without its integrity check, with no change to the program: this
// bench program's own definition of sqlite3_prepare_v2 comes before SQLite's for the table
// component linked into it, hands every statement on to SQLite's, and only while asked
// replaces the check by a statement that answers "ok" at once.
extern "C" int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail)
{
    using Prepare = int (*)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **);
    static const auto sqlitePrepare = reinterpret_cast<Prepare>(dlsym(RTLD_NEXT, "sqlite3_prepare_v2"));
    if (skipIntegrityCheck.load(std::memory_order_relaxed) && sql && std::strcmp(sql, integrityCheckSql) == 0) {
        integrityChecksSkipped.fetch_add(1, std::memory_order_relaxed);
        sql = "SELECT 'ok'";
        bytes = -1;
    }
    return sqlitePrepare(db, sql, bytes, stmt, tail);
}

namespace {

const char *componentName(int index)
{
    return index % 2 == 0 ? "Table1" : "Table2";
}

void ours(benchmark::State &state, int records, bool check)
{
    const QString folder = benchdata::workload(records);
    skipIntegrityCheck = !check;
    integrityChecksSkipped = 0;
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
    skipIntegrityCheck = false;
    if (!check && integrityChecksSkipped != 4 * int(state.iterations()))
        state.SkipWithError("the table component no longer asks for \"PRAGMA quick_check\": the open without "
                            "the check cannot be measured this way");
    state.counters["records"] = 4.0 * records;
}

void careful(benchmark::State &state, int records, bool check)
{
    const QString folder = benchdata::workload(records);
    for (auto _ : state) {
        const auto &files = benchdata::tableFiles();
        std::vector<std::unique_ptr<rawsql::Db>> connections(std::size(files));
        std::vector<rawsql::CompactTable> contents(std::size(files));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < std::size(files); ++i) {
            threads.emplace_back([&, i] {
                const QString path = folder + QLatin1Char('/') + QLatin1String(files[i].fileName);
                connections[i] = std::make_unique<rawsql::Db>(path, rawsql::carefulOpenFlags);
                contents[i] = rawsql::loadCompact(*connections[i], path, check);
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
        for (const bool check : {true, false}) {
            const char *label = check ? "open" : "open-unchecked";
            configure(benchmark::RegisterBenchmark(name(label, "ours", records).c_str(), ours, records, check), options);
            configure(benchmark::RegisterBenchmark(name(label, "careful", records).c_str(), careful, records, check),
                      options);
        }
    }
}
