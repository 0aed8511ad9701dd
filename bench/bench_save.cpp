// "Valider et Enregistrer" of a new record in the shown regular register window, on a table
// of 100,000 records, beside one INSERT in its own transaction with the program's own
// settings (no index, the file held exclusively, rollback journal, synchronous=FULL) on a
// table of the same size; the same INSERT in WAL mode as the limit. "save" times the click
// that stores the record; "entry" times the whole entry of a record ("Nouveau", the five
// boxes typed, then that click), at 100,000 and 1,000,000 records per table.
//
// On this machine the first sync after a quiet spell costs more than one that follows
// another closely (the README says why), so a loop of back-to-back INSERTs would be timed
// in a state that a user, who saves seconds apart, never meets. Every commit on every side
// therefore starts no sooner than `spacing` after the previous one returned; the window's
// repaint between two saves of ours happens within that time. "save/insert-unspaced"
// shows what the spacing costs the INSERT.
#include "benchmain.h"
#include "generator.h"
#include "rawsql.h"

#include "registerhalf.h"
#include "registerwindow.h"
#include "startup.h"
#include "table.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds spacing{10};
// A fixed count keeps the run short: the spacing, not the save, takes most of the time.
constexpr int iterations = 300;

// The record the user types: a label of twenty characters, a new month, an amount with cents.
const char *const label = "Courses marché n°421";

// Waits until `spacing` has passed since the previous commit returned; counts the times the
// untimed work between two commits took longer than that.
void waitForSpacing(Clock::time_point previous, int &late)
{
    const Clock::time_point due = previous + spacing;
    if (Clock::now() > due)
        ++late;
    else
        std::this_thread::sleep_until(due);
}

// As a share that is 1 when all went well: a counter whose every value is 0 would give the
// JSON file a "nan" for its spread, which no JSON reader takes.
void reportLate(benchmark::State &state, int late)
{
    if (state.iterations() > 0)
        state.counters["on_time"] = 1.0 - double(late) / double(state.iterations());
}

void ours(benchmark::State &state, int records, bool wholeEntry)
{
    const QString folder = benchdata::scratchFolder(QStringLiteral("save-ours"));
    benchdata::copyFolder(benchdata::workload(records), folder);
    std::unique_ptr<brelo::Windows> windows = brelo::createWindows(folder);
    brelo::RegisterWindow &form2 = *windows->Form2;
    form2.show(); // the user saves in the window on screen, whose grid follows the table
    QCoreApplication::processEvents();
    brelo::RegisterHalf &half = form2.half(brelo::Half::Incomes);
    const int before = half.table().recordCount();
    const auto enter = [&half] {
        half.nouveauClick();
        half.operationEdit->setText(QString::fromUtf8(label));
        half.anneeEdit->setText(QStringLiteral("2015"));
        half.moisEdit->setText(QStringLiteral("1"));
        half.valeurEdit->setText(QStringLiteral("123,45"));
        half.effectueEdit->setText(QStringLiteral("Vrai"));
    };
    Clock::time_point committed = Clock::now();
    int late = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!wholeEntry) {
            enter();
            QCoreApplication::processEvents(); // the panel as the user sees it before the click
        }
        waitForSpacing(committed, late);
        state.ResumeTiming();
        if (wholeEntry)
            enter();
        half.validerClick();
        state.PauseTiming();
        committed = Clock::now();
        QCoreApplication::processEvents(); // the repaints that the user sees, between saves
        state.ResumeTiming();
    }
    if (half.table().recordCount() != before + int(state.iterations()))
        state.SkipWithError("a save did not add its record");
    reportLate(state, late);
    windows.reset();
}

enum class Spacing { Spaced, BackToBack };

void insert(benchmark::State &state, int records, rawsql::Journal journal, Spacing spaced)
{
    const QString folder = benchdata::scratchFolder(QStringLiteral("save-insert"));
    benchdata::copyFolder(benchdata::workload(records), folder, "entreregul.db");
    rawsql::Db db(folder + QStringLiteral("/entreregul.db"));
    rawsql::useProgramSettings(db, journal);
    rawsql::Stmt insert(db, "INSERT INTO operations (Operation, Annee, Mois, Valeur, Comptabilise) VALUES (?1, ?2, ?3, ?4, ?5)");
    Clock::time_point committed = Clock::now();
    int late = 0;
    for (auto _ : state) {
        if (spaced == Spacing::Spaced) {
            state.PauseTiming();
            waitForSpacing(committed, late);
            state.ResumeTiming();
        }
        // Autocommit: the INSERT is its own transaction, durable when it returns.
        sqlite3_stmt *s = insert.handle();
        sqlite3_bind_text(s, 1, label, -1, SQLITE_STATIC);
        sqlite3_bind_double(s, 2, 2015);
        sqlite3_bind_double(s, 3, 1);
        sqlite3_bind_double(s, 4, 123.45);
        sqlite3_bind_int(s, 5, 1);
        insert.run();
        committed = Clock::now();
    }
    reportLate(state, late);
}

benchmark::internal::Benchmark *counted(benchmark::internal::Benchmark *b, const benchmain::Options &options)
{
    benchmain::configure(b, options);
    if (!options.smoke)
        b->Iterations(iterations);
    return b;
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    using rawsql::Journal;
    const std::vector<int> sizes = options.smoke ? std::vector<int>{10000} : options.pick({100000, 1000000});
    for (int records : sizes) {
        if (records == sizes.front()) {
            counted(benchmark::RegisterBenchmark(name("save", "ours", records).c_str(), ours, records, false), options);
            counted(benchmark::RegisterBenchmark(name("save", "insert-wal", records).c_str(), insert, records, Journal::Wal,
                                      Spacing::Spaced), options);
            counted(benchmark::RegisterBenchmark(name("save", "insert-unspaced", records).c_str(), insert, records,
                                      Journal::Rollback, Spacing::BackToBack), options);
        }
        counted(benchmark::RegisterBenchmark(name("save", "insert", records).c_str(), insert, records, Journal::Rollback,
                                  Spacing::Spaced), options);
        counted(benchmark::RegisterBenchmark(name("entry", "ours", records).c_str(), ours, records, true), options);
    }
}
