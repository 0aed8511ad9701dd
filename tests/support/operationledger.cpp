/*
 * Holds a model of what a table file should contain and compares it with what the file does
 * contain. apply() plays the words of an announced operation into an Expected; readFile() takes
 * the rows straight from SQLite, and recordsOf() takes them through the table component.
 * checkFile() brings the two sides together: the file must match the model as it stands, or the
 * model with the operation under way added. Both sides use Rec, where an empty field is a missing
 * value, so difference() can compare them exactly.
 */
#include "operationledger.h"

#include <QFile>

#include <sqlite3.h>

namespace brelo::test {

namespace {

QString describe(const std::optional<double> &v)
{
    // Seventeen significant digits tell any two doubles apart, so values that compare unequal do
    // not print alike: 0.1 shows as 0.10000000000000001.
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("NULL");
}

std::optional<double> numberWord(const QString &word)
{
    if (word == u"-")
        return std::nullopt;
    return word.toDouble();
}

} // namespace

QString describe(qint64 n, const Rec &r)
{
    // The label goes in together with the other fields, in one call that fills %2 to %6 in a
    // single pass, so a label that itself holds "%3" is printed as it stands.
    return QStringLiteral("N=%1 {%2, %3, %4, %5, %6}")
        .arg(n)
        .arg(r.label ? QStringLiteral("\"%1\"").arg(*r.label) : QStringLiteral("NULL"), describe(r.annee),
             describe(r.mois), describe(r.valeur),
             r.flag ? (*r.flag ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("NULL"));
}

QString difference(const Records &expected, const Records &actual)
{
    for (const auto &[n, r] : expected) {
        const auto it = actual.find(n);
        if (it == actual.end())
            return QStringLiteral("missing ") + describe(n, r);
        if (!(it->second == r))
            return QStringLiteral("expected ") + describe(n, r) + QStringLiteral(", found ") + describe(n, it->second);
    }
    // The first loop has compared the numbers both sides share, so only numbers the expected side
    // lacks are left to find.
    for (const auto &[n, r] : actual) {
        if (!expected.count(n))
            return QStringLiteral("unexpected ") + describe(n, r);
    }
    return {};
}

Rec recordWords(const QStringList &w, int at)
{
    Rec r;
    if (w.value(at) != u"-")
        r.label = QString::fromUtf8(QByteArray::fromHex(w.value(at).toLatin1()));
    r.annee = numberWord(w.value(at + 1));
    r.mois = numberWord(w.value(at + 2));
    r.valeur = numberWord(w.value(at + 3));
    if (w.value(at + 4) != u"-")
        r.flag = w.value(at + 4) == u"1";
    return r;
}

FileContents readFile(const QString &path)
{
    FileContents c;
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. Write
    // access lets SQLite roll back a journal left by an interrupted write once a statement reads
    // the file.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        c.error = QString::fromUtf8(sqlite3_errmsg(db));
        // A failed open still hands back a handle that must be closed, and the message has to be
        // copied before that.
        sqlite3_close(db);
        return c;
    }
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    QStringList lines;
    while (sqlite3_step(s) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    // A sound database answers with the single row "ok", the text checkFile() looks for; otherwise
    // the rows are the problems found.
    c.integrity = lines.join(u'\n');
    // The fifth column is the flag, whatever its name.
    if (sqlite3_prepare_v2(db, "SELECT * FROM operations ORDER BY N", -1, &s, nullptr) != SQLITE_OK) {
        c.error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return c;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Rec r;
        // Columns are read by position: 0 is the label, 1 to 3 the numbers, 4 the flag, 5 the N
        // that keys the row. NULL is tested first, because SQLite would convert it to 0.
        if (sqlite3_column_type(s, 0) != SQLITE_NULL)
            r.label = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        std::optional<double> *numbers[] = {&r.annee, &r.mois, &r.valeur};
        for (int i = 0; i < 3; ++i) {
            if (sqlite3_column_type(s, 1 + i) != SQLITE_NULL)
                *numbers[i] = sqlite3_column_double(s, 1 + i);
        }
        if (sqlite3_column_type(s, 4) != SQLITE_NULL)
            r.flag = sqlite3_column_int(s, 4) != 0;
        c.rows[sqlite3_column_int64(s, 5)] = r;
    }
    // The loop also ends on an error, and then the rows read so far stay beside the message.
    if (rc != SQLITE_DONE)
        c.error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(s);
    // SQLite adds this row at the first insert into the table. Before that the sequence stays 0,
    // which agrees with the initial lastN of an Expected.
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = 'operations'", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        c.sequence = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return c;
}

Rec valuesOf(const Table &t)
{
    Rec r;
    const QString label = t.fieldText(QStringLiteral("Operation"));
    // The component's empty text is taken as a missing value, here and for the numbers and the
    // flag, to match the NULLs readFile() sees.
    if (!label.isEmpty())
        r.label = label;
    const auto number = [&t](const QString &field) -> std::optional<double> {
        if (t.fieldText(field).isEmpty())
            return std::nullopt;
        return t.fieldFloat(field);
    };
    r.annee = number(QStringLiteral("Annee"));
    r.mois = number(QStringLiteral("Mois"));
    r.valeur = number(QStringLiteral("Valeur"));
    const QString f = t.fieldText(t.flagFieldName());
    if (!f.isEmpty())
        r.flag = f == QStringLiteral("Vrai");
    return r;
}

// Moves the table's cursor and leaves it on the last row visited.
Records recordsOf(Table &t)
{
    Records rows;
    for (int row = 0; row < t.recordCount(); ++row) {
        t.moveTo(row);
        rows[t.fieldInteger(QStringLiteral("N"))] = valuesOf(t);
    }
    return rows;
}

Opened openWithComponent(const QString &path, FlagField flag)
{
    Opened o;
    Table t(QStringLiteral("Table1"), path, flag);
    try {
        t.open();
        o.rows = recordsOf(t);
        t.close();
    } catch (const std::exception &e) {
        // When reading the records throws, rows stays empty, since it is assigned only after the
        // whole walk.
        o.error = QString::fromUtf8(e.what());
    }
    return o;
}

bool journalIsHot(const QString &path)
{
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    QFile f(path + QStringLiteral("-journal"));
    // A journal that is missing, or shorter than eight bytes, gives false.
    return f.open(QIODevice::ReadOnly) && f.read(8) == magic;
}

// Changes e as it goes, so a copy refused at its second number has already added the first.
// Callers that need e unchanged on a fault pass a copy, as checkFile() does.
QString apply(Expected &e, const QStringList &begin, const QList<qint64> &newNumbers)
{
    const QString kind = begin.value(1);
    if (kind == u"insert" || kind == u"settle") {
        if (newNumbers.size() != 1 || newNumbers[0] != e.lastN + 1)
            return QStringLiteral("a new record numbered %1 after %2").arg(newNumbers.value(0)).arg(e.lastN);
        e.rows[newNumbers[0]] = recordWords(begin, 3);
        e.lastN = newNumbers[0];
    } else if (kind == u"rewrite") {
        const qint64 n = begin.value(3).toLongLong();
        if (!e.rows.count(n))
            return QStringLiteral("rewrite of N=%1, which is not there").arg(n);
        e.rows[n] = recordWords(begin, 4);
    } else if (kind == u"delete") {
        const qint64 n = begin.value(3).toLongLong();
        if (!e.rows.erase(n))
            return QStringLiteral("delete of N=%1, which is not there").arg(n);
    } else if (kind == u"copy") {
        const double sourceYear = begin.value(3).toDouble(), sourceMonth = begin.value(4).toDouble();
        const double destYear = begin.value(5).toDouble(), destMonth = begin.value(6).toDouble();
        // The sources are gathered before any copy is added, so copying a period onto itself does
        // not pick up its own copies.
        QList<Rec> sources;
        for (const auto &[n, r] : e.rows) {
            if (r.annee == sourceYear && r.mois == sourceMonth)
                sources << r;
        }
        if (sources.size() != begin.value(7).toInt() || sources.size() != newNumbers.size())
            return QStringLiteral("a copy of %1 records reported for a source period of %2, with %3 copies")
                .arg(begin.value(7))
                .arg(sources.size())
                .arg(newNumbers.size());
        // The last source record is copied first, then the others in their order.
        sources.prepend(sources.takeLast());
        // With sources 4, 6 and 9 and lastN 9, the order is now 9, 4, 6, and their copies must be
        // numbered 10, 11 and 12.
        for (int i = 0; i < sources.size(); ++i) {
            if (newNumbers[i] != e.lastN + 1)
                return QStringLiteral("a copy numbered %1 after %2").arg(newNumbers[i]).arg(e.lastN);
            Rec copy = sources[i];
            copy.annee = destYear;
            copy.mois = destMonth;
            copy.flag = false;
            e.rows[newNumbers[i]] = copy;
            e.lastN = newNumbers[i];
        }
    } else {
        return QStringLiteral("unknown operation ") + begin.join(u' ');
    }
    return {};
}

qsizetype newRecordCount(const QStringList &begin)
{
    const QString kind = begin.value(1);
    if (kind == u"insert" || kind == u"settle")
        return 1;
    if (kind == u"copy")
        return begin.value(7).toInt();
    return 0;
}

QString checkFile(Expected &e, const FileContents &file, const QStringList &underWay, bool *underWayThere)
{
    *underWayThere = false;
    if (!file.error.isEmpty())
        return file.error;
    if (file.integrity != u"ok")
        return QStringLiteral("integrity_check says ") + file.integrity;
    // The operation under way is tried on this copy; e takes it over only after every check has
    // passed.
    Expected with = e;
    if (!difference(e.rows, file.rows).isEmpty()) {
        if (underWay.isEmpty())
            return QStringLiteral("the table changed with nothing under way: ") + difference(e.rows, file.rows);
        // Nothing reported these numbers, so the next free ones are assumed: with lastN 7, a copy
        // of three records gets 8, 9 and 10.
        QList<qint64> numbers;
        for (qsizetype k = 1; k <= newRecordCount(underWay); ++k)
            numbers << e.lastN + k;
        const QString fault = apply(with, underWay, numbers);
        if (!fault.isEmpty())
            return fault;
        if (!difference(with.rows, file.rows).isEmpty())
            return QStringLiteral("the operation under way (%1) is neither absent nor whole: %2")
                .arg(underWay.join(u' '), difference(with.rows, file.rows));
        *underWayThere = true;
    }
    // Numbers are never given twice, even after the last records were deleted.
    if (file.sequence != with.lastN)
        return QStringLiteral("the next number follows %1, not %2").arg(file.sequence).arg(with.lastN);
    e = with;
    return {};
}

} // namespace brelo::test
