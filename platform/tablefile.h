#pragma once

#include "recordstore.h"
#include "table.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace brelo {

class AppError;

// The cause a message gives for an SQLite result code (extended codes too): French for the
// common ones, SQLite's own text (the connection's message when there is one) for the rest.
QString sqliteCause(int code, sqlite3 *db);

// Turns off what a file written by another tool could make the connection run behind the
// table's back: triggers, views, schema functions; and forbids writes that corrupt a file.
// Returns an SQLite result code.
int hardenConnection(sqlite3 *db);

// A stored record as the file is asked about it: its number and its values.
struct StoredRecord
{
    std::int64_t n;
    RecordValues values;
};

// The table file: an SQLite database holding the one table `operations`, held exclusively
// while open. It creates, checks and loads the file, and carries every write to it. A write
// either returns, once the file holds it, or raises AppError and leaves the file as it was
// (as far as the file can tell: see stepWrite); the caller changes its records only after
// a write returned.
class TableFile
{
public:
    // componentName begins the messages about the table ("Table1: ...").
    TableFile(QString componentName, QString fileName, FlagField flag);
    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    static void create(const QString &fileName, FlagField flag);

    // Opens, checks and loads the file into store (cleared first, and again on failure).
    void open(RecordStore &store);
    // An open batch is rolled back: a batch never half-survives.
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // lastN: the number of the table's last record (0 for none); returns the new record's.
    std::int64_t insert(const RecordValues &values, const QByteArray &utf8, std::int64_t lastN);
    // before: the values record n held until now.
    void rewrite(std::int64_t n, const RecordValues &values, const QByteArray &utf8, const RecordValues &before);
    void erase(std::int64_t n);

    // A batch: the writes between begin() and commit() go to one transaction.
    void begin();
    bool inBatch() const { return m_inBatch; }
    // Raises the error of a batch that the file dropped (an I/O error mid-batch).
    void requireLiveBatch() const;
    // firstAppended: the batch's first appended record, which stands for the batch when the
    // file is asked whether the commit landed. Ends the batch, committed or not.
    void commit(const std::optional<StoredRecord> &firstAppended);
    // Ends the batch, undoing its writes in the file.
    void rollback();

    // Test seam: the next write fails with this SQLite result code, as a real disk would.
    void failNextWrite(int sqliteResultCode) { m_failNext = sqliteResultCode; }
    // Test seam: the next insert, rewrite or delete runs this SQL, with the parameters of the
    // statement it replaces.
    void replaceNextWrite(const QByteArray &sql) { m_nextWriteSql = sql; }

private:
    // What a write changes, for the question asked of the file when it fails.
    enum class Change { Insert, Rewrite, Delete, Commit };
    enum class InFile { Yes, No, Unknown };
    // A write as the file is asked about it: the record n it is about and the values n holds
    // once the write landed (none: n is gone). For an insert, n is the table's last number
    // until the write is stepped. telling is false where finding those values would tell
    // nothing: a rewrite to the values the record held, a batch without a record.
    struct Write
    {
        Change change;
        std::int64_t n;
        std::optional<RecordValues> values;
        bool telling = true;
    };

    AppError tableError(const QString &text) const;
    QString lastError(int rc, bool fromSeam) const;
    void prepare(sqlite3_stmt *&stmt, const char *sql, const QString &what);
    void bindValues(sqlite3_stmt *stmt, const RecordValues &values, const QByteArray &utf8);
    // write: null for a statement inside a batch, which commits nothing by itself.
    void stepWrite(sqlite3_stmt *stmt, const QString &what, const Write *write);
    // The statement a write runs: its own (sql), or the one replaceNextWrite() asked for.
    void prepareWrite(sqlite3_stmt *&stmt, const char *sql, const QString &what);
    QString wrongWrite(Change change) const;
    void writeChecked(sqlite3_stmt *stmt, const QString &what, const Write &write);
    void rollBackIfOpen();
    bool answerAgain(const Write *next);
    InFile holds(const Write &write);
    int countInFile(std::int64_t n, const RecordValues *values);
    void endBatch();

    QString m_componentName;
    QString m_fileName;
    FlagField m_flag;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr; // prepared at the first append, kept until close
    int m_failNext = 0;
    QByteArray m_nextWriteSql;
    // The highest N the table has given, as far as the file says (its sqlite_sequence entry
    // and its records): the next record gets a number above it.
    std::int64_t m_highestN = 0;
    std::int64_t m_batchHighestN = 0;
    bool m_inBatch = false;
    bool m_batchLost = false;
    // A write that failed while the file could not say whether it holds the change: the
    // question is asked again before anything more is written.
    std::optional<Write> m_unanswered;
};

} // namespace brelo
