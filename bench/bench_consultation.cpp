// The whole monthly consultation ("Valider" on the main window, the register windows
// hidden) beside the six indexed SQL totals and the balance, at R = 10,000, 100,000 and
// 1,000,000 records per table.
#include "benchmain.h"
#include "generator.h"
#include "rawsql.h"

#include "mainwindow.h"
#include "numbers.h"
#include "registerwindow.h"
#include "startup.h"

#include <QLineEdit>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr int year = benchdata::firstYear + 5;

// Every iteration asks for another month of the same year, as a user going through a year.
int monthOf(std::int64_t iteration)
{
    return 1 + int(iteration % 12);
}

struct SqlTotals
{
    double edit1 = 0, edit2 = 0, balance = 0;
};

// The careful engineer's consultation: one connection per table file, six statements
// prepared once, each served by the covering index without touching the table.
class SqlConsultation
{
public:
    explicit SqlConsultation(int records)
    {
        const QString folder = benchdata::indexedWorkload(records);
        int index = 0;
        for (const benchdata::TableFile &file : benchdata::tableFiles()) {
            m_db[index] = std::make_unique<rawsql::Db>(folder + QLatin1Char('/') + QLatin1String(file.fileName));
            const std::string sql = std::string("SELECT total(Valeur) FROM operations WHERE Annee = ?1 AND Mois = ?2 AND ")
                + file.flagField + " = ?3";
            const std::string plan = rawsql::queryPlan(*m_db[index], sql);
            if (plan.find("COVERING INDEX") == std::string::npos)
                throw std::runtime_error("the baseline's total is not served by its index: " + plan);
            m_total[index] = std::make_unique<rawsql::Stmt>(*m_db[index], sql);
            ++index;
        }
    }

    SqlTotals run(int month)
    {
        // Files in start-up order: 0 regular incomes, 1 regular outgoings, 2 irregular
        // incomes, 3 irregular outgoings.
        SqlTotals t;
        t.edit1 = total(1, month, 0);
        t.edit2 = total(3, month, 0);
        const double a = total(0, month, 1), b = total(2, month, 1);
        const double c = total(1, month, 1), d = total(3, month, 1);
        t.balance = (a + b) - (c + d);
        return t;
    }

private:
    double total(int table, int month, int flag)
    {
        sqlite3_stmt *s = m_total[table]->handle();
        sqlite3_bind_double(s, 1, year);
        sqlite3_bind_double(s, 2, month);
        sqlite3_bind_int(s, 3, flag);
        return m_total[table]->scalarDouble();
    }

    std::array<std::unique_ptr<rawsql::Db>, 4> m_db;
    std::array<std::unique_ptr<rawsql::Stmt>, 4> m_total;
};

// The windows stay open across the calls that Google Benchmark makes of one benchmark:
// opening four million records for every call would dominate the run.
struct Program
{
    int records = -1;
    std::unique_ptr<brelo::Windows> windows;
};
Program &program()
{
    static Program p;
    return p;
}

brelo::MainWindow &mainWindowFor(int records)
{
    Program &p = program();
    if (p.records != records) {
        p.windows.reset();
        p.windows = brelo::createWindows(benchdata::workload(records));
        p.records = records;
        static bool registered = false;
        if (!registered) {
            benchmain::atShutdown([] { program().windows.reset(); });
            registered = true;
        }
    }
    return *p.windows->Form1;
}

void consult(brelo::MainWindow &form1, int month)
{
    form1.AnneeEdit->setText(QString::number(year));
    form1.MoisEdit->setText(QString::number(month));
    form1.Button4Click();
}

bool close(const QString &text, double value)
{
    const std::optional<double> read = brelo::readAmountText(text);
    return read && std::fabs(*read - value) < 0.015;
}

void ours(benchmark::State &state, int records)
{
    brelo::MainWindow &form1 = mainWindowFor(records);
    {
        // The consultation must give the figures that SQL gives, or there is nothing to compare.
        SqlConsultation sql(records);
        const SqlTotals expected = sql.run(6);
        consult(form1, 6);
        if (!close(form1.Edit1->text(), expected.edit1) || !close(form1.Edit2->text(), expected.edit2)
            || !close(form1.Edit3->text(), expected.balance)) {
            state.SkipWithError("the consultation's figures differ from SQL's");
            return;
        }
    }
    std::int64_t iteration = 0;
    for (auto _ : state)
        consult(form1, monthOf(iteration++));
    state.counters["records"] = 4.0 * records;
}

void baseline(benchmark::State &state, int records)
{
    SqlConsultation sql(records);
    std::int64_t iteration = 0;
    char texts[3][64];
    for (auto _ : state) {
        const SqlTotals t = sql.run(monthOf(iteration++));
        // The three boxes' texts, as the user reads them.
        std::snprintf(texts[0], sizeof texts[0], "%.2f", t.edit1);
        std::snprintf(texts[1], sizeof texts[1], "%.2f", t.edit2);
        std::snprintf(texts[2], sizeof texts[2], "%.2f", t.balance);
        benchmark::DoNotOptimize(texts);
    }
    state.counters["records"] = 4.0 * records;
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    for (int records : options.pick({10000, 100000, 1000000})) {
        configure(benchmark::RegisterBenchmark(name("consultation", "ours", records).c_str(), ours, records), options);
        configure(benchmark::RegisterBenchmark(name("consultation", "baseline", records).c_str(), baseline, records), options);
    }
}
