// The whole monthly consultation ("Valider" on the main window, the register windows
// hidden) beside the six indexed SQL totals and the balance, at R = 10,000, 100,000 and
// 1,000,000 records per table; and, as the limit, the same six totals from records held in
// memory month by month with no layer in between.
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
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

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

// The three boxes from the six totals of a month, total(table, flag), the tables in
// start-up order: 0 regular incomes, 1 regular outgoings, 2 irregular incomes, 3 irregular
// outgoings.
template <typename Total>
SqlTotals threeBoxes(Total total)
{
    SqlTotals t;
    t.edit1 = total(1, 0);
    t.edit2 = total(3, 0);
    const double a = total(0, 1), b = total(2, 1);
    const double c = total(1, 1), d = total(3, 1);
    t.balance = (a + b) - (c + d);
    return t;
}

// The careful engineer's consultation: one connection per table file, without SQLite's
// mutex and held exclusively, six statements prepared once, each served by the covering
// index without touching the table.
class SqlConsultation
{
public:
    explicit SqlConsultation(int records)
    {
        const QString folder = benchdata::indexedWorkload(records);
        int index = 0;
        for (const benchdata::TableFile &file : benchdata::tableFiles()) {
            m_db[index] = std::make_unique<rawsql::Db>(folder + QLatin1Char('/') + QLatin1String(file.fileName),
                                                       rawsql::carefulOpenFlags);
            // Held as the program holds its files: the lock, once taken, is kept, and with
            // it the page cache, instead of both being given up after every statement.
            m_db[index]->exec("PRAGMA locking_mode=EXCLUSIVE");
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
        return threeBoxes([&](int table, int flag) { return total(table, month, flag); });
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

// The limit: the four tables loaded once (rawsql::loadCompact), each month's amounts and
// flags side by side in one vector, found by one hash lookup.
class MemoryConsultation
{
public:
    explicit MemoryConsultation(int records)
    {
        // The same records as the program's folder, which the program holds exclusively.
        const QString folder = benchdata::indexedWorkload(records);
        int index = 0;
        for (const benchdata::TableFile &file : benchdata::tableFiles()) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(file.fileName);
            rawsql::Db db(path, rawsql::carefulOpenFlags);
            const rawsql::CompactTable table = rawsql::loadCompact(db, path, false);
            for (const rawsql::CompactRecord &r : table.records)
                m_months[index][keyOf(r.annee, r.mois)].push_back(Amount{r.valeur, r.flag});
            ++index;
        }
    }

    SqlTotals run(int month)
    {
        return threeBoxes([&](int table, int flag) { return total(table, month, flag); });
    }

private:
    struct Amount
    {
        double valeur;
        std::int8_t flag;
    };
    static std::int64_t keyOf(double annee, double mois) { return std::int64_t(annee) * 16 + std::int64_t(mois); }

    double total(int table, int month, int flag) const
    {
        const auto found = m_months[table].find(keyOf(year, month));
        double sum = 0;
        if (found != m_months[table].end())
            for (const Amount &amount : found->second)
                if (amount.flag == flag)
                    sum += amount.valeur;
        return sum;
    }

    std::array<std::unordered_map<std::int64_t, std::vector<Amount>>, 4> m_months;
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

// The three boxes' texts, as the user reads them.
void writeTexts(const SqlTotals &t)
{
    char texts[3][64];
    std::snprintf(texts[0], sizeof texts[0], "%.2f", t.edit1);
    std::snprintf(texts[1], sizeof texts[1], "%.2f", t.edit2);
    std::snprintf(texts[2], sizeof texts[2], "%.2f", t.balance);
    benchmark::DoNotOptimize(texts);
}

void sql(benchmark::State &state, int records)
{
    SqlConsultation consultation(records);
    std::int64_t iteration = 0;
    for (auto _ : state)
        writeTexts(consultation.run(monthOf(iteration++)));
    state.counters["records"] = 4.0 * records;
}

void memory(benchmark::State &state, int records)
{
    MemoryConsultation consultation(records);
    {
        SqlConsultation sql(records);
        const SqlTotals expected = sql.run(6), got = consultation.run(6);
        if (std::fabs(expected.edit1 - got.edit1) > 0.005 || std::fabs(expected.edit2 - got.edit2) > 0.005
            || std::fabs(expected.balance - got.balance) > 0.005) {
            state.SkipWithError("the in-memory totals differ from SQL's");
            return;
        }
    }
    std::int64_t iteration = 0;
    for (auto _ : state)
        writeTexts(consultation.run(monthOf(iteration++)));
    state.counters["records"] = 4.0 * records;
}

} // namespace

void benchmain::registerBenchmarks(const Options &options)
{
    for (int records : options.pick({10000, 100000, 1000000})) {
        configure(benchmark::RegisterBenchmark(name("consultation", "ours", records).c_str(), ours, records), options);
        configure(benchmark::RegisterBenchmark(name("consultation", "sql", records).c_str(), sql, records), options);
        configure(benchmark::RegisterBenchmark(name("consultation", "memory", records).c_str(), memory, records), options);
    }
}
