// The Debian package made by `cpack -G DEB` from this build tree, into a temporary folder:
// its name, its files in their places, its dependencies computed from the programs (plus Qt's
// French catalogue) and lintian's verdict.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A status of -1 stands for a program that did not start, crashed or ran out of time, so checking
// for 0 is enough to know that it succeeded.
struct Output
{
    int status = -1;
    QString out, err;
};

Output run(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Output result;
    // Waits up to five minutes, as building a package can take long. The wait also fails when the
    // program cannot start; the result then has status -1 and empty texts.
    if (!process.waitForFinished(300000))
        return result;
    // The exit code has a meaning only after a normal exit, so a crash is turned into -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

// initTestCase builds the package once and fills the members; the tests after it just read them.
// The temporary folder belongs to the test object and is deleted with it, so the package must not
// be used beyond its life.
class tst_package : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_package;
    QString m_dpkgDeb;

    QString field(const QString &name) const
    {
        // A failed command gives an empty text here, as does a missing field, so callers notice
        // both by testing for emptiness or for an expected value.
        return run(m_dpkgDeb, {QStringLiteral("--field"), m_package, name}).out.trimmed();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a system without these tools reports no
        // failure.
        m_dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
        if (m_dpkgDeb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
            QSKIP("dpkg-deb or dpkg-shlibdeps is missing (Debian dpkg-dev): no package can be made");
        QVERIFY(m_folder.isValid());
        // The package goes into the temporary folder, which is also the working directory, so that
        // relative output stays out of the build tree. Both macros must be string literals, as the
        // path is joined to one at compile time.
        const Output made = run(QStringLiteral(BRELO_CPACK_COMMAND),
                                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), m_folder.path(),
                                 QStringLiteral("--config"), QStringLiteral(BRELO_BUILD_DIR "/CPackConfig.cmake")},
                                m_folder.path());
        QVERIFY2(made.status == 0, qPrintable(made.out + made.err));
        const QString architecture = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
        QVERIFY(!architecture.isEmpty());
        const QStringList debs = QDir(m_folder.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // The whole list is compared, so a second package or another name fails. On amd64 the name
        // ends in "_amd64.deb". After this check the list is known to have a first entry.
        QCOMPARE(debs, QStringList{QStringLiteral("brelo-money_1.0.1.1_%1.deb").arg(architecture)});
        m_package = QDir(m_folder.path()).filePath(debs.first());
    }

    void control()
    {
        QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("brelo-money"));
        QCOMPARE(field(QStringLiteral("Version")), QStringLiteral("1.0.1.1"));
        QVERIFY(!field(QStringLiteral("Maintainer")).isEmpty());
        QVERIFY(!field(QStringLiteral("Description")).isEmpty());
    }

    // Computed from the programs by dpkg-shlibdeps, with versions; the catalogue by hand.
    void dependencies_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("versioned");
        QTest::newRow("translations") << QStringLiteral("qt6-translations-l10n") << false;
        for (const char *library : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libsqlite3-0", "libc6", "libstdc++6"})
            QTest::newRow(library) << QString::fromLatin1(library) << true;
    }
    void dependencies()
    {
        QFETCH(QString, package);
        QFETCH(bool, versioned);
        QHash<QString, QString> depends;
        for (const QString &item : field(QStringLiteral("Depends")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // An entry "name (>= x)" is split at its first blank into the key "name" and the value
            // "(>= x)". Without a version the value is empty.
            const QString entry = item.trimmed();
            depends.insert(entry.section(QLatin1Char(' '), 0, 0), entry.section(QLatin1Char(' '), 1));
        }
        // Presence has to be checked first: a missing package would also give an empty value and
        // pass as an unversioned one.
        QVERIFY2(depends.contains(package), qPrintable(field(QStringLiteral("Depends"))));
        QCOMPARE(depends.value(package).startsWith(QLatin1String("(>= ")), versioned);
    }

    void files()
    {
        const Output listing = run(m_dpkgDeb, {QStringLiteral("--contents"), m_package});
        QCOMPARE(listing.status, 0);
        QStringList files;
        for (const QString &line : listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The path is the last field of a listing line and the mode its first ten characters,
            // so a packaged path must contain no blank. Directories end in a slash and are left
            // out.
            const QString path = line.section(QLatin1Char(' '), -1);
            if (!path.endsWith(QLatin1Char('/')))
                files << QStringLiteral("%1 %2").arg(line.left(10), path);
        }
        // Both lists are sorted, so the order in the archive does not matter. Comparing them whole
        // catches an extra file as well as a missing one or a changed mode.
        files.sort();
        const QString id = QStringLiteral("example.brelomoney.BreloMoney");
        QStringList expected{
            QStringLiteral("-rwxr-xr-x ./usr/bin/brelo-money"),
            QStringLiteral("-rwxr-xr-x ./usr/bin/brelo-money-init"),
            QStringLiteral("-rwxr-xr-x ./usr/bin/brelo-money-launcher"),
            QStringLiteral("-rw-r--r-- ./usr/share/applications/%1.desktop").arg(id),
            QStringLiteral("-rw-r--r-- ./usr/share/doc/brelo-money/changelog.gz"),
            QStringLiteral("-rw-r--r-- ./usr/share/doc/brelo-money/copyright"),
            QStringLiteral("-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/%1.svg").arg(id),
            QStringLiteral("-rw-r--r-- ./usr/share/man/man1/brelo-money.1.gz"),
            QStringLiteral("-rw-r--r-- ./usr/share/man/man1/brelo-money-init.1.gz"),
            QStringLiteral("-rw-r--r-- ./usr/share/man/man1/brelo-money-launcher.1.gz"),
            QStringLiteral("-rw-r--r-- ./usr/share/metainfo/%1.metainfo.xml").arg(id),
        };
        // arg replaces both occurrences of %1, so 16 gives the folder "16x16"; %2 then takes the
        // application's id.
        for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256})
            expected << QStringLiteral("-rw-r--r-- ./usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
        expected.sort();
        QCOMPARE(files, expected);
    }

    void lintian()
    {
        const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
        if (lintian.isEmpty())
            QSKIP("lintian is missing (Debian lintian): the package's verdict is not checked");
        // With this option lintian itself exits with an error status on errors and warnings. The
        // loop below looks for their line prefixes too, so the verdict does not rest on the exit
        // status alone.
        const Output verdict = run(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), m_package});
        QVERIFY2(verdict.status == 0, qPrintable(verdict.out + verdict.err));
        for (const QString &line : verdict.out.split(QLatin1Char('\n')))
            QVERIFY2(!line.startsWith(QLatin1String("E:")) && !line.startsWith(QLatin1String("W:")),
                     qPrintable(verdict.out));
    }
};

QTEST_GUILESS_MAIN(tst_package)
#include "tst_package.moc"
