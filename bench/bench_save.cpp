// "Valider et Enregistrer" of a new record in the shown regular register window, on a table
// of 100,000 records, beside one INSERT in its own transaction with synchronous=FULL on a
// table of the same size. "save" times the click that stores the record; "entry" times the
// whole entry of a record: "Nouveau", the five boxes typed, then that click.
#include "benchmain.h"
#include "generator.h"
#include "rawsql.h"

#include "registerhalf.h"
#include "registerwindow.h"
#include "startup.h"
#include "table.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

namespace {

// The record the user types: a label of twenty characters, a new month, an amount with cents.
const char *const label = "Courses marché n°421";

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
    for (auto _ : state) {
        if (!wholeEntry)
            state.PauseTiming();
        half.nouveauClick();
        half.operationEdit->setText(QString::fromUtf8(label));
        half.anneeEdit->setText(QStringLiteral("2015"));
        half.moisEdit->setText(QStringLiteral("1"));
        half.valeurEdit->setText(QStringLiteral("123,45"));
        half.effectueEdit->setText(QStringLiteral("Vrai"));
        if (!wholeEntry) {
            QCoreApplication::processEvents(); // the panel as the user sees it before the click
            state.ResumeTiming();
        }
        half.validerClick();
        state.PauseTiming();
        QCoreApplication::processEvents(); // the repaints that the user sees, between saves
        state.ResumeTiming();
    }
    if (half.table().recordCount() != before + int(state.iterations()))
        state.SkipWithError("a save did not add its record");
    windows.reset();
}

void baseline(benchmark::State &state, int records)
{
    const QString folder = benchdata::scratchFolder(QStringLiteral("save-baseline"));
    benchdata::copyFolder(benchdata::indexedWorkload(records), folder);
    rawsql::Db db(folder + QStringLiteral("/entreregul.db"));
    db.exec("PRAGMA synchronous=FULL");
    rawsql::Stmt insert(db, "INSERT INTO operations (Operation, Annee, Mois, Valeur, Comptabilise) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (auto _ : state) {
        // Autocommit: the INSERT is its own transaction, durable when it returns.
        sqlite3_stmt *s = insert.handle();
        sqlite3_bind_text(s, 1, label, -1, SQLITE_STATIC);
        sqlite3_bind_double(s, 2, 2015);
        sqlite3_bind_double(s, 3, 1);
        sqlite3_bind_double(s, 4, 123.45);
        sqlite3_bind_int(s, 5, 1);
        insert.run();
    }
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    const int size = options.smoke ? 10000 : 100000;
    for (const char *timed : {"save", "entry"}) {
        const bool wholeEntry = timed[0] == 'e';
        configure(benchmark::RegisterBenchmark(name(timed, "ours", size).c_str(), ours, size, wholeEntry), options);
        configure(benchmark::RegisterBenchmark(name(timed, "baseline", size).c_str(), baseline, size), options);
    }
}
