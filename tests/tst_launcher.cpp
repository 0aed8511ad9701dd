// The launcher brelo-money-launcher on its own: its arguments, where it finds the program and
// the table tool (beside its own resolved path) and the data folder it chooses. The program
// beside it here is a stand-in that says where it was started; the table tool is the real one.
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace bt = brelo::test;

namespace {

// Compared whole, with a newline added, against the error output of refused arguments, and as the
// start of the standard output of --help. A changed word in the launcher's usage text must be
// changed here too.
const QString usage = QStringLiteral("Usage : brelo-money-launcher [--help | --version]");

// Every entry under a folder, recursively, relative to it.
QStringList tree(const QString &root)
{
    // Folders come before their contents here, but the final sort decides the order. Names are
    // built relative to the folder of this call, and the recursion puts the parent's name in
    // front: "share" inside ".local" becomes ".local/share".
    QStringList entries;
    const QDir base(root);
    // Hidden is needed to see ".local". System also lets links whose target is missing be listed,
    // so a stray broken link cannot go unnoticed.
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &info : base.entryInfoList(filters)) {
        entries << info.fileName();
        // A link to a folder is listed but not entered, which keeps the walk inside the root and
        // free of loops.
        if (info.isDir() && !info.isSymLink())
            for (const QString &inner : tree(info.filePath()))
                entries << info.fileName() + QLatin1Char('/') + inner;
    }
    // The caller sorts its expected list the same way, so the two can be compared as plain lists.
    entries.sort();
    return entries;
}

bool writeScript(const QString &path, const QByteArray &text)
{
    // A short write counts as a failure. The owner's execute right is added to the rights the file
    // already has, and the file is closed on return, before the launcher runs it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size()
        && file.setPermissions(file.permissions() | QFile::ExeOwner);
}

} // namespace

// One data-driven test: cases_data gives the arguments, the environment and the expected result,
// and cases builds a new root for each row, runs the launcher there and compares exit code, both
// outputs and the folder tree.
class tst_launcher : public QObject
{
    Q_OBJECT

private slots:
    void cases_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The word "unset" stands for a variable left out of the environment, which is not the
        // same as one set to an empty text.
        QTest::addColumn<QString>("home");        // "unset", or the folder under the root
        QTest::addColumn<QString>("xdgDataHome"); // "unset", absolute under the root ("/..."), or relative
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");         // its first line
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("dataFolder");  // under the root, where the tables are made; empty: none

        const QString none;
        const QString unset = QStringLiteral("unset");
        const QString home = QStringLiteral("home");
        const QString usageLine = usage + QLatin1Char('\n');
        const QString defaultFolder = QStringLiteral("home/.local/share/brelo-money");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << home << unset << false << 0 << usage
                                << none << none;
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << home << unset << false << 0
                                   << QStringLiteral("brelo-money-launcher 1.0.1.1") << none << none;
        // Refused arguments end with status 2 and the usage on the error output. A data folder
        // that cannot be worked out ends with status 1, in the rows with HOME unset.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--program")} << home << unset << false << 2
                                        << none << usageLine << none;
        QTest::newRow("stray word") << QStringList{QStringLiteral("brelo-money")} << home << unset << false << 2
                                    << none << usageLine << none;
        // A valid option followed by anything else is refused as a whole: the version must not be
        // printed first.
        QTest::newRow("--version and a word") << QStringList{QStringLiteral("--version"), QStringLiteral("x")} << home
                                              << unset << false << 2 << none << usageLine << none;
        // Just the start of the line is given, because the root's path is not known while the rows
        // are made. The test compares the complete line once it has the folder.
        QTest::newRow("none") << QStringList() << home << unset << false << 0 << QStringLiteral("program in ")
                              << none << defaultFolder;
        // HOME is set as well, so this row shows that an absolute XDG_DATA_HOME wins over it.
        QTest::newRow("absolute XDG_DATA_HOME") << QStringList() << home << QStringLiteral("/data") << false << 0
                                                << QStringLiteral("program in ") << none
                                                << QStringLiteral("data/brelo-money");
        // The XDG rule: a relative path is invalid and ignored.
        QTest::newRow("relative XDG_DATA_HOME") << QStringList() << home << QStringLiteral("data") << false << 0
                                                << QStringLiteral("program in ") << none << defaultFolder;
        QTest::newRow("HOME unset") << QStringList() << unset << unset << false << 1 << none
                                    << QStringLiteral("brelo-money-launcher : HOME n'est pas défini et XDG_DATA_HOME "
                                                      "ne donne pas de chemin absolu : le dossier des données est "
                                                      "inconnu.\n")
                                    << none;
        QTest::newRow("HOME unset, relative XDG_DATA_HOME")
            << QStringList() << unset << QStringLiteral("data") << false << 1 << none
            << QStringLiteral("brelo-money-launcher : HOME n'est pas défini et XDG_DATA_HOME ne donne pas de chemin "
                              "absolu : le dossier des données est inconnu.\n")
            << none;
        // With an absolute XDG_DATA_HOME the launcher has no need of HOME, so its absence is no
        // error here.
        QTest::newRow("HOME unset, absolute XDG_DATA_HOME") << QStringList() << unset << QStringLiteral("/data")
                                                            << false << 0 << QStringLiteral("program in ") << none
                                                            << QStringLiteral("data/brelo-money");
        // The link's folder holds neither program nor tool, so this passes only if the launcher
        // follows the link before it looks beside itself.
        QTest::newRow("through a link") << QStringList() << home << unset << true << 0
                                        << QStringLiteral("program in ") << none << defaultFolder;
        QTest::newRow("--version through a link") << QStringList{QStringLiteral("--version")} << home << unset << true
                                                  << 0 << QStringLiteral("brelo-money-launcher 1.0.1.1") << none
                                                  << none;
    }
    void cases()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, home);
        QFETCH(QString, xdgDataHome);
        QFETCH(bool, throughLink);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, dataFolder);

        // root/bin holds the launcher, the stand-in program and the tool; root/link a link to
        // the launcher, with nothing else beside it; root/work is the working folder.
        QTemporaryDir rootDir;
        QVERIFY(rootDir.isValid());
        const QDir root(rootDir.path());
        // "home" is made empty and "data" is not made, so the launcher has to create the missing
        // folders down to the data folder.
        for (const char *folder : {"bin", "link", "work", "home"})
            QVERIFY(root.mkdir(QString::fromLatin1(folder)));
        const QString launcher = root.filePath(QStringLiteral("bin/brelo-money-launcher"));
        // A copy, not a link: the launcher resolves its own path, and a link would lead it to the
        // build folder and to whatever lies beside it there.
        QVERIFY(QFile::copy(QStringLiteral(BRELO_BUILD_DIR "/scripts/brelo-money-launcher"), launcher));
        QVERIFY(writeScript(root.filePath(QStringLiteral("bin/brelo-money")),
                            "#!/bin/sh\necho \"program in $PWD\"\n"));
        QVERIFY(QFile::link(QStringLiteral(BRELO_BUILD_DIR "/tools/brelo-money-init"),
                            root.filePath(QStringLiteral("bin/brelo-money-init"))));
        const QString link = root.filePath(QStringLiteral("link/brelo-money-launcher"));
        QVERIFY(QFile::link(launcher, link));
        // Taken after the setup and before the run, so that what the launcher adds is the only
        // difference.
        const QStringList before = tree(root.path());

        // Starts empty, so the HOME and XDG_DATA_HOME of whoever runs the tests cannot reach the
        // launcher.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        if (home != QLatin1String("unset"))
            environment.insert(QStringLiteral("HOME"), root.filePath(home));
        // "/data" is put under the root and becomes an absolute path there. A relative value is
        // passed on as it stands.
        if (xdgDataHome.startsWith(QLatin1Char('/')))
            environment.insert(QStringLiteral("XDG_DATA_HOME"), root.path() + xdgDataHome);
        else if (xdgDataHome != QLatin1String("unset"))
            environment.insert(QStringLiteral("XDG_DATA_HOME"), xdgDataHome);
        QProcess process;
        process.setProcessEnvironment(environment);
        // A working folder apart from both the program's and the data folder: a path wrongly taken
        // relative to it would fail, or leave entries under "work" that the tree comparison finds.
        process.setWorkingDirectory(root.filePath(QStringLiteral("work")));
        process.start(throughLink ? link : launcher, arguments);
        // Also false when the launcher could not be started. The exit code below has a meaning
        // only after a normal exit, so that is checked first.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), status);
        // An empty expectation demands an empty output, since every text starts with an empty one.
        QVERIFY2(stdOut.startsWith(out) && (out.isEmpty() ? stdOut.isEmpty() : stdOut.endsWith(QLatin1Char('\n'))),
                 qPrintable(stdOut));
        QCOMPARE(stdErr, err);

        QStringList expected = before;
        if (!dataFolder.isEmpty()) {
            // The program beside the resolved launcher ran in the data folder, on new tables.
            const QString folder = root.filePath(dataFolder);
            QCOMPARE(stdOut, QStringLiteral("program in %1\n").arg(folder));
            QStringList parts;
            // Adds each folder on the way: "home/.local/share/brelo-money" gives "home",
            // "home/.local", "home/.local/share" and the full path. "home" is already in the list
            // from before, hence the removal of duplicates.
            for (const QString &part : dataFolder.split(QLatin1Char('/'))) {
                parts << part;
                expected << parts.join(QLatin1Char('/'));
            }
            for (const QString &file : bt::tableFiles())
                expected << dataFolder + QLatin1Char('/') + file;
            expected.removeDuplicates();
            expected.sort();
        }
        // Compared for the failing and the informative rows too: there the launcher must leave the
        // tree as it was.
        QCOMPARE(tree(root.path()), expected);
    }
};

QTEST_GUILESS_MAIN(tst_launcher)
#include "tst_launcher.moc"
