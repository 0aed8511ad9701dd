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

// One row of a table file in memory, as a careful engineer would hold it.
struct Record
{
    std::string operation;
    double annee = 0, mois = 0, valeur = 0;
    int flag = -1; // 0, 1, or -1 for NULL
    std::int64_t n = 0;
};

// SELECT * FROM operations ORDER BY N, stepped into a vector of structs.
std::vector<Record> loadAll(Db &db);

// The query plan of a statement, one line per step (to check that an index is used).
std::string queryPlan(Db &db, const std::string &sql);

} // namespace rawsql
