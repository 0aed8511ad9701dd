// The filter panel of the register halves ("Filtrer" on the year, "Filtrer" on the year and
// the month, "Défiltrer"), driven through the real windows: the filter texts each command
// leaves in its table, the view and current record the grid then shows, the refused texts
// and what they leave behind, and the settling of a pending change.
#include "appfixture.h"
#include "halfcases.h"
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

using namespace brelo;
using namespace brelo::test;

namespace {

// The same records in all four tables, so that every half sees the same cases.
QList<Row> records()
{
    return {row(QStringLiteral("Loyer"), 2005.0, 3.0, 500.0, true),
            row(QStringLiteral("Salaire"), 2004.0, 3.0, 1200.0, false),
            row(QStringLiteral("EDF"), 2005.0, 4.0, 80.5, true),
            row(QStringLiteral("Gaz"), 2005.0, 3.0, 45.25, false),
            row(QStringLiteral("Impots"), 2006.0, 1.0, 300.0, true)};
}

const QStringList everyRecord{QStringLiteral("Loyer"), QStringLiteral("Salaire"), QStringLiteral("EDF"),
                              QStringLiteral("Gaz"), QStringLiteral("Impots")};
const QStringList records2005{QStringLiteral("Loyer"), QStringLiteral("EDF"), QStringLiteral("Gaz")};
const QStringList records2005March{QStringLiteral("Loyer"), QStringLiteral("Gaz")};

// The register fixture started on the fixture records in every table file.
class FilterSession : public RegisterSession
{
public:
    explicit FilterSession(const Place &place) : RegisterSession(place, Setup{records(), Files::Every, true, {}}) {}
};

// One user action on the filter panel, after typing the two boxes; or a move to the last
// record, so that a later move to the first one shows.
enum class Action { Year, Month, Unfilter, Last };

struct Step
{
    Action action;
    QString year;
    QString month;
};

Step yearCommand(const QString &year) { return {Action::Year, year, QString()}; }
Step monthCommand(const QString &year, const QString &month) { return {Action::Month, year, month}; }
Step unfilter() { return {Action::Unfilter, QStringLiteral("2005"), QString()}; }
Step toLast() { return {Action::Last, QString(), QString()}; }

// Steps from a freshly started program, and the state the last one leaves.
struct FilterCase
{
    QByteArray tag;
    QList<Step> steps;
    QString locale;       // "fr" or "en"
    QString errorBox;     // text of the default error box of the last step; empty for none
    QString filter;
    bool filtered;
    QStringList view;     // Operation texts of the grid's rows
    QString current;      // Operation of the current record; empty when there is none
};

} // namespace

Q_DECLARE_METATYPE(FilterCase)
Q_DECLARE_METATYPE(Action)

class tst_filterpanel : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void builtFilters_data();
    void builtFilters() { runCase(); }
    void refusedTexts_data();
    void refusedTexts() { runCase(); }
    void pendingChangeSettled_data();
    void pendingChangeSettled();
    void emptyYearAfterTotalLeavesTotalsText_data() { addPlaceRows(); }
    void emptyYearAfterTotalLeavesTotalsText();

private:
    static void addCases(const QList<FilterCase> &cases);
    static void runCase();
};

// One shared generator: every case runs on both halves of both windows.
void tst_filterpanel::addCases(const QList<FilterCase> &cases)
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<FilterCase>("c");
    for (const Place &p : allPlaces())
        for (const FilterCase &c : cases)
            QTest::newRow((placeTag(p).toUtf8() + ": " + c.tag).constData()) << p << c;
}

void tst_filterpanel::runCase()
{
    QFETCH(Place, place);
    QFETCH(FilterCase, c);
    QLocale::setDefault(localeNamed(c.locale));

    FilterSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();

    for (qsizetype i = 0; i < c.steps.size(); ++i) {
        const Step &step = c.steps.at(i);
        // Every step but the last must pass silently; the last may raise the expected box.
        s.app().boxes().clear();
        if (step.action == Action::Last) {
            QVERIFY(s.click(n.last));
        } else {
            QVERIFY(s.type(n.filterYear, step.year));
            QVERIFY(s.type(n.filterMonth, step.month));
            const char *button = step.action == Action::Year    ? n.filterYearButton
                               : step.action == Action::Month   ? n.filterMonthButton
                                                                : n.unfilter;
            QVERIFY(s.click(button));
            // No command changes the boxes.
            QCOMPARE(s.edit(n.filterYear)->text(), step.year);
            QCOMPARE(s.edit(n.filterMonth)->text(), step.month);
        }
        if (i + 1 < c.steps.size())
            QVERIFY2(s.app().boxes().count() == 0, qPrintable(s.app().boxes().texts().join(u'|')));
    }

    if (c.errorBox.isEmpty()) {
        QVERIFY2(s.app().boxes().count() == 0, qPrintable(s.app().boxes().texts().join(u'|')));
    } else {
        QCOMPARE(s.app().boxes().count(), 1);
        const BoxRequest &box = s.app().boxes().last();
        QCOMPARE(box.text, c.errorBox);
        QCOMPARE(box.caption, QStringLiteral("Brelo Money"));
        QCOMPARE(box.icon, BoxIcon::Error);
        QCOMPARE(box.buttons, BoxButtons::Ok);
    }

    QCOMPARE(s.table().filter(), c.filter);
    QCOMPARE(s.table().filtered(), c.filtered);
    QCOMPARE(s.table().state(), Table::State::Browse);
    QCOMPARE(s.gridOperations(place.half), c.view);
    QCOMPARE(s.table().fieldText(QStringLiteral("Operation")), c.current);
    QCOMPARE(s.gridCurrentRow(place.half), c.current.isEmpty() ? -1 : int(c.view.indexOf(c.current)));

    // The other half's table is another table: its filter is untouched.
    const Half other = otherHalf(place.half);
    QCOMPARE(s.window()->half(other).table().filter(), QString());
    QVERIFY(!s.window()->half(other).table().filtered());
    QCOMPARE(s.gridOperations(other), everyRecord);
}

void tst_filterpanel::builtFilters_data()
{
    const QString fr = QStringLiteral("fr");
    const QString en = QStringLiteral("en");
    const QString y2005 = QStringLiteral("2005");
    const QString none;
    const QString march = QStringLiteral("ANNEE = '2005'AND MOIS = '3'");
    addCases({
        {"year", {yearCommand(y2005)}, fr, none, QStringLiteral("ANNEE = '2005'"), true, records2005,
         QStringLiteral("Loyer")},
        {"year and month", {monthCommand(y2005, QStringLiteral("3"))}, fr, none, march, true, records2005March,
         QStringLiteral("Loyer")},
        {"another month", {monthCommand(y2005, QStringLiteral("4"))}, fr, none,
         QStringLiteral("ANNEE = '2005'AND MOIS = '4'"), true, {QStringLiteral("EDF")}, QStringLiteral("EDF")},
        {"year, empty month: year clause kept, filtering off", {toLast(), monthCommand(y2005, none)}, fr, none,
         QStringLiteral("ANNEE = '2005'"), false, everyRecord, QStringLiteral("Loyer")},
        {"empty year on a fresh table", {toLast(), yearCommand(none)}, fr, none, none, false, everyRecord,
         QStringLiteral("Loyer")},
        {"empty year keeps the last text", {monthCommand(y2005, QStringLiteral("3")), yearCommand(none)}, fr, none,
         march, false, everyRecord, QStringLiteral("Loyer")},
        {"both boxes empty, month command", {monthCommand(y2005, QStringLiteral("3")), monthCommand(none, none)},
         fr, none, march, false, everyRecord, QStringLiteral("Loyer")},
        // With an empty year box the month box is not looked at: no month clause is put
        // behind whatever text the table held.
        {"empty year, filled month: the year command alone",
         {monthCommand(y2005, QStringLiteral("3")), monthCommand(none, QStringLiteral("4"))}, fr, none, march,
         false, everyRecord, QStringLiteral("Loyer")},
        {"empty year, filled month on a fresh table", {toLast(), monthCommand(none, QStringLiteral("3"))}, fr, none,
         none, false, everyRecord, QStringLiteral("Loyer")},
        {"unfilter after a month", {monthCommand(y2005, QStringLiteral("3")), toLast(), unfilter()}, fr, none, march,
         false, everyRecord, QStringLiteral("Loyer")},
        {"unfilter on an unfiltered table moves to the first", {toLast(), unfilter()}, fr, none, none, false,
         everyRecord, QStringLiteral("Loyer")},
        {"the same year twice", {yearCommand(y2005), toLast(), yearCommand(y2005)}, fr, none,
         QStringLiteral("ANNEE = '2005'"), true, records2005, QStringLiteral("Loyer")},
        {"year after a month: no clause piles up", {monthCommand(y2005, QStringLiteral("3")), yearCommand(y2005)},
         fr, none, QStringLiteral("ANNEE = '2005'"), true, records2005, QStringLiteral("Loyer")},
        {"a year with no operations", {yearCommand(QStringLiteral("1999"))}, fr, none,
         QStringLiteral("ANNEE = '1999'"), true, {}, none},
        {"a month with no operations", {monthCommand(y2005, QStringLiteral("13"))}, fr, none,
         QStringLiteral("ANNEE = '2005'AND MOIS = '13'"), true, {}, none},
        {"blanks typed are kept", {monthCommand(QStringLiteral(" 2005 "), QStringLiteral("3 "))}, fr, none,
         QStringLiteral("ANNEE = ' 2005 'AND MOIS = '3 '"), true, records2005March, QStringLiteral("Loyer")},
        {"decimal comma under French", {yearCommand(QStringLiteral("2005,0"))}, fr, none,
         QStringLiteral("ANNEE = '2005,0'"), true, records2005, QStringLiteral("Loyer")},
        {"decimal point under English", {monthCommand(QStringLiteral("2005.0"), QStringLiteral("3.0"))}, en, none,
         QStringLiteral("ANNEE = '2005.0'AND MOIS = '3.0'"), true, records2005March, QStringLiteral("Loyer")},
    });
}

void tst_filterpanel::refusedTexts_data()
{
    const QString fr = QStringLiteral("fr");
    const QString en = QStringLiteral("en");
    const QString y2005 = QStringLiteral("2005");
    const QString none;
    addCases({
        // Doubled inside its quotes, the quote keeps the text well formed: the table names
        // the text as typed.
        {"quote in the year", {yearCommand(y2005), toLast(), yearCommand(QStringLiteral("20'05"))}, fr,
         QStringLiteral("'20'05' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral("ANNEE = '2005'"), true, records2005, QStringLiteral("Gaz")},
        {"letters in the year", {toLast(), yearCommand(QStringLiteral("abc"))}, fr,
         QStringLiteral("'abc' n'est pas une valeur en virgule flottante correcte."), none, false, everyRecord,
         QStringLiteral("Impots")},
        {"refused while filtering is off", {monthCommand(y2005, QStringLiteral("3")), unfilter(), toLast(),
                                            yearCommand(QStringLiteral("deux mille"))},
         fr, QStringLiteral("'deux mille' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral("ANNEE = '2005'AND MOIS = '3'"), false, everyRecord, QStringLiteral("Impots")},
        {"bad year ends the month command before the month",
         {toLast(), monthCommand(QStringLiteral("abc"), QStringLiteral("x"))}, fr,
         QStringLiteral("'abc' n'est pas une valeur en virgule flottante correcte."), none, false, everyRecord,
         QStringLiteral("Impots")},
        {"letters in the month: filtered on the year alone",
         {yearCommand(QStringLiteral("2004")), monthCommand(y2005, QStringLiteral("mars"))}, fr,
         QStringLiteral("'mars' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral("ANNEE = '2005'"), true, records2005, QStringLiteral("Loyer")},
        {"quote in the month", {monthCommand(y2005, QStringLiteral("3'"))}, fr,
         QStringLiteral("'3'' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral("ANNEE = '2005'"), true, records2005, QStringLiteral("Loyer")},
        {"decimal point under French", {yearCommand(y2005), toLast(), yearCommand(QStringLiteral("2005.0"))}, fr,
         QStringLiteral("'2005.0' n'est pas une valeur en virgule flottante correcte."),
         QStringLiteral("ANNEE = '2005'"), true, records2005, QStringLiteral("Gaz")},
        {"decimal comma under English", {toLast(), yearCommand(QStringLiteral("2005,0"))}, en,
         QStringLiteral("'2005,0' n'est pas une valeur en virgule flottante correcte."), none, false, everyRecord,
         QStringLiteral("Impots")},
    });
}

void tst_filterpanel::pendingChangeSettled_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("afterFailedSave"); // else after "Nouveau"
    QTest::addColumn<QStringList>("view");
    const struct
    {
        const char *tag;
        Action action;
        QStringList view;
    } actions[] = {{"year", Action::Year, records2005},
                   {"month", Action::Month, records2005March},
                   {"unfilter", Action::Unfilter, everyRecord}};
    for (const Place &p : allPlaces())
        for (const auto &a : actions)
            for (bool failedSave : {false, true})
                QTest::newRow((placeTag(p).toUtf8() + ": " + a.tag + (failedSave ? " after a failed save" : " after Nouveau"))
                                  .constData())
                    << p << a.action << failedSave << a.view;
}

void tst_filterpanel::pendingChangeSettled()
{
    QFETCH(Place, place);
    QFETCH(Action, action);
    QFETCH(bool, afterFailedSave);
    QFETCH(QStringList, view);

    FilterSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();
    auto *panel = qobject_cast<QGroupBox *>(AppFixture::widget(s.window(), n.panel));
    QVERIFY(panel);

    if (afterFailedSave) {
        // A save stopped by its amount leaves the first record in edit state, its label
        // already written.
        QVERIFY(s.click(n.modifier));
        QVERIFY(s.type(n.operation, QStringLiteral("Loyer bis")));
        QVERIFY(s.type(n.valeur, QStringLiteral("cinq cents")));
        QVERIFY(s.click(n.valider));
        QCOMPARE(s.app().boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Valeur'")});
        QCOMPARE(s.table().state(), Table::State::Edit);
    } else {
        QVERIFY(s.click(n.nouveau));
        QVERIFY(s.table().insertState());
        QCOMPARE(s.gridOperations(place.half).size(), everyRecord.size() + 1);
    }
    QVERIFY(panel->isVisible());
    s.app().boxes().clear();

    QVERIFY(s.type(n.filterYear, QStringLiteral("2005")));
    QVERIFY(s.type(n.filterMonth, QStringLiteral("3")));
    QVERIFY(s.click(action == Action::Year ? n.filterYearButton : action == Action::Month ? n.filterMonthButton : n.unfilter));

    QCOMPARE(s.app().boxes().count(), 0);
    QCOMPARE(s.table().state(), Table::State::Browse);
    QVERIFY(!s.table().insertState());
    // Neither the blank record nor the partly written one was kept.
    QCOMPARE(s.gridOperations(place.half), view);
    QCOMPARE(s.table().fieldText(QStringLiteral("Operation")), QStringLiteral("Loyer"));
    QVERIFY(panel->isVisible());
    QVERIFY(!AppFixture::button(s.window(), n.nouveau)->isEnabled());
}

// The totals panel leaves its own text in the shared table; the month command with an
// empty year box must not build on it.
void tst_filterpanel::emptyYearAfterTotalLeavesTotalsText()
{
    QFETCH(Place, place);
    FilterSession s(place);
    QVERIFY(s.started());
    const HalfNames &n = s.names();

    QVERIFY(s.type(n.totalYear, QStringLiteral("2005")));
    QVERIFY(s.type(n.totalMonth, QStringLiteral("3")));
    QVERIFY(s.type(n.totalFlag, QStringLiteral("V")));
    QVERIFY(s.click(n.calculer));
    const QString totalsText = QStringLiteral(" ANNEE = '2005'AND MOIS = '3'AND %1 = 'True'").arg(flagName(place.half));
    QCOMPARE(s.table().filter(), totalsText);
    QVERIFY(s.table().filtered());
    const QString total = s.edit(n.total)->text();
    QCOMPARE(total, QStringLiteral("500.00"));

    QVERIFY(s.type(n.filterYear, QString()));
    QVERIFY(s.type(n.filterMonth, QStringLiteral("4")));
    QVERIFY(s.click(n.filterMonthButton));

    QCOMPARE(s.app().boxes().count(), 0);
    QCOMPARE(s.table().filter(), totalsText);
    QVERIFY(!s.table().filtered());
    QCOMPARE(s.gridOperations(place.half), everyRecord);
    QCOMPARE(s.table().fieldText(QStringLiteral("Operation")), QStringLiteral("Loyer"));
    // The filter panel touches no other control: the last total stays shown.
    QCOMPARE(s.edit(n.total)->text(), total);
}

QTEST_MAIN(tst_filterpanel)
#include "tst_filterpanel.moc"
