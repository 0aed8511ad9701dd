/*
 * Makes, fills and reads back the SQLite table files the tests work on, and turns rows into text
 * for failure messages. createTables() comes first: insertRows() and readRows() open a file that
 * must already exist. Both pass their values through bind() and column(), a matched pair that
 * keeps text, numbers, flags and empty fields apart, so that rows read back can be compared with
 * rows written. The last functions make and remove a folder whose name is not UTF-8, working on
 * raw bytes with POSIX calls.
 */
#include "fixtures.h"

#include "table.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brelo::test {

namespace {

struct Db
{
    sqlite3 *db = nullptr;
    explicit Db(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE a wrong path is an error here, instead of a new empty
        // database that would only fail later.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot open ") + path.toStdString() + ": " + sqlite3_errmsg(db));
    }
    ~Db() { sqlite3_close(db); }
    void check(int rc) const
    {
        // SQLITE_ROW and SQLITE_DONE are how sqlite3_step() reports success, so one check serves
        // exec, prepare and step alike.
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
};

// Parameters count from 1, while column() counts from 0. Null is tested first, so an empty field
// is stored as NULL whatever the column; with neither isText nor isFlag the value goes in as a
// double.
void bind(sqlite3_stmt *stmt, int index, const QVariant &value, bool isText, bool isFlag)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
    } else if (isText) {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes: utf8 is gone at the end of this block,
        // before the statement is stepped. The length is in bytes, so "é" counts for 2.
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if (isFlag) {
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    } else {
        sqlite3_bind_double(stmt, index, value.toDouble());
    }
}

QVariant column(sqlite3_stmt *stmt, int index, bool isText, bool isFlag)
{
    // Tested before any conversion, because SQLite's accessors would turn NULL into 0 and an empty
    // field could no longer be told from a zero or a false.
    if (sqlite3_column_type(stmt, index) == SQLITE_NULL)
        return {};
    if (isText)
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, index)));
    if (isFlag)
        return bool(sqlite3_column_int(stmt, index));
    return sqlite3_column_double(stmt, index);
}

} // namespace

// n is left out: rows built with row() have 0 there, while rows read back carry the value from the
// file.
bool Row::operator==(const Row &o) const
{
    auto same = [](const QVariant &a, const QVariant &b) {
        // Null equals only null, so an empty flag differs from false and an empty amount from 0.
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull();
        if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
            return a.toString() == b.toString();
        if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
            return a.toBool() == b.toBool();
        // Numbers compare by value, not type: an int 2024 in an expected row equals the double
        // 2024.0 that column() returns.
        return a.toDouble() == b.toDouble();
    };
    return same(operation, o.operation) && same(annee, o.annee) && same(mois, o.mois)
        && same(valeur, o.valeur) && same(flag, o.flag);
}

QString describe(const Row &r)
{
    auto text = [](const QVariant &v) { return v.isNull() ? QStringLiteral("NULL") : v.toString(); };
    return QStringLiteral("{%1, %2, %3, %4, %5}")
        .arg(text(r.operation), text(r.annee), text(r.mois), text(r.valeur), text(r.flag));
}

QString describe(const QList<Row> &rows)
{
    QStringList parts;
    for (const Row &r : rows)
        parts << describe(r);
    return parts.join(QStringLiteral(", "));
}

void createTables(const QString &folder)
{
    const QStringList &files = tableFiles();
    // The flag field alternates with the order of tableFiles(): files 0 and 2 get Comptabilise,
    // files 1 and 3 Effectue. Reordering that list would change which field each file gets.
    for (int i = 0; i < files.size(); ++i)
        Table::createFile(QDir(folder).filePath(files[i]), i % 2 == 0 ? FlagField::Comptabilise : FlagField::Effectue);
}

void insertRows(const QString &path, const QList<Row> &rows)
{
    Db db(path);
    // One transaction for the whole list, so the file is committed once rather than once per row.
    db.check(sqlite3_exec(db.db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *stmt = nullptr;
    db.check(sqlite3_prepare_v2(db.db, "INSERT INTO operations VALUES (?, ?, ?, ?, ?, NULL)", -1, &stmt, nullptr));
    for (const Row &r : rows) {
        // A stepped statement refuses new bindings until it is reset; on the first pass this does
        // nothing.
        sqlite3_reset(stmt);
        bind(stmt, 1, r.operation, true, false);
        bind(stmt, 2, r.annee, false, false);
        bind(stmt, 3, r.mois, false, false);
        bind(stmt, 4, r.valeur, false, false);
        bind(stmt, 5, r.flag, false, true);
        db.check(sqlite3_step(stmt));
    }
    sqlite3_finalize(stmt);
    db.check(sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr));
}

QList<Row> readRows(const QString &path)
{
    Db db(path);
    sqlite3_stmt *stmt = nullptr;
    db.check(sqlite3_prepare_v2(db.db, "SELECT * FROM operations ORDER BY N", -1, &stmt, nullptr));
    QList<Row> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // SELECT * makes this depend on the table's column order: the five fields of Row at 0 to
        // 4, then N at 5.
        Row r{column(stmt, 0, true, false), column(stmt, 1, false, false), column(stmt, 2, false, false),
              column(stmt, 3, false, false), column(stmt, 4, false, true), sqlite3_column_int64(stmt, 5)};
        rows.append(r);
    }
    // Must come before db goes out of scope: sqlite3_close() refuses to close a connection that
    // still has a statement.
    sqlite3_finalize(stmt);
    return rows;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::map<QString, QByteArray> tableBytes(const QString &folder)
{
    // Keyed by bare file name, not path, so snapshots of two folders can be compared directly.
    std::map<QString, QByteArray> bytes;
    for (const QString &file : tableFiles()) {
        const QString path = QDir(folder).filePath(file);
        bytes[file] = QFile::exists(path) ? fileBytes(path) : QByteArray();
    }
    return bytes;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

namespace {

QByteArray nonUtf8Name(const QString &parent)
{
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "e" of "es" would be read as part of it. The name stays a QByteArray since a lone 0xE9 byte
    // does not survive a trip through QString as UTF-8.
    return QFile::encodeName(parent) + "/donn\xe9" "es";
}

} // namespace

QString nonUtf8Folder(const QString &parent)
{
    const QByteArray native = nonUtf8Name(parent);
    const QString link = QDir(parent).filePath(QStringLiteral("lien"));
    // The link's target is relative, so it resolves from parent, where both live. If the folder
    // already exists, mkdir() fails and no link is tried.
    if (::mkdir(native.constData(), 0755) != 0 || ::symlink("donn\xe9" "es", QFile::encodeName(link).constData()) != 0)
        return {};
    return link;
}

bool removeNonUtf8Folder(const QString &parent)
{
    const QByteArray native = nonUtf8Name(parent);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return false;
    bool removed = true;
    while (const dirent *entry = ::readdir(dir)) {
        // unlink() stands before "&& removed", so the remaining entries are still tried after one
        // failure. It does not remove directories, so a subfolder makes the result false.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removed = ::unlink((native + '/' + entry->d_name).constData()) == 0 && removed;
    }
    ::closedir(dir);
    return ::rmdir(native.constData()) == 0 && removed;
}

} // namespace brelo::test
