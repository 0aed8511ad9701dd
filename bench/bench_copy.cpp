// The month-to-month copy ("Valider" of the copy panel, in the shown regular register
// window) of k = 10, 100, 1,000 and 10,000 records in a table of 100,000, beside
// INSERT INTO ... SELECT ... WHERE Annee = ? AND Mois = ? in one transaction.
// Each iteration starts again from a fresh copy of the table.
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
#include <unistd.h>
#include <vector>

namespace {

benchdata::Layout fixture(int records, int k, bool index)
{
    benchdata::Layout l;
    l.records = records;
    l.sourceYear = benchdata::copySourceYear;
    l.sourceMonth = benchdata::copySourceMonth;
    l.sourceRecords = k;
    l.coveringIndex = index;
    return l;
}

void ours(benchmark::State &state, int records, int k)
{
    const QString source = benchdata::folder(fixture(records, k, false));
    const QString folder = benchdata::scratchFolder(QStringLiteral("copy-ours"));
    std::unique_ptr<brelo::Windows> windows;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        windows.reset();
        benchdata::copyFolder(source, folder);
        windows = brelo::createWindows(folder);
        brelo::RegisterWindow &form2 = *windows->Form2;
        form2.show();
        brelo::RegisterHalf &half = form2.half(brelo::Half::Incomes);
        half.copyButtonClick();
        half.copySourceYear->setText(QString::number(benchdata::copySourceYear));
        half.copySourceMonth->setText(QString::number(benchdata::copySourceMonth));
        half.copyDestYear->setText(QString::number(benchdata::copyDestYear));
        half.copyDestMonth->setText(QString::number(benchdata::copyDestMonth));
        QCoreApplication::processEvents();
        ::sync();
        state.ResumeTiming();

        half.copyValiderClick();

        state.PauseTiming();
        if (!checked) {
            brelo::Table &table = half.table();
            table.setFiltered(false);
            if (table.recordCount() != records + k) {
                state.SkipWithError("the copy did not add k records");
                break;
            }
            checked = true;
        }
        state.ResumeTiming();
    }
    windows.reset();
}

void baseline(benchmark::State &state, int records, int k)
{
    const QString source = benchdata::folder(fixture(records, k, true));
    const QString folder = benchdata::scratchFolder(QStringLiteral("copy-baseline"));
    const std::string sql =
        "INSERT INTO operations (Operation, Annee, Mois, Valeur, Comptabilise) "
        "SELECT Operation, ?3, ?4, Valeur, 0 FROM operations WHERE Annee = ?1 AND Mois = ?2";
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        benchdata::copyFolder(source, folder);
        {
            rawsql::Db db(folder + QStringLiteral("/entreregul.db"));
            db.exec("PRAGMA synchronous=FULL");
            rawsql::Stmt copy(db, sql);
            sqlite3_bind_double(copy.handle(), 1, benchdata::copySourceYear);
            sqlite3_bind_double(copy.handle(), 2, benchdata::copySourceMonth);
            sqlite3_bind_double(copy.handle(), 3, benchdata::copyDestYear);
            sqlite3_bind_double(copy.handle(), 4, benchdata::copyDestMonth);
            ::sync();
            state.ResumeTiming();

            db.exec("BEGIN");
            copy.run();
            db.exec("COMMIT");

            state.PauseTiming();
            if (!checked) {
                rawsql::Stmt count(db, "SELECT count(*) FROM operations");
                if (count.scalarDouble() != records + k) {
                    state.SkipWithError("the copy did not add k records");
                    break;
                }
                checked = true;
            }
        }
        state.ResumeTiming();
    }
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    const int records = options.smoke ? 10000 : 100000;
    const std::vector<int> ks = options.smoke ? std::vector<int>{10} : std::vector<int>{10, 100, 1000, 10000};
    for (int k : ks) {
        // A fixed count: each iteration first opens a fresh 100,000-record table outside the
        // timing, so letting Google Benchmark fill its minimum time would take minutes.
        const int iterations = k >= 10000 ? 8 : 20;
        for (const char *side : {"ours", "baseline"}) {
            auto *b = benchmark::RegisterBenchmark(name("copy", side, k).c_str(),
                                                   side[0] == 'o' ? ours : baseline, records, k);
            configure(b, options);
            if (!options.smoke)
                b->Iterations(iterations);
        }
    }
}
