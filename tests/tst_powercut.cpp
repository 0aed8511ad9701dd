// Power cuts: what the disk keeps when the machine stops at any moment. The table component
// makes saves, rewrites, deletes and month-to-month copies on the four tables opened as
// start-up opens them, over the disk shim's power cut (tests/support/powercut.h), which
// keeps only what was synced and loses, keeps or tears (sector by sector) what was written
// since, and forgets a created or deleted name whose folder was not synced. The power goes
// at a random change call; then the four tables are opened again as a new start opens them,
// and every operation the component reported done must be there exactly once, nothing it
// refused may be there, the one under way (a copy included) is whole or absent, and SQLite
// finds every file sound. Now and then the power goes again during that start's own
// rollback, and a write is refused as by a full disk before the cut. A second test counts
// the syncs each kind of write makes and checks their order. The last two make a table as
// the table tool does, cut or refused at each of SQLite's calls in turn.
//
// Seed and number of cuts: BRELO_POWERCUT_SEED and BRELO_POWERCUT_CUTS (default: a fresh
// seed, printed, and 500 cuts, about 15 seconds); a run of more than a few thousand cuts
// also needs QTEST_FUNCTION_TIMEOUT (milliseconds). The run prints the command that replays
// it, with the cut at which it failed.

#include "diskshim.h"
#include "errors.h"
#include "operationledger.h"
#include "operationmix.h"
#include "registerwindow.h"
#include "table.h"
#include "tableopening.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace brelo;
using namespace brelo::test;

namespace {

PowerCut &power()
{
    return DiskShim::instance().power;
}

// The four tables of a start, made and opened as start-up makes and opens them.
struct Start
{
    RegisterWindow::Tables regular;
    RegisterWindow::Tables irregular;
    std::vector<Table *> tables;
    QString error; // the start-up's error, empty when the four are open

    explicit Start(const QString &folder)
        : regular(registerTables(RegisterDesign::regular(), folder)),
          irregular(registerTables(RegisterDesign::irregular(), folder)),
          tables{regular[0].get(), regular[1].get(), irregular[0].get(), irregular[1].get()}
    {
        try {
            TableOpening opening(tables);
            opening.wait();
        } catch (const AppError &e) {
            error = e.message();
        }
    }
};

std::map<QString, QByteArray> folderBytes(const QString &folder)
{
    std::map<QString, QByteArray> bytes;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            bytes[name] = f.readAll();
    }
    return bytes;
}

// What a refused operation may leave in the component: a batch, a pending record, a filter.
void forgetRefused(const std::vector<Table *> &tables)
{
    for (Table *t : tables) {
        t->rollbackTransaction();
        t->dropPendingOnSettle();
        t->setFiltered(false);
    }
}

} // namespace

class tst_powercut : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::vector<Expected> m_tables;
    QStringList m_underWay; // the announcement of the operation the last cut stopped
    QString m_lastCut;      // what the last cut kept

    // Figures of the run.
    int m_cuts = 0;
    int m_startCuts = 0;
    int m_endsCut = 0;
    int m_done = 0;
    int m_refused = 0;
    int m_underWayThere = 0;
    int m_underWayAbsent = 0;
    int m_copiesThere = 0;
    int m_copiesAbsent = 0;
    int m_starts = 0;
    std::map<QString, int> m_kinds;

    void initTables(const QString &folder)
    {
        m_tables.clear();
        for (const RegisterDesign *design : {&RegisterDesign::regular(), &RegisterDesign::irregular()}) {
            const RegisterWindow::Tables t = registerTables(*design, folder);
            for (const auto &table : t) {
                Table::createFile(table->fileName(), table->flagField());
                m_tables.push_back(Expected{table->fileName(), table->flagField(), {}, 0});
            }
        }
    }

    // The start after a cut: the four tables open, hold what the reports say, and SQLite
    // finds them sound.
    void checkStart(const QString &where)
    {
        const std::map<QString, QByteArray> before = folderBytes(m_dir.path());
        std::vector<Records> shown;
        QString refusal;
        {
            Start start(m_dir.path());
            ++m_starts;
            refusal = start.error;
            if (refusal.isEmpty()) {
                for (Table *t : start.tables)
                    shown.push_back(recordsOf(*t));
            }
        }
        if (!refusal.isEmpty()) {
            // The start-up's own way out: its message, and the files left for a later look.
            QVERIFY2(refusal.startsWith(QStringLiteral("Impossible d'ouvrir la table '")),
                     qPrintable(where + QStringLiteral(": the start-up failed outside its failure path: ") + refusal));
            QVERIFY2(folderBytes(m_dir.path()) == before,
                     qPrintable(where + QStringLiteral(": the refusing start-up changed the files")));
            // Even so, a cut must never leave a table that cannot be opened.
            QFAIL(qPrintable(where + QStringLiteral(": the start-up refused a table after the cut (") + m_lastCut
                             + QStringLiteral("): ") + refusal));
        }
        for (std::size_t i = 0; i < m_tables.size(); ++i) {
            Expected &e = m_tables[i];
            const FileContents file = readFile(e.path);
            const bool mine = !m_underWay.isEmpty() && m_underWay.value(2).toInt() == int(i) + 1;
            bool there = false;
            const QString fault = checkFile(e, file, mine ? m_underWay : QStringList(), &there);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2 after the cut (%3): %4")
                                                     .arg(where, QFileInfo(e.path).fileName(), m_lastCut, fault)));
            QVERIFY2(difference(file.rows, shown[i]).isEmpty(),
                     qPrintable(where + QStringLiteral(": the component shows ") + difference(file.rows, shown[i])));
            if (mine) {
                ++(there ? m_underWayThere : m_underWayAbsent);
                if (m_underWay.value(1) == u"copy")
                    ++(there ? m_copiesThere : m_copiesAbsent);
            }
        }
        m_underWay.clear();
    }

    // Applies the reports of one operation to the expected tables and leaves in begin the
    // announcement that no report followed (empty when none). Returns what does not fit.
    QString takeReports(const QStringList &lines, QStringList &begin)
    {
        begin.clear();
        for (const QString &line : lines) {
            const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
            if (w.value(0) == u"begin") {
                begin = w;
                continue;
            }
            if (begin.isEmpty() || begin.value(1) != w.value(1))
                return QStringLiteral("a report without its announcement: ") + line;
            QList<qint64> numbers;
            if (newRecordCount(begin) > 0) {
                for (int i = 3; i < w.size(); ++i)
                    numbers << w[i].toLongLong();
            }
            const QString fault = apply(m_tables[std::size_t(begin.value(2).toInt() - 1)], begin, numbers);
            if (!fault.isEmpty())
                return QStringLiteral("after %1: %2").arg(begin.join(u' '), fault);
            ++m_done;
            ++m_kinds[w.value(1)];
            begin.clear();
        }
        return {};
    }

    // One life of the program: a start, operations until the power goes, the cut.
    void live(std::mt19937_64 &life, const QString &where)
    {
        const auto pick = [&life](int low, int high) { return std::uniform_int_distribution<int>(low, high)(life); };
        auto start = std::make_unique<Start>(m_dir.path());
        QVERIFY2(start->error.isEmpty(), qPrintable(where + QStringLiteral(": ") + start->error));
        const int cutAt = pick(1, 160);
        const int refuseAt = cutAt > 1 && pick(0, 3) == 0 ? pick(1, cutAt - 1) : 0;
        // Now and then the program ends first, and the power goes soon after, before the
        // system wrote out what the end left unsynced.
        const int endAfter = pick(0, 9) == 0 ? pick(0, 8) : -1;
        power().arm(cutAt, life(), refuseAt);
        QStringList lines;
        OperationMix mix(start->tables, life(), [&lines](const QString &line) { lines << line; });
        for (int step = 0; !power().hasCut(); ++step) {
            QVERIFY2(step < 100000, "the power never went");
            if (step == endAfter) {
                start.reset();
                power().cutNow();
                ++m_endsCut;
                break;
            }
            lines.clear();
            const int refusedBefore = power().refusedWrites();
            QString error;
            try {
                mix.step();
            } catch (const AppError &e) {
                error = e.message();
            }
            QStringList begin;
            const QString fault = takeReports(lines, begin);
            QVERIFY2(fault.isEmpty(), qPrintable(where + QStringLiteral(": ") + fault));
            if (power().hasCut()) {
                m_underWay = begin;
                break;
            }
            if (!error.isEmpty()) {
                QVERIFY2(power().refusedWrites() > refusedBefore,
                         qPrintable(where + QStringLiteral(": an error with no write refused: ") + error));
                ++m_refused;
                forgetRefused(start->tables);
            }
        }
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        DiskShim::instance().install();
    }

    void cleanupTestCase()
    {
        power().unwatch();
        DiskShim::instance().remove();
    }

    // The syncs each kind of write makes, counted through the disk shim, and the order of
    // the calls: what the durability of a reported write rests on.
    void syncsPerWrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        initTables(dir.path());
        power().watch(dir.path());
        struct Measure
        {
            QString what;
            PowerCut::Counts counts;
        };
        std::vector<Measure> measures;
        const auto measure = [&measures](const QString &what, const std::function<void()> &write) {
            power().resetCounts();
            write();
            measures.push_back({what, power().counts()});
        };
        const auto fill = [](Table &t, const QString &label, int month) {
            t.append();
            t.setFieldText(QStringLiteral("Operation"), label);
            t.setFieldText(QStringLiteral("Annee"), QStringLiteral("2005"));
            t.setFieldText(QStringLiteral("Mois"), QString::number(month));
            t.setFieldText(QStringLiteral("Valeur"), QStringLiteral("12,5"));
            t.post();
        };
        const auto copy = [&fill](Table &t, int k) {
            t.beginTransaction();
            for (int i = 0; i < k; ++i)
                fill(t, QStringLiteral("Copie %1").arg(i), 6);
            t.commitTransaction();
        };
        {
            std::unique_ptr<Start> start;
            measure(QStringLiteral("start-up: open of the four tables"), [&] { start = std::make_unique<Start>(dir.path()); });
            QVERIFY2(start->error.isEmpty(), qPrintable(start->error));
            Table &t = *start->tables[0];
            measure(QStringLiteral("first save of a new record (creates the journal)"), [&] { fill(t, QStringLiteral("Loyer"), 5); });
            measure(QStringLiteral("save of a new record"), [&] { fill(t, QStringLiteral("Salaire"), 5); });
            measure(QStringLiteral("rewrite"), [&] {
                t.first();
                t.edit();
                t.setFieldText(QStringLiteral("Valeur"), QStringLiteral("13"));
                t.post();
            });
            measure(QStringLiteral("delete"), [&] {
                t.last();
                t.deleteRecord();
            });
            for (int k : {1, 5, 25})
                measure(QStringLiteral("copy of %1 records").arg(k), [&] { copy(t, k); });
            measure(QStringLiteral("end: close of the four tables"), [&] { start.reset(); });
        }
        {
            // A save that the power stops at its first write to the table file: the next
            // start rolls it back. The close deleted the journal: this save creates it again.
            std::unique_ptr<Start> start = std::make_unique<Start>(dir.path());
            QVERIFY2(start->error.isEmpty(), qPrintable(start->error));
            const std::size_t firstWrite = measures[1].counts.calls.find('W');
            QVERIFY(firstWrite != std::string::npos);
            power().arm(long(firstWrite) + 1, 1);
            QVERIFY_THROWS_EXCEPTION(AppError, fill(*start->tables[0], QStringLiteral("Coupure"), 5));
            QVERIFY(power().hasCut());
            start.reset();
            power().restart();
            measure(QStringLiteral("start-up rolling back a cut save"), [&] { start = std::make_unique<Start>(dir.path()); });
            QVERIFY2(start->error.isEmpty(), qPrintable(start->error));
        }
        power().unwatch();
        for (const Measure &m : measures) {
            const PowerCut::Counts &c = m.counts;
            qInfo("%-48s table file %d syncs, journal %d, folder %d; writes %d table file, %d journal; "
                  "%d truncations, %d created, %d deleted: %s",
                  qPrintable(m.what), c.databaseSyncs, c.journalSyncs, c.directorySyncs, c.databaseWrites,
                  c.journalWrites, c.truncations, c.creations, c.deletions, c.calls.c_str());
        }
        // The start-up takes its locks and writes nothing.
        QCOMPARE(measures.front().counts.calls, std::string());
        // Every write is one transaction, whatever it holds: the original pages in the journal
        // and synced, the journal's header counting them and synced, the new pages in the table
        // file and synced, then the journal's header cleared and synced (the commit point);
        // the first one also creates the journal and syncs the folder after its first sync.
        const QRegularExpression commit(QStringLiteral("^w+sws(W+)Sws$"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Cw+sPws(W+)Sws$")).match(QString::fromStdString(measures[1].counts.calls)).hasMatch(),
                 measures[1].counts.calls.c_str());
        for (std::size_t i = 2; i <= 7; ++i) { // the save, the rewrite, the delete, the copies
            QVERIFY2(commit.match(QString::fromStdString(measures[i].counts.calls)).hasMatch(),
                     qPrintable(measures[i].what + QStringLiteral(": ") + QString::fromStdString(measures[i].counts.calls)));
        }
        // A copy of 25 records costs what a copy of one does.
        QCOMPARE(measures[7].counts.calls, measures[5].counts.calls);
        // The rollback: the journal synced (it may come from a start that stopped in the
        // middle), the original pages written back and synced, then the journal cleared.
        QVERIFY2(QRegularExpression(QStringLiteral("^sW+Sws$")).match(QString::fromStdString(measures[9].counts.calls)).hasMatch(),
                 measures[9].counts.calls.c_str());
    }

    void cutsLoseNothing()
    {
        QVERIFY(m_dir.isValid());
        initTables(m_dir.path());
        power().watch(m_dir.path());

        const QByteArray seedText = qgetenv("BRELO_POWERCUT_SEED");
        const std::uint64_t seed = seedText.isEmpty() ? QRandomGenerator::global()->generate64() : seedText.toULongLong();
        const QByteArray cutsText = qgetenv("BRELO_POWERCUT_CUTS");
        const int cuts = cutsText.isEmpty() ? 500 : cutsText.toInt();
        // Qt Test stops a test function after five minutes unless told otherwise.
        const QString replay =
            QStringLiteral("replay: BRELO_POWERCUT_SEED=%1 BRELO_POWERCUT_CUTS=%2 QTEST_FUNCTION_TIMEOUT=%3 %4 cutsLoseNothing")
                .arg(seed)
                .arg(cuts)
                .arg(600000 + qint64(cuts) * 100)
                .arg(QCoreApplication::applicationFilePath());
        qInfo("power cut seed %llu, %d cuts (%s)", qulonglong(seed), cuts, qPrintable(replay));
        std::mt19937_64 random(seed);
        for (int cut = 1; cut <= cuts; ++cut) {
            std::mt19937_64 life(random());
            const QString where = QStringLiteral("cut %1 (%2)").arg(cut).arg(replay);
            live(life, where);
            if (QTest::currentTestFailed())
                return;
            m_lastCut = power().restart();
            ++m_cuts;
            // Now and then the power goes again while the start rolls back what the cut left
            // half written; the next start must still find everything.
            if (std::uniform_int_distribution<int>(0, 4)(life) == 0) {
                power().arm(std::uniform_int_distribution<int>(1, 12)(life), life());
                {
                    const Start start(m_dir.path());
                    ++m_starts;
                }
                if (power().hasCut()) {
                    m_lastCut += QStringLiteral("; cut again at the start: ") + power().restart();
                    ++m_startCuts;
                } else {
                    power().disarm();
                }
            }
            checkStart(where);
            if (QTest::currentTestFailed())
                return;
        }
        QStringList kinds;
        for (const auto &[kind, count] : m_kinds)
            kinds << QStringLiteral("%1 %2").arg(count).arg(kind);
        qInfo("%d cuts (%d after the program's end, %d more during a start's rollback), %d starts checked: %d operations reported done and "
              "found (%s), %d refused and absent; the operation under way found whole %d times and absent %d "
              "times (copies: %d whole, %d absent); the tables end with %zu, %zu, %zu and %zu records",
              m_cuts, m_endsCut, m_startCuts, m_starts, m_done, qPrintable(kinds.join(QStringLiteral(", "))), m_refused,
              m_underWayThere, m_underWayAbsent, m_copiesThere, m_copiesAbsent, m_tables[0].rows.size(),
              m_tables[1].rows.size(), m_tables[2].rows.size(), m_tables[3].rows.size());
        power().unwatch();
        // The run proves something only if cuts landed before and after commit points, inside
        // copies, and writes were refused. (A cut after a copy's commit point comes a few times
        // in 500: too rare to ask for.)
        if (cuts >= 500) {
            QVERIFY(m_underWayThere > 0 && m_underWayAbsent > 0);
            QVERIFY(m_copiesAbsent > 0);
            QVERIFY(m_refused > 0);
        }
    }

    // The table tool making a table, the power going at each of SQLite's change calls in
    // turn: the table's name never holds a half-made file (which no start could open and the
    // tool would never replace). The tool makes the table at its next run, whatever the cut
    // left under a name of its own, and the start opens it.
    void creationCutAtEveryCall()
    {
        long calls = 0;
        int leftovers = 0;
        for (long at = 1; calls == 0 && at < 100; ++at) {
            const QString where = QStringLiteral("cut at call %1").arg(at);
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            initTables(dir.path());
            const Expected &made = m_tables[std::size_t(at) % m_tables.size()];
            QVERIFY(QFile::remove(made.path));
            power().watch(dir.path());
            power().resetCounts();
            power().arm(at, std::uint64_t(at));
            QString refusal;
            try {
                Table::createFile(made.path, made.flag);
            } catch (const AppError &e) {
                refusal = e.message();
            }
            const bool cut = power().hasCut();
            const std::string seen = power().counts().calls;
            power().restart();
            power().unwatch();
            if (!cut) {
                QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
                calls = at - 1;
                qInfo("calls of a table's creation as SQLite makes them: %s", seen.c_str());
            } else {
                QVERIFY2(!refusal.isEmpty(), qPrintable(where));
                QVERIFY2(!QFileInfo::exists(made.path) && !QFileInfo(made.path).isSymLink(), qPrintable(where));
                const QDir folder(dir.path());
                if (!folder.entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty())
                    ++leftovers;
                Table::createFile(made.path, made.flag);
            }
            const Start start(dir.path());
            QVERIFY2(start.error.isEmpty(), qPrintable(where + QStringLiteral(": ") + start.error));
            for (const Table *t : start.tables)
                QCOMPARE(t->recordCount(), 0);
        }
        qInfo("table creation cut at each of its %ld change calls, %d of the cuts leaving a file under a name of its own",
              calls, leftovers);
        QVERIFY(calls >= 5);
        QVERIFY(leftovers > 0);
    }

    // The table tool making a table on a failing or full disk, the fault striking at each of
    // SQLite's write calls in turn: the cause is told and nothing is left in the folder.
    void creationRefusedLeavesNothing_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("cause");
        QTest::newRow("failing disk") << false << QStringLiteral("erreur d'entrée-sortie");
        QTest::newRow("full disk") << true << QStringLiteral("disque plein");
    }
    void creationRefusedLeavesNothing()
    {
        QFETCH(bool, full);
        QFETCH(QString, cause);
        DiskShim::FolderFault &fault = DiskShim::instance().fault;
        int refusals = 0;
        for (int at = 0; at < 100; ++at) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            initTables(dir.path());
            const Expected &made = m_tables[std::size_t(at) % m_tables.size()];
            QVERIFY(QFile::remove(made.path));
            const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            fault.folder = QDir(dir.path()).absolutePath();
            fault.arm(full, at, true);
            QString refusal;
            try {
                Table::createFile(made.path, made.flag);
            } catch (const AppError &e) {
                refusal = e.message();
            }
            const bool refused = fault.refused > 0;
            fault.disarm();
            fault.folder.clear();
            if (!refused) {
                QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
                break;
            }
            ++refusals;
            QCOMPARE(refusal, QStringLiteral("Impossible de créer la table '%1' : %2").arg(made.path, cause));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
        }
        qInfo("table creation refused at each of its %d write calls", refusals);
        QVERIFY(refusals >= 2);
    }
};

QTEST_GUILESS_MAIN(tst_powercut)
#include "tst_powercut.moc"
