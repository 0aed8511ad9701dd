#pragma once

#include <QString>

#include <array>

// The benchmark workload: the four table files of a household with R records each, spread
// evenly over ten years of twelve months, written once per layout and kept in a cache
// folder so that repeated runs do not write a million rows again.
namespace benchdata {

constexpr int firstYear = 2005;
constexpr int yearCount = 10;
constexpr int periodCount = yearCount * 12;

struct TableFile
{
    const char *fileName;
    const char *flagField; // "Comptabilise" (incomes) or "Effectue" (outgoings)
    bool incomes;
};

// In start-up order: Form2's Table1 and Table2, then Form3's.
const std::array<TableFile, 4> &tableFiles();

// What one generated folder holds.
struct Layout
{
    int records = 0;            // records in each of the four tables
    // When sourceRecords > 0, entreregul.db holds exactly sourceRecords records in the
    // period (sourceYear, sourceMonth) and records - sourceRecords spread over the other
    // periods (the month-to-month copy's fixture). The three other tables are then empty,
    // so that opening the windows around the copied table costs little.
    int sourceYear = 0;
    int sourceMonth = 0;
    int sourceRecords = 0;
    // The raw-SQL baseline's tables: the same records plus an index (Annee, Mois, flag,
    // Valeur) that covers the consultation's totals.
    bool coveringIndex = false;
};

// The copy fixture's source period (inside the ten years) and destination (the month after
// them, empty in every fixture).
constexpr int copySourceYear = 2010;
constexpr int copySourceMonth = 6;
constexpr int copyDestYear = firstYear + yearCount;
constexpr int copyDestMonth = 1;

// The folder holding the four files of the layout; generated on first use. Never hand it
// to code that writes: copy it first (copyFolder).
QString folder(const Layout &layout);
inline QString workload(int records) { return folder(Layout{records}); }
inline QString indexedWorkload(int records)
{
    Layout l{records};
    l.coveringIndex = true;
    return folder(l);
}

// Copies the four table files of a folder, or only the one named, into another (created,
// emptied first), and writes the copies through to the disk, so that the first sync that a
// benchmark times does not also carry them. Call it before any connection opens the copies:
// another handle closing a file that SQLite holds drops SQLite's locks.
void copyFolder(const QString &from, const QString &to, const char *onlyFile = nullptr);
// A fresh scratch folder under the cache folder for a benchmark that writes.
QString scratchFolder(const QString &name);

// Total size in bytes of the four table files of a folder.
qint64 filesSize(const QString &folder);

// The period of record i of n when n records are spread evenly, in table order, over the
// ten years (a household enters its months in order).
inline int periodOf(long long i, long long n) { return n > 0 ? int(i * periodCount / n) : 0; }

} // namespace benchdata
