// The program installed as a Linux desktop program: `cmake --install` into a fresh prefix
// puts the program, the table tool, the launcher, the menu entry, the metainfo, the icon
// theme images and the manual pages in place, each passing its format's checker, and the
// installed launcher starts the program from its data folder with Qt's own French standard
// buttons, needing nothing from the build tree.
#include "application.h"
#include "fixtures.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace brelo;
using namespace brelo::test;

namespace {

// The first two are the trees the installed program must not depend on; the three install folders
// are joined to the prefix by installed().
const QString buildDir = QStringLiteral(BRELO_BUILD_DIR);
const QString sourceDir = QStringLiteral(BRELO_SOURCE_DIR);
const QString binDir = QStringLiteral(BRELO_INSTALL_BINDIR);
const QString dataDir = QStringLiteral(BRELO_INSTALL_DATADIR);
const QString manDir = QStringLiteral(BRELO_INSTALL_MANDIR);
// One name shared by the desktop entry, the metainfo file and the icon images; it must also equal
// the desktop file name the running program sets, or a desktop could not link the windows to the
// entry.
const QString appId = QStringLiteral("example.brelomoney.BreloMoney");

// What runApart() gives back. The status is the exit code, or -1 when the program did not start,
// did not end in time or crashed, so a check for 0 covers all of these.
struct Output
{
    int status = -1;
    QByteArray out, err;
};

// A program run with `input` on its standard input, its two outputs apart.
Output runApart(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    Output result;
    if (!process.waitForStarted())
        return result;
    // The input is written in one go and the channel is then closed: a program that reads its
    // standard input to the end, as groff does here, would otherwise wait until the time limit.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return result;
    // The exit code means something only after a normal exit, so a crash is turned into -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs a program without input and returns its two outputs merged, in the order they came, for use
// as a failure message. `status` must not be null, as it is written on every path; after a failed
// start or a timeout it is -1 and the text is QProcess's own error.
QString run(const QString &program, const QStringList &arguments, int *status)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        *status = -1;
        return process.errorString();
    }
    *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

// The entry's keys of its [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    QHash<QString, QString> keys;
    // A file that cannot be read gives an empty hash, so each value looked up is an empty string
    // and the comparisons in the test fail.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Keys count only inside the main group, since another group, such as one for a desktop
    // action, may have its own Name or Exec that would replace the entry's.
    bool inGroup = false;
    // Each line is cut at its first equals sign only, so a value may hold more of them: "Exec=a=b"
    // gives the key "Exec" and the value "a=b".
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// What a running process has open and mapped, from /proc.
QStringList openFiles(qint64 pid)
{
    QStringList files;
    // Each entry there is a link named by its descriptor number. The System filter is needed
    // because links to sockets or pipes lead to no real path and would count as broken. For a
    // process that is gone the list is empty.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        files << fd.symLinkTarget();
    return files;
}

// Takes each line of /proc/<pid>/maps from its first slash on, which is the path: "... 08:01 123
// /usr/lib/x.so" gives "/usr/lib/x.so". Anonymous memory and regions like [heap] have no slash and
// are passed over.
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0) {
            const QString file = QString::fromLocal8Bit(line.mid(slash));
            // A library is mapped in several pieces, each on its own line, so a path already
            // listed is not added again.
            if (!files.contains(file))
                files << file;
        }
    }
    return files;
}

// The state letter of /proc/<pid>/stat: S while the program waits in its event loop.
QChar processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one closes it. In "42 (x) S 1" it is at index 5 and the state letter at 7. A process
    // that has ended gives a null character, which never equals S.
    const int end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? QChar::fromLatin1(text.at(end + 2)) : QChar();
}

} // namespace

// The tests share one installation, made once by initTestCase() and only read afterwards; whatever
// a test has to change lives in a temporary folder of its own.
class tst_install : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prefix;

    // QDir::filePath() returns an absolute path unchanged, so what is passed here must be relative
    // to stay inside the prefix.
    QString installed(const QString &path) const { return QDir(m_prefix.path()).filePath(path); }

private slots:
    void initTestCase()
    {
        // Fixes the default locale of this process, so the results do not follow the language of
        // the machine; started programs are not affected by it.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_prefix.isValid());
        int status = 0;
        // If the installation fails, Qt Test does not run the other tests, and the message shows
        // cmake's whole output.
        const QString output = run(QStringLiteral(BRELO_CMAKE_COMMAND),
                                   {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), m_prefix.path()},
                                   &status);
        QVERIFY2(status == 0, qPrintable(output));
    }

    void programs_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *name : {"brelo-money", "brelo-money-init", "brelo-money-launcher"})
            QTest::newRow(name) << binDir + QLatin1Char('/') + QString::fromLatin1(name);
    }
    void programs()
    {
        QFETCH(QString, path);
        // Checked in two steps, so that a missing program is reported with its path and one
        // installed without its execute permission fails separately.
        const QFileInfo program(installed(path));
        QVERIFY2(program.isFile(), qPrintable(program.filePath()));
        QVERIFY(program.isExecutable());
    }

    void icons_data()
    {
        QTest::addColumn<int>("pixels");
        // One row for each size, so a missing or wrongly scaled image is named by its row, such as
        // 48x48.
        for (int pixels : {16, 24, 32, 48, 64, 72, 96, 128, 256})
            QTest::newRow(qPrintable(QStringLiteral("%1x%1").arg(pixels))) << pixels;
    }
    void icons()
    {
        QFETCH(int, pixels);
        // Each arg() fills the lowest marker left, so the size goes into both places of %2: for 48
        // the path goes through hicolor/48x48/apps.
        const QString path = installed(QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png").arg(dataDir).arg(pixels).arg(appId));
        const QImage image(path);
        // The image is null both when the file is missing and when it cannot be decoded.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(pixels, pixels));
        QVERIFY(image.hasAlphaChannel());
    }

    // The scalable source the images are rendered from.
    void scalableIcon()
    {
        QFile file(installed(QStringLiteral("%1/icons/hicolor/scalable/apps/%2.svg").arg(dataDir, appId)));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("<?xml"));
        // Compared byte for byte, so the order and spacing of the attributes count, not only the
        // declared size of 128 by 128.
        QVERIFY(text.contains("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\""));
    }

    void desktopEntryValid()
    {
        const QString path = installed(dataDir + QStringLiteral("/applications/%1.desktop").arg(appId));
        QVERIFY(QFileInfo::exists(path));
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // A missing checker fails the test and does not skip it, so an unchecked entry cannot pass
        // unnoticed.
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (Debian desktop-file-utils)");
        int status = 0;
        const QString output = run(validator, {path}, &status);
        QVERIFY2(status == 0, qPrintable(output));
        // The checker also ends with status 0 when it has only warnings or hints to print, so its
        // output must be empty as well.
        QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));
    }

    void desktopEntryStartsLauncher()
    {
        const QHash<QString, QString> entry = desktopEntry(installed(dataDir + QStringLiteral("/applications/%1.desktop").arg(appId)));
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Brelo Money"));
        QCOMPARE(entry.value(QStringLiteral("Comment")),
                 QStringLiteral("Tenir les entrées et les sorties du ménage, mois par mois, et connaître le solde restant"));
        // The list is split at its semicolons so that a whole category must match, not a part of a
        // longer name.
        QVERIFY(entry.value(QStringLiteral("Categories")).split(QLatin1Char(';')).contains(QStringLiteral("Office")));
        QVERIFY(entry.value(QStringLiteral("Categories")).split(QLatin1Char(';')).contains(QStringLiteral("Finance")));
        // Started by name from the installed programs' folder, which is on the user's PATH.
        const QString exec = entry.value(QStringLiteral("Exec"));
        // The entry gives a bare name without a folder, so the next check makes sure that a
        // program of just that name was installed.
        QCOMPARE(exec, QStringLiteral("brelo-money-launcher"));
        QVERIFY(QFileInfo(installed(binDir + QLatin1Char('/') + exec)).isExecutable());
        // The icon theme name is the installed images' name.
        QCOMPARE(entry.value(QStringLiteral("Icon")), appId);
        // The windows' class on X11 is the application name; on Wayland the windows carry
        // the desktop file name: both lead the desktop to this entry.
        setUpApplication(*qApp);
        // setUpApplication() must have run on this process's application first, since both names
        // compared here are read back from it.
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), QCoreApplication::applicationName());
        QCOMPARE(QGuiApplication::desktopFileName(), appId);
    }

    void metainfoValid()
    {
        const QString path = installed(dataDir + QStringLiteral("/metainfo/%1.metainfo.xml").arg(appId));
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<id>" + appId.toLatin1() + "</id>"));
        // The launchable must name the desktop entry with its suffix, as this is what ties the
        // metainfo to the installed entry.
        QVERIFY(text.contains("<launchable type=\"desktop-id\">" + appId.toLatin1() + ".desktop</launchable>"));
        QVERIFY(text.contains("<project_license>GPL-3.0-or-later</project_license>"));
        // The text stops at the opening quote of the date, so the version is fixed while the
        // release date may change.
        QVERIFY(text.contains("<release version=\"1.0.1.1\" date=\""));
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        QVERIFY2(!validator.isEmpty(), "appstreamcli is missing (Debian appstream)");
        // Without the network the result does not depend on whether links can be reached, and
        // without colours each line begins with its plain severity letter, which the loop below
        // relies on.
        const Output result = runApart(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                   QStringLiteral("--no-color"), path});
        QVERIFY2(result.status == 0, result.out.constData());
        // Only its informational and pedantic notes are let through.
        for (const QByteArray &line : result.out.split('\n'))
            QVERIFY2(!line.startsWith("E:") && !line.startsWith("W:"), result.out.constData());
    }

    // Each manual page, as man reads it, draws no warning from groff's checker.
    void manualPages_data()
    {
        QTest::addColumn<QString>("page");
        for (const char *name : {"brelo-money", "brelo-money-init", "brelo-money-launcher"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void manualPages()
    {
        QFETCH(QString, page);
        const QString path = installed(QStringLiteral("%1/man1/%2.1.gz").arg(manDir, page));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // Unpacked to standard output, so the installed page stays as it is and the text can be
        // both searched and passed on to groff.
        const Output source = runApart(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
        QCOMPARE(source.status, 0);
        // The space after the section number ends the match, and the title is the page's name in
        // capitals: brelo-money-init gives ".TH BRELO-MONEY-INIT 1 ".
        QVERIFY(source.out.contains(".TH " + page.toUpper().toLatin1() + " 1 "));
        QVERIFY(source.out.contains("\"Brelo Money 1.0.1.1\""));
        const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
        QVERIFY2(!groff.isEmpty(), "groff is missing (Debian groff-base)");
        // With -z groff formats the page but prints none of it, and -ww turns on all warnings, so
        // anything on either output is a complaint; -k converts the page's encoding first. The
        // page comes in through standard input.
        const Output check = runApart(groff, {QStringLiteral("-k"), QStringLiteral("-ww"), QStringLiteral("-z"),
                                              QStringLiteral("-man"), QStringLiteral("-Tutf8")},
                                      source.out);
        QVERIFY2(check.status == 0 && check.err.isEmpty() && check.out.isEmpty(), check.err.constData());
    }

    // The same translation the installed program maps below, read here: Qt's standard
    // buttons in French.
    void frenchStandardButtons()
    {
        const QString catalogue = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_fr.qm"));
        // Checked before the translation is installed, so that a missing package is reported as
        // such and not as a wrong button text.
        QVERIFY2(QFileInfo::exists(catalogue), qPrintable(catalogue + QStringLiteral(" is missing (Debian qt6-translations-l10n)")));
        // The translator must be in place before the box is built, because the standard buttons
        // get their texts when they are created.
        QVERIFY(installFrenchTranslation(*qApp));
        // The program's boxes show OK, or OK and Cancel.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Brelo Money"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        // OK reads the same in both languages, so it is "Annuler" that shows the French catalogue
        // is in use.
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Annuler"));
    }

    // The installed launcher, as the menu entry runs it: the four tables created in the data
    // folder when missing (and a table already there kept as it is), the program running
    // there on them, with Qt's French catalogue from Qt's own path and no file of the build
    // or source tree.
    void launcherRunsProgram_data()
    {
        QTest::addColumn<bool>("xdgDataHome");
        QTest::addColumn<bool>("tablesThere");
        QTest::newRow("HOME only, first run") << false << false;
        QTest::newRow("XDG_DATA_HOME, first run") << true << false;
        QTest::newRow("HOME only, tables kept") << false << true;
    }
    void launcherRunsProgram()
    {
        QFETCH(bool, xdgDataHome);
        QFETCH(bool, tablesThere);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // With XDG_DATA_HOME set the data folder must follow it; without it the launcher has to
        // fall back to .local/share under HOME.
        const QString dataHome = xdgDataHome ? home.filePath(QStringLiteral("data"))
                                             : home.filePath(QStringLiteral(".local/share"));
        const QString folder = QDir(dataHome).filePath(QStringLiteral("brelo-money"));
        const Row kept = row(QStringLiteral("Loyer"), 2005, 3, 300.0, true);
        if (tablesThere) {
            QVERIFY(QDir().mkpath(folder));
            createTables(folder);
            // The record lets the end of the test tell a kept table from one that was created
            // again empty.
            insertRows(QDir(folder).filePath(QStringLiteral("sortiesregul.db")), {kept});
        }

        // Starts out empty and does not copy this process's environment, so no library or plugin
        // path set for the build can help the installed program find its files.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home.path());
        if (xdgDataHome)
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // The program opens its windows without any display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The sanitizers' settings are the one thing taken over from the parent, and only if set,
        // so an instrumented build behaves in the child as it does here.
        const QProcessEnvironment parent = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("UBSAN_OPTIONS")})
            if (parent.contains(name))
                environment.insert(name, parent.value(name));

        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        // Started from the root folder, so finding the program in the data folder later shows that
        // the launcher moved there itself.
        launcher.setWorkingDirectory(QDir::rootPath());
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(installed(binDir + QStringLiteral("/brelo-money-launcher")), QStringList());
        QVERIFY(launcher.waitForStarted());
        // Stays valid for the whole test, since the launcher replaces itself with the program and
        // keeps its process id.
        const qint64 pid = launcher.processId();
        const QString program = installed(binDir + QStringLiteral("/brelo-money"));
        // A failing check returns from the method at once, so this guard ends the process on those
        // paths. It is declared after `launcher` and so runs before that object is destroyed.
        auto cleanup = qScopeGuard([&launcher] {
            launcher.kill();
            launcher.waitForFinished();
        });

        // The launcher becomes the program once the tables are there; the program then opens
        // all four and waits for the user.
        QStringList tables;
        for (const QString &file : tableFiles())
            tables << QDir(folder).filePath(file);
        // The paths are compared in full, as the links in /proc give absolute ones. The list is
        // read again on each call, because the program opens its tables one after another.
        auto holdsAllTables = [&] {
            const QStringList open = openFiles(pid);
            return std::all_of(tables.cbegin(), tables.cend(), [&](const QString &t) { return open.contains(t); });
        };
        // Ends as soon as the process is gone or ready, so an early failure does not cost the full
        // minute. All three signs are needed: the executable shows that the launcher has handed
        // over, the open tables that start-up got that far, and S that the program now waits; S
        // alone would fit any sleeping process.
        QTRY_VERIFY2_WITH_TIMEOUT(launcher.state() != QProcess::Running
                                      || (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program
                                          && holdsAllTables() && processState(pid) == QLatin1Char('S')),
                                  "waiting for the program to open its tables", 60000);
        // Tells the two ways out of the wait apart: a process that has ended fails here, with what
        // it printed as the message.
        QVERIFY2(launcher.state() == QProcess::Running, qPrintable(QString::fromLocal8Bit(launcher.readAll())));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), folder);

        const QStringList mapped = mappedFiles(pid);
        const QString catalogue = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_fr.qm"));
        // Qt maps its catalogue into memory when loading it, so the file is found among the
        // mappings even though it need not be held open.
        QVERIFY2(mapped.contains(catalogue), qPrintable(mapped.join(QLatin1Char('\n'))));
        // The slash added to each tree's path keeps a neighbour from matching: /x/build2/lib is
        // not under /x/build/.
        for (const QString &file : mapped)
            QVERIFY2(!file.startsWith(buildDir + QLatin1Char('/')) && !file.startsWith(sourceDir + QLatin1Char('/')),
                     qPrintable(file));

        // From here on the test ends the program itself and checks that it did, because the tables
        // are read only once nothing else has them open.
        cleanup.dismiss();
        launcher.kill();
        QVERIFY(launcher.waitForFinished());
        for (const QString &file : tableFiles()) {
            const QList<Row> rows = readRows(QDir(folder).filePath(file));
            // Only the table that was given a record may hold one; in the first-run rows all four
            // must be empty.
            if (tablesThere && file == QLatin1String("sortiesregul.db")) {
                QCOMPARE(rows.size(), 1);
                QCOMPARE(rows.first().operation, kept.operation);
            } else {
                QVERIFY2(rows.isEmpty(), qPrintable(file));
            }
        }
    }

    // The program itself reads no option of its own: whatever its arguments, it starts on
    // the tables of its working folder and waits for the user.
    void programStartsWhateverItsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")};
        QTest::newRow("stray word") << QStringList{QStringLiteral("tables")};
    }
    void programStartsWhateverItsArguments()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The program is started directly here, without the launcher that would make the tables,
        // so they have to exist beforehand.
        createTables(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(installed(binDir + QStringLiteral("/brelo-money")), arguments);
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        // Also what ends the program when the test passes, as it waits for the user and would not
        // stop by itself.
        auto cleanup = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        auto holdsAllTables = [&] {
            const QStringList open = openFiles(pid);
            return std::all_of(tableFiles().cbegin(), tableFiles().cend(),
                               [&](const QString &t) { return open.contains(QDir(folder.path()).filePath(t)); });
        };
        // The executable need not be checked here, since no launcher comes first and the process
        // is the program from the start.
        QTRY_VERIFY2_WITH_TIMEOUT(program.state() != QProcess::Running
                                      || (holdsAllTables() && processState(pid) == QLatin1Char('S')),
                                  "waiting for the program to open its tables", 60000);
        // A program that printed a help text or a version and ended, or refused the argument,
        // would no longer be running and fail here.
        QVERIFY2(program.state() == QProcess::Running, qPrintable(QString::fromLocal8Bit(program.readAll())));
    }

    // A folder that lost one of its tables does not get an empty one in its place: the
    // program starts and its start-up failure names the missing file (the box waits for the
    // user, so the test looks at the waiting program and ends it).
    void launcherLeavesLostTableMissing()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.filePath(QStringLiteral(".local/share/brelo-money"));
        QVERIFY(QDir().mkpath(folder));
        createTables(folder);
        // The other three tables stay, which is what sets this folder apart from that of a first
        // run.
        const QString lost = QDir(folder).filePath(QStringLiteral("entreiregul.db"));
        QVERIFY(QFile::remove(lost));

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(installed(binDir + QStringLiteral("/brelo-money-launcher")), QStringList());
        QVERIFY(launcher.waitForStarted());
        const qint64 pid = launcher.processId();
        const QString program = installed(binDir + QStringLiteral("/brelo-money"));
        auto cleanup = qScopeGuard([&launcher] {
            launcher.kill();
            launcher.waitForFinished();
        });
        // The open tables are not part of this condition, since one of them is missing and the
        // wait for all four could never succeed.
        QTRY_VERIFY2_WITH_TIMEOUT(launcher.state() != QProcess::Running
                                      || (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program
                                          && processState(pid) == QLatin1Char('S')),
                                  "waiting for the program", 60000);
        // Looked at while the program is still waiting, after the launcher has had its chance to
        // create the file.
        QVERIFY(!QFileInfo::exists(lost));
        cleanup.dismiss();
        launcher.kill();
        QVERIFY(launcher.waitForFinished());
        for (const QString &file : tableFiles()) {
            // The lost table is left out, as there is nothing to read; the other three must still
            // open and be empty, as they were made.
            if (QDir(folder).filePath(file) != lost)
                QVERIFY2(readRows(QDir(folder).filePath(file)).isEmpty(), qPrintable(file));
        }
    }
};

// Unlike the table tool's test this one needs a full application, since it builds a message box
// and sets up the application object.
QTEST_MAIN(tst_install)
#include "tst_install.moc"
