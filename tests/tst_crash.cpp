// Crash durability: a writer program makes saves, rewrites, deletes and month-to-month
// copies on two table files and reports each one when the table component has returned
// from it; this test kills it with SIGKILL at random moments, over and over, and after each
// kill reopens the tables and checks that every reported operation is there exactly as
// reported, that the one operation under way is either wholly there or wholly absent (a
// copy included), that nothing else changed, and that SQLite finds the file sound.
//
// Seed and number of kills: BRELO_CRASH_SEED and BRELO_CRASH_KILLS (default: a fresh seed,
// printed, and 200 kills). A failing run is replayed with the seed it printed.

#include "operationledger.h"
#include "table.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <thread>

using brelo::FlagField;
using namespace brelo::test;

class tst_crash : public QObject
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
            bool there = false;
            const QString fault = checkFile(e, file, mine ? underWay : QStringList(), &there);
            QVERIFY2(fault.isEmpty(), qPrintable(where + QStringLiteral(": table %1: ").arg(i + 1) + fault));
            if (mine)
                ++(there ? m_underWayStored : m_underWayAbsent);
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

QTEST_GUILESS_MAIN(tst_crash)
#include "tst_crash.moc"
