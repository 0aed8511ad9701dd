// The table tool brelo-money-init: creates the four empty tables in its working directory
// and never touches a file that is already there.

#include "errors.h"
#include "fixtures.h"
#include "table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using brelo::FlagField;
using brelo::Table;
namespace bt = brelo::test;

namespace {

struct Run
{
    int status = -1;
    QString out, err;
};

Run runTool(const QString &folder)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral(BRELO_BUILD_DIR "/tools/brelo-money-init"), QStringList());
    Run run;
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

FlagField flagOf(const QString &file)
{
    return file.startsWith(QStringLiteral("entre")) ? FlagField::Comptabilise : FlagField::Effectue;
}

QString existsLine(const QString &file)
{
    return QStringLiteral("La table '%1' existe déjà : elle n'est pas modifiée.\n").arg(file);
}

} // namespace

class InitTest : public QObject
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

    void existingFilesAreNeverTouched_data()
    {
        QTest::addColumn<QStringList>("existing");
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
            f.write("not a table, but someone's file: " + file.toUtf8());
        }
        const Run run = runTool(dir.path());
        QCOMPARE(run.status, 1);
        QString expectedErr;
        for (const QString &file : bt::tableFiles()) {
            const QString path = folder.filePath(file);
            if (existing.contains(file)) {
                expectedErr += existsLine(file);
                QCOMPARE(bt::fileBytes(path), "not a table, but someone's file: " + file.toUtf8());
            } else {
                Table table(QStringLiteral("Table1"), path, flagOf(file));
                table.open(); // the missing ones are still created
                QCOMPARE(table.recordCount(), 0);
            }
        }
        QCOMPARE(run.err, expectedErr);
    }

    void secondRunKeepsRecords()
    {
        QTemporaryDir dir;
        QCOMPARE(runTool(dir.path()).status, 0);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("entreregul.db"));
        bt::insertRows(path, {bt::row(QStringLiteral("salaire"), 2005.0, 3.0, 1500.0, true)});
        const QByteArray before = bt::fileBytes(path);
        const Run again = runTool(dir.path());
        QCOMPARE(again.status, 1);
        QVERIFY(again.err.contains(existsLine(QStringLiteral("entreregul.db"))));
        QCOMPARE(bt::fileBytes(path), before);
        QCOMPARE(bt::readRows(path).size(), 1);
    }
};

QTEST_GUILESS_MAIN(InitTest)

#include "tst_init.moc"
