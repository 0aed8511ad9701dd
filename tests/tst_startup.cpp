// Start-up: the four tables open before any window is shown, the register windows built
// behind the main window's first paint, and the start-up error box and exit status 1 when
// a table cannot be opened, leaving every file as it was.
#include "aboutbox.h"
#include "appfixture.h"
#include "errors.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "programdriver.h"
#include "recorder.h"
#include "registerwindow.h"
#include "startup.h"
#include "table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace brelo;
using namespace brelo::test;

namespace {

// Each value is a way of spoiling one table file before start-up, from no file at all to a
// well-formed database that differs in its flag field. The data functions pair these values with
// file names, damage() turns a value into a file on disk, and damageName() turns it into the row's
// tag. A new value therefore needs a case in both functions and a place in the lists that feed the
// tests.
enum class Damage { Missing, Empty, Garbage, OtherTable, OtherColumns, OtherFlag };

// Failed SQL ends the whole test program through qFatal, so no test goes on with a half-made file.
// The error message is not released because nothing runs after that.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // The create flag is needed because damage() has already removed the file, and SQLite has to
    // make it afresh.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s", error);
    sqlite3_close(db);
}

// Replaces the good table that createTables() made. The file is removed first, so every kind of
// damage starts from nothing and Missing needs no further step.
void damage(const QString &path, Damage how)
{
    QFile::remove(path);
    switch (how) {
    case Damage::Missing:
        break;
    // Opening for writing is enough to create the file, with a length of zero. SQLite takes such a
    // file for a valid database without tables, so this case differs from Garbage: the failure has
    // to come from the absent table, not from the file format.
    case Damage::Empty: {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        break;
    }
    case Damage::Garbage: {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 200; ++i)
            file.write("Ceci n'est pas une table Brelo Money.\n");
        break;
    }
    case Damage::OtherTable:
        runSql(path, "CREATE TABLE comptes (Operation TEXT, Annee REAL, Mois REAL, Valeur REAL, "
                     "Comptabilise INTEGER, N INTEGER PRIMARY KEY AUTOINCREMENT) STRICT;");
        break;
    // The table name is operations, but the fields are Libelle and Montant, so a check of the name
    // alone would let it through. The row gives the file contents whose loss the later byte
    // comparison would show.
    case Damage::OtherColumns:
        runSql(path, "CREATE TABLE operations (Libelle TEXT, Montant REAL, N INTEGER PRIMARY KEY AUTOINCREMENT);"
                     "INSERT INTO operations (Libelle, Montant) VALUES ('Loyer', 300);");
        break;
    // The file name decides the swap: entreregul.db gets Effectue and sortiesregul.db gets
    // Comptabilise.
    case Damage::OtherFlag:
        // An income file with the outgoing tables' flag field.
        Table::createFile(path, QFileInfo(path).fileName().startsWith(QLatin1String("entre")) ? FlagField::Effectue
                                                                                             : FlagField::Comptabilise);
        break;
    }
}

QString damageName(Damage how)
{
    switch (how) {
    case Damage::Missing: return QStringLiteral("missing");
    case Damage::Empty: return QStringLiteral("empty");
    case Damage::Garbage: return QStringLiteral("garbage");
    case Damage::OtherTable: return QStringLiteral("other table");
    case Damage::OtherColumns: return QStringLiteral("other columns");
    case Damage::OtherFlag: return QStringLiteral("other flag field");
    }
    // Reached only by a value outside the enumeration. With no default label in the switch,
    // compilers can warn when a new kind of damage is left out.
    return {};
}

} // namespace

// Qt Test calls the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the test of the same name, which runs once per row. The tests up to
// firstBadTableStopsTheOpening work in this process, where windows and boxes can be inspected; the
// last two use child processes to see exit statuses.
class tst_startup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void windowsCreatedHiddenWithTablesOpen();
    void registerWindowsFollowTheFirstPaint();
    void commandBeforeFirstPaintBuildsThem_data();
    void commandBeforeFirstPaintBuildsThem();
    void badTableEndsStartUp_data();
    void badTableEndsStartUp();
    void firstBadTableStopsTheOpening_data();
    void firstBadTableStopsTheOpening();
    void programEndsWithStatus1_data();
    void programEndsWithStatus1();
    void tableHeldByAnotherInstance();
};

// Runs once before the tests. French writes decimals with a comma, so the amounts expected below
// as "300.00" and "1000.00" also show that the main window's figures do not follow the default
// locale.
void tst_startup::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_startup::windowsCreatedHiddenWithTablesOpen()
{
    AppFixture app;
    QVERIFY(app.start(false));
    // Must come before the checks below, which use these pointers directly.
    QVERIFY(app.form1() && app.form2() && app.form3() && app.form4());
    // The list type is spelled out because the windows are of different classes and need QWidget
    // as their common base.
    for (QWidget *window : std::initializer_list<QWidget *>{app.form1(), app.form2(), app.form3(), app.form4()})
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    QCOMPARE(app.form2()->Table1().fileName(), app.path(QStringLiteral("entreregul.db")));
    QCOMPARE(app.form2()->Table2().fileName(), app.path(QStringLiteral("sortiesregul.db")));
    QCOMPARE(app.form3()->Table1().fileName(), app.path(QStringLiteral("entreiregul.db")));
    QCOMPARE(app.form3()->Table2().fileName(), app.path(QStringLiteral("sortiesiregul.db")));
    QVERIFY(app.form2()->Table1().isOpen() && app.form2()->Table2().isOpen());
    QVERIFY(app.form3()->Table1().isOpen() && app.form3()->Table2().isOpen());
    QCOMPARE(app.boxes().count(), 0);
}

// As the program starts: the register windows are built once the main window has been
// painted, hidden, on the tables start-up opened, and wired to the other windows.
void tst_startup::registerWindowsFollowTheFirstPaint()
{
    AppFixture app;
    // The row has to go in before start(), which opens the tables and holds them from then on. Its
    // count is checked once Form3 exists.
    app.insert(QStringLiteral("entreiregul.db"), {row(QStringLiteral("Prime"), 2005, 3, 250.0, true)});
    QVERIFY(app.start(false, RegisterBuild::AfterFirstPaint));
    QVERIFY(app.form1() && app.form4());
    QVERIFY(!app.form2() && !app.form3());
    // Already held: the tables were opened before any window could be shown.
    Table second(QStringLiteral("Table2"), app.path(QStringLiteral("sortiesiregul.db")), FlagField::Effectue);
    // Form3 does not exist yet and cannot be asked about its tables, so the proof comes from
    // outside: another Table on the same file must be refused.
    QVERIFY_THROWS_EXCEPTION(AppError, second.open());

    QVERIFY(AppFixture::showAndWait(app.form1()));
    // The build comes through the event loop after the paint, so the check is repeated while
    // events are processed rather than made once.
    QTRY_VERIFY(app.form2() && app.form3());
    QVERIFY(!app.form2()->isVisible() && !app.form3()->isVisible());
    QVERIFY(app.form2()->Table1().isOpen() && app.form2()->Table2().isOpen());
    QCOMPARE(app.form3()->Table1().fileName(), app.path(QStringLiteral("entreiregul.db")));
    // One record, the one inserted above, shows that the late-built window works on the real table
    // and not on an empty one.
    QCOMPARE(app.form3()->Table1().recordCount(), 1);

    // Going to Form3 and back exercises the links in both directions between the main window and a
    // window built after it.
    QVERIFY(AppFixture::click(app.form1(), "Button3"));
    QVERIFY(app.form3()->isVisible() && !app.form1()->isVisible());
    QVERIFY(AppFixture::click(app.form3(), "Button22")); // "Retour à la page principale"
    QVERIFY(app.form1()->isVisible() && !app.form3()->isVisible());
    QCOMPARE(app.boxes().count(), 0);
}

void tst_startup::commandBeforeFirstPaintBuildsThem_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("Gestion Régulière") << QByteArray("Button1");
    QTest::newRow("Gestion Irrégulière") << QByteArray("Button3");
    QTest::newRow("Valider") << QByteArray("Button4");
    QTest::newRow("Quitter") << QByteArray("Button2");
}

// A click that comes before the first paint finds the register windows built for it, and
// the build queued behind the paint then leaves them as they are.
void tst_startup::commandBeforeFirstPaintBuildsThem()
{
    QFETCH(QByteArray, button);
    AppFixture app;
    app.insert(QStringLiteral("entreregul.db"), {row(QStringLiteral("Salaire"), 2005, 3, 1000.0, true)});
    app.insert(QStringLiteral("sortiesregul.db"), {row(QStringLiteral("Loyer"), 2005, 3, 300.0, false)});
    QVERIFY(app.start(false, RegisterBuild::AfterFirstPaint));
    // show() only schedules the paint, which waits for the event loop. The next check confirms
    // that nothing has been built meanwhile, without which the click would prove nothing.
    app.form1()->show(); // visible, not yet painted
    QVERIFY(!app.form2());
    AppFixture::type(app.form1()->MoisEdit, QStringLiteral("3"));
    QVERIFY(AppFixture::click(app.form1(), button.constData()));
    QVERIFY(app.form2() && app.form3());
    // Kept so that the end of the test can tell the same window from a rebuilt one.
    RegisterWindow *const form2 = app.form2();

    if (button == "Button1") {
        QVERIFY(form2->isVisible() && !app.form1()->isVisible());
    } else if (button == "Button3") {
        QVERIFY(app.form3()->isVisible() && !app.form1()->isVisible());
    } else if (button == "Button4") {
        // Both rows are for month 3, typed above. The rent of 300 appears in Edit1, while Edit3
        // stays at 1000.00 and not 700.00, since the rent's flag is false.
        QCOMPARE(app.form1()->Edit1->text(), QStringLiteral("300.00"));
        QCOMPARE(app.form1()->Edit3->text(), QStringLiteral("1000.00")); // the rent is not paid yet
    } else {
        // Quitting is counted by the fixture and does not end the test process, so the register
        // windows can still be asked whether their tables were closed.
        QCOMPARE(app.terminations(), 1);
        QVERIFY(!form2->Table1().isOpen() && !app.form3()->Table2().isOpen());
    }
    // Lets the event loop run so that the queued build gets its turn. Had it built the windows
    // again, the pointer below would differ.
    QTest::qWait(50);
    QCOMPARE(app.form2(), form2);
    QCOMPARE(app.boxes().count(), 0);
}

// Crosses each table file with the six kinds of damage: four files give 24 rows, tagged for
// example "entreregul.db missing".
void tst_startup::badTableEndsStartUp_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Damage>("how");
    for (const QString &file : tableFiles())
        for (Damage how : {Damage::Missing, Damage::Empty, Damage::Garbage, Damage::OtherTable, Damage::OtherColumns,
                           Damage::OtherFlag})
            QTest::addRow("%s %s", qPrintable(file), qPrintable(damageName(how))) << file << how;
}

// In-process, with the recorder: the box start-up shows, and no window left behind.
void tst_startup::badTableEndsStartUp()
{
    QFETCH(QString, file);
    QFETCH(Damage, how);
    QTemporaryDir dir;
    createTables(dir.path());
    damage(QDir(dir.path()).filePath(file), how);
    // Taken after the damage and before start-up, so the comparison at the end covers only what
    // start-up itself did.
    const auto before = tableBytes(dir.path());
    const QStringList entriesBefore = folderEntries(dir.path());

    QStringList visibleAtBox;
    QStringList windowsAtBox;
    QList<BoxRequest> boxes;
    // Stands in for the real box, which would wait for a user. The windows are listed at the
    // moment of the request because those created before the failure are gone once startWindows()
    // returns. Hidden windows are listed too, and the visible ones are also kept apart.
    MessageBoxHandler previous = setMessageBoxHandler([&](const BoxRequest &request) {
        boxes << request;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            windowsAtBox << window->objectName();
            if (window->isVisible())
                visibleAtBox << window->objectName();
        }
        return BoxAnswer::Ok;
    });
    const std::unique_ptr<Windows> windows = startWindows(dir.path());
    // Restored before the first check, because a failing QVERIFY leaves the function at once and
    // the handler refers to local variables that would no longer exist.
    setMessageBoxHandler(std::move(previous));

    QVERIFY(!windows);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QStringLiteral("Erreur d'application"));
    QCOMPARE(boxes[0].icon, BoxIcon::Error);
    QCOMPARE(boxes[0].buttons, BoxButtons::Ok);
    QVERIFY(boxes[0].owner == nullptr);
    QVERIFY2(boxes[0].text.contains(file), qPrintable(boxes[0].text));
    QVERIFY2(visibleAtBox.isEmpty(), qPrintable(visibleAtBox.join(QLatin1Char(','))));
    QVERIFY2(!windowsAtBox.contains(QStringLiteral("Form4")), qPrintable(windowsAtBox.join(QLatin1Char(','))));
    // The names of the irregular files also contain "regul", hence the double test: entreregul.db
    // passes, entreiregul.db does not. Form3 uses the irregular tables, so it must not exist yet
    // when a regular one fails; for an irregular one nothing is claimed about it.
    if (file.contains(QLatin1String("regul")) && !file.contains(QLatin1String("iregul")))
        QVERIFY(!windowsAtBox.contains(QStringLiteral("Form3")));
    // The windows created before the failure went with it.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(!window->objectName().startsWith(QLatin1String("Form")), qPrintable(window->objectName()));

    QVERIFY(tableBytes(dir.path()) == before);
    // Catches files added beside the tables as well as removed ones. In the Missing rows it shows
    // that start-up did not create the absent file.
    QCOMPARE(folderEntries(dir.path()), entriesBefore);
}

// Starting second at first + 1 gives each pair once, in table order: 3 + 2 + 1 = 6 rows.
void tst_startup::firstBadTableStopsTheOpening_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    for (int first = 0; first < 4; ++first)
        for (int second = first + 1; second < 4; ++second)
            QTest::addRow("%s before %s", qPrintable(tableFiles()[first]), qPrintable(tableFiles()[second]))
                << first << second;
}

// Two bad files: the box names the first of them in the register windows' order, and only it,
// whichever of them fails first.
void tst_startup::firstBadTableStopsTheOpening()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QTemporaryDir dir;
    createTables(dir.path());
    // The two kinds of damage can show up at different moments: SQLite may open a garbage file and
    // reject it only at the first read, while an absent file already fails on opening. Opening all
    // the files before reading them could thus meet the second fault first.
    damage(QDir(dir.path()).filePath(tableFiles()[first]), Damage::Garbage);
    damage(QDir(dir.path()).filePath(tableFiles()[second]), Damage::Missing);

    // Has to exist before startWindows() is called, so that it receives the box.
    BoxRecorder boxes;
    QVERIFY(!startWindows(dir.path()));
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.last().text.contains(tableFiles()[first]), qPrintable(boxes.last().text));
    // No table file name is contained in another, so a plain search of the text tells the two
    // files apart.
    QVERIFY2(!boxes.last().text.contains(tableFiles()[second]), qPrintable(boxes.last().text));
}

// Five rows, each starting a child process; the full grid of files and damages is covered
// in-process by badTableEndsStartUp.
void tst_startup::programEndsWithStatus1_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Damage>("how");
    for (Damage how : {Damage::Missing, Damage::Empty, Damage::Garbage, Damage::OtherColumns})
        QTest::addRow("entreregul.db %s", qPrintable(damageName(how))) << QStringLiteral("entreregul.db") << how;
    QTest::addRow("sortiesiregul.db garbage") << QStringLiteral("sortiesiregul.db") << Damage::Garbage;
}

// The program itself, in a child process: exit status 1, one box, no window ever shown.
void tst_startup::programEndsWithStatus1()
{
    QFETCH(QString, file);
    QFETCH(Damage, how);
    QTemporaryDir dir;
    createTables(dir.path());
    damage(QDir(dir.path()).filePath(file), how);
    const auto before = tableBytes(dir.path());
    const QStringList entriesBefore = folderEntries(dir.path());

    QString text;
    QVERIFY(endsAtStartUp(dir.path(), &text));
    QVERIFY2(text.contains(file), qPrintable(text));

    QVERIFY(tableBytes(dir.path()) == before);
    QCOMPARE(folderEntries(dir.path()), entriesBefore);
}

// A second instance on the same folder finds the tables held: it ends with status 1 and
// changes nothing; the first goes on and ends normally.
void tst_startup::tableHeldByAnotherInstance()
{
    QTemporaryDir dir;
    createTables(dir.path());
    // Written before the first instance starts, since the file is held afterwards.
    insertRows(QDir(dir.path()).filePath(QStringLiteral("entreregul.db")), {row(QStringLiteral("Salaire"), 2005, 3, 1000.0, true)});

    DrivenProgram first(dir.path());
    // The first instance must hold the tables before the second starts; otherwise either of them
    // could win and the expected exit statuses would not be settled.
    QVERIFY2(first.waitReady(), qPrintable(first.errors()));
    const auto before = tableBytes(dir.path());
    const QStringList entriesBefore = folderEntries(dir.path());

    DrivenProgram second(dir.path());
    QVERIFY(!second.waitReady());
    QCOMPARE(second.waitExit(), 1);
    const QList<QStringList> boxes = second.boxes();
    QCOMPARE(boxes.size(), 1);
    // value() gives an empty string when the index is out of range, so a box record that is too
    // short fails the comparison instead of stopping the test.
    QCOMPARE(boxes[0].value(0), QStringLiteral("Erreur d'application"));
    QVERIFY2(boxes[0].value(4).contains(QStringLiteral("entreregul.db")), qPrintable(boxes[0].value(4)));
    QVERIFY(tableBytes(dir.path()) == before);
    QCOMPARE(folderEntries(dir.path()), entriesBefore);

    // Button2 is the main window's quit button. The rows are read back only after the exit, when
    // the first instance no longer holds the file, and the single row inserted at the beginning
    // must still be there.
    first.send(QStringLiteral("click Form1 Button2"));
    QCOMPARE(first.waitExit(), 0);
    QVERIFY(first.faults().isEmpty());
    QCOMPARE(first.boxes().size(), 0);
    QCOMPARE(readRows(QDir(dir.path()).filePath(QStringLiteral("entreregul.db"))).size(), 1);
}

BRELO_TEST_MAIN_WITH_DRIVEN_PROGRAM(tst_startup)
#include "tst_startup.moc"
