#pragma once

// The raw-SQLite baselines: what a careful engineer writes against the C API directly, with
// prepared statements kept for the life of the connection and no layer in between.
#include <sqlite3.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace rawsql {

class Db
{
public:
    explicit Db(const QString &path, int flags = SQLITE_OPEN_READWRITE);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql);
    [[noreturn]] void fail(const char *what) const;

private:
    sqlite3 *m_db = nullptr;
};

class Stmt
{
public:
    Stmt(Db &db, const std::string &sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    sqlite3_stmt *handle() const { return m_stmt; }
    // Steps to the end once (a statement returning no rows), then resets.
    void run();
    // The single value of a one-row, one-column statement, then resets.
    double scalarDouble();

private:
    Db &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

enum class Journal { Rollback, Wal };

// The connection settings of the program's open table, so that a baseline that writes pays
// exactly what the program pays: the file held exclusively (the lock taken now, as the
// program takes it), synchronous=FULL, the program's page cache for writes, and the
// rollback journal, or WAL for the limit rows.
void useProgramSettings(Db &db, Journal journal = Journal::Rollback);

// One row of a table file as a careful engineer holds a few million of them: the numbers
// inline, the label in one arena shared by the whole table.
struct CompactRecord
{
    double annee = 0, mois = 0, valeur = 0;
    std::uint32_t label = 0;      // offset in the arena
    std::int32_t n = 0;
    std::uint16_t labelBytes = 0;
    std::int8_t flag = -1;        // 0, 1, or -1 for NULL
};

static_assert(sizeof(CompactRecord) == 40, "the README gives the careful load's record size");

struct CompactTable
{
    std::vector<CompactRecord> records; // in table order (N)
    std::string arena;                  // every label, one after another
};

// The careful load, on a connection opened without SQLite's mutex (SQLITE_OPEN_NOMUTEX: one
// thread uses it) to the file at path: the program's load-time page cache (256 KiB), one
// read transaction, PRAGMA quick_check first when asked, the vector reserved from max(N) and the arena from the file's size, then SELECT *
// ... ORDER BY N stepped into them.
constexpr int carefulOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
CompactTable loadCompact(Db &db, const QString &path, bool integrityCheck);

// The query plan of a statement, one line per step (to check that an index is used).
std::string queryPlan(Db &db, const std::string &sql);

} // namespace rawsql
