// The month-to-month copy ("Valider" of the copy panel, in the shown regular register
// window) of k = 10, 100, 1,000 and 10,000 records in a table of 100,000, and of k = 1,000
// in a table of 1,000,000, beside INSERT INTO ... SELECT ... WHERE Annee = ? AND Mois = ?
// in one transaction with the program's own settings, on the table with the covering index
// and on the table without it (bench-table takes the better of the two for each k).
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

void insertSelect(benchmark::State &state, int records, int k, bool index)
{
    const QString source = benchdata::folder(fixture(records, k, index));
    const QString folder = benchdata::scratchFolder(QStringLiteral("copy-baseline"));
    const std::string sql =
        "INSERT INTO operations (Operation, Annee, Mois, Valeur, Comptabilise) "
        "SELECT Operation, ?3, ?4, Valeur, 0 FROM operations WHERE Annee = ?1 AND Mois = ?2";
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        benchdata::copyFolder(source, folder, "entreregul.db");
        {
            rawsql::Db db(folder + QStringLiteral("/entreregul.db"));
            rawsql::useProgramSettings(db);
            rawsql::Stmt copy(db, sql);
            sqlite3_bind_double(copy.handle(), 1, benchdata::copySourceYear);
            sqlite3_bind_double(copy.handle(), 2, benchdata::copySourceMonth);
            sqlite3_bind_double(copy.handle(), 3, benchdata::copyDestYear);
            sqlite3_bind_double(copy.handle(), 4, benchdata::copyDestMonth);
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
    struct Size
    {
        int records, k;
    };
    std::vector<Size> sizes;
    if (options.smoke) {
        sizes = {{10000, 10}};
    } else {
        for (int k : {10, 100, 1000, 10000})
            sizes.push_back({100000, k});
        if (!options.pick({1000000}).empty())
            sizes.push_back({1000000, 1000});
    }
    for (const Size &size : sizes) {
        // A fixed count: each iteration first opens a fresh table outside the timing, so
        // letting Google Benchmark fill its minimum time would take minutes.
        const int iterations = size.records >= 1000000 ? 8 : size.k >= 10000 ? 12 : 40;
        const auto add = [&](const char *variant, auto function, auto... arguments) {
            auto *b = benchmark::RegisterBenchmark(name("copy", variant, size.k, size.records).c_str(), function,
                                                   size.records, size.k, arguments...);
            configure(b, options);
            if (!options.smoke)
                b->Iterations(iterations);
        };
        add("ours", ours);
        add("insert-select-index", insertSelect, true);
        add("insert-select-plain", insertSelect, false);
    }
}
