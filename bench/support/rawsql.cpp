/*
 * Wraps an SQLite connection and its prepared statements so that failures become exceptions, and
 * builds the baselines' settings and bulk load on top. Db owns the connection and Stmt one
 * statement on it; both report errors through Db::fail, which reads the connection's latest error
 * message. loadCompact runs its check, its sizing query and its scan in one transaction, and
 * copies the rows into a CompactTable that no longer needs the connection.
 */
#include "rawsql.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace rawsql {

Db::Db(const QString &path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK)
        fail("open");
}

// Each Stmt must be destroyed before its Db: sqlite3_close refuses to close a connection that
// still has unfinalized statements.
Db::~Db()
{
    sqlite3_close(m_db);
}

void Db::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

void Db::fail(const char *what) const
{
    throw std::runtime_error(std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
}

Stmt::Stmt(Db &db, const std::string &sql) : m_db(db)
{
    if (sqlite3_prepare_v3(db.handle(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
        db.fail(sql.c_str());
}

Stmt::~Stmt()
{
    sqlite3_finalize(m_stmt);
}

void Stmt::run()
{
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    // Reset comes before the check, so the statement can be run again even after a failure; rc
    // keeps the outcome of the last step.
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        m_db.fail("step");
}

double Stmt::scalarDouble()
{
    if (sqlite3_step(m_stmt) != SQLITE_ROW) {
        sqlite3_reset(m_stmt);
        m_db.fail("scalar");
    }
    const double value = sqlite3_column_double(m_stmt, 0);
    sqlite3_reset(m_stmt);
    return value;
}

void useProgramSettings(Db &db, Journal journal)
{
    db.exec("PRAGMA locking_mode=EXCLUSIVE");
    db.exec(journal == Journal::Wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    db.exec("PRAGMA synchronous=FULL");
    db.exec("PRAGMA cache_size=-8192");
    // Exclusive locking mode takes no lock until the file is used. This empty transaction takes it
    // now, and the mode keeps it after the commit.
    db.exec("BEGIN EXCLUSIVE");
    db.exec("COMMIT");
}

CompactTable loadCompact(Db &db, const QString &path, bool integrityCheck)
{
    // The program's own page cache while loading: a scan needs no more, and a small cache
    // keeps the pages being read in the processor's caches (about a sixth faster at 100,000).
    db.exec("PRAGMA cache_size=-256");
    db.exec("BEGIN");
    if (integrityCheck) {
        Stmt check(db, "PRAGMA quick_check");
        if (sqlite3_step(check.handle()) != SQLITE_ROW
            || std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(check.handle(), 0)), "ok") != 0)
            db.fail("quick_check");
    }
    CompactTable table;
    {
        Stmt count(db, "SELECT max(N) FROM operations");
        // On an empty table max(N) is NULL, which reads as 0.0, so nothing is reserved. Gaps in N
        // only make the reservation larger than needed.
        table.records.reserve(std::size_t(std::max(0.0, count.scalarDouble())));
    }
    table.arena.reserve(std::size_t(QFileInfo(path).size()));
    Stmt select(db, "SELECT * FROM operations ORDER BY N");
    sqlite3_stmt *s = select.handle();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        CompactRecord &r = table.records.emplace_back();
        if (const unsigned char *text = sqlite3_column_text(s, 0)) {
            const int bytes = sqlite3_column_bytes(s, 0);
            // The offset is taken before the append: "Loyer" then "Eau" get offsets 0 and 5,
            // lengths 5 and 3. Offsets stay valid if the arena has to grow, where pointers would
            // not. A NULL label keeps length 0.
            r.label = std::uint32_t(table.arena.size());
            r.labelBytes = std::uint16_t(bytes);
            table.arena.append(reinterpret_cast<const char *>(text), std::size_t(bytes));
        }
        r.annee = sqlite3_column_double(s, 1);
        r.mois = sqlite3_column_double(s, 2);
        r.valeur = sqlite3_column_double(s, 3);
        r.flag = sqlite3_column_type(s, 4) == SQLITE_NULL ? std::int8_t(-1) : std::int8_t(sqlite3_column_int(s, 4));
        r.n = std::int32_t(sqlite3_column_int64(s, 5));
    }
    if (rc != SQLITE_DONE)
        db.fail("select");
    db.exec("COMMIT");
    return table;
}

std::string queryPlan(Db &db, const std::string &sql)
{
    Stmt plan(db, "EXPLAIN QUERY PLAN " + sql);
    std::string text;
    while (sqlite3_step(plan.handle()) == SQLITE_ROW) {
        text += reinterpret_cast<const char *>(sqlite3_column_text(plan.handle(), 3));
        text += '\n';
    }
    sqlite3_reset(plan.handle());
    return text;
}

} // namespace rawsql
