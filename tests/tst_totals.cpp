// The totals panel of the register halves ("Calculer" and "X") and the hidden total
// commands that the monthly consultation runs through it, driven through the real windows:
// the filter texts built, the totals and the order they are summed in, the refused texts,
// the empty-year warning, overflow, and the settling of a pending change.
#include "appfixture.h"
#include "halfcases.h"
#include "recorder.h"
#include "registersession.h"

#include "errors.h"
#include "mainwindow.h"
#include "registerwindow.h"
#include "table.h"

#include <QAbstractItemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace brelo;
using namespace brelo::test;

namespace {

// The same records in all four tables. Amounts are exact in binary, so each total has one
// right text; the 2007 records tell the summing order apart (only last-then-first-onwards
// gives 1), and the 2008 ones overflow.
QList<Row> records()
{
    // D shares its month with A, B and E but not its year, and C shares the year but not the
    // month, so a lost clause changes the total. For 2007, adding from the first record on gives
    // 1e16 + 1, which rounds back to 1e16 because doubles of that size are 2 apart, and then 0
    // after J. Starting with J gives -1e16 + 1e16 = 0, and then 1 from I.
    return {row(QStringLiteral("A"), 2005.0, 3.0, 100.25, true),
            row(QStringLiteral("B"), 2005.0, 3.0, -250.5, false),
            row(QStringLiteral("C"), 2005.0, 4.0, 1234.5, true),
            row(QStringLiteral("D"), 2004.0, 3.0, 999.75, true),
            row(QStringLiteral("E"), 2005.0, 3.0, 50.0, true),
            row(QStringLiteral("G"), 2006.0, 1.0, -0.004, false),
            row(QStringLiteral("H"), 2007.0, 1.0, 1e16, true),
            row(QStringLiteral("I"), 2007.0, 1.0, 1.0, true),
            row(QStringLiteral("J"), 2007.0, 1.0, -1e16, true),
            row(QStringLiteral("K"), 2008.0, 1.0, 1.7e308, true),
            row(QStringLiteral("L"), 2008.0, 1.0, 1.7e308, true)};
}

// Taken from records() and in its order, so the expected unfiltered list follows the fixture when
// a record is added or moved.
QStringList everyRecord()
{
    QStringList out;
    for (const Row &r : records())
        out << r.operation.toString();
    return out;
}

// One label per character, so "ABE" gives A, B, E and an empty text gives an empty list. The
// pointer is read at once and must not be null. Give the letters in record order, since the lists
// are compared with the grid row by row.
QStringList ops(const char *letters)
{
    QStringList out;
    for (const char *c = letters; *c; ++c)
        out << QString(QLatin1Char(*c));
    return out;
}

// The register fixture started on the fixture records in every table file, with the
// totals panel's own views. The register window of the place is opened from the main
// window as the user does, unless the test wants it hidden.
class TotalsSession : public RegisterSession
{
public:
    // With showRegister false the session starts on the main window alone. Tests use that to type
    // the year and month there first, or to run a command on a register window that was not
    // opened.
    explicit TotalsSession(const Place &place, bool showRegister = true)
        : RegisterSession(place, Setup{records(), Files::Every, showRegister, {}})
    {
    }

    // The user's "Calculer" on the three boxes.
    [[nodiscard]] bool calculer(const QString &year, const QString &month, const QString &flag) const
    {
        // The result says only that the typing and the click could be done, so a refused total
        // also returns true and has to be checked through the boxes. The && chain stops at the
        // first box that cannot be typed in, and then nothing is clicked.
        const HalfNames &n = names();
        return type(n.totalYear, year) && type(n.totalMonth, month) && type(n.totalFlag, flag) && click(n.calculer);
    }

    // Reads the table's current record and not the grid, so tests compare it with gridCurrentRow()
    // to see that the two agree. With an empty view the tests expect an empty text.
    QString currentOperation() const { return table().fieldText(QStringLiteral("Operation")); }

    // The other half of the window keeps its own table and boxes as the window made them.
    void verifyOtherHalfUntouched() const
    {
        // The year box of an unused half already holds 2005 while its other boxes are empty. A
        // failing check here marks the test as failed but returns only from this method, so the
        // caller goes on to its next line.
        const HalfNames &n = names(otherHalf());
        QCOMPARE(registerHalf(otherHalf()).table().filter(), QString());
        QVERIFY(!registerHalf(otherHalf()).table().filtered());
        QCOMPARE(text(n.totalYear), QStringLiteral("2005"));
        QCOMPARE(text(n.totalMonth), QString());
        QCOMPARE(text(n.totalFlag), QString());
        QCOMPARE(text(n.total), QString());
    }
};

// One accepted "Calculer": the three texts typed and what they must lead to. The locale matters
// because it decides which decimal separator the year and month boxes accept.
struct TotalCase
{
    QByteArray tag;
    QString locale; // "fr" or "en"
    QString year, month, flag;
    QString filter; // %1 stands for the half's flag name in filter texts
    QString total;
    // Labels of the records that pass the filter, in table order. The last one is also the record
    // expected to be current afterwards.
    QStringList view;
};

// A refused "Calculer", after an optional earlier one that passed.
struct RefusedCase
{
    QByteArray tag;
    QString locale;
    // When not empty it must hold three texts, since refused() reads positions 0 to 2 without
    // looking at the size.
    QStringList before; // year, month, flag of the earlier "Calculer"; empty for none
    QString year, month, flag;
    // The whole text of the box, with the final full stop that the raised error's own message does
    // not have; hiddenTotalRefusedMonth() compares that message without it.
    QString errorBox;
    QString filter;     // %1 as above
    // False when the year or month is refused, as the filter is then off although its text may
    // remain. True for the overflow, which happens during the sum, after the filter was switched
    // on.
    bool filtered;
    QStringList view;
    QString current;
};

} // namespace

// addColumn and QFETCH carry column values through Qt's metatype system, which these lines make
// the types known to. The macro has to stand at global scope, outside the unnamed namespace that
// holds the two case types.
Q_DECLARE_METATYPE(Which)
Q_DECLARE_METATYPE(brelo::Half)
Q_DECLARE_METATYPE(TotalCase)
Q_DECLARE_METATYPE(RefusedCase)

class tst_totals : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row. French is the starting point because most rows expect the decimal
    // comma to be accepted and the point refused; a row that needs English sets it in the test
    // body.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    // Runs after a row even when it failed, so an English row does not leave its locale behind.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void calculer_data();
    void calculer();
    void refused_data();
    void refused();
    void emptyYearWarns_data();
    void emptyYearWarns();
    // The tests that share addPlaceRows() fetch just the "place" column and run once for each of
    // its rows, with the expected values written in the test itself.
    void twiceGivesTheSame_data() { addPlaceRows(); }
    void twiceGivesTheSame();
    void resetKeepsYearAndFilterText_data() { addPlaceRows(); }
    void resetKeepsYearAndFilterText();
    void resetOnUnfilteredTableMovesToFirst_data() { addPlaceRows(); }
    void resetOnUnfilteredTableMovesToFirst();
    void hiddenTotals_data();
    void hiddenTotals();
    void hiddenTotalRefusedMonth_data() { addPlaceRows(); }
    void hiddenTotalRefusedMonth();
    void pendingChangeSettled_data();
    void pendingChangeSettled();

private:
};

void tst_totals::calculer_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<TotalCase>("c");
    const QString fr = QStringLiteral("fr");
    const QString en = QStringLiteral("en");
    const QString y = QStringLiteral("2005");
    const QString m = QStringLiteral("3");
    const QString none;
    // The missing blank between the closing quote and AND belongs to the expected text. Filters
    // are compared character by character, so tidying it here would fail the rows.
    const QString march = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'");
    // The typed text goes into the filter as it is, but matching is by value: ' 2005' and, under
    // French, '2005,0' both find the records holding 2005.0. Only an exact V or F adds a flag
    // clause. Any other flag text is ignored without an error, so "v" gives the March total over
    // both values: 100.25 - 250.5 + 50 = -100.25. The month needs to be a number but not a real
    // month, so 13 passes and gives 0.00 over an empty view.
    const QList<TotalCase> cases{
        {"year", fr, y, none, none, QStringLiteral(" ANNEE = '2005'"), QStringLiteral("1134.25"), ops("ABCE")},
        {"year and month", fr, y, m, none, march, QStringLiteral("-100.25"), ops("ABE")},
        {"V", fr, y, m, QStringLiteral("V"), march + QStringLiteral("AND %1 = 'True'"), QStringLiteral("150.25"),
         ops("AE")},
        {"F", fr, y, m, QStringLiteral("F"), march + QStringLiteral("AND %1 = 'False'"), QStringLiteral("-250.50"),
         ops("B")},
        {"v is no flag code", fr, y, m, QStringLiteral("v"), march, QStringLiteral("-100.25"), ops("ABE")},
        {"f is no flag code", fr, y, m, QStringLiteral("f"), march, QStringLiteral("-100.25"), ops("ABE")},
        {"V and a blank is no flag code", fr, y, m, QStringLiteral("V "), march, QStringLiteral("-100.25"),
         ops("ABE")},
        {"Vrai is no flag code", fr, y, m, QStringLiteral("Vrai"), march, QStringLiteral("-100.25"), ops("ABE")},
        {"year and F, every month", fr, y, none, QStringLiteral("F"), QStringLiteral(" ANNEE = '2005'AND %1 = 'False'"),
         QStringLiteral("-250.50"), ops("B")},
        {"a month with no record", fr, y, QStringLiteral("13"), none, QStringLiteral(" ANNEE = '2005'AND MOIS = '13'"),
         QStringLiteral("0.00"), {}},
        {"a year with no record of the flag", fr, QStringLiteral("2006"), none, QStringLiteral("V"),
         QStringLiteral(" ANNEE = '2006'AND %1 = 'True'"), QStringLiteral("0.00"), {}},
        {"one record", fr, y, QStringLiteral("4"), none, QStringLiteral(" ANNEE = '2005'AND MOIS = '4'"),
         QStringLiteral("1234.50"), ops("C")},
        {"negative total above -0.005", fr, QStringLiteral("2006"), none, none, QStringLiteral(" ANNEE = '2006'"),
         QStringLiteral("-0.00"), ops("G")},
        {"last record first, then from the first on", fr, QStringLiteral("2007"), none, none,
         QStringLiteral(" ANNEE = '2007'"), QStringLiteral("1.00"), ops("HIJ")},
        {"blanks typed are kept", fr, QStringLiteral(" 2005"), QStringLiteral("3 "), none,
         QStringLiteral(" ANNEE = ' 2005'AND MOIS = '3 '"), QStringLiteral("-100.25"), ops("ABE")},
        {"decimal comma under French", fr, QStringLiteral("2005,0"), QStringLiteral("3,0"), QStringLiteral("V"),
         QStringLiteral(" ANNEE = '2005,0'AND MOIS = '3,0'AND %1 = 'True'"), QStringLiteral("150.25"), ops("AE")},
        {"decimal point under English", en, QStringLiteral("2005.0"), none, none,
         QStringLiteral(" ANNEE = '2005.0'"), QStringLiteral("1134.25"), ops("ABCE")},
        {"English amounts keep the point", en, y, m, QStringLiteral("F"), march + QStringLiteral("AND %1 = 'False'"),
         QStringLiteral("-250.50"), ops("B")},
    };
    // Every case runs on every place, and the place in the row name keeps the names distinct and
    // shows which half of which window failed.
    for (const Place &p : allPlaces())
        for (const TotalCase &c : cases)
            QTest::newRow((placeTag(p).toUtf8() + ": " + c.tag).constData()) << p << c;
}

void tst_totals::calculer()
{
    QFETCH(Place, place);
    QFETCH(TotalCase, c);
    // Set before the session is built, so that the windows are created and the texts read under
    // the same locale.
    QLocale::setDefault(localeNamed(c.locale));
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();

    QVERIFY(s.calculer(c.year, c.month, c.flag));

    // The box texts are the failure message, so a refused total shows its reason in the test log.
    QVERIFY2(s.boxes().count() == 0, qPrintable(s.boxes().texts().join(u'|')));
    QCOMPARE(s.text(n.total), c.total);
    // The half's flag name replaces %1, and a filter without %1 stays unchanged. The flag is
    // COMPTABILISE for the incomes and EFFECTUE for the outgoings, as the hidden total rows spell
    // out.
    QCOMPARE(s.table().filter(), c.filter.arg(flagName(place.half)));
    QVERIFY(s.table().filtered());
    QCOMPARE(s.gridOperations(), c.view);
    // The walk ends on the view's last record, which stays current and selected.
    const QString last = c.view.isEmpty() ? QString() : c.view.last();
    QCOMPARE(s.currentOperation(), last);
    // An empty view gives 0 - 1 = -1, which is how a grid without a current row reports itself, so
    // rows that match nothing need no case of their own.
    QCOMPARE(s.gridCurrentRow(), int(c.view.size()) - 1);
    // The input boxes are left as typed.
    QCOMPARE(s.text(n.totalYear), c.year);
    QCOMPARE(s.text(n.totalMonth), c.month);
    QCOMPARE(s.text(n.totalFlag), c.flag);
    s.verifyOtherHalfUntouched();
}

void tst_totals::refused_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<RefusedCase>("c");
    const QString fr = QStringLiteral("fr");
    const QString en = QStringLiteral("en");
    const QString none;
    const QString y = QStringLiteral("2005");
    const QStringList fresh;
    // The earlier total uses all three boxes, so its filter text has each clause and it can be
    // seen which part survives the refusal. Its texts have no decimal separator and pass under
    // both locales.
    const QStringList earlier{y, QStringLiteral("3"), QStringLiteral("V")};
    const QString earlierText = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'AND %1 = 'True'");
    // The rows pin down the order of the steps. A refused year leaves the earlier filter text
    // whole, so it is checked before the text is touched. A refused month leaves just " ANNEE =
    // '2005'", so the year clause is written before the month is checked. In both cases the filter
    // is off, the full list is back and the first record is current. For 2008 the sum starts on L
    // with 1.7e308 and adding K passes the largest double, about 1.8e308, which is why K is the
    // current record.
    const QList<RefusedCase> cases{
        {"quote in the year", fr, fresh, QStringLiteral("20'05"), none, none,
         QStringLiteral("'20'05' n'est pas une valeur en virgule flottante correcte."), none, false, everyRecord(),
         QStringLiteral("A")},
        {"letters in the year after a total", fr, earlier, QStringLiteral("abc"), QStringLiteral("3"),
         QStringLiteral("V"), QStringLiteral("'abc' n'est pas une valeur en virgule flottante correcte."),
         earlierText, false, everyRecord(), QStringLiteral("A")},
        {"letters in the month keep the year clause", fr, earlier, y, QStringLiteral("mars"), QStringLiteral("V"),
         QStringLiteral("'mars' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral(" ANNEE = '2005'"), false, everyRecord(), QStringLiteral("A")},
        {"quote in the month", fr, fresh, y, QStringLiteral("'3"), none,
         QStringLiteral("''3' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral(" ANNEE = '2005'"), false, everyRecord(), QStringLiteral("A")},
        {"decimal point under French", fr, fresh, QStringLiteral("2005.0"), none, none,
         QStringLiteral("'2005.0' n'est pas une valeur en virgule flottante correcte."), none, false,
         everyRecord(), QStringLiteral("A")},
        {"decimal comma under English", en, earlier, QStringLiteral("2005,0"), none, none,
         QStringLiteral("'2005,0' n'est pas une valeur en virgule flottante correcte."), earlierText, false,
         everyRecord(), QStringLiteral("A")},
        // The sum is checked at each addition: an overflow ends the command with the view
        // filtered and no total shown.
        {"overflowing sum", fr, earlier, QStringLiteral("2008"), none, none,
         QStringLiteral("Débordement en virgule flottante."), QStringLiteral(" ANNEE = '2008'"), true, ops("KL"),
         QStringLiteral("K")},
    };
    for (const Place &p : allPlaces())
        for (const RefusedCase &c : cases)
            QTest::newRow((placeTag(p).toUtf8() + ": " + c.tag).constData()) << p << c;
}

void tst_totals::refused()
{
    QFETCH(Place, place);
    QFETCH(RefusedCase, c);
    QLocale::setDefault(localeNamed(c.locale));
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();

    // The earlier total must really show a text. Otherwise the empty total box checked after the
    // refusal would prove nothing about it being cleared.
    if (!c.before.isEmpty()) {
        QVERIFY(s.calculer(c.before.at(0), c.before.at(1), c.before.at(2)));
        QVERIFY(!s.text(n.total).isEmpty());
        QCOMPARE(s.boxes().count(), 0);
    }
    QVERIFY(s.calculer(c.year, c.month, c.flag));

    // Exactly one box: the refusal is reported once, and the passed total before it added none.
    QCOMPARE(s.boxes().count(), 1);
    const BoxRequest &box = s.boxes().last();
    QCOMPARE(box.text, c.errorBox);
    QCOMPARE(box.caption, QStringLiteral("Brelo Money"));
    QCOMPARE(box.icon, BoxIcon::Error);
    QCOMPARE(box.buttons, BoxButtons::Ok);

    QCOMPARE(s.text(n.total), QString());
    QCOMPARE(s.table().filter(), c.filter.arg(flagName(place.half)));
    QCOMPARE(s.table().filtered(), c.filtered);
    // A refusal, even one in the middle of the sum, must leave the table browsing and ready for
    // the next command.
    QCOMPARE(s.table().state(), Table::State::Browse);
    QCOMPARE(s.gridOperations(), c.view);
    QCOMPARE(s.currentOperation(), c.current);
    // The expected row is the place of the current label in the expected view: A is row 0 of the
    // full list, K is row 0 of the two 2008 records.
    QCOMPARE(s.gridCurrentRow(), int(c.view.indexOf(c.current)));
    QCOMPARE(s.text(n.totalYear), c.year);
    QCOMPARE(s.text(n.totalMonth), c.month);
    QCOMPARE(s.text(n.totalFlag), c.flag);
    s.verifyOtherHalfUntouched();
}

void tst_totals::emptyYearWarns_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("earlierTotal");
    for (const Place &p : allPlaces()) {
        QTest::newRow((placeTag(p).toUtf8() + ": fresh").constData()) << p << false;
        QTest::newRow((placeTag(p).toUtf8() + ": after a total").constData()) << p << true;
    }
}

// A missing year is not handled like a bad one: the box is a warning with its own caption and no
// icon, in place of the error box that refused() expects. It still clears the total, switches the
// filter off and goes to the first record, and it keeps the old filter text.
void tst_totals::emptyYearWarns()
{
    QFETCH(Place, place);
    QFETCH(bool, earlierTotal);
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();

    QString filterBefore;
    // Both branches leave the first record: the total ends on B, the only March 2005 record with a
    // false flag, and the button goes to the last record. The later check for A then shows that
    // the warning path moves the table itself.
    if (earlierTotal) {
        QVERIFY(s.calculer(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("F")));
        QCOMPARE(s.text(n.total), QStringLiteral("-250.50"));
        filterBefore = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'AND %1 = 'False'").arg(flagName(place.half));
    } else {
        QVERIFY(s.click(n.last));
    }
    QCOMPARE(s.boxes().count(), 0);

    // Month and flag are valid, so the empty year alone must cause the warning.
    QVERIFY(s.calculer(QString(), QStringLiteral("3"), QStringLiteral("F")));

    QCOMPARE(s.boxes().count(), 1);
    const BoxRequest &box = s.boxes().last();
    QCOMPARE(box.owner, static_cast<QWidget *>(s.window()));
    QCOMPARE(box.text, QStringLiteral("Au minimum entrez une année (valide)"));
    QCOMPARE(box.caption, QStringLiteral("Avertissement"));
    QCOMPARE(box.buttons, BoxButtons::Ok);
    QCOMPARE(box.icon, BoxIcon::None);

    QCOMPARE(s.text(n.total), QString());
    // Empty for the fresh row and the complete earlier text for the other one, so the warning
    // neither clears nor rebuilds the filter.
    QCOMPARE(s.table().filter(), filterBefore);
    QVERIFY(!s.table().filtered());
    QCOMPARE(s.gridOperations(), everyRecord());
    QCOMPARE(s.currentOperation(), QStringLiteral("A"));
    QCOMPARE(s.gridCurrentRow(), 0);
}

// Guards against clauses being added to the text of the run before: the second click starts with
// the filter already set and switched on, and must end with the same text, view and total.
void tst_totals::twiceGivesTheSame()
{
    QFETCH(Place, place);
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    const QString expression = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'AND %1 = 'True'").arg(flagName(place.half));

    QVERIFY(s.calculer(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("V")));
    QCOMPARE(s.table().filter(), expression);
    // A bare click, with the boxes still holding the texts typed for the first run.
    QVERIFY(s.click(n.calculer));
    QCOMPARE(s.boxes().count(), 0);
    QCOMPARE(s.table().filter(), expression);
    QCOMPARE(s.text(n.total), QStringLiteral("150.25"));
    QCOMPARE(s.gridOperations(), ops("AE"));
    QCOMPARE(s.currentOperation(), QStringLiteral("E"));
}

void tst_totals::resetKeepsYearAndFilterText()
{
    QFETCH(Place, place);
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    const QString expression = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'AND %1 = 'True'").arg(flagName(place.half));
    QVERIFY(s.calculer(QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("V")));
    QCOMPARE(s.currentOperation(), QStringLiteral("E"));

    // The order in which "X" changes things: the view first, then the three boxes.
    QStringList changes;
    // Folds repeats of the same source into one entry, since switching the filter off and moving
    // to the first record can send several signals. A view change coming after a box change would
    // still add a second "view" and fail the comparison.
    auto note = [&changes](const QString &what) {
        if (changes.isEmpty() || changes.last() != what)
            changes << what;
    };
    QObject::connect(&s.table(), &Table::currentRowChanged, s.window(), [&] { note(QStringLiteral("view")); });
    QObject::connect(&s.table(), &Table::rowsChanged, s.window(), [&] { note(QStringLiteral("view")); });
    // The year box is watched too although it is missing from the expected list, so even a brief
    // change to it would be noticed.
    for (const char *name : {n.total, n.totalMonth, n.totalFlag, n.totalYear})
        QObject::connect(s.edit(name), &QLineEdit::textChanged, s.window(),
                         [&note, name] { note(QLatin1String(name)); });

    QVERIFY(s.click(n.totalsReset));

    QCOMPARE(s.boxes().count(), 0);
    QCOMPARE(changes, (QStringList{QStringLiteral("view"), QLatin1String(n.total), QLatin1String(n.totalMonth),
                                   QLatin1String(n.totalFlag)}));
    QVERIFY(!s.table().filtered());
    // "X" switches the filter off but leaves its text in place; the next "Calculer" replaces it.
    QCOMPARE(s.table().filter(), expression);
    QCOMPARE(s.gridOperations(), everyRecord());
    QCOMPARE(s.currentOperation(), QStringLiteral("A"));
    QCOMPARE(s.text(n.total), QString());
    QCOMPARE(s.text(n.totalMonth), QString());
    QCOMPARE(s.text(n.totalFlag), QString());
    QCOMPARE(s.text(n.totalYear), QStringLiteral("2005"));

    // The year kept, "Calculer" alone gives the year's total over both flag values.
    QObject::disconnect(&s.table(), nullptr, s.window(), nullptr);
    QVERIFY(s.click(n.calculer));
    QCOMPARE(s.table().filter(), QStringLiteral(" ANNEE = '2005'"));
    QCOMPARE(s.text(n.total), QStringLiteral("1134.25"));
    s.verifyOtherHalfUntouched();
}

void tst_totals::resetOnUnfilteredTableMovesToFirst()
{
    QFETCH(Place, place);
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    // Moves off the first record first; on a fresh table the check for A would pass even if "X"
    // did nothing.
    QVERIFY(s.click(n.last));
    QCOMPARE(s.currentOperation(), QStringLiteral("L"));

    QVERIFY(s.click(n.totalsReset));

    QCOMPARE(s.boxes().count(), 0);
    QCOMPARE(s.currentOperation(), QStringLiteral("A"));
    QCOMPARE(s.gridCurrentRow(), 0);
    QVERIFY(!s.table().filtered());
    QCOMPARE(s.table().filter(), QString());
    QCOMPARE(s.text(n.totalYear), QStringLiteral("2005"));
}

namespace {
// Resultat totals the outgoings with flag F, Sorties the outgoings with V, and Entrees the incomes
// with V. The half and flag columns of the rows have to follow this pairing.
enum class Hidden { Resultat, Entrees, Sorties };
} // namespace
Q_DECLARE_METATYPE(Hidden)

void tst_totals::hiddenTotals_data()
{
    QTest::addColumn<Which>("window");
    QTest::addColumn<Hidden>("command");
    QTest::addColumn<QString>("month");   // typed in the main window, the year being 2005
    QTest::addColumn<Half>("half");
    QTest::addColumn<QString>("flagCode");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("view");

    const QString march = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'");
    for (Which w : {Which::Form2, Which::Form3}) {
        const QByteArray win = w == Which::Form2 ? "Form2." : "Form3.";
        // These names serve only the row tags. The test calls regentreClick() and regsortClick()
        // on whichever register window the row asks for.
        const QByteArray in = w == Which::Form2 ? "regentreClick" : "iregentreClick";
        const QByteArray out = w == Which::Form2 ? "regsortClick" : "iregsortClick";
        QTest::newRow((win + "resultatClick").constData()) << w << Hidden::Resultat << QStringLiteral("3") << Half::Outgoings
                                             << QStringLiteral("F") << march + QStringLiteral("AND EFFECTUE = 'False'")
                                             << QStringLiteral("-250.50") << ops("B");
        QTest::newRow((win + in).constData()) << w << Hidden::Entrees << QStringLiteral("3") << Half::Incomes
                                << QStringLiteral("V") << march + QStringLiteral("AND COMPTABILISE = 'True'")
                                << QStringLiteral("150.25") << ops("AE");
        QTest::newRow((win + out).constData()) << w << Hidden::Sorties << QStringLiteral("3") << Half::Outgoings
                                 << QStringLiteral("V") << march + QStringLiteral("AND EFFECTUE = 'True'")
                                 << QStringLiteral("150.25") << ops("AE");
        // An empty month drops the MOIS clause instead of being refused. For V this adds C to the
        // March records: 100.25 + 1234.5 + 50 = 1384.75.
        QTest::newRow((win + in + ", empty month: the whole year").constData())
            << w << Hidden::Entrees << QString() << Half::Incomes << QStringLiteral("V")
            << QStringLiteral(" ANNEE = '2005'AND COMPTABILISE = 'True'") << QStringLiteral("1384.75") << ops("ACE");
        QTest::newRow((win + "resultatClick, empty month: the whole year").constData())
            << w << Hidden::Resultat << QString() << Half::Outgoings << QStringLiteral("F")
            << QStringLiteral(" ANNEE = '2005'AND EFFECTUE = 'False'") << QStringLiteral("-250.50") << ops("B");
    }
}

void tst_totals::hiddenTotals()
{
    QFETCH(Which, window);
    QFETCH(Hidden, command);
    QFETCH(QString, month);
    QFETCH(Half, half);
    QFETCH(QString, flagCode);
    QFETCH(QString, filter);
    QFETCH(QString, total);
    QFETCH(QStringList, view);

    const Place place{window, half};
    TotalsSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    // Other texts in the panel first, so that each one the command writes shows.
    QVERIFY(s.type(n.totalYear, QStringLiteral("1999")));
    QVERIFY(s.type(n.totalMonth, QStringLiteral("7")));
    QVERIFY(s.type(n.totalFlag, QStringLiteral("x")));
    QVERIFY(s.click("Button22")); // back to the main window
    // The main window has to be on screen before its boxes are typed in, and the register window
    // hidden, as the commands are meant to work without showing it.
    QVERIFY(QTest::qWaitForWindowExposed(s.app().form1()));
    QVERIFY(!s.window()->isVisible());

    MainWindow *main = s.app().form1();
    QVERIFY(s.type(AppFixture::edit(main, "AnneeEdit"), QStringLiteral("2005")));
    QVERIFY(s.type(AppFixture::edit(main, "MoisEdit"), month));

    RegisterWindow *w = s.window();
    // Called directly and not through a click, as the window is hidden. The year and month come
    // from the main window's boxes, and the command writes them to the panel along with its own
    // flag code.
    switch (command) {
    case Hidden::Resultat: w->resultatClick(); break;
    case Hidden::Entrees: w->regentreClick(); break;
    case Hidden::Sorties: w->regsortClick(); break;
    }

    QCOMPARE(s.boxes().count(), 0);
    QVERIFY(!w->isVisible());
    QVERIFY(main->isVisible());
    QCOMPARE(s.text(n.totalYear), QStringLiteral("2005"));
    QCOMPARE(s.text(n.totalMonth), month);
    QCOMPARE(s.text(n.totalFlag), flagCode);
    QCOMPARE(s.text(n.total), total);
    // Each half has its own accessor for its total, and it must return the same text as the box.
    QCOMPARE(half == Half::Incomes ? w->TotalEditText() : w->TotalEdit2Text(), total);
    QCOMPARE(s.table().filter(), filter);
    QVERIFY(s.table().filtered());
    // last() needs a list that is not empty, so a row added to hiddenTotals_data() must match at
    // least one record.
    QCOMPARE(s.currentOperation(), view.last());
    s.verifyOtherHalfUntouched();
    // The other register window is another pair of tables.
    RegisterWindow *other = window == Which::Form2 ? s.app().form3() : s.app().form2();
    QVERIFY(!other->half(half).table().filtered());

    // Shown again, the window shows the filtered list on the last record.
    QVERIFY(s.openRegister());
    QCOMPARE(s.gridOperations(), view);
    QCOMPARE(s.gridCurrentRow(), int(view.size()) - 1);
}

// Shows how far a hidden total gets before a bad month stops it. The three boxes are already
// written and the year clause is in the filter text, but the filter is not on and no total is
// shown.
void tst_totals::hiddenTotalRefusedMonth()
{
    QFETCH(Place, place);
    TotalsSession s(place, false);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    MainWindow *main = s.app().form1();
    QVERIFY(s.type(AppFixture::edit(main, "AnneeEdit"), QStringLiteral("2005")));
    QVERIFY(s.type(AppFixture::edit(main, "MoisEdit"), QStringLiteral("abc")));

    RegisterWindow *w = s.window();
    // The command has no error handling of its own: the error reaches its caller.
    QString raised;
    // The month is refused by throwing out of the call. If nothing were thrown, raised would stay
    // empty and the comparison below would fail. The outgoings go through resultatClick(), hence
    // the F expected in their flag box.
    try {
        if (place.half == Half::Incomes)
            w->regentreClick();
        else
            w->resultatClick();
    } catch (const AppError &error) {
        raised = error.message();
    }
    QCOMPARE(raised, QStringLiteral("'abc' n'est pas une valeur en virgule flottante correcte"));
    QCOMPARE(s.boxes().count(), 0);
    QVERIFY(!w->isVisible());
    QCOMPARE(s.text(n.totalYear), QStringLiteral("2005"));
    QCOMPARE(s.text(n.totalMonth), QStringLiteral("abc"));
    QCOMPARE(s.text(n.totalFlag), place.half == Half::Incomes ? QStringLiteral("V") : QStringLiteral("F"));
    QCOMPARE(s.text(n.total), QString());
    QCOMPARE(s.table().filter(), QStringLiteral(" ANNEE = '2005'"));
    QVERIFY(!s.table().filtered());
}

namespace {
// The three ways into the totals code that can meet a record still being edited or inserted.
enum class TotalsCommand { Calculer, Reset, HiddenTotal };
} // namespace
Q_DECLARE_METATYPE(TotalsCommand)

void tst_totals::pendingChangeSettled_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<TotalsCommand>("command");
    QTest::addColumn<bool>("afterFailedSave"); // else after "Nouveau"
    const struct
    {
        const char *tag;
        TotalsCommand command;
    } commands[] = {{"Calculer", TotalsCommand::Calculer},
                    {"X", TotalsCommand::Reset},
                    {"hidden total", TotalsCommand::HiddenTotal}};
    // Each place meets each command twice, once with a new blank record pending and once with a
    // half-written change to an existing one.
    for (const Place &p : allPlaces())
        for (const auto &c : commands)
            for (bool failedSave : {false, true})
                QTest::newRow((placeTag(p).toUtf8() + ": " + c.tag + (failedSave ? " after a failed save" : " after Nouveau"))
                                  .constData())
                    << p << c.command << failedSave;
}

void tst_totals::pendingChangeSettled()
{
    QFETCH(Place, place);
    QFETCH(TotalsCommand, command);
    QFETCH(bool, afterFailedSave);

    TotalsSession s(place, false);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    // The main window's boxes, typed before leaving it, are what a hidden total reads.
    MainWindow *main = s.app().form1();
    // This has to come before openRegister(), and the empty month makes the hidden total cover the
    // whole year.
    QVERIFY(s.type(AppFixture::edit(main, "AnneeEdit"), QStringLiteral("2005")));
    QVERIFY(s.type(AppFixture::edit(main, "MoisEdit"), QString()));
    QVERIFY(s.openRegister());
    auto *panel = qobject_cast<QGroupBox *>(AppFixture::widget(s.window(), n.panel));
    QVERIFY(panel);

    if (afterFailedSave) {
        // A save stopped by its amount leaves the first record in edit state, its label
        // already written.
        QVERIFY(s.click(n.modifier));
        QVERIFY(s.type(n.operation, QStringLiteral("A bis")));
        QVERIFY(s.type(n.valeur, QStringLiteral("cent")));
        QVERIFY(s.click(n.valider));
        QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Valeur'")});
        QCOMPARE(s.table().state(), Table::State::Edit);
    } else {
        // The blank record shows up as one more grid row, 12 in place of 11, so the later view
        // check can tell that it has gone.
        QVERIFY(s.click(n.nouveau));
        QVERIFY(s.table().insertState());
        QCOMPARE(s.gridOperations().size(), everyRecord().size() + 1);
    }
    QVERIFY(panel->isVisible());
    // The failed save has left its own message; without clearing it the count of 0 below could not
    // hold.
    s.boxes().clear();

    QStringList view;
    QString total;
    switch (command) {
    case TotalsCommand::Calculer:
        QVERIFY(s.calculer(QStringLiteral("2005"), QString(), QString()));
        view = ops("ABCE");
        total = QStringLiteral("1134.25");
        break;
    // The total stays an empty text in this branch, which is what the box must show after "X".
    case TotalsCommand::Reset:
        QVERIFY(s.click(n.totalsReset));
        view = everyRecord();
        break;
    case TotalsCommand::HiddenTotal:
        // Both commands use the flag V, and all four tables hold the same records, so one view and
        // one total fit either half.
        if (place.half == Half::Incomes)
            s.window()->regentreClick();
        else
            s.window()->regsortClick();
        view = ops("ACE");
        total = QStringLiteral("1384.75");
        break;
    }

    QCOMPARE(s.boxes().count(), 0);
    QCOMPARE(s.table().state(), Table::State::Browse);
    QVERIFY(!s.table().insertState());
    // Neither the blank record nor the partly written one was kept.
    QCOMPARE(s.gridOperations(), view);
    QVERIFY(!s.gridOperations().contains(QStringLiteral("A bis")));
    QCOMPARE(s.text(n.total), total);
    // Only the table goes back to browsing. The window's buttons stay as the pending change had
    // set them, so "Nouveau" is still disabled.
    QVERIFY(panel->isVisible());
    QVERIFY(!AppFixture::button(s.window(), n.nouveau)->isEnabled());
}

// Supplies main() with a QApplication, which the real windows need. The moc file is included after
// it because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_totals)
#include "tst_totals.moc"
