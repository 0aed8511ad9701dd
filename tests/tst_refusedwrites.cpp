// Refused writes: a disk that fails under SQLite (I/O errors, disk full), the table
// component's failing-write seam, and a table file that the user may not write. For a new
// record, a rewrite, a delete and a month-to-month copy, driven through the real windows:
// the default error box names the table and gives the cause in French, the pending record stays
// pending, the grid and the file keep what they held, and once the fault is gone the same
// command stores the change once. Also a second instance of the program on the same folder,
// while this one goes on writing.

#include "appfixture.h"
#include "diskshim.h"
#include "fixtures.h"
#include "halfcases.h"
#include "programdriver.h"
#include "recorder.h"
#include "registersession.h"

#include "errors.h"
#include "mainwindow.h"
#include "registerwindow.h"
#include "table.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using namespace brelo;
using namespace brelo::test;

namespace {

// ---- Reading a table file while the program holds it ----
//
// Closing any handle on a file drops the locks the process holds on it, SQLite's exclusive
// lock included. So the bytes are read through one descriptor opened before the tables and
// closed only after them.
class FileWatch
{
public:
    explicit FileWatch(const QString &path) : m_path(path), m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY)) {}
    ~FileWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    QByteArray bytes() const
    {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
            return {};
        QByteArray out(qsizetype(st.st_size), '\0');
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(m_fd, out.data() + done, std::size_t(out.size() - done), done);
            if (got <= 0)
                break;
            done += got;
        }
        out.resize(done);
        return out;
    }

    // What the file holds as SQLite would find it if the program ended now: a copy of the
    // file and of its journal, opened on their own (a hot journal is rolled back there).
    QList<Row> rowsIfEndedNow() const
    {
        QTemporaryDir copy;
        const QString db = copy.filePath(QStringLiteral("copy.db"));
        QFile out(db);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes()) < 0)
            return {};
        out.close();
        QFile journal(m_path + QStringLiteral("-journal"));
        if (journal.open(QIODevice::ReadOnly)) {
            QFile journalCopy(db + QStringLiteral("-journal"));
            if (!journalCopy.open(QIODevice::WriteOnly) || journalCopy.write(journal.readAll()) < 0)
                return {};
        }
        return test::readRows(db);
    }

    // A rollback journal holding a transaction that SQLite will undo at its next read.
    bool journalIsHot() const
    {
        QFile journal(m_path + QStringLiteral("-journal"));
        return journal.open(QIODevice::ReadOnly) && journal.read(8) == QByteArray::fromHex("d9d505f920a163d7");
    }

private:
    QString m_path;
    int m_fd;
};

// The four commands that write.
enum class Command { NewRecord, Rewrite, Delete, Copy };

QString commandTag(Command c)
{
    switch (c) {
    case Command::NewRecord: return QStringLiteral("new record");
    case Command::Rewrite: return QStringLiteral("rewrite");
    case Command::Delete: return QStringLiteral("delete");
    case Command::Copy: return QStringLiteral("copy");
    }
    return {};
}

// The table every case starts from: two records in March 2005, one in April.
const QList<Row> &startRows()
{
    static const QList<Row> rows{row(QStringLiteral("Salaire"), 2005.0, 3.0, 1500.25, true),
                                 row(QStringLiteral("Prime"), 2005.0, 3.0, 200.0, false),
                                 row(QStringLiteral("Loyer"), 2005.0, 4.0, -700.0, QVariant())};
    return rows;
}

// What each command stores once it succeeds.
QList<Row> rowsAfter(Command c)
{
    QList<Row> rows = startRows();
    switch (c) {
    case Command::NewRecord: rows << row(QStringLiteral("Disque"), 2014.0, 10.0, 42.0, true); break;
    case Command::Rewrite: rows[1] = row(QStringLiteral("Prime révisée"), 2005.0, 3.0, 250.5, false); break;
    case Command::Delete: rows.removeAt(1); break;
    case Command::Copy:
        // The last record of the source month is copied first.
        rows << row(QStringLiteral("Prime"), 2005.0, 4.0, 200.0, false)
             << row(QStringLiteral("Salaire"), 2005.0, 4.0, 1500.25, false);
        break;
    }
    return rows;
}

using Grid = QList<QStringList>;

// The descriptor that watches the half's table file: made before the windows open it and
// let go after they closed it, so a base of the session constructed before the fixture.
struct WatchHolder
{
    std::unique_ptr<FileWatch> watch;
};

// One run of the program's windows on a fresh folder, the given table holding startRows()
// and each other table one record that nothing may touch.
class RefusalSession : private WatchHolder, public RegisterSession
{
public:
    explicit RefusalSession(const Place &place)
        : RegisterSession(place, Setup{{}, Files::Half, true, [this](RegisterSession &s) {
                              for (const QString &file : test::tableFiles())
                                  s.app().insert(file, file == tableFile(s.place()) ? startRows() : bystander(file));
                              DiskShim::instance().fault.folder = QDir(s.app().folder()).absolutePath();
                              watch = std::make_unique<FileWatch>(s.path());
                          }})
    {
    }
    ~RefusalSession() override
    {
        DiskShim::instance().fault.disarm();
        app().stop(); // the tables first, then the descriptor that watches one of them
    }

    static QList<Row> bystander(const QString &file) { return {row(QStringLiteral("Témoin ") + file, 2005.0, 3.0, 1.0, true)}; }

    QString component() const { return componentName(half()); }
    const FileWatch &fileWatch() const { return *watch; }
    bool shown(const char *name) const { return control(name)->isVisible(); }
    // The half's file once the windows are gone.
    QList<Row> rowsOnceStopped()
    {
        app().stop();
        return storedRows();
    }
    QList<Row> storedRows(const QString &file) const { return test::readRows(app().path(file)); }
    using RegisterSession::storedRows;

    // Brings the command to the point where one click writes: the record typed, the record
    // to rewrite or delete chosen, the copy's months typed.
    [[nodiscard]] bool prepare(Command c)
    {
        const HalfNames &n = names();
        switch (c) {
        case Command::NewRecord:
            return click(n.nouveau) && type(n.operation, QStringLiteral("Disque")) && type(n.annee, QStringLiteral("2014"))
                && type(n.mois, QStringLiteral("10")) && type(n.valeur, QStringLiteral("42"))
                && type(n.flag, QStringLiteral("Vrai"));
        case Command::Rewrite:
            return click(n.first) && click(n.next) && click(n.modifier)
                && type(n.operation, QStringLiteral("Prime révisée")) && type(n.valeur, QStringLiteral("250,5"));
        case Command::Delete:
            return click(n.first) && click(n.next) && click(n.modifier);
        case Command::Copy:
            return click(n.copyButton) && type(n.sourceMonth, QStringLiteral("3")) && type(n.destMonth, QStringLiteral("4"));
        }
        return false;
    }
    // The one click that writes ("Supprimer" answered OK).
    [[nodiscard]] bool act(Command c)
    {
        const HalfNames &n = names();
        switch (c) {
        case Command::NewRecord:
        case Command::Rewrite: return click(n.valider);
        case Command::Delete: boxes().answerNext(BoxAnswer::Ok); return click(n.supprimer);
        case Command::Copy: return click(n.copyValider);
        }
        return false;
    }

};

QString deleteQuestion()
{
    return QStringLiteral("Etes-vous sûr de vouloir supprimer cette l'enregistrement de cette opération ?");
}

// The default error box's text for a refused write.
QString refusalText(const QString &component, Command c, const QString &cause)
{
    const QString what = c == Command::Delete ? QStringLiteral("Impossible de supprimer l'enregistrement : ")
                                              : QStringLiteral("Impossible d'enregistrer les modifications : ");
    return component + QStringLiteral(": ") + what + cause + QStringLiteral(".");
}

// How a fault is made.
struct Fault
{
    enum Kind { Seam, Disk } kind = Seam;
    int seamCode = 0;   // Seam: the SQLite result code of the next write
    bool full = false;  // Disk: full, or failing with I/O errors
    int failAt = 0;     // Disk: the write call that fails first
    bool stays = false; // Disk: and every one after it until the fault is gone
    bool atCommitPoint = false; // Disk: the last call, the sync after the commit point

    // The cause the box gives, in French.
    QString cause() const
    {
        const bool isFull = kind == Seam ? (seamCode & 0xff) == SQLITE_FULL : full;
        return isFull ? QStringLiteral("disque plein") : QStringLiteral("erreur d'entrée-sortie");
    }
    QString tag() const
    {
        if (kind == Seam)
            return seamCode == SQLITE_FULL ? QStringLiteral("seam full") : QStringLiteral("seam I/O error");
        return QStringLiteral("%1 at write call %2%3")
            .arg(full ? QStringLiteral("disk full") : QStringLiteral("I/O error"))
            .arg(failAt)
            .arg(stays ? QStringLiteral(", lasting") : QStringLiteral(", once"));
    }
};

} // namespace

Q_DECLARE_METATYPE(Command)

class tst_refusedwrites : public QObject
{
    Q_OBJECT

    int m_faultCases = 0;
    int m_refusedCases = 0;
    int m_passedCases = 0;
    int m_commitPointCases = 0;
    int m_foundAfterCommitPoint = 0;

    // Runs one command against one fault and checks everything the user and the file show.
    // Returns through QTest's failure state.
    void runCase(const Place &place, Command command, const Fault &fault)
    {
        ++m_faultCases;
        RefusalSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.prepare(command));
        QCOMPARE(s.boxes().count(), 0);

        const Grid gridBefore = s.gridRows();
        const int currentBefore = s.gridCurrentRow();
        const QStringList boxesBefore = s.boxTexts();
        const QByteArray bytesBefore = s.fileWatch().bytes();
        const Table::State stateBefore = s.table().state();
        COMPARE_ROWS(s.fileWatch().rowsIfEndedNow(), startRows());

        DiskShim::FolderFault &disk = DiskShim::instance().fault;
        if (fault.kind == Fault::Seam)
            s.table().failNextWrite(fault.seamCode);
        else
            disk.arm(fault.full, fault.failAt, fault.stays);
        QVERIFY(s.act(command));
        disk.disarm();

        const int questions = command == Command::Delete ? 1 : 0;
        if (command == Command::Delete)
            QCOMPARE(s.boxes().boxes().first().text, deleteQuestion());
        if (s.boxes().count() == questions) {
            // The disk let the command through after all (a refused call that SQLite could
            // recover from on its own, or the sync after the commit point, when the table
            // asked the file and found the change there): then it must have stored the change
            // whole, and the screen shows it stored.
            QVERIFY2(fault.kind == Fault::Disk, "the seam's refusal went unseen");
            ++m_passedCases;
            if (fault.atCommitPoint)
                ++m_foundAfterCommitPoint;
            QCOMPARE(s.table().state(), Table::State::Browse);
            QVERIFY(!s.shown(command == Command::Copy ? s.names().copyPanel : s.names().panel));
            COMPARE_ROWS(s.fileWatch().rowsIfEndedNow(), rowsAfter(command));
            COMPARE_ROWS(s.rowsOnceStopped(), rowsAfter(command));
            return;
        }
        ++m_refusedCases;

        // The default error box, naming the table, with the cause in French.
        QCOMPARE(s.boxes().count(), questions + 1);
        const BoxRequest &box = s.boxes().last();
        QCOMPARE(box.text, refusalText(s.component(), command, fault.cause()));
        QCOMPARE(box.caption, QStringLiteral("Brelo Money"));
        QCOMPARE(box.icon, BoxIcon::Error);
        QCOMPARE(box.buttons, BoxButtons::Ok);

        // The sync after the commit point (the journal's header cleared) failed, and the
        // disk went on failing: the change is in the file, but the table could not ask the
        // file (reading it back takes a sync of the journal), so the change is reported
        // refused, as any other, and the next start shows what the file holds. (When the
        // disk fails once, the table asks and accepts the change: the branch above.)
        const bool storedUnasked = fault.atCommitPoint;
        if (storedUnasked) {
            ++m_commitPointCases;
            QVERIFY2(fault.stays, "a change found in the file was reported refused");
            COMPARE_ROWS(s.fileWatch().rowsIfEndedNow(), rowsAfter(command));
        } else {
            // Nothing reached the file: its bytes are the same, unless SQLite has yet to put
            // back what it had begun to write, which its journal then holds.
            COMPARE_ROWS(s.fileWatch().rowsIfEndedNow(), startRows());
            if (!s.fileWatch().journalIsHot())
                QVERIFY2(s.fileWatch().bytes() == bytesBefore, "the table file changed");
        }

        // The pending record stays pending, the grid keeps its rows, the panel stays open.
        const Grid gridAfter = s.gridRows();
        switch (command) {
        case Command::NewRecord: {
            QCOMPARE(s.table().state(), Table::State::Insert);
            QCOMPARE(s.boxTexts(), boxesBefore);
            QVERIFY(s.shown(s.names().panel));
            // The blank row of the new record now shows what the save wrote into it.
            Grid expected = gridBefore;
            expected.last() = QStringList{QStringLiteral("Disque"), QStringLiteral("2014"), QStringLiteral("10"),
                                          QStringLiteral("42"), QStringLiteral("Vrai")};
            COMPARE_GRID(gridAfter, expected);
            QCOMPARE(s.gridCurrentRow(), currentBefore);
            break;
        }
        case Command::Rewrite: {
            QCOMPARE(s.table().state(), Table::State::Edit);
            QCOMPARE(s.boxTexts(), boxesBefore);
            QVERIFY(s.shown(s.names().panel));
            Grid expected = gridBefore;
            expected[1] = QStringList{QStringLiteral("Prime révisée"), QStringLiteral("2005"), QStringLiteral("3"),
                                      QStringLiteral("250,5"), QStringLiteral("Faux")};
            COMPARE_GRID(gridAfter, expected);
            QCOMPARE(s.gridCurrentRow(), currentBefore);
            break;
        }
        case Command::Delete:
            QCOMPARE(s.table().state(), stateBefore);
            QVERIFY(s.shown(s.names().panel));
            COMPARE_GRID(gridAfter, gridBefore);
            QCOMPARE(s.gridCurrentRow(), currentBefore);
            QCOMPARE(s.table().fieldText(QStringLiteral("Operation")), QStringLiteral("Prime"));
            break;
        case Command::Copy: {
            QVERIFY(s.shown(s.names().copyPanel));
            // The table stays on the source month; a copy that failed in its save is
            // pending, one that failed at its commit is not; none of the others is shown.
            Grid expected = gridBefore.mid(0, 2);
            if (s.table().insertState()) {
                const bool first = s.table().fieldText(QStringLiteral("Operation")) == u"Prime";
                expected << QStringList{first ? QStringLiteral("Prime") : QStringLiteral("Salaire"), QStringLiteral("2005"),
                                        QStringLiteral("4"), first ? QStringLiteral("200") : QStringLiteral("1500,25"),
                                        QStringLiteral("Faux")};
            }
            COMPARE_GRID(gridAfter, expected);
            break;
        }
        }

        if (storedUnasked) {
            // The second try, the disk working again: the table asks the file first. It finds
            // the save, the rewrite or the delete there and takes the second try for it, with
            // no message; a copy is a new batch it cannot take for the first one, so it is
            // refused, asking for a new start. Either way the change is in the file once.
            QVERIFY(s.act(command));
            if (command == Command::Copy) {
                QCOMPARE(s.boxes().count(), questions + 2);
                QVERIFY2(s.boxes().last().text.startsWith(componentName(place.half) + QStringLiteral(": Impossible d'enregistrer les modifications : après une erreur du disque")),
                         qPrintable(s.boxes().last().text));
                QVERIFY(s.shown(s.names().copyPanel));
            } else {
                QCOMPARE(s.boxes().count(), 2 * questions + 1);
                QCOMPARE(s.table().state(), Table::State::Browse);
                QVERIFY(!s.shown(s.names().panel));
            }
            COMPARE_ROWS(s.fileWatch().rowsIfEndedNow(), rowsAfter(command));
            COMPARE_ROWS(s.rowsOnceStopped(), rowsAfter(command));
            return;
        }

        // The fault is gone: the same command stores the change once.
        QVERIFY(s.act(command));
        QCOMPARE(s.boxes().count(), 2 * questions + 1);
        QVERIFY(!s.shown(command == Command::Copy ? s.names().copyPanel : s.names().panel));
        COMPARE_ROWS(s.fileWatch().rowsIfEndedNow(), rowsAfter(command));
        COMPARE_ROWS(s.rowsOnceStopped(), rowsAfter(command));
        for (const QString &file : test::tableFiles()) {
            if (file != tableFile(place))
                COMPARE_ROWS(s.storedRows(file), RefusalSession::bystander(file));
        }
    }

    // How many write calls the command makes on a sound disk.
    int writeCalls(const Place &place, Command command, bool full)
    {
        RefusalSession s(place);
        if (!s.started() || !s.prepare(command))
            return -1;
        DiskShim::FolderFault &disk = DiskShim::instance().fault;
        disk.arm(full, -1, false);
        if (!s.act(command))
            return -1;
        disk.disarm();
        return disk.calls;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        DiskShim::instance().install();
    }
    void cleanupTestCase()
    {
        qInfo("%d fault cases tried: %d refused (%d of them at the sync after the commit point, the disk "
              "still failing), %d let through whole (%d of them found in the file after that sync failed)",
              m_faultCases, m_refusedCases, m_commitPointCases, m_passedCases, m_foundAfterCommitPoint);
    }

    // The table component's seam: the next write fails as SQLite reports an I/O error or
    // a full disk; each command in each half of both windows.
    void seam_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("code");
        for (const Place &p : allPlaces()) {
            for (Command c : {Command::NewRecord, Command::Rewrite, Command::Delete, Command::Copy}) {
                for (int code : {int(SQLITE_IOERR_WRITE), int(SQLITE_FULL)}) {
                    QTest::addRow("%s %s %s", qPrintable(placeTag(p)), qPrintable(commandTag(c)),
                                  code == SQLITE_FULL ? "full" : "ioerr")
                        << p << c << code;
                }
            }
        }
    }
    void seam()
    {
        QFETCH(Place, place);
        QFETCH(Command, command);
        QFETCH(int, code);
        Fault fault;
        fault.kind = Fault::Seam;
        fault.seamCode = code;
        runCase(place, command, fault);
    }

    // The disk itself refuses, under SQLite: every write call the command makes is refused
    // in turn, once or for good (until the fault is gone), as an I/O error and as a full
    // disk. Each command runs in another half.
    void disk_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<Command>("command");
        QTest::addColumn<bool>("full");
        const Command commands[] = {Command::NewRecord, Command::Rewrite, Command::Delete, Command::Copy};
        for (int i = 0; i < 4; ++i) {
            for (bool full : {false, true}) {
                QTest::addRow("%s %s %s", qPrintable(placeTag(allPlaces().at(i))), qPrintable(commandTag(commands[i])),
                              full ? "full" : "ioerr")
                    << allPlaces().at(i) << commands[i] << full;
            }
        }
    }
    void disk()
    {
        QFETCH(Place, place);
        QFETCH(Command, command);
        QFETCH(bool, full);
        const int calls = writeCalls(place, command, full);
        QVERIFY2(calls > 0, "the command made no write call");
        for (int at = 0; at < calls; ++at) {
            for (bool stays : {false, true}) {
                Fault fault;
                fault.kind = Fault::Disk;
                fault.full = full;
                fault.failAt = at;
                fault.stays = stays;
                fault.atCommitPoint = !full && at == calls - 1;
                runCase(place, command, fault);
                if (QTest::currentTestFailed()) {
                    qWarning("failing case: %s, %s, %s", qPrintable(placeTag(place)), qPrintable(commandTag(command)),
                             qPrintable(fault.tag()));
                    return;
                }
            }
        }
    }

    // A table file that the user may not write, as the program meets it at start-up: the
    // program, run as another user (root writes whatever the permissions say), ends with
    // status 1 on the start-up error box naming the file, and changes nothing.
    void readOnlyTableAtStartUp_data()
    {
        QTest::addColumn<QStringList>("readOnly");
        QTest::addColumn<QString>("named");
        QTest::newRow("all four") << test::tableFiles() << QStringLiteral("entreregul.db");
        QTest::newRow("the last one opened") << QStringList{QStringLiteral("sortiesiregul.db")}
                                             << QStringLiteral("sortiesiregul.db");
    }
    void readOnlyTableAtStartUp()
    {
        QFETCH(QStringList, readOnly);
        QFETCH(QString, named);
        if (::geteuid() != 0)
            QSKIP("run as root, which may hand the folder to another user");
        constexpr uid_t nobody = 65534;
        QTemporaryDir dir;
        QTemporaryDir runtime;
        test::createTables(dir.path());
        QMap<QString, QByteArray> before;
        for (const QString &file : test::tableFiles()) {
            const QString path = QDir(dir.path()).filePath(file);
            test::insertRows(path, RefusalSession::bystander(file));
            // Root keeps the read-only ones: the other user may read them, not write them.
            if (!readOnly.contains(file))
                QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
            before[file] = test::fileBytes(path);
        }
        for (const QTemporaryDir *folder : {&dir, &runtime}) {
            QCOMPARE(::chown(QFile::encodeName(folder->path()).constData(), nobody, nobody), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder->path()).constData(), 0700), 0);
        }

        const test::OtherUserRun program = test::runAsOtherUser(nobody, dir.path(), runtime.path());
        if (!program.ran)
            QSKIP(qPrintable(program.why));
        QCOMPARE(program.exitCode, 1);
        const QString path = QDir(QFileInfo(dir.path()).canonicalFilePath()).filePath(named);
        QCOMPARE(program.boxLines, QStringList{QStringLiteral("box\tErreur d'application\terror\t-\t\t")
                                               + QStringLiteral("Impossible d'ouvrir la table '%1' : fichier protégé en écriture.").arg(path)});
        for (const QString &file : test::tableFiles()) {
            const QString p = QDir(dir.path()).filePath(file);
            QVERIFY2(test::fileBytes(p) == before[file], qPrintable(file));
            QVERIFY2(!QFileInfo::exists(p + QStringLiteral("-journal")), qPrintable(file));
        }
    }

    // A second instance of the program on the same folder meets the tables held by this one:
    // it ends with status 1 on the start-up error box naming the first table, and this one
    // goes on saving and deleting, and loses nothing.
    void secondInstanceWhileThisOneWrites()
    {
        const Place place{Which::Form2, Half::Incomes};
        RefusalSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.prepare(Command::NewRecord));
        const QByteArray bytesBefore = s.fileWatch().bytes();

        test::DrivenProgram second(s.app().folder());
        QVERIFY(!second.waitReady());
        QCOMPARE(second.waitExit(), 1);
        const QList<QStringList> boxes = second.boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].value(0), QStringLiteral("Erreur d'application"));
        const QString path = QDir(QFileInfo(s.app().folder()).canonicalFilePath()).filePath(tableFile(place));
        QCOMPARE(boxes[0].value(4),
                 QStringLiteral("Impossible d'ouvrir la table '%1' : fichier utilisé par un autre programme.").arg(path));
        QVERIFY(s.fileWatch().bytes() == bytesBefore);

        QVERIFY(s.act(Command::NewRecord));
        QVERIFY(s.prepare(Command::Delete));
        QVERIFY(s.act(Command::Delete));
        QCOMPARE(s.boxes().texts(), QStringList{deleteQuestion()});
        QList<Row> expected = rowsAfter(Command::NewRecord);
        expected.removeAt(1);
        COMPARE_ROWS(s.rowsOnceStopped(), expected);
        for (const QString &file : test::tableFiles()) {
            if (file != tableFile(place))
                COMPARE_ROWS(s.storedRows(file), RefusalSession::bystander(file));
        }
    }
};

BRELO_TEST_MAIN_WITH_DRIVEN_PROGRAM(tst_refusedwrites)
#include "tst_refusedwrites.moc"
