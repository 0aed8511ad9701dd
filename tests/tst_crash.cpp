// Crash durability: a writer program makes saves, rewrites, deletes and month-to-month
// copies on two table files and reports each one when the table component has returned
// from it; this test kills it with SIGKILL at random moments, over and over, and after each
// kill reopens the tables and checks that every reported operation is there exactly as
// reported, that the one operation under way is either wholly there or wholly absent (a
// copy included), that nothing else changed, and that SQLite finds the file sound.
//
// Seed and number of kills: BRELO_CRASH_SEED and BRELO_CRASH_KILLS (default: a fresh seed,
// printed, and 200 kills). A failing run is replayed with the seed it printed.

#include "table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <thread>

using brelo::FlagField;

namespace {

struct Rec
{
    std::optional<QString> label;
    std::optional<double> annee, mois, valeur;
    std::optional<bool> flag;
    bool operator==(const Rec &o) const
    {
        return label == o.label && annee == o.annee && mois == o.mois && valeur == o.valeur && flag == o.flag;
    }
};
using Records = std::map<qint64, Rec>;

QString describe(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 17) : QStringLiteral("NULL");
}

QString describe(qint64 n, const Rec &r)
{
    return QStringLiteral("N=%1 {%2, %3, %4, %5, %6}")
        .arg(n)
        .arg(r.label ? QStringLiteral("\"%1\"").arg(*r.label) : QStringLiteral("NULL"), describe(r.annee),
             describe(r.mois), describe(r.valeur),
             r.flag ? (*r.flag ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("NULL"));
}

// The first difference between two sets of records, for the failure message.
QString difference(const Records &expected, const Records &actual)
{
    for (const auto &[n, r] : expected) {
        const auto it = actual.find(n);
        if (it == actual.end())
            return QStringLiteral("missing ") + describe(n, r);
        if (!(it->second == r))
            return QStringLiteral("expected ") + describe(n, r) + QStringLiteral(", found ") + describe(n, it->second);
    }
    for (const auto &[n, r] : actual) {
        if (!expected.count(n))
            return QStringLiteral("unexpected ") + describe(n, r);
    }
    return {};
}

std::optional<double> numberWord(const QString &word)
{
    if (word == u"-")
        return std::nullopt;
    return word.toDouble();
}

// Five words of a report line: label as hexadecimal UTF-8, year, month, amount, flag.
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

// What one table file holds, read straight with SQLite, after PRAGMA integrity_check.
struct FileContents
{
    QString integrity;
    QString error;
    Records rows;
    qint64 sequence = 0; // the AUTOINCREMENT counter: the highest N ever given
};

FileContents readFile(const QString &path)
{
    FileContents c;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        c.error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return c;
    }
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    QStringList lines;
    while (sqlite3_step(s) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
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
    if (rc != SQLITE_DONE)
        c.error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(s);
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name = 'operations'", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        c.sequence = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return c;
}

// What the table component shows of a table file after opening it as the program does.
struct Opened
{
    QString error;
    Records rows;
};

Opened openWithComponent(const QString &path, FlagField flag)
{
    Opened o;
    brelo::Table t(QStringLiteral("Table1"), path, flag);
    try {
        t.open();
        for (int row = 0; row < t.recordCount(); ++row) {
            t.moveTo(row);
            Rec r;
            const QString label = t.fieldText(QStringLiteral("Operation"));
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
            o.rows[t.fieldInteger(QStringLiteral("N"))] = r;
        }
        t.close();
    } catch (const std::exception &e) {
        o.error = QString::fromUtf8(e.what());
    }
    return o;
}

// A rollback journal still holding a transaction: the kill landed inside a write.
bool journalIsHot(const QString &path)
{
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    QFile f(path + QStringLiteral("-journal"));
    return f.open(QIODevice::ReadOnly) && f.read(8) == magic;
}

// One table as the reports say it must be.
struct Expected
{
    QString path;
    FlagField flag;
    Records rows;
    qint64 lastN = 0;
};

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Expected m_tables[2];
    // Figures of the run.
    int m_kills = 0;
    int m_reported = 0;
    int m_underWayStored = 0;
    int m_underWayAbsent = 0;
    int m_hotJournals = 0;
    int m_copiesUnderWay = 0;
    std::map<QString, int> m_reportedKinds;

    // Applies an operation to the expected records; newNumbers are the N the operation's
    // new records took (reported, or the next free ones for the operation under way).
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

    static qsizetype newRecordCount(const QStringList &begin)
    {
        const QString kind = begin.value(1);
        if (kind == u"insert" || kind == u"settle")
            return 1;
        if (kind == u"copy")
            return begin.value(7).toInt();
        return 0;
    }

    // Replays the reports of one run on the expected records; the operation announced but
    // not reported is returned in underWay.
    void replay(const QByteArray &output, QStringList &underWay)
    {
        underWay.clear();
        QList<QByteArray> lines = output.split('\n');
        lines.removeLast(); // empty after the last newline; a line cut short otherwise
        for (const QByteArray &raw : lines) {
            const QString line = QString::fromUtf8(raw);
            const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
            if (w.isEmpty() || w[0] == u"ready")
                continue;
            Expected &e = m_tables[w.value(2).toInt() == 2 ? 1 : 0];
            if (w[0] == u"begin") {
                QVERIFY2(underWay.isEmpty(), qPrintable(QStringLiteral("two operations under way: ") + line));
                underWay = w;
            } else if (w[0] == u"done") {
                QVERIFY2(!underWay.isEmpty() && underWay.value(1) == w.value(1) && underWay.value(2) == w.value(2),
                         qPrintable(QStringLiteral("a report without its announcement: ") + line));
                QList<qint64> numbers;
                if (newRecordCount(underWay) > 0) {
                    for (int i = 3; i < w.size(); ++i)
                        numbers << w[i].toLongLong();
                }
                const QString fault = apply(e, underWay, numbers);
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("after %1: %2").arg(underWay.join(u' '), fault)));
                ++m_reported;
                ++m_reportedKinds[w.value(1)];
                underWay.clear();
            } else {
                QFAIL(qPrintable(QStringLiteral("unexpected line from the writer: ") + line));
            }
        }
    }

    // After a kill: each table, reopened, holds what the reports say, with the operation
    // under way wholly there or wholly absent.
    void checkTables(const QStringList &underWay, int kill, std::uint64_t runSeed)
    {
        const QString where = QStringLiteral("kill %1 (writer seed %2)").arg(kill).arg(runSeed);
        for (int i = 0; i < 2; ++i) {
            Expected &e = m_tables[i];
            const bool hot = journalIsHot(e.path);
            m_hotJournals += hot ? 1 : 0;
            // The program's own way in first: it rolls back what the kill left half done.
            const Opened opened = openWithComponent(e.path, e.flag);
            QVERIFY2(opened.error.isEmpty(), qPrintable(where + QStringLiteral(": ") + opened.error));
            const FileContents file = readFile(e.path);
            QVERIFY2(file.error.isEmpty(), qPrintable(where + QStringLiteral(": ") + file.error));
            QVERIFY2(file.integrity == u"ok", qPrintable(where + QStringLiteral(": integrity_check says ") + file.integrity));
            QVERIFY2(difference(file.rows, opened.rows).isEmpty(),
                     qPrintable(where + QStringLiteral(": the component shows ") + difference(file.rows, opened.rows)));

            const bool mine = !underWay.isEmpty() && underWay.value(2).toInt() == i + 1;
            if (difference(e.rows, file.rows).isEmpty()) {
                if (mine)
                    ++m_underWayAbsent;
                // Numbers are never given twice, even after the last records were deleted.
                QVERIFY2(file.sequence == e.lastN,
                         qPrintable(where + QStringLiteral(": the next number follows %1, not %2").arg(file.sequence).arg(e.lastN)));
                continue;
            }
            QVERIFY2(mine, qPrintable(where + QStringLiteral(": table %1 with nothing under way: ").arg(i + 1)
                                      + difference(e.rows, file.rows)));
            Expected with = e;
            QList<qint64> numbers;
            for (qsizetype k = 1; k <= newRecordCount(underWay); ++k)
                numbers << e.lastN + k;
            const QString fault = apply(with, underWay, numbers);
            QVERIFY2(fault.isEmpty(), qPrintable(where + QStringLiteral(": ") + fault));
            QVERIFY2(difference(with.rows, file.rows).isEmpty(),
                     qPrintable(where + QStringLiteral(": the operation under way (%1) is neither absent nor whole: %2")
                                            .arg(underWay.join(u' '), difference(with.rows, file.rows))));
            e = with;
            ++m_underWayStored;
            QVERIFY2(file.sequence == e.lastN,
                     qPrintable(where + QStringLiteral(": the next number follows %1, not %2").arg(file.sequence).arg(e.lastN)));
        }
        if (!underWay.isEmpty() && underWay.value(1) == u"copy")
            ++m_copiesUnderWay;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        m_tables[0] = {QDir(m_dir.path()).filePath(QStringLiteral("entreregul.db")), FlagField::Comptabilise, {}, 0};
        m_tables[1] = {QDir(m_dir.path()).filePath(QStringLiteral("sortiesregul.db")), FlagField::Effectue, {}, 0};
        for (const Expected &e : m_tables)
            brelo::Table::createFile(e.path, e.flag);
    }

    void killedWriterLosesNothing()
    {
        const QByteArray seedText = qgetenv("BRELO_CRASH_SEED");
        const std::uint64_t seed = seedText.isEmpty() ? QRandomGenerator::global()->generate64() : seedText.toULongLong();
        const QByteArray killsText = qgetenv("BRELO_CRASH_KILLS");
        const int kills = killsText.isEmpty() ? 200 : killsText.toInt();
        qInfo("crash seed %llu (replay with BRELO_CRASH_SEED=%llu), %d kills", qulonglong(seed), qulonglong(seed), kills);
        std::mt19937_64 random(seed);
        const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

        for (int kill = 1; kill <= kills; ++kill) {
            const std::uint64_t runSeed = random();
            QProcess writer;
            writer.setProgram(QStringLiteral(BRELO_CRASH_WRITER));
            writer.setArguments({m_dir.path(), QString::number(runSeed)});
            writer.start();
            QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));

            // Where the kill lands: mostly some operations in, at a random point of one of
            // them (an operation takes about half a millisecond here); now and then while
            // the writer is still opening its tables.
            QByteArray output;
            const bool early = pick(0, 9) == 0;
            const int announcements = pick(1, 8);
            if (!early) {
                while (output.count("begin ") < announcements && writer.state() != QProcess::NotRunning) {
                    QVERIFY2(writer.waitForReadyRead(30000) || writer.state() == QProcess::NotRunning,
                             "the writer stalled");
                    output += writer.readAllStandardOutput();
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pick(0, early ? 20000 : 1500)));
            QVERIFY2(writer.state() == QProcess::Running,
                     qPrintable(QStringLiteral("the writer ended by itself: ") + QString::fromUtf8(writer.readAllStandardError())));
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            output += writer.readAllStandardOutput();
            ++m_kills;

            QStringList underWay;
            replay(output, underWay);
            if (QTest::currentTestFailed())
                return;
            checkTables(underWay, kill, runSeed);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d kills survived: %d operations reported and found (%s), operation under way at the kill "
              "found whole %d times and absent %d times (%d of them copies), %d kills inside a write "
              "transaction; the tables end with %zu and %zu records",
              m_kills, m_reported,
              qPrintable([this] {
                  QStringList parts;
                  for (const auto &[kind, count] : m_reportedKinds)
                      parts << QStringLiteral("%1 %2").arg(count).arg(kind);
                  return parts.join(QStringLiteral(", "));
              }()),
              m_underWayStored, m_underWayAbsent, m_copiesUnderWay, m_hotJournals, m_tables[0].rows.size(),
              m_tables[1].rows.size());
        QVERIFY(m_kills >= 100 || kills < 100);
        // The run proves something only if kills landed inside writes.
        if (kills >= 100) {
            QVERIFY2(m_hotJournals > 0, "no kill landed inside a write transaction");
            QVERIFY2(m_reportedKinds[QStringLiteral("copy")] > 0, "no copy was reported");
        }
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
