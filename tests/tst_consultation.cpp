// The monthly consultation: the main window's "Valider" over the two register windows.
#include "appfixture.h"
#include "consultation.h"
#include "errors.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "numbers.h"
#include "registerwindow.h"
#include "table.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace brelo;
using namespace brelo::test;

namespace {

// The four table files. The first two feed Table1 and Table2 of form2(), the last two feed Table1
// and Table2 of form3(), so a record's file decides which register and which half it is counted
// in.
const QString entreregul = QStringLiteral("entreregul.db");
const QString sortiesregul = QStringLiteral("sortiesregul.db");
const QString entreiregul = QStringLiteral("entreiregul.db");
const QString sortiesiregul = QStringLiteral("sortiesiregul.db");

// One month of both registers, with records of other periods around it that no total of
// March 2005 may count.
void insertWorkedExample(AppFixture &app)
{
    // Only the first record enters the balance of March 2005. The 200.00 has its flag false, so it
    // is income not yet booked, and the other two match the period in just one of year and month.
    app.insert(entreregul, {row(QStringLiteral("Salaire"), 2005, 3, 1000.0, true),
                            row(QStringLiteral("Prime"), 2005, 3, 200.0, false),
                            row(QStringLiteral("Salaire"), 2005, 4, 1000.0, true),
                            row(QStringLiteral("Salaire"), 2004, 3, 900.0, true)});
    // The February record is there for the whole-year test: it stays out of March but adds 80.00
    // when the month is left empty.
    app.insert(entreiregul, {row(QStringLiteral("Cadeau"), 2005, 3, 50.0, true),
                             row(QStringLiteral("Vente"), 2005, 2, 80.0, true)});
    // For March 2005 the 300.00 is done and lowers the balance, while the 120.50 is not done and
    // goes to the first result box. The two flags therefore never feed the same figure.
    app.insert(sortiesregul, {row(QStringLiteral("Loyer"), 2005, 3, 300.0, true),
                              row(QStringLiteral("Electricité"), 2005, 3, 120.5, false),
                              row(QStringLiteral("Loyer"), 2005, 4, 300.0, false),
                              row(QStringLiteral("Loyer"), 2006, 3, 310.0, true)});
    // With this last table the March balance can be checked by hand: (1000.00 + 50.00) - (300.00 +
    // 25.00) = 725.00. The 10.00 not done goes to the second result box.
    app.insert(sortiesiregul, {row(QStringLiteral("Garage"), 2005, 3, 25.0, true),
                               row(QStringLiteral("Restaurant"), 2005, 3, 10.0, false),
                               row(QStringLiteral("Vacances"), 2005, 7, 700.0, false)});
}

// Shortens the fixture's lookup of a line edit by object name, for panels whose boxes are chosen
// by a name worked out at run time.
QLineEdit *edit(QWidget *window, const char *name)
{
    return AppFixture::edit(window, name);
}

// Types the period into the main window and presses "Valider".
bool consult(AppFixture &app, const QString &year, const QString &month)
{
    // Both boxes are typed on every call, so an empty month really clears what an earlier
    // consultation left there.
    AppFixture::type(app.form1()->AnneeEdit, year);
    AppFixture::type(app.form1()->MoisEdit, month);
    // The result tells only that the button was clicked. It is true as well for a consultation
    // that ends in a warning or an error, so callers must check the recorded boxes separately.
    return AppFixture::click(app.form1(), "Button4");
}

// In order: regular outgoings not done, irregular outgoings not done, then the balance of booked
// incomes minus done outgoings. They are compared as texts, so a sign or a leading space counts.
QStringList results(AppFixture &app)
{
    return {app.form1()->Edit1->text(), app.form1()->Edit2->text(), app.form1()->Edit3->text()};
}

// The texts of one totals panel: year, month, flag code, result.
QStringList totalsPanel(RegisterWindow *window, Half half)
{
    // The outgoing half's boxes carry the same names with a "2" at the end, so the half picks a
    // column of the table below.
    const bool income = half == Half::Incomes;
    const char *names[4][2] = {{"TotalAnneeEdit", "TotalAnneeEdit2"},
                               {"TotalMoisEdit", "TotalMoisEdit2"},
                               {"TotalBoolEdit", "TotalBoolEdit2"},
                               {"TotalEdit", "TotalEdit2"}};
    // The order of the rows above is the order of the returned list, and the tests compare against
    // literal lists in that order.
    QStringList texts;
    for (const auto &pair : names)
        texts << edit(window, pair[income ? 0 : 1])->text();
    return texts;
}

// One register table together with the window and half it belongs to, so that a loop can check the
// table and its totals panel side by side. The label names the table when a check fails.
struct TableOf
{
    const char *label;
    RegisterWindow *window;
    Half half;
};

// The order matters: registersLeftUnfiltered pairs these entries by index with its list of
// expected record counts.
QList<TableOf> allTables(AppFixture &app)
{
    return {{"Form2.Table1", app.form2(), Half::Incomes},
            {"Form2.Table2", app.form2(), Half::Outgoings},
            {"Form3.Table1", app.form3(), Half::Incomes},
            {"Form3.Table2", app.form3(), Half::Outgoings}};
}

// Fetches the table from its window at each use. The reference belongs to the window, so it must
// not outlive the fixture.
Table &tableOf(const TableOf &t)
{
    return t.half == Half::Incomes ? t.window->Table1() : t.window->Table2();
}

// Counts the register windows' Show events.
class ShowCounter : public QObject
{
public:
    // The windows are only watched, not owned. Qt drops an event filter by itself when the filter
    // object is destroyed, so nothing has to be removed by hand.
    explicit ShowCounter(std::initializer_list<QWidget *> windows)
    {
        for (QWidget *window : windows)
            window->installEventFilter(this);
    }
    // Counts from the moment of construction, so a counter built after start() leaves out whatever
    // happened during start-up.
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counting events catches a window that is shown and hidden again at once, which a later
        // isVisible() would miss.
        shows += event->type() == QEvent::Show ? 1 : 0;
        // False lets the event go on to the window. Returning true would swallow it and change the
        // behaviour being observed.
        return false;
    }
};

} // namespace

// The tests up to registerWindowsStayHidden each build their own AppFixture, so no record, filter
// or box passes from one to the next. Those that follow call consultationBalance directly with
// chosen texts, without the application, and the last one goes through the windows again to join
// both levels.
class tst_consultation : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void workedExample();
    void negativeBalance();
    void emptyMonthCoversTheYear();
    void periodWithoutOperation_data();
    void periodWithoutOperation();
    void totalTextsCopiedUnchanged();
    void emptyYearChangesNothing();
    void inputThatIsNoNumber_data();
    void inputThatIsNoNumber();
    void overflowEndsTheConsultation();
    void registersLeftUnfiltered();
    void pendingBlankRecordDropped();
    void registerWindowsStayHidden();

    void readingTotalTexts_data();
    void readingTotalTexts();
    void oneWarningHoweverManyFail();
    void balanceInCents_data();
    void balanceInCents();
    void exponentFormKeepsDoubleReckoning_data();
    void exponentFormKeepsDoubleReckoning();
    void balancedMonthThroughTheWindows_data();
    void balancedMonthThroughTheWindows();
};

// Qt Test runs this before each test function and each data row. That restores the French default
// after readingTotalTexts, which changes the locale for the whole process.
void tst_consultation::init()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_consultation::workedExample()
{
    AppFixture app;
    // The records are put into the table files before start(), so the windows find them there when
    // the application opens.
    insertWorkedExample(app);
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    // 725.00 is (1000.00 + 50.00) - (300.00 + 25.00). The 200.00 not booked and the outgoings not
    // done, 120.50 and 10.00, leave it untouched.
    QCOMPARE(results(app), (QStringList{QStringLiteral("120.50"), QStringLiteral("10.00"), QStringLiteral("725.00")}));
    QCOMPARE(app.boxes().count(), 0);
    // Writes no record of its own.
    app.stop();
    // The files are read back only once the application has stopped. Four records in each are the
    // four that were inserted.
    QCOMPARE(readRows(app.path(entreregul)).size(), 4);
    QCOMPARE(readRows(app.path(sortiesregul)).size(), 4);
}

void tst_consultation::negativeBalance()
{
    AppFixture app;
    app.insert(entreregul, {row(QStringLiteral("Salaire"), 2005, 3, 100.0, true)});
    app.insert(sortiesregul, {row(QStringLiteral("Loyer"), 2005, 3, 150.0, true)});
    app.insert(sortiesiregul, {row(QStringLiteral("Garage"), 2005, 3, 25.0, true)});
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    // 100.00 - (150.00 + 25.00) = -75.00. Every outgoing here is done, so the two sums not done
    // are 0.00 rather than empty texts.
    QCOMPARE(results(app), (QStringList{QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("-75.00")}));
    QCOMPARE(app.boxes().count(), 0);
}

void tst_consultation::emptyMonthCoversTheYear()
{
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    // An empty month is a valid request, unlike an empty year, and lifts the month condition. The
    // salary of 2004 and the rent of 2006 still stay out.
    QVERIFY(consult(app, QStringLiteral("2005"), QString()));
    // Not done in 2005: 120.50 + 300.00 (April); 10.00 + 700.00 (July).
    // Balance: (1000 + 1000 + 50 + 80) - (300 + 25).
    QCOMPARE(results(app), (QStringList{QStringLiteral("420.50"), QStringLiteral("710.00"), QStringLiteral("1805.00")}));
    QCOMPARE(app.boxes().count(), 0);
}

void tst_consultation::periodWithoutOperation_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::newRow("a year without operation") << QStringLiteral("1999") << QStringLiteral("3");
    QTest::newRow("a month without operation") << QStringLiteral("2005") << QStringLiteral("5");
    // The month is not checked against 1 to 12. The number 13 simply matches no record and gives
    // zeros without a box, just as an ordinary month with no operation does.
    QTest::newRow("month 13") << QStringLiteral("2005") << QStringLiteral("13");
}

void tst_consultation::periodWithoutOperation()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    QVERIFY(consult(app, year, month));
    // A sum over no record gives "0.00" in each place, not an empty text, so the balance can read
    // all four totals and no conversion warning appears.
    QCOMPARE(results(app), (QStringList{QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00")}));
    QCOMPARE(app.boxes().count(), 0);
}

// The result boxes show the register windows' amount texts as they are, in their exponent
// form and with the sign of a negative zero too.
void tst_consultation::totalTextsCopiedUnchanged()
{
    AppFixture app;
    // An amount of -0.001 rounds to zero at two decimals but keeps its minus sign, which is how
    // "-0.00" comes about.
    app.insert(sortiesregul, {row(QStringLiteral("Remboursement"), 2005, 3, -0.001, false)});
    app.insert(sortiesiregul, {row(QStringLiteral("Château"), 2005, 3, 2e36, false)});
    // This is the only record that enters the balance, since the two outgoings are not done. The
    // balance is therefore 2e36 - 0, written in the same exponent form as the total.
    app.insert(entreiregul, {row(QStringLiteral("Héritage"), 2005, 3, 2e36, true)});
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    // The leading space of " 2.0E+0036" stands where a minus sign would, and is part of the text.
    // Trimming it on the way to the result box would fail here.
    QCOMPARE(results(app), (QStringList{QStringLiteral("-0.00"), QStringLiteral(" 2.0E+0036"), QStringLiteral(" 2.0E+0036")}));
    QCOMPARE(app.boxes().count(), 0);
}

void tst_consultation::emptyYearChangesNothing()
{
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    // A successful consultation comes first, so that unchanged results means kept figures and not
    // boxes that were empty all along.
    const QStringList before = results(app);

    // A filter the user left in the regular register, and a month typed in its totals panel.
    QVERIFY(app.click(app.form1(), "Button1"));
    QVERIFY(QTest::qWaitForWindowExposed(app.form2()));
    QVERIFY(app.click(app.form2(), "Button9"));
    QVERIFY(app.form2()->Table1().filtered());
    AppFixture::type(edit(app.form2(), "TotalMoisEdit2"), QStringLiteral("7"));
    QVERIFY(app.click(app.form2(), "Button22"));
    // All four panels are captured after the month 7 was typed, so a reset of any one of them,
    // even a partial one, shows up in the comparisons below.
    const QStringList panels[] = {totalsPanel(app.form2(), Half::Incomes), totalsPanel(app.form2(), Half::Outgoings),
                                  totalsPanel(app.form3(), Half::Incomes), totalsPanel(app.form3(), Half::Outgoings)};
    // Taken while the filter is on, so an equal count later means that the same filter still
    // applies and was not switched off and on with another condition.
    const int rowCount = app.form2()->Table1().rowCount();

    QVERIFY(consult(app, QString(), QStringLiteral("3")));
    // A missing year is refused with a plain warning before any table or panel is touched. This
    // differs from a year that is no number, which gets as far as the first total.
    QCOMPARE(app.boxes().count(), 1);
    const BoxRequest &box = app.boxes().last();
    QCOMPARE(box.text, QStringLiteral("Au minimum entrez une année (valide)"));
    QCOMPARE(box.caption, QStringLiteral("Avertissement"));
    QCOMPARE(box.buttons, BoxButtons::Ok);
    QCOMPARE(box.icon, BoxIcon::None);
    QCOMPARE(box.owner, static_cast<QWidget *>(app.form1()));

    QCOMPARE(results(app), before);
    QCOMPARE(totalsPanel(app.form2(), Half::Incomes), panels[0]);
    QCOMPARE(totalsPanel(app.form2(), Half::Outgoings), panels[1]);
    QCOMPARE(totalsPanel(app.form3(), Half::Incomes), panels[2]);
    QCOMPARE(totalsPanel(app.form3(), Half::Outgoings), panels[3]);
    QVERIFY(app.form2()->Table1().filtered());
    QCOMPARE(app.form2()->Table1().rowCount(), rowCount);
}

void tst_consultation::inputThatIsNoNumber_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    // The text that the error message must quote. In the "month abc" row the year is valid, so the
    // message has to name the month and not the year.
    QTest::addColumn<QString>("refused");
    QTest::newRow("year abc") << QStringLiteral("abc") << QStringLiteral("3") << QStringLiteral("abc");
    QTest::newRow("month abc") << QStringLiteral("2005") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("year with a quote") << QStringLiteral("20'05") << QString() << QStringLiteral("20'05");
    QTest::newRow("month with a comma") << QStringLiteral("2005") << QStringLiteral("3,5x") << QStringLiteral("3,5x");
}

// The totals fail in the first hidden total command: the result boxes keep their texts and
// the regular register's outgoing totals panel shows what it was given.
void tst_consultation::inputThatIsNoNumber()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, refused);
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    const QStringList before = results(app);
    // Taken after the good consultation, when the panel has been reset. Any later run of the
    // irregular totals would write into it.
    const QStringList irregularPanel = totalsPanel(app.form3(), Half::Outgoings);
    QCOMPARE(app.boxes().count(), 0);

    QVERIFY(consult(app, year, month));
    // The error reaches the user as one box and the click still returns normally, so a failed
    // total does not bring down the application.
    QCOMPARE(app.boxes().count(), 1);
    const BoxRequest &box = app.boxes().last();
    QCOMPARE(box.caption, QStringLiteral("Brelo Money"));
    QCOMPARE(box.icon, BoxIcon::Error);
    QCOMPARE(box.text, QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte.").arg(refused));

    QCOMPARE(results(app), before);
    // "F" is the flag code for operations not done, the first total asked for. Year and month were
    // already filled in, and the result stays empty because the command failed before it had a
    // sum.
    QCOMPARE(totalsPanel(app.form2(), Half::Outgoings), (QStringList{year, month, QStringLiteral("F"), QString()}));
    // The refusal comes before the filter takes hold, so the table still lists all four of its
    // records.
    QVERIFY(!app.form2()->Table2().filtered());
    QCOMPARE(app.form2()->Table2().rowCount(), 4);
    // Nothing after the first total command ran.
    QCOMPARE(totalsPanel(app.form3(), Half::Outgoings), irregularPanel);
}

// A balance beyond the largest double is an error, not an infinity; the consultation ends
// there, before the balance and the second reset.
void tst_consultation::overflowEndsTheConsultation()
{
    AppFixture app;
    // Each total alone fits in a double, whose largest value is about 1.8e308. Only their sum,
    // 2e308, goes beyond it, so the failure happens while the incomes are added and not while a
    // register is totalled.
    app.insert(entreregul, {row(QStringLiteral("Trésor"), 2005, 3, 1e308, true)});
    app.insert(entreiregul, {row(QStringLiteral("Trésor"), 2005, 3, 1e308, true)});
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    QCOMPARE(app.boxes().count(), 1);
    QCOMPARE(app.boxes().last().text, QStringLiteral("Débordement en virgule flottante."));
    QCOMPARE(app.boxes().last().caption, QStringLiteral("Brelo Money"));
    // The first two boxes were filled before the balance was reckoned. The third is empty because
    // no earlier consultation had written to it.
    QCOMPARE(results(app), (QStringList{QStringLiteral("0.00"), QStringLiteral("0.00"), QString()}));
    // The last total leaves its filter on this table, and the reset that would lift it comes after
    // the balance, so it is not reached.
    QVERIFY(app.form3()->Table2().filtered());
}

// After a consultation no register table is filtered, each stands on its first record, and
// every totals panel holds the main window's year only; a register window shown again
// lists all its records.
void tst_consultation::registersLeftUnfiltered()
{
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    // Filters the user left in both registers, by a filter panel and by a totals panel.
    QVERIFY(app.click(app.form1(), "Button1"));
    // The next click goes to a button of the window just opened, so the test waits until that
    // window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(app.form2()));
    QVERIFY(app.click(app.form2(), "Button9"));
    QVERIFY(app.click(app.form2(), "Button21"));
    QVERIFY(QTest::qWaitForWindowExposed(app.form3()));
    // "V" is the flag code for operations done, the counterpart of "F".
    AppFixture::type(edit(app.form3(), "TotalBoolEdit2"), QStringLiteral("V"));
    QVERIFY(app.click(app.form3(), "Button27"));
    QVERIFY(app.form2()->Table1().filtered());
    QVERIFY(app.form3()->Table2().filtered());
    QVERIFY(app.click(app.form3(), "Button22"));
    QCOMPARE(app.boxes().count(), 0);

    // A filter left on for 2004 could not go unnoticed: it would leave one record in the regular
    // incomes and none in the other three tables, against the 4, 4, 2 and 3 expected below.
    QVERIFY(consult(app, QStringLiteral("2004"), QStringLiteral("3")));
    QCOMPARE(app.boxes().count(), 0);
    // Full record counts in the order of allTables(): regular incomes, regular outgoings,
    // irregular incomes, irregular outgoings.
    const int records[] = {4, 4, 2, 3};
    const QList<TableOf> tables = allTables(app);
    for (int i = 0; i < tables.size(); ++i) {
        Table &table = tableOf(tables[i]);
        QVERIFY2(!table.filtered(), tables[i].label);
        QCOMPARE(table.rowCount(), records[i]);
        QCOMPARE(table.currentRow(), 0);
        // The month typed in the main window, 3, is not left in the panels. Flag and result are
        // cleared too, including the "V" the user had entered.
        QCOMPARE(totalsPanel(tables[i].window, tables[i].half),
                 (QStringList{QStringLiteral("2004"), QString(), QString(), QString()}));
    }

    QVERIFY(app.click(app.form1(), "Button1"));
    QVERIFY(QTest::qWaitForWindowExposed(app.form2()));
    // The grids are checked besides the tables, since what the user sees is the view's own row
    // count and current row.
    const auto grids = app.form2()->findChildren<QTableView *>();
    QCOMPARE(grids.size(), 2);
    for (QTableView *grid : grids) {
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->currentIndex().row(), 0);
    }
}

// A blank record still pending in a register table is settled, so dropped, by the first
// filter switch on it; the edit panel stays as it was.
void tst_consultation::pendingBlankRecordDropped()
{
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    RegisterHalf &incomes = app.form2()->half(Half::Incomes);
    // Called directly because the register window is hidden at this point and no user click is
    // needed to start the blank record.
    incomes.nouveauClick();
    QCOMPARE(app.form2()->Table1().state(), Table::State::Insert);
    // isVisibleTo asks whether the panel would show if its window did. Plain isVisible() would be
    // false here whatever the panel's state, because the window is hidden.
    QVERIFY(incomes.editPanel->isVisibleTo(app.form2()));

    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    QCOMPARE(results(app), (QStringList{QStringLiteral("120.50"), QStringLiteral("10.00"), QStringLiteral("725.00")}));
    // Back in Browse with four rows: the blank record was given up rather than posted, so it adds
    // nothing to the totals either.
    QCOMPARE(app.form2()->Table1().state(), Table::State::Browse);
    QCOMPARE(app.form2()->Table1().rowCount(), 4);
    QVERIFY(incomes.editPanel->isVisibleTo(app.form2()));
    QCOMPARE(app.boxes().count(), 0);
    app.stop();
    // The file is checked as well as the table, so a blank record written and then merely hidden
    // would be found.
    QCOMPARE(readRows(app.path(entreregul)).size(), 4);
}

void tst_consultation::registerWindowsStayHidden()
{
    AppFixture app;
    insertWorkedExample(app);
    QVERIFY(app.start());
    // Built after start(), so only what the consultation itself does to the two windows is
    // counted.
    ShowCounter counter{app.form2(), app.form3()};
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    QCOMPARE(counter.shows, 0);
    QVERIFY(!app.form2()->isVisible());
    QVERIFY(!app.form3()->isVisible());
    QVERIFY(app.form1()->isVisible());
}

void tst_consultation::readingTotalTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    // Reckoned with the text in one place and "0.00" in the other three. The sign turns between
    // the columns because outgoings are subtracted: 12.50 as an income gives 12.50, as an outgoing
    // -12.50.
    QTest::addColumn<QString>("asIncome");   // the balance with the text as a and b, others 0.00
    QTest::addColumn<QString>("asOutgoing"); // ... as c and d
    struct Case
    {
        const char *tag;
        QString text;
        bool reads;
        QString asIncome, asOutgoing;
    };
    // Expected for each text that does not read, since it counts as 0, and also for "-0.00", which
    // reads but must lose its sign in the balance.
    const QString zero = QStringLiteral("0.00");
    const Case cases[] = {
        {"12.50", QStringLiteral("12.50"), true, QStringLiteral("12.50"), QStringLiteral("-12.50")},
        {"-75.00", QStringLiteral("-75.00"), true, QStringLiteral("-75.00"), QStringLiteral("75.00")},
        {"-0.00", QStringLiteral("-0.00"), true, zero, zero},
        {"exponent form", QStringLiteral(" 2.0E+0036"), true, QStringLiteral(" 2.0E+0036"), QStringLiteral("-2.0E+0036")},
        {"empty", QString(), false, zero, zero},
        {"Nan", QStringLiteral("Nan"), false, zero, zero},
        {"+Inf", QStringLiteral("+Inf"), false, zero, zero},
        {"-Inf", QStringLiteral("-Inf"), false, zero, zero},
        {"abc", QStringLiteral("abc"), false, zero, zero},
        {"1.5x", QStringLiteral("1.5x"), false, zero, zero},
        {"comma", QStringLiteral("12,50"), false, zero, zero},
    };
    // Every text is tried under both locales with the same expectation. "12,50" must therefore
    // fail under French too, although the comma is the decimal separator there.
    for (const QLocale &locale : {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::UnitedStates)})
        for (const Case &c : cases)
            QTest::addRow("%s %s", c.tag, qPrintable(locale.name()))
                << locale << c.text << c.reads << c.asIncome << c.asOutgoing;
}

// Each of the four places in turn: a text that does not read counts 0 and is reported
// once; "." is the separator whatever the user's locale.
void tst_consultation::readingTotalTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(QString, asIncome);
    QFETCH(QString, asOutgoing);
    // Replaces the default that init() has just set, and holds until init() runs again for the
    // next row.
    QLocale::setDefault(locale);
    QWidget owner;
    const QString zero = QStringLiteral("0.00");
    for (int place = 0; place < 4; ++place) {
        // A fresh recorder for each place, so a count of 1 belongs to this reckoning alone.
        BoxRecorder boxes;
        ConsultationTotals totals{zero, zero, zero, zero};
        // Pointers to the four members let the loop put the text in each in turn. Places 0 and 1
        // are incomes and 2 and 3 outgoings, which is what the test on place < 2 relies on.
        QString *places[] = {&totals.a, &totals.b, &totals.c, &totals.d};
        *places[place] = text;
        const QString balance = amountText(consultationBalance(totals, &owner));
        QCOMPARE(balance, place < 2 ? asIncome : asOutgoing);
        QCOMPARE(boxes.count(), reads ? 0 : 1);
        if (!reads) {
            QCOMPARE(boxes.last().text, QStringLiteral("Erreur conversion string to real"));
            QCOMPARE(boxes.last().caption, QStringLiteral("Avertissement"));
            QCOMPARE(boxes.last().buttons, BoxButtons::Ok);
            QCOMPARE(boxes.last().owner, &owner);
        }
    }
}

void tst_consultation::oneWarningHoweverManyFail()
{
    QWidget owner;
    {
        BoxRecorder boxes;
        // All four texts fail, yet a single box is raised: the warning covers the whole reckoning,
        // not each text.
        const double balance = consultationBalance({QStringLiteral("Nan"), QString(), QStringLiteral("+Inf"),
                                                    QStringLiteral("1.5x")}, &owner);
        QCOMPARE(amountText(balance), QStringLiteral("0.00"));
        QCOMPARE(boxes.count(), 1);
    }
    {
        // The texts that read still count: (100.00 + 0) - (0 + 25.50).
        BoxRecorder boxes;
        // One income and one outgoing fail here, so both sides go on with the text that did read:
        // 100.00 - 25.50 = 74.50.
        const double balance = consultationBalance({QStringLiteral("100.00"), QStringLiteral("-Inf"), QStringLiteral("abc"),
                                                    QStringLiteral("25.50")}, &owner);
        QCOMPARE(amountText(balance), QStringLiteral("74.50"));
        QCOMPARE(boxes.count(), 1);
    }
    {
        // Balance is incomes minus outgoings, not the reverse.
        BoxRecorder boxes;
        const double balance = consultationBalance({QStringLiteral("1000.00"), QStringLiteral("50.00"),
                                                    QStringLiteral("300.00"), QStringLiteral("25.00")}, &owner);
        QCOMPARE(amountText(balance), QStringLiteral("725.00"));
        QCOMPARE(boxes.count(), 0);
    }
}

void tst_consultation::balanceInCents_data()
{
    QTest::addColumn<QString>("a"); // regular incomes booked
    QTest::addColumn<QString>("b"); // irregular incomes booked
    QTest::addColumn<QString>("c"); // regular outgoings done
    QTest::addColumn<QString>("d"); // irregular outgoings done
    QTest::addColumn<QString>("balance");
    struct Case
    {
        // Amounts are kept as texts because that is how consultationBalance receives them. A
        // double here would bring in the very rounding that these cases are about.
        const char *tag, *a, *b, *c, *d, *balance;
    };
    // The balanced months are ones whose double reckoning ends a hair below zero ("-0.00").
    const Case cases[] = {
        {"balanced, 1735.35 against 1199.38 + 535.97", "1735.35", "0.00", "1199.38", "535.97", "0.00"},
        {"balanced, 0.30 against 0.10 + 0.20", "0.30", "0.00", "0.10", "0.20", "0.00"},
        {"balanced, 0.10 + 0.20 against 0.30", "0.10", "0.20", "0.30", "0.00", "0.00"},
        {"balanced, four totals", "329.20", "3053.38", "510.82", "2871.76", "0.00"},
        {"balanced, four totals again", "1505.82", "203.11", "1279.77", "429.16", "0.00"},
        {"balanced, incomes in the irregular register", "0.00", "2174.57", "1456.68", "717.89", "0.00"},
        {"balanced, negative totals", "-0.10", "-0.20", "-0.30", "0.00", "0.00"},
        {"balanced, all zero written -0.00", "-0.00", "0.00", "-0.00", "0.00", "0.00"},
        {"worked example", "1000.00", "50.00", "300.00", "25.00", "725.00"},
        {"worked example, deficit", "100.00", "0.00", "150.00", "25.00", "-75.00"},
        {"one cent short", "1735.35", "0.00", "1199.38", "535.98", "-0.01"},
        {"one cent short, small", "0.29", "0.00", "0.10", "0.20", "-0.01"},
        {"one cent over", "0.31", "0.00", "0.10", "0.20", "0.01"},
        {"incomes minus outgoings", "0.00", "0.00", "0.05", "0.00", "-0.05"},
        {"large, to the cent", "70000000000000.01", "0.00", "0.02", "0.00", "69999999999999.99"},
    };
    // The texts are plain ASCII, so fromLatin1 carries them over unchanged.
    for (const Case &c : cases)
        QTest::newRow(c.tag) << QString::fromLatin1(c.a) << QString::fromLatin1(c.b) << QString::fromLatin1(c.c)
                             << QString::fromLatin1(c.d) << QString::fromLatin1(c.balance);
}

// Totals in fixed form are whole cents, and the balance is reckoned in them: a month that
// balances reads 0.00, never -0.00.
void tst_consultation::balanceInCents()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, c);
    QFETCH(QString, d);
    QFETCH(QString, balance);
    QWidget owner;
    BoxRecorder boxes;
    // An exact text comparison, so "-0.00" fails against "0.00" although the numbers are equal. In
    // doubles 0.30 - (0.10 + 0.20) is about -5.6e-17 and would print with the minus sign, while in
    // cents it is 30 - (10 + 20) = 0.
    QCOMPARE(amountText(consultationBalance({a, b, c, d}, &owner)), balance);
    QCOMPARE(boxes.count(), 0);
}

void tst_consultation::exponentFormKeepsDoubleReckoning_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("d");
    // Written by amountText itself, so the rows below use the form in which such a total would
    // really arrive.
    const QString huge = amountText(1e308);
    QTest::newRow("income in exponent form") << QStringLiteral(" 2.0E+0036") << QStringLiteral("0.10")
                                             << QStringLiteral("0.20") << QStringLiteral("0.30");
    QTest::newRow("outgoing in exponent form") << QStringLiteral("0.30") << QStringLiteral("0.00")
                                               << QStringLiteral("0.10") << QStringLiteral("-2.0E+0036");
    // At 1.3e36 the 0.30 is far below the precision of a double and vanishes on both sides.
    QTest::newRow("both sides in exponent form") << QStringLiteral(" 1.3E+0036") << QStringLiteral("0.30")
                                                 << QStringLiteral(" 1.3E+0036") << QStringLiteral("0.30");
    // The sum of the incomes is already too large, so the error comes before any subtraction.
    QTest::newRow("overflow of the incomes") << huge << huge << QStringLiteral("0.00") << QStringLiteral("0.00");
    // Incomes and outgoings each fit, and only 1e308 - (-1e308) goes beyond the range. The text is
    // trimmed first so that the minus sign takes the place of the leading space.
    QTest::newRow("overflow of the balance") << huge << QStringLiteral("0.00") << QStringLiteral("-") + huge.trimmed()
                                             << QStringLiteral("0.00");
}

// A total in exponent form is beyond cents: the balance is the double reckoning it always
// was, with its overflow error.
void tst_consultation::exponentFormKeepsDoubleReckoning()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, c);
    QFETCH(QString, d);
    // Turns a reckoning into a text, either the amount or the error's message. A row that
    // overflows can then be compared like the others, instead of the exception leaving the test.
    const auto reckon = [](const std::function<double()> &f) {
        try {
            return amountText(f());
        } catch (const AppError &e) {
            return e.message();
        }
    };
    // The expected text is worked out here with the checked double operations, not written in the
    // rows. Each text must be readable, since the results of readAmountText are dereferenced
    // without a test.
    const QString doubles = reckon([&] {
        const double value[4] = {*readAmountText(a), *readAmountText(b), *readAmountText(c), *readAmountText(d)};
        const double out = checkedAdd(value[2], value[3]);
        return checkedSub(checkedAdd(value[0], value[1]), out);
    });
    QWidget owner;
    BoxRecorder boxes;
    QCOMPARE(reckon([&] { return consultationBalance({a, b, c, d}, &owner); }), doubles);
    QCOMPARE(boxes.count(), 0);
}

void tst_consultation::balancedMonthThroughTheWindows_data()
{
    // Taken off the salary. The outgoings done come to 1199.38 + 535.97 = 1735.35, so 0.01 leaves
    // 1735.34 and a balance of -0.01.
    QTest::addColumn<double>("shortBy");
    QTest::addColumn<QString>("balance");
    QTest::newRow("balanced") << 0.0 << QStringLiteral("0.00");
    QTest::newRow("one cent short") << 0.01 << QStringLiteral("-0.01");
}

// Salary against rent and insurance, booked and done in both registers, to the cent.
void tst_consultation::balancedMonthThroughTheWindows()
{
    QFETCH(double, shortBy);
    QFETCH(QString, balance);
    AppFixture app;
    // Subtracting in doubles may not give exactly 1735.34, but the total reaches the balance as a
    // text with two decimals, which settles it to the cent.
    app.insert(entreregul, {row(QStringLiteral("Salaire"), 2005, 3, 1735.35 - shortBy, true),
                            row(QStringLiteral("Prime"), 2005, 3, 99.0, false)});
    app.insert(sortiesregul, {row(QStringLiteral("Loyer"), 2005, 3, 1199.38, true)});
    app.insert(sortiesiregul, {row(QStringLiteral("Assurance"), 2005, 3, 535.97, true),
                               row(QStringLiteral("Garage"), 2005, 3, 40.0, false)});
    QVERIFY(app.start());
    QVERIFY(consult(app, QStringLiteral("2005"), QStringLiteral("3")));
    // The first box is 0.00 because the only regular outgoing is done. The 40.00 not done shows in
    // the second box alone, and the 99.00 not booked appears nowhere.
    QCOMPARE(results(app), (QStringList{QStringLiteral("0.00"), QStringLiteral("40.00"), balance}));
    QCOMPARE(app.boxes().count(), 0);
}

// Supplies a main() that creates the QApplication before any test runs, which the widgets need.
// The moc file is included after it because the Q_OBJECT classes are defined in this source file
// and not in a header.
QTEST_MAIN(tst_consultation)
#include "tst_consultation.moc"
