// The table tool brelo-money-init: creates the four empty tables in its working directory
// and never touches a file that is already there; it leaves nothing else there, and what a
// cut run left beside the tables stops neither it nor the start.

#include "errors.h"
#include "fixtures.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

using brelo::FlagField;
using brelo::Table;
namespace bt = brelo::test;

namespace {

// The outcome of one run of the tool: its exit code and its two outputs, decoded apart so that a
// test can compare standard error exactly while looking at only part of standard output.
struct Run
{
    // Stays -1 when the tool does not start, crashes or runs past the time limit, so such a run
    // can never match the 0, 1 or 2 the tests expect.
    int status = -1;
    QString out, err;
};

// Runs the built tool with `folder` as its working directory, since that is where it makes the
// tables, and waits up to 60 seconds for it to end.
Run runTool(const QString &folder, const QStringList &arguments = {})
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral(BRELO_BUILD_DIR "/tools/brelo-money-init"), arguments);
    Run run;
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// The flag field follows from the start of the file's name: entreregul.db gives Comptabilise,
// sortiesregul.db gives Effectue, and so does any name that does not start with "entre".
FlagField flagOf(const QString &file)
{
    return file.startsWith(QStringLiteral("entre")) ? FlagField::Comptabilise : FlagField::Effectue;
}

// bt::tableFiles() keeps the order in which the tool reports the tables, so the sorting is done on
// a copy, for comparison with folder listings.
QStringList sortedTableFiles()
{
    QStringList files = bt::tableFiles();
    files.sort();
    return files;
}

// The line ends with its newline, so the lines for several files can be joined and compared with
// the whole of standard error.
QString existsLine(const QString &file)
{
    return QStringLiteral("La table '%1' existe déjà : elle n'est pas modifiée.\n").arg(file);
}

// A file another program makes under the table's name while the table is being made: it
// appears when SQLite opens the table's first file.
struct Appearing
{
    // The VFS that does the real work. It must be set before Appearing::open can be called, since
    // each call is passed on to it.
    static inline sqlite3_vfs *real = nullptr;
    // The file still to be made, in the file system's encoding; empty means there is nothing to do
    // and files open as usual.
    static inline QByteArray path;
    // Has the signature of SQLite's xOpen and stands in for it in a copy of the default VFS, so
    // the file appears after the table's making has begun but before its first file is opened.
    static int open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        if (!path.isEmpty()) {
            QFile f(QFile::decodeName(path));
            // NewOnly makes the open fail if the name is already taken, so this helper never
            // overwrites a file itself.
            if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                f.write("someone else's");
            // Cleared after the first call, so that later opens, such as that of a journal, do not
            // make the file again.
            path.clear();
        }
        // The real VFS is passed on instead of the copy, with the caller's other arguments
        // unchanged, so SQLite gets an ordinary open file and the real result code.
        return real->xOpen(real, name, file, flags, outFlags);
    }
};

} // namespace

class tst_init : public QObject
{
    Q_OBJECT

private slots:
    void createsTheFourTables()
    {
        QTemporaryDir dir;
        const Run run = runTool(dir.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        for (const QString &file : bt::tableFiles()) {
            const QString path = QDir(dir.path()).filePath(file);
            QVERIFY2(run.out.contains(QStringLiteral("Table '%1' créée.").arg(file)), qPrintable(run.out));
            // Each opens empty with its own flag field, and only with that one.
            Table table(QStringLiteral("Table1"), path, flagOf(file));
            // A table that cannot be opened throws, which fails the test here; the opposite flag
            // field below must throw AppError for the same file.
            table.open();
            QCOMPARE(table.recordCount(), 0);
            QCOMPARE(table.fieldText(table.flagFieldName()), QString());
            table.close();
            const FlagField other = flagOf(file) == FlagField::Comptabilise ? FlagField::Effectue : FlagField::Comptabilise;
            Table wrong(QStringLiteral("Table1"), path, other);
            QVERIFY_THROWS_EXCEPTION(brelo::AppError, wrong.open());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4); // no journal or stray file
    }

    // --help and --version print and create nothing; any other argument is refused with the
    // usage line before anything is made.
    void arguments_data()
    {
        // Each row gives the arguments and what the run must show: the exit status, the first line
        // of standard output, the whole of standard error, and whether the tables are made. A
        // refusal is status 2 with the usage line on standard error only.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // its first line
        QTest::addColumn<QString>("err");
        QTest::addColumn<bool>("creates");
        const QString usage = QStringLiteral("Usage : brelo-money-init [--help | --version]");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString() << false;
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                                   << QStringLiteral("brelo-money-init 1.0.1.1") << QString() << false;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--force")} << 2 << QString()
                                        << usage + QLatin1Char('\n') << false;
        QTest::newRow("short option") << QStringList{QStringLiteral("-h")} << 2 << QString()
                                      << usage + QLatin1Char('\n') << false;
        QTest::newRow("stray word") << QStringList{QStringLiteral("tables")} << 2 << QString()
                                    << usage + QLatin1Char('\n') << false;
        QTest::newRow("--help and a word") << QStringList{QStringLiteral("--help"), QStringLiteral("tables")} << 2
                                           << QString() << usage + QLatin1Char('\n') << false;
        // Without arguments the tool does its work, and the first line printed is for the first
        // table in the tool's own order, not for the whole set.
        QTest::newRow("none") << QStringList() << 0 << QStringLiteral("Table 'entreregul.db' créée.") << QString()
                              << true;
    }
    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(bool, creates);
        QTemporaryDir dir;
        const Run run = runTool(dir.path(), arguments);
        QCOMPARE(run.status, status);
        // Only the first line is compared, since the tables' run prints more than one; for a
        // refused argument the output is empty and so is its first section.
        QCOMPARE(run.out.section(QLatin1Char('\n'), 0, 0), out);
        if (!out.isEmpty())
            QVERIFY(run.out.endsWith(QLatin1Char('\n')));
        QCOMPARE(run.err, err);
        // Hidden and System are part of the filter so that dot files and dangling links would show
        // up too, not only plain files.
        const QStringList made = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (creates) {
            QStringList expected = bt::tableFiles();
            expected.sort();
            QCOMPARE(made, expected);
        } else {
            QCOMPARE(made, QStringList());
        }
    }

    void existingFilesAreNeverTouched_data()
    {
        QTest::addColumn<QStringList>("existing");
        // From one file present to all four, so the tool is seen both making the missing tables
        // and having nothing left to make.
        QTest::newRow("one") << QStringList{QStringLiteral("sortiesregul.db")};
        QTest::newRow("two") << QStringList{QStringLiteral("entreregul.db"), QStringLiteral("sortiesiregul.db")};
        QTest::newRow("all four") << bt::tableFiles();
    }
    void existingFilesAreNeverTouched()
    {
        QFETCH(QStringList, existing);
        QTemporaryDir dir;
        QDir folder(dir.path());
        for (const QString &file : existing) {
            QFile f(folder.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The content is no SQLite database and carries the file's own name, so a file that
            // was rewritten or swapped with another would no longer compare equal.
            f.write("not a table, but someone's file: " + file.toUtf8());
        }
        const Run run = runTool(dir.path());
        // One existing file is enough for status 1, even though the missing tables are still made:
        // with "one", three tables are created and the run still ends with 1.
        QCOMPARE(run.status, 1);
        QString expectedErr;
        for (const QString &file : bt::tableFiles()) {
            const QString path = folder.filePath(file);
            if (existing.contains(file)) {
                // Built up in the order of bt::tableFiles(), because standard error is compared as
                // a whole: "two" expects exactly two lines, entreregul.db first and then
                // sortiesiregul.db.
                expectedErr += existsLine(file);
                QCOMPARE(bt::fileBytes(path), "not a table, but someone's file: " + file.toUtf8());
            } else {
                Table table(QStringLiteral("Table1"), path, flagOf(file));
                table.open(); // the missing ones are still created
                QCOMPARE(table.recordCount(), 0);
            }
        }
        QCOMPARE(run.err, expectedErr);
        QCOMPARE(bt::folderEntries(dir.path()), sortedTableFiles()); // nothing made on the side is left
    }

    // The table's name taken by another program while the table is being made: that file
    // is left as it is, and nothing else is left.
    void fileAppearsMeanwhile()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("entreregul.db"));
        Appearing::real = sqlite3_vfs_find(nullptr);
        // A copy of the default VFS keeps its file size, data pointer and other methods, so that
        // only the name and xOpen differ.
        sqlite3_vfs appearing = *Appearing::real;
        appearing.zName = "appearing";
        appearing.xOpen = &Appearing::open;
        // The 1 makes the copy the default, so a connection that names no VFS goes through it.
        // SQLite keeps the pointer to this local variable, so it must be unregistered before the
        // method returns.
        QCOMPARE(sqlite3_vfs_register(&appearing, 1), SQLITE_OK);
        Appearing::path = QFile::encodeName(path);
        QString refusal;
        // The refusal is caught instead of being left to end the test, so the lines that put the
        // real VFS back are reached. If nothing is thrown, `refusal` stays empty and the
        // comparison below fails.
        try {
            Table::createFile(path, FlagField::Comptabilise);
        } catch (const brelo::AppError &e) {
            refusal = e.message();
        }
        // Done before any check, because a failing QCOMPARE returns at once and would leave SQLite
        // with a pointer to a variable that is gone.
        sqlite3_vfs_unregister(&appearing);
        sqlite3_vfs_register(Appearing::real, 1);
        QCOMPARE(refusal, QStringLiteral("Impossible de créer la table '%1' : le fichier existe déjà").arg(path));
        QCOMPARE(bt::fileBytes(path), QByteArray("someone else's"));
        QCOMPARE(bt::folderEntries(dir.path()), QStringList{QStringLiteral("entreregul.db")});
    }

    // A folder the tool may not write: each table refused with the system's cause, and
    // nothing made there. Run as another user, since root writes whatever the permissions say.
    void folderThatCannotBeWritten()
    {
        // Only root may switch to another user id, so without it the test is skipped, not failed.
        if (::geteuid() != 0)
            QSKIP("run as root, which may run the tool as another user");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is needed to run the tool as another user");
        QTemporaryDir dir;
        // QTemporaryDir makes its folder with access for its owner alone; 0755 lets the other user
        // enter and list it while only root can write there.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // root's
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        // setpriv replaces itself with the tool, so the exit code and the outputs read below are
        // the tool's own.
        tool.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                               QStringLiteral("--clear-groups"),
                                               QStringLiteral(BRELO_BUILD_DIR "/tools/brelo-money-init")});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QString expectedErr;
        for (const QString &file : bt::tableFiles())
            expectedErr += QStringLiteral("Impossible de créer la table '%1' : Permission denied\n").arg(file);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), expectedErr);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), QString());
        QCOMPARE(bt::folderEntries(dir.path()), QStringList());
    }

    // What a power cut during an earlier run left under the names the tool makes tables
    // under at first (hidden, beside the table): it stops neither the tool nor the start.
    void leftoversOfACutRun()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        QStringList left;
        for (const QString &file : bt::tableFiles()) {
            for (const QString &name : {QStringLiteral(".%1.abc123").arg(file), QStringLiteral(".%1.abc123-journal").arg(file)}) {
                QFile f(folder.filePath(name));
                QVERIFY(f.open(QIODevice::WriteOnly));
                // The length is given because the text holds a NUL byte: 15 characters, the NUL
                // and 9 more make 25, and without it the array would stop after the first 15.
                f.write(QByteArray("SQLite format 3\0half made", 25));
                left << name;
            }
        }
        const Run run = runTool(dir.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        for (const QString &file : bt::tableFiles()) {
            Table table(QStringLiteral("Table1"), folder.filePath(file), flagOf(file));
            table.open();
            QCOMPARE(table.recordCount(), 0);
        }
        // The leftovers are expected to be still there: eight of them and the four new tables make
        // twelve entries.
        QStringList expected = left + bt::tableFiles();
        expected.sort();
        QCOMPARE(bt::folderEntries(dir.path()), expected);
    }

    // A working folder named in another encoding than UTF-8 ("données" in Latin-1).
    void folderNameNotUtf8()
    {
        QTemporaryDir dir;
        const QString link = bt::nonUtf8Folder(dir.path());
        // An empty path must stop the test here, since QProcess would then run the tool in the
        // test's own working directory.
        QVERIFY(!link.isEmpty());
        const Run run = runTool(link);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(bt::folderEntries(link), sortedTableFiles());
        for (const QString &file : bt::tableFiles()) {
            Table table(QStringLiteral("Table1"), QDir(link).filePath(file), flagOf(file));
            table.open();
            QCOMPARE(table.recordCount(), 0);
        }
        QVERIFY(bt::removeNonUtf8Folder(dir.path()));
    }

    void secondRunKeepsRecords()
    {
        QTemporaryDir dir;
        QCOMPARE(runTool(dir.path()).status, 0);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("entreregul.db"));
        // A record is added so that a table made anew would differ from the one the first run
        // left.
        bt::insertRows(path, {bt::row(QStringLiteral("salaire"), 2005.0, 3.0, 1500.0, true)});
        const QByteArray before = bt::fileBytes(path);
        const Run again = runTool(dir.path());
        QCOMPARE(again.status, 1);
        // Only this table's line is looked for, since the other three tables exist as well and are
        // reported too.
        QVERIFY(again.err.contains(existsLine(QStringLiteral("entreregul.db"))));
        QCOMPARE(bt::fileBytes(path), before);
        QCOMPARE(bt::readRows(path).size(), 1);
    }
};

// No display is needed: the tests use a core application only.
QTEST_GUILESS_MAIN(tst_init)

#include "tst_init.moc"
