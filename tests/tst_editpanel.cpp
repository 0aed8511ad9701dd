// The edit panel of the register halves: opening, cancelling, deleting and saving through
// the real windows, the enabling of the window's ways out, the flag texts, conversion
// failures, and what reaches the table files.
#include "appfixture.h"
#include "fixtures.h"
#include "halfcases.h"
#include "recorder.h"
#include "registersession.h"

#include "mainwindow.h"
#include "registerwindow.h"
#include "table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace brelo;
using namespace brelo::test;

namespace {

// Two kinds of checks rely on this text: a whole-box check in supprimer() and the lists of
// recorded texts elsewhere. Both compare it character for character, accents and the space before
// the question mark included, so a change of the window's wording has to be made here once.
QString deleteQuestion()
{
    return QStringLiteral("Etes-vous sûr de vouloir supprimer cette l'enregistrement de cette opération ?");
}

// Which of the controls that the edit panel commands drive are shown or enabled.
struct PanelState
{
    // The order of these eight bools is a contract. closedState, openState, afterDeleteState, the
    // states written out inside tests and state() all fill them by position, so two swapped fields
    // would still compile. The first two record whether a widget is visible, the other six whether
    // it is enabled.
    bool panel, copyButton, nouveau, supprimer, modifier, button21, button22, fichier;
    // Written field by field, so a field added to the struct must be added here and in describe()
    // too. Without that, a difference in the new control would compare as equal and pass
    // unnoticed.
    bool operator==(const PanelState &o) const
    {
        return panel == o.panel && copyButton == o.copyButton && nouveau == o.nouveau && supprimer == o.supprimer
            && modifier == o.modifier && button21 == o.button21 && button22 == o.button22 && fichier == o.fichier;
    }
};

// Gives failure messages a line that can be read against the expected one. closedState comes out
// as "panel 0 copyButton 1 Nouveau 1 Supprimer 1 Modifier 1 Button21 1 Button22 1 Fichier 1". The
// eight values go into a single arg() call, which must keep the order of the placeholders.
QString describe(const PanelState &s)
{
    auto yes = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral("panel %1 copyButton %2 Nouveau %3 Supprimer %4 Modifier %5 Button21 %6 Button22 %7 Fichier %8")
        .arg(yes(s.panel), yes(s.copyButton), yes(s.nouveau), yes(s.supprimer), yes(s.modifier), yes(s.button21),
             yes(s.button22), yes(s.fichier));
}

// The rows of the panel's state table that the tests reach.
constexpr PanelState closedState{false, true, true, true, true, true, true, true};
// While a panel is open its copy button is hidden, "Nouveau" is disabled, and Button21, Button22
// and the Fichier menu are shut. "Supprimer" and "Modifier" stay usable, which is what lets tests
// press "Modifier" a second time on an open panel.
constexpr PanelState openState{true, false, false, true, true, false, false, false};
// Differs from closedState in one place: "Supprimer" is disabled. The delete tests expect this
// state whichever answer the question got, so it tells how the panel was closed, not whether a
// record went.
constexpr PanelState afterDeleteState{false, true, true, false, true, true, true, true};

// The register fixture with the edit panel's own views: the state of the controls it
// drives, its boxes filled in order, a click on a grid row.
class EditSession : public RegisterSession
{
public:
    using RegisterSession::RegisterSession;

    // Types the first boxes of a half's open panel, in their order.
    [[nodiscard]] bool fill(Half half, const QStringList &texts) const
    {
        // Texts are matched to boxes by position, so a shorter list leaves the later boxes as they
        // are: four texts leave the flag box alone. An empty string is typed like any other text,
        // which is how a test empties a box. The list must not hold more than five texts, the
        // length of the array. On a failure the boxes before it have already been typed.
        const HalfNames &n = names(half);
        const char *boxes[] = {n.operation, n.annee, n.mois, n.valeur, n.flag};
        for (int i = 0; i < texts.size(); ++i) {
            if (!type(boxes[i], texts.at(i)))
                return false;
        }
        return true;
    }
    [[nodiscard]] bool fill(const QStringList &texts) const { return fill(half(), texts); }

    // A click on a row of the half's grid.
    [[nodiscard]] bool clickGridRow(int rowIndex) const
    {
        // A row the view does not hold gives false instead of a click into empty space. The count
        // is that of the view's model, so a filter or a pending blank row changes which indexes
        // are valid.
        QTableView *view = grid();
        if (!view || rowIndex >= view->model()->rowCount())
            return false;
        // visualRect() answers in viewport coordinates, so the click has to be sent to the
        // viewport and not to the table view itself. Column 0 is enough, since the point is to
        // change the row.
        const QRect cell = view->visualRect(view->model()->index(rowIndex, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // Success means the table followed the click, not merely that a click was sent. A grid
        // whose selection moved without the table's current record would return false here.
        return table().currentRow() == rowIndex;
    }

    // Reads the live widgets, with nothing cached, so each call shows the moment it is made.
    // Button21, Button22 and the Fichier menu belong to the window, not to a half: the states of
    // both halves share these three values, and opening one panel changes them in the other's
    // state as well. isVisible() is false for a child of a hidden window, so the window must be on
    // screen when this is called.
    PanelState state(Half half) const
    {
        const HalfNames &n = names(half);
        return {control(n.panel)->isVisible(),    button(n.copyButton)->isVisible(), button(n.nouveau)->isEnabled(),
                button(n.supprimer)->isEnabled(), button(n.modifier)->isEnabled(),   button("Button21")->isEnabled(),
                button("Button22")->isEnabled(),  fichier()->isEnabled()};
    }
    PanelState state() const { return state(half()); }
};

// A macro rather than a function, because QVERIFY2 returns from the function it stands in and
// reports the line it was used on; inside a helper it would leave the test running. The arguments
// appear twice in the expansion, so they should have no side effects. A state written with braces
// needs parentheses round it, or its commas would split the macro's arguments.
#define COMPARE_STATE(actual, expected)                                                                            \
    QVERIFY2((actual) == (expected),                                                                               \
             qPrintable(QStringLiteral("\n   actual %1\n expected %2").arg(describe(actual), describe(expected))))

// The same list seeds a session and serves as the expectation for "nothing changed", so a test
// must not assume it can alter it. The two rows differ in month, amount and flag: one shows "Vrai"
// and "1500,25", the other "Faux" and "200", which lets a test tell from the boxes which record it
// is on. Being static, the list outlives the reference returned.
const QList<Row> &twoRecords()
{
    static const QList<Row> rows{row(QStringLiteral("Salaire"), 2005.0, 3.0, 1500.25, true),
                                 row(QStringLiteral("Prime"), 2005.0, 4.0, 200.0, false)};
    return rows;
}

// Record numbers are checked apart from the contents, since the expected rows are built with
// row(), which is given no number. Comparing both tells a record rewritten in place from one
// deleted and added again with the same texts.
QList<qint64> numbers(const QList<Row> &rows)
{
    QList<qint64> out;
    for (const Row &r : rows)
        out << r.n;
    return out;
}

// The table file after one record was saved over twoRecords(): added as the third (number
// 3) for a new record, rewritten over the first (keeping its number 1) otherwise.
QList<Row> savedOverTwoRecords(bool newRecord, const Row &saved)
{
    return newRecord ? QList<Row>{twoRecords().at(0), twoRecords().at(1), saved} : QList<Row>{saved, twoRecords().at(1)};
}
// Companion of savedOverTwoRecords(), with a number for each row that it returns. For an existing
// record the expected {1, 2} means the save kept the record and its place; a delete followed by an
// append would not give that list.
QList<qint64> numbersAfterSave(bool newRecord)
{
    return newRecord ? QList<qint64>{1, 2, 3} : QList<qint64>{1, 2};
}

// How the user leaves a panel after a failed save.
enum class Leave { Annuler, Navigation, GridRow, Filter, Exit };
// How the current record moves while a panel is open.
enum class Way { Navigation, GridRow, Filter, TotalsReset, Total, Copy, Consultation };

// A, the record "Modifier/Supprimer" opens the panel on, is Prime, the second; the filter
// and the total on 2006 hide it, and March 2005 holds the two records a copy carries.
const QList<Row> &fourRecords()
{
    // Each row has a part in the tests below. Salaire and Bonus are March 2005 and stand apart in
    // the table, so the order in which a copy takes them can be seen. Loyer has the same month but
    // is of 2006, so a copy that went by the month alone would carry it too. It is also the one
    // row left by a year of 2006, and its flag was never set.
    static const QList<Row> rows{row(QStringLiteral("Salaire"), 2005.0, 3.0, 1500.25, true),
                                 row(QStringLiteral("Prime"), 2005.0, 4.0, 200.0, false),
                                 row(QStringLiteral("Loyer"), 2006.0, 3.0, -450.0, QVariant()),
                                 row(QStringLiteral("Bonus"), 2005.0, 3.0, 50.0, false)};
    return rows;
}

// How the first of two open panels is closed.
enum class Close { Annuler, Valider, Supprimer };

} // namespace

// Qt Test runs the private slots as tests, and a slot named like a test with "_data" added
// supplies its rows. Nearly all the tests take a Place, a window together with one of its halves,
// so the same steps run against each half of each window. The usual shape is to start a session on
// seeded tables, press buttons, check the state and the grid, close the window, and then read the
// table file.
class tst_editpanel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, not once per test function. The default locale belongs to the
    // whole process and numberTexts() switches it to English for some rows; without this reset the
    // rows after them would refuse amounts such as "12,50". The expected texts with a decimal
    // comma depend on it as well.
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    // ---- Opening the panel ----

    void windowCreated_data() { addPlaceRows(); }
    // Checks both halves of a fresh window. This is the baseline for the other tests: closedState
    // found later means that a panel was really put away, as the window starts with none open.
    void windowCreated()
    {
        QFETCH(Place, place);
        EditSession s(place);
        QVERIFY(s.started());
        COMPARE_STATE(s.state(), closedState);
        COMPARE_STATE(s.state(s.otherHalf()), closedState);
    }

    void modifierOnEmptyTableDoesNothing_data() { addPlaceRows(); }
    void modifierOnEmptyTableDoesNothing()
    {
        QFETCH(Place, place);
        EditSession s(place);
        QVERIFY(s.started());
        // "Modifier" is enabled even with no record, as closedState says, so the click does reach
        // the window and it is the handler that must ignore it. The state afterwards shows that
        // the panel did not open.
        QVERIFY(s.click(s.names().modifier));
        COMPARE_STATE(s.state(), closedState);
        QCOMPARE(s.boxes().count(), 0);
        // The year box reads 2005 here, while nouveauOnEmptyTable() finds all five boxes empty
        // after its click. The comparison therefore also tells an ignored click from one that
        // emptied the boxes without opening the panel.
        QCOMPARE(s.boxTexts(), (QStringList{{}, QStringLiteral("2005"), {}, {}, {}}));
        QCOMPARE(s.table().state(), Table::State::Browse);
    }

    void nouveauOnEmptyTable_data() { addPlaceRows(); }
    // The grid and the count disagree on purpose: the pending record takes a row on the screen,
    // yet recordCount() stays 0 until a save posts it. In the last check the other half has the
    // values of closedState for its own five controls, but Button21, Button22 and Fichier are
    // disabled there too, because the window has only one of each.
    void nouveauOnEmptyTable()
    {
        QFETCH(Place, place);
        EditSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        COMPARE_STATE(s.state(), openState);
        QCOMPARE(s.boxTexts(), (QStringList{{}, {}, {}, {}, {}}));
        QVERIFY(s.table().insertState());
        // The pending record is shown as one empty row; nothing is counted or stored.
        QCOMPARE(s.gridRows(), (QList<QStringList>{{{}, {}, {}, {}, {}}}));
        QCOMPARE(s.table().recordCount(), 0);
        QCOMPARE(s.boxes().count(), 0);
        // The other half is untouched.
        COMPARE_STATE(s.state(s.otherHalf()), (PanelState{false, true, true, true, true, false, false, false}));
    }

    void modifierFillsBoxesFromCurrentRecord_data() { addPlaceRows(); }
    // Shows that the boxes are a copy of the record, not bound to it. After "next" moves the table
    // from Salaire to Prime the operation box still says "Typed"; it takes a second press of
    // "Modifier" to load Prime.
    void modifierFillsBoxesFromCurrentRecord()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        COMPARE_STATE(s.state(), openState);
        QCOMPARE(s.boxTexts(), (QStringList{QStringLiteral("Salaire"), QStringLiteral("2005"), QStringLiteral("3"),
                                            QStringLiteral("1500,25"), QStringLiteral("Vrai")}));
        // Opening writes nothing: the record is not even in edit state.
        QCOMPARE(s.table().state(), Table::State::Browse);

        // Pressed again after a move, it reloads the boxes and what was typed is lost.
        QVERIFY(s.fill({QStringLiteral("Typed")}));
        // The panel does not lock the table: moving stays possible while it is open. No box is
        // shown and the typed text survives the move, so nothing on the screen tells the user that
        // the current record has changed.
        QVERIFY(s.click(s.names().next));
        QCOMPARE(s.edit(s.names().operation)->text(), QStringLiteral("Typed"));
        QVERIFY(s.click(s.names().modifier));
        COMPARE_STATE(s.state(), openState);
        QCOMPARE(s.boxTexts(), (QStringList{QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"),
                                            QStringLiteral("200"), QStringLiteral("Faux")}));
        QCOMPARE(s.boxes().count(), 0);
    }

    // The flag has three stored states, and a null QVariant stands for the third, a record whose
    // flag was never set, which shows as an empty box. saveUnchangedKeepsFlag() borrows these rows
    // and does not fetch the "shown" column.
    void flagBoxText_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<QString>("shown");
        for (const Place &p : allPlaces()) {
            const QString tag = placeTag(p);
            QTest::newRow(qPrintable(tag + QStringLiteral(" true"))) << p << QVariant(true) << QStringLiteral("Vrai");
            QTest::newRow(qPrintable(tag + QStringLiteral(" false"))) << p << QVariant(false) << QStringLiteral("Faux");
            QTest::newRow(qPrintable(tag + QStringLiteral(" never set"))) << p << QVariant() << QString();
        }
    }
    void flagBoxText()
    {
        QFETCH(Place, place);
        QFETCH(QVariant, flag);
        QFETCH(QString, shown);
        // The negative whole amount checks the amount's text at the same time: -450.0 must appear
        // as "-450", with no decimal part, while 1500.25 elsewhere keeps its two decimals as
        // "1500,25".
        EditSession s(place, {row(QStringLiteral("Loyer"), 2006.0, 1.0, -450.0, flag)});
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        QCOMPARE(s.edit(s.names().flag)->text(), shown);
        QCOMPARE(s.edit(s.names().valeur)->text(), QStringLiteral("-450"));
    }

    // ---- Closing without saving ----

    void nouveauThenAnnuler_data() { addPlaceRows(); }
    void nouveauThenAnnuler()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        // Moves to the last row first, so that the later check for row 0 has a meaning. Cancelling
        // goes to the first record and does not return to the one that was current before
        // "Nouveau".
        QVERIFY(s.click(s.names().last));
        QVERIFY(s.click(s.names().nouveau));
        // Two stored records and the pending blank one. Cancelling must bring this back to 2, even
        // though all five boxes have been filled in between: the typed texts live in the boxes
        // until a save writes them.
        QCOMPARE(s.gridRows().size(), 3);
        QVERIFY(s.fill({QStringLiteral("Typed"), QStringLiteral("2010"), QStringLiteral("1"), QStringLiteral("5"),
                        QStringLiteral("Vrai")}));
        QVERIFY(s.click(s.names().annuler));
        COMPARE_STATE(s.state(), closedState);
        QCOMPARE(s.gridRows().size(), 2);
        QCOMPARE(s.table().currentRow(), 0);
        QCOMPARE(s.table().state(), Table::State::Browse);
        QCOMPARE(s.boxes().count(), 0);
        QVERIFY(s.closeWindow());
        // The file is read after the window has closed, so that anything written late, during the
        // closing, would be found. Most tests here end in this order, and reading earlier would
        // prove less.
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    void nouveauOnEmptyTableThenAnnuler_data() { addPlaceRows(); }
    // The same cancel with nothing to go back to. The grid falls from one pending row to none, and
    // the table reports -1 as its current row instead of 0.
    void nouveauOnEmptyTableThenAnnuler()
    {
        QFETCH(Place, place);
        EditSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        QVERIFY(s.click(s.names().annuler));
        COMPARE_STATE(s.state(), closedState);
        QCOMPARE(s.gridRows().size(), 0);
        QCOMPARE(s.table().currentRow(), -1);
        QVERIFY(s.closeWindow());
        QCOMPARE(s.storedRows().size(), 0);
    }

    void annulerAfterChangingBoxes_data() { addPlaceRows(); }
    // Changes all five boxes of the second record, then cancels. As with a new record, the table
    // ends on row 0 although the panel was opened on row 1. Row 1 of the grid must still show
    // Prime's own texts, and the file must be untouched.
    void annulerAfterChangingBoxes()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().next));
        QVERIFY(s.click(s.names().modifier));
        QVERIFY(s.fill({QStringLiteral("Changed"), QStringLiteral("1999"), QStringLiteral("12"),
                        QStringLiteral("1"), QStringLiteral("Vrai")}));
        QVERIFY(s.click(s.names().annuler));
        COMPARE_STATE(s.state(), closedState);
        QCOMPARE(s.table().currentRow(), 0);
        QCOMPARE(s.gridRows().at(1), (QStringList{QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"),
                                                  QStringLiteral("200"), QStringLiteral("Faux")}));
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    // ---- Supprimer ----

    void supprimer_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("ok");
        for (const Place &p : allPlaces()) {
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" OK"))) << p << true;
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" Cancel"))) << p << false;
        }
    }
    // The panel is opened on Salaire and "next" moves to Prime before the delete. After OK the
    // file must hold Prime alone; a delete of the current record would leave Salaire, and the two
    // cases could not be told apart by the number of rows.
    void supprimer()
    {
        QFETCH(Place, place);
        QFETCH(bool, ok);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        // The record deleted is the one the panel was opened on, not the one current when
        // "Supprimer" is pressed.
        QVERIFY(s.click(s.names().next));
        // The answer has to be set before the click, because the question is asked and answered
        // while the click is being handled. The recorder then keeps what was asked, which the
        // checks below read.
        s.boxes().answerNext(ok ? BoxAnswer::Ok : BoxAnswer::Cancel);
        QVERIFY(s.click(s.names().supprimer));

        QCOMPARE(s.boxes().count(), 1);
        const BoxRequest &box = s.boxes().last();
        QCOMPARE(box.owner, static_cast<QWidget *>(s.window()));
        QCOMPARE(box.text, deleteQuestion());
        QCOMPARE(box.caption, QStringLiteral("Avertissement"));
        QCOMPARE(box.buttons, BoxButtons::OkCancel);
        QCOMPARE(box.icon, BoxIcon::Error);

        // Either answer closes the panel and leaves "Supprimer" disabled.
        COMPARE_STATE(s.state(), afterDeleteState);
        QCOMPARE(s.gridRows().size(), ok ? 1 : 2);
        // "Modifier/Supprimer" enables it again.
        QVERIFY(s.click(s.names().modifier));
        COMPARE_STATE(s.state(), openState);
        // The window is closed with the panel open again. Since that panel has no save behind it,
        // the closing must add nothing to the result of the delete.
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), ok ? QList<Row>{twoRecords().at(1)} : twoRecords());
    }

    void nouveauThenSupprimerOk_data() { addPlaceRows(); }
    void nouveauThenSupprimerOk()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        s.boxes().answerNext(BoxAnswer::Ok);
        QVERIFY(s.click(s.names().supprimer));
        COMPARE_STATE(s.state(), afterDeleteState);
        // The pending record is cancelled; nothing stored is deleted.
        QCOMPARE(s.gridRows().size(), 2);
        QVERIFY(!s.table().insertState());
        QCOMPARE(s.boxes().count(), 1);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    void nouveauThenSupprimerCancel_data() { addPlaceRows(); }
    // Here the pending row outlives its panel. Counting rows with two stored records: "Nouveau"
    // gives 3, the refused delete leaves 3, and a second "Nouveau" gives 3 again, since it drops
    // the old blank row before it adds one; 4 would mean that two were pending. After "Annuler"
    // the same steps are repeated, and this time a move takes the count from 3 to 2.
    void nouveauThenSupprimerCancel()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        s.boxes().answerNext(BoxAnswer::Cancel);
        QVERIFY(s.click(s.names().supprimer));
        COMPARE_STATE(s.state(), afterDeleteState);
        // The blank row stays pending until the table next settles.
        QCOMPARE(s.gridRows().size(), 3);
        QVERIFY(s.table().insertState());
        // "Nouveau" again settles it first: still exactly one pending blank row.
        QVERIFY(s.click(s.names().nouveau));
        COMPARE_STATE(s.state(), openState);
        QCOMPARE(s.gridRows().size(), 3);
        QCOMPARE(s.gridRows().last(), (QStringList{{}, {}, {}, {}, {}}));
        QVERIFY(s.click(s.names().annuler));
        // The answer is set one step early. "Nouveau" asks nothing, so the answer is still waiting
        // when "Supprimer" puts its question.
        s.boxes().answerNext(BoxAnswer::Cancel);
        QVERIFY(s.click(s.names().nouveau));
        QVERIFY(s.click(s.names().supprimer));
        // The next move drops it.
        QVERIFY(s.click(s.names().first));
        QCOMPARE(s.gridRows().size(), 2);
        QVERIFY(!s.table().insertState());
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    // A new record whose blank row a move has cancelled: "Supprimer" has nothing to delete,
    // on an emptied view as on any other, and closes the panel without an error.
    void supprimerAfterBlankRowCancelled_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("emptyTable");
        for (const Place &p : allPlaces()) {
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" empty table"))) << p << true;
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" two records"))) << p << false;
        }
    }
    // With two records the move leaves a stored record current, while the panel still belongs to
    // the new one that is gone. Confirming the delete must not fall on that stored record, so the
    // count stays 2. On an empty table the count goes from 1 to 0 and the delete has to cope with
    // no record at all.
    void supprimerAfterBlankRowCancelled()
    {
        QFETCH(Place, place);
        QFETCH(bool, emptyTable);
        EditSession s(place, emptyTable ? QList<Row>{} : twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        // The move cancels the pending record.
        QVERIFY(s.click(s.names().prior));
        QCOMPARE(s.gridRows().size(), emptyTable ? 0 : 2);
        s.boxes().answerNext(BoxAnswer::Ok);
        QVERIFY(s.click(s.names().supprimer));
        QCOMPARE(s.boxes().texts(), QStringList{deleteQuestion()});
        COMPARE_STATE(s.state(), afterDeleteState);
        QCOMPARE(s.gridRows().size(), emptyTable ? 0 : 2);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), emptyTable ? QList<Row>{} : twoRecords());
    }

    // The real box, answered with Escape, deletes nothing and still closes the panel.
    void supprimerEscapeAnswersCancel()
    {
        const Place place{Which::Form2, Half::Incomes};
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        // An empty handler takes the recorder out, so the click below opens a real modal box. The
        // call returns the handler it replaced, which is kept to be put back.
        const MessageBoxHandler recorder = setMessageBoxHandler({});
        QString seenText;
        // The timer must be armed before the click: the click does not return until the modal box
        // is closed, and the box's own event loop is what lets the timer fire. If no box is open
        // then, the lambda does nothing, seenText stays empty and the comparison with the caption
        // fails.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            seenText = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QTest::mouseClick(s.button(s.names().supprimer), Qt::LeftButton);
        // Put back before the first comparison, since a failing QCOMPARE returns from the function
        // at once and would leave the recorder out.
        setMessageBoxHandler(recorder);
        QCOMPARE(seenText, QStringLiteral("Avertissement"));
        COMPARE_STATE(s.state(), afterDeleteState);
        QCOMPARE(s.gridRows().size(), 2);
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    // ---- Valider et Enregistrer ----

    void flagTexts_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("flagText");
        QTest::addColumn<bool>("stored");
        // Two exact spellings count as true, "Vrai" and "True". Other case, a space before or
        // after, a single letter, "Oui" and an empty box are all stored as false, and without a
        // message: the test expects no box at all. A mistyped "vrai" is therefore saved as "Faux".
        const QList<QPair<QString, bool>> cases{
            {QStringLiteral("Vrai"), true},   {QStringLiteral("True"), true},   {QStringLiteral("Faux"), false},
            {QString(), false},               {QStringLiteral("vrai"), false},  {QStringLiteral("TRUE"), false},
            {QStringLiteral(" Vrai"), false}, {QStringLiteral("Vrai "), false}, {QStringLiteral("V"), false},
            {QStringLiteral("Oui"), false}};
        for (const Place &p : allPlaces()) {
            for (const auto &c : cases)
                QTest::newRow(qPrintable(QStringLiteral("%1 '%2'").arg(placeTag(p), c.first))) << p << c.first << c.second;
        }
    }
    void flagTexts()
    {
        QFETCH(Place, place);
        QFETCH(QString, flagText);
        QFETCH(bool, stored);
        EditSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        // The amount is typed as "12,50" and comes back in the grid as "12,5", because the stored
        // value is the number 12.5 and not the text that was typed.
        QVERIFY(s.fill({QStringLiteral("Courses"), QStringLiteral("2007"), QStringLiteral("2"), QStringLiteral("12,50"),
                        flagText}));
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().count(), 0);
        COMPARE_STATE(s.state(), closedState);
        QCOMPARE(s.gridRows(), (QList<QStringList>{{QStringLiteral("Courses"), QStringLiteral("2007"), QStringLiteral("2"),
                                                    QStringLiteral("12,5"),
                                                    stored ? QStringLiteral("Vrai") : QStringLiteral("Faux")}}));
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), (QList<Row>{row(QStringLiteral("Courses"), 2007.0, 2.0, 12.5, stored)}));
    }

    void saveUnchangedKeepsFlag_data() { flagBoxText_data(); }
    // Opens and saves without touching a box, so the values make the round trip through their
    // texts: -450 is shown, read back and stored as -450. The flag is where the trip can lose
    // something. True goes through "Vrai" and false through "Faux", but a flag never set shows as
    // an empty text, and an empty text is read as false.
    void saveUnchangedKeepsFlag()
    {
        QFETCH(Place, place);
        QFETCH(QVariant, flag);
        // The second record is there to be left alone. Its contents and its number 2 show that the
        // save wrote to the one row only.
        EditSession s(place, {row(QStringLiteral("Loyer"), 2006.0, 1.0, -450.0, flag), twoRecords().at(0)});
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        QVERIFY(s.click(s.names().valider));
        COMPARE_STATE(s.state(), closedState);
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        // A flag never set is saved as false; the record keeps its number and its place.
        COMPARE_ROWS(rows, (QList<Row>{row(QStringLiteral("Loyer"), 2006.0, 1.0, -450.0, flag.isNull() ? false : flag.toBool()),
                                       twoRecords().at(0)}));
        QCOMPARE(rows.at(0).n, 1);
        QCOMPARE(rows.at(1).n, 2);
    }

    void noRangeChecks_data() { addPlaceRows(); }
    void noRangeChecks()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        // Year 0, month 13 and a negative amount are all accepted, since the save asks whether a
        // text is a number and not whether it makes sense. An emptied operation is stored as null
        // rather than refused, whereas an empty year, month or amount is a conversion failure in
        // conversionFailure().
        QVERIFY(s.fill({QString(), QStringLiteral("0"), QStringLiteral("13"), QStringLiteral("-12,5"), QString()}));
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().count(), 0);
        COMPARE_STATE(s.state(), closedState);
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        COMPARE_ROWS(rows, (QList<Row>{row(QVariant(), 0.0, 13.0, -12.5, false), twoRecords().at(1)}));
        QCOMPARE(rows.at(0).n, 1);
    }

    void numberTexts_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("valeur");
        // A null in this column selects the branch of the test that expects the error message and
        // an empty table file.
        QTest::addColumn<QVariant>("stored"); // null: refused, naming Valeur
        const QLocale french(QLocale::French, QLocale::France);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        for (const Place &p : allPlaces()) {
            const QString tag = placeTag(p);
            QTest::newRow(qPrintable(tag + QStringLiteral(" fr 12,50"))) << p << french << QStringLiteral("12,50") << QVariant(12.5);
            // In French the decimal sign is the comma, so a point makes the text no number. The
            // English rows below are the mirror image: there the comma separates groups of digits,
            // and "12,50" is refused rather than read as 1250.
            QTest::newRow(qPrintable(tag + QStringLiteral(" fr 12.50"))) << p << french << QStringLiteral("12.50") << QVariant();
            QTest::newRow(qPrintable(tag + QStringLiteral(" fr -0,5"))) << p << french << QStringLiteral("-0,5") << QVariant(-0.5);
            QTest::newRow(qPrintable(tag + QStringLiteral(" en 12.50"))) << p << english << QStringLiteral("12.50") << QVariant(12.5);
            QTest::newRow(qPrintable(tag + QStringLiteral(" en 12,50"))) << p << english << QStringLiteral("12,50") << QVariant();
        }
    }
    void numberTexts()
    {
        QFETCH(Place, place);
        QFETCH(QLocale, locale);
        QFETCH(QString, valeur);
        QFETCH(QVariant, stored);
        // Set before the session starts, so that the window is built and used under the same
        // locale. init() sets French again before the next row.
        QLocale::setDefault(locale);
        EditSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        // Four texts leave the flag box as "Nouveau" made it, empty, and that is why the stored
        // record is expected with a flag of false.
        QVERIFY(s.fill({QStringLiteral("Essence"), QStringLiteral("2008"), QStringLiteral("5"), valeur}));
        QVERIFY(s.click(s.names().valider));
        if (stored.isNull()) {
            QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Valeur'")});
            COMPARE_STATE(s.state(), openState);
        } else {
            QCOMPARE(s.boxes().count(), 0);
            COMPARE_STATE(s.state(), closedState);
        }
        // In the refused cases the panel is still open and a record still pending at this point.
        // Closing must drop it, so that the file has no rows.
        QVERIFY(s.closeWindow());
        const QList<Row> expected = stored.isNull()
                                        ? QList<Row>{}
                                        : QList<Row>{row(QStringLiteral("Essence"), 2008.0, 5.0, stored, false)};
        COMPARE_ROWS(s.storedRows(), expected);
    }

    // ---- Conversion failures ----

    void conversionFailure_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<QStringList>("typed");   // operation, year, month, amount, flag
        QTest::addColumn<QString>("field");       // the field that the message names
        QTest::addColumn<QStringList>("pending"); // what "Modifier/Supprimer" then shows
        struct Case
        {
            const char *tag;
            QStringList typed;
            QString field;
            // The save writes the fields in the order of the boxes and stops at the first text
            // that is no number, so this is the index of the failing box. With year "2010" and
            // month "mars" it is 2: operation and year were written, month and amount were not. It
            // never passes 3 here, so the flag keeps its old value although "Vrai" was typed.
            int written; // how many of operation, year, month, amount hold the typed text
        };
        // Two cases hold a second bad text after the first: "letters in year" has the month "x",
        // and "empty month" has the amount "x". The message must name the earlier field, and one
        // message is expected, not one for each bad box.
        const QList<Case> cases{
            {"empty year", {QStringLiteral("Neuf"), QString(), QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Vrai")}, QStringLiteral("Annee"), 1},
            {"letters in year", {QStringLiteral("Neuf"), QStringLiteral("deux"), QStringLiteral("x"), QString(), QStringLiteral("Vrai")}, QStringLiteral("Annee"), 1},
            {"month no number", {QStringLiteral("Neuf"), QStringLiteral("2010"), QStringLiteral("mars"), QStringLiteral("9"), QStringLiteral("Vrai")}, QStringLiteral("Mois"), 2},
            {"empty month", {QStringLiteral("Neuf"), QStringLiteral("2010"), QString(), QStringLiteral("x"), QStringLiteral("Vrai")}, QStringLiteral("Mois"), 2},
            {"amount with a point", {QStringLiteral("Neuf"), QStringLiteral("2010"), QStringLiteral("7"), QStringLiteral("9.5"), QStringLiteral("Vrai")}, QStringLiteral("Valeur"), 3},
            {"empty amount", {QStringLiteral("Neuf"), QStringLiteral("2010"), QStringLiteral("7"), QString(), QStringLiteral("Vrai")}, QStringLiteral("Valeur"), 3},
            {"amount with a word", {QStringLiteral("Neuf"), QStringLiteral("2010"), QStringLiteral("7"), QStringLiteral("12 euros"), QStringLiteral("Vrai")}, QStringLiteral("Valeur"), 3},
        };
        // The existing record is "Prime", 2005, 4, 200, false.
        const QStringList existing{QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"),
                                   QStringLiteral("200"), QStringLiteral("Faux")};
        const QStringList blank{{}, {}, {}, {}, {}};
        for (const Place &p : allPlaces()) {
            for (bool isNew : {false, true}) {
                for (const Case &c : cases) {
                    // Starts from the record as it was and lays the written texts over it. For
                    // "month no number" an existing record gives Neuf, 2010, 4, 200, Faux, and a
                    // new one gives Neuf, 2010 and three empty boxes.
                    QStringList pending = isNew ? blank : existing;
                    for (int i = 0; i < c.written; ++i)
                        pending[i] = c.typed.at(i);
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(placeTag(p), isNew ? QStringLiteral("new") : QStringLiteral("existing"),
                                                                       QString::fromLatin1(c.tag))))
                        << p << isNew << c.typed << c.field << pending;
                }
            }
        }
    }
    void conversionFailure()
    {
        QFETCH(Place, place);
        QFETCH(bool, newRecord);
        QFETCH(QStringList, typed);
        QFETCH(QString, field);
        QFETCH(QStringList, pending);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        if (newRecord) {
            QVERIFY(s.click(s.names().nouveau));
        } else {
            // "next" comes first because the pending texts in the data are built on Prime, the
            // second record. Opened on Salaire, the panel would show other values for the fields
            // that were not written.
            QVERIFY(s.click(s.names().next));
            QVERIFY(s.click(s.names().modifier));
        }
        QVERIFY(s.fill(typed));
        QVERIFY(s.click(s.names().valider));

        QCOMPARE(s.boxes().count(), 1);
        const BoxRequest &error = s.boxes().last();
        // The message ends on its quote, so the box adds no full stop.
        QCOMPARE(error.text, QStringLiteral("Valeur incorrecte pour le champ '%1'").arg(field));
        QCOMPARE(error.caption, QStringLiteral("Brelo Money"));
        QCOMPARE(error.icon, BoxIcon::Error);
        QCOMPARE(error.buttons, BoxButtons::Ok);

        // Nothing changed on the screen: the panel is open with what the user typed.
        COMPARE_STATE(s.state(), openState);
        QCOMPARE(s.boxTexts(), typed);
        // The failure leaves the record pending, in insert or in edit state, and does not cancel
        // it. Pressing "Modifier" next does not settle it either but loads the boxes from it, and
        // that makes the partly written record visible to the check that follows.
        QCOMPARE(s.table().state(), newRecord ? Table::State::Insert : Table::State::Edit);

        // The pending record holds the fields written before the failing one.
        QVERIFY(s.click(s.names().modifier));
        QCOMPARE(s.boxTexts(), pending);
        COMPARE_STATE(s.state(), openState);
        QCOMPARE(s.boxes().count(), 1);

        // Nothing of it is stored.
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    void nouveauThenValiderAtOnce_data() { addPlaceRows(); }
    void nouveauThenValiderAtOnce()
    {
        QFETCH(Place, place);
        EditSession s(place);
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().nouveau));
        // All five boxes are empty here. The operation may be empty, so the year is the first
        // field to fail and the one that is named.
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Annee'")});
        COMPARE_STATE(s.state(), openState);
        // Year, month and amount typed, the flag box left empty: exactly one record, flag false.
        QVERIFY(s.fill({QString(), QStringLiteral("2009"), QStringLiteral("11"), QStringLiteral("3")}));
        QVERIFY(s.click(s.names().valider));
        // Still the one message from the first try; a second failure would make it 2. The next
        // checks want exactly one record, with number 1: the second save finished the pending
        // record and did not add another beside it.
        QCOMPARE(s.boxes().count(), 1);
        COMPARE_STATE(s.state(), closedState);
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        COMPARE_ROWS(rows, (QList<Row>{row(QVariant(), 2009.0, 11.0, 3.0, false)}));
        QCOMPARE(rows.at(0).n, 1);
    }

    void leavingAfterFailureStoresNothing_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<int>("leave");
        const QList<QPair<const char *, Leave>> ways{{"Annuler Modification", Leave::Annuler},
                                                     {"navigation", Leave::Navigation},
                                                     {"grid row", Leave::GridRow},
                                                     {"filter", Leave::Filter},
                                                     {"exit", Leave::Exit}};
        for (const Place &p : allPlaces()) {
            for (bool isNew : {false, true}) {
                for (const auto &way : ways)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(placeTag(p), isNew ? QStringLiteral("new") : QStringLiteral("existing"),
                                                                       QString::fromLatin1(way.first))))
                        << p << isNew << int(way.second);
            }
        }
    }
    // The record is half written when the user leaves, so each way out has to throw the partial
    // values away. The grid is compared with the original texts because "Partiel" and 2011 had
    // already reached the pending record and could still show there.
    void leavingAfterFailureStoresNothing()
    {
        QFETCH(Place, place);
        QFETCH(bool, newRecord);
        QFETCH(int, leave);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        if (newRecord) {
            QVERIFY(s.click(s.names().nouveau));
        } else {
            QVERIFY(s.click(s.names().modifier)); // on "Salaire", the first record
        }
        // Operation and year are written, the month fails.
        QVERIFY(s.fill({QStringLiteral("Partiel"), QStringLiteral("2011"), QStringLiteral("x"), QStringLiteral("1"),
                        QStringLiteral("Faux")}));
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Mois'")});

        const QList<QStringList> storedGrid{
            {QStringLiteral("Salaire"), QStringLiteral("2005"), QStringLiteral("3"), QStringLiteral("1500,25"), QStringLiteral("Vrai")},
            {QStringLiteral("Prime"), QStringLiteral("2005"), QStringLiteral("4"), QStringLiteral("200"), QStringLiteral("Faux")}};
        switch (Leave(leave)) {
        case Leave::Annuler:
            QVERIFY(s.click(s.names().annuler));
            COMPARE_STATE(s.state(), closedState);
            QCOMPARE(s.gridRows(), storedGrid);
            break;
        case Leave::Navigation:
            // A move cancels the pending change but not the panel, which stays open with its
            // boxes. "Annuler" above does both.
            QVERIFY(s.click(s.names().next));
            COMPARE_STATE(s.state(), openState);
            QCOMPARE(s.gridRows(), storedGrid);
            break;
        case Leave::GridRow:
            // The row clicked must differ from the current one, or nothing would move. The
            // existing record being edited is row 0, so row 1 is clicked; a new one is pending as
            // the last row, index 2, so row 0 will do.
            QVERIFY(s.clickGridRow(newRecord ? 0 : 1));
            QCOMPARE(s.gridRows(), storedGrid);
            break;
        case Leave::Filter:
            // Both records are of 2005, so the filter hides neither. The grid can then be compared
            // with the same list, and what is tested is that filtering drops the pending change.
            QVERIFY(s.type(s.names().filterYear, QStringLiteral("2005")));
            QVERIFY(s.click(s.names().filterYearButton));
            QCOMPARE(s.gridRows(), storedGrid);
            break;
        case Leave::Exit:
            break;
        }
        // With Exit nothing has been pressed yet and the record is still pending, so these checks
        // would fail. In that case it is the closing below that has to discard it.
        if (Leave(leave) != Leave::Exit) {
            QCOMPARE(s.table().state(), Table::State::Browse);
            QCOMPARE(s.boxes().count(), 1);
        }
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }

    void correctedSaveStoresOnce_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("newRecord");
        for (const Place &p : allPlaces()) {
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" existing"))) << p << false;
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" new"))) << p << true;
        }
    }
    // Follows a failed save through to a good one. The amount "abc" fails after operation, year
    // and month were written; only that box is typed again, and the second save must complete the
    // same pending record. A new record added twice would show as a fourth row and a number 4.
    void correctedSaveStoresOnce()
    {
        QFETCH(Place, place);
        QFETCH(bool, newRecord);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(newRecord ? s.names().nouveau : s.names().modifier));
        QVERIFY(s.fill({QStringLiteral("Corrigé"), QStringLiteral("2011"), QStringLiteral("6"), QStringLiteral("abc"),
                        QStringLiteral("True")}));
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Valeur'")});
        QVERIFY(s.type(s.names().valeur, QStringLiteral("99,9")));
        QVERIFY(s.click(s.names().valider));
        // The first failure is still the only message, so the corrected save went through
        // silently.
        QCOMPARE(s.boxes().count(), 1);
        COMPARE_STATE(s.state(), closedState);
        QCOMPARE(s.table().state(), Table::State::Browse);
        // Settling now must not store anything a second time.
        QVERIFY(s.click(s.names().first));
        QVERIFY(s.closeWindow());
        const Row saved = row(QStringLiteral("Corrigé"), 2011.0, 6.0, 99.9, true);
        const QList<Row> rows = s.storedRows();
        COMPARE_ROWS(rows, savedOverTwoRecords(newRecord, saved));
        QCOMPARE(numbers(rows), numbersAfterSave(newRecord));
    }

    void failedPost_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<bool>("retry");
        for (const Place &p : allPlaces()) {
            for (bool isNew : {false, true}) {
                const QString tag = placeTag(p) + (isNew ? QStringLiteral(" new") : QStringLiteral(" existing"));
                QTest::newRow(qPrintable(tag + QStringLiteral(" retried"))) << p << isNew << true;
                QTest::newRow(qPrintable(tag + QStringLiteral(" cancelled"))) << p << isNew << false;
            }
        }
    }
    // A disk that refuses the post: the error is shown, the panel stays open, and the whole
    // record is pending; a second try stores it once, leaving stores nothing.
    void failedPost()
    {
        QFETCH(Place, place);
        QFETCH(bool, newRecord);
        QFETCH(bool, retry);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(newRecord ? s.names().nouveau : s.names().modifier));
        QVERIFY(s.fill({QStringLiteral("Disque"), QStringLiteral("2014"), QStringLiteral("10"), QStringLiteral("42"),
                        QStringLiteral("Vrai")}));
        // Armed as late as possible, after the boxes are filled, so that the write it spoils is
        // the post made by "Valider". The error is SQLite's code for a full disk. It applies to
        // one write, so the retry below can succeed with no further preparation.
        s.table().failNextWrite(SQLITE_FULL);
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().count(), 1);
        // Only the start of the message is checked, the component's name and a colon. The text
        // after it comes from below the window and is left open, but it is printed if the check
        // fails.
        QVERIFY2(s.boxes().last().text.startsWith(componentName(s.half()) + QStringLiteral(": ")),
                 qPrintable(s.boxes().last().text));
        QCOMPARE(s.boxes().last().caption, QStringLiteral("Brelo Money"));
        QCOMPARE(s.boxes().last().icon, BoxIcon::Error);
        COMPARE_STATE(s.state(), openState);
        // The texts were all good numbers, so the record was written in full before the post
        // failed, and it stays pending. That is what allows "Valider" to be pressed again without
        // typing anything.
        QCOMPARE(s.table().state(), newRecord ? Table::State::Insert : Table::State::Edit);

        const Row saved = row(QStringLiteral("Disque"), 2014.0, 10.0, 42.0, true);
        QList<Row> expected = twoRecords();
        if (retry) {
            QVERIFY(s.click(s.names().valider));
            QCOMPARE(s.boxes().count(), 1);
            COMPARE_STATE(s.state(), closedState);
            if (newRecord)
                expected << saved;
            else
                expected[0] = saved;
        } else {
            QVERIFY(s.click(s.names().annuler));
            COMPARE_STATE(s.state(), closedState);
            QCOMPARE(s.gridRows().size(), 2);
        }
        // A move settles whatever is still pending. After a retry this would bring out a second
        // copy of the record, after a cancel a change that was not really dropped.
        QVERIFY(s.click(s.names().last));
        QVERIFY(s.closeWindow());
        COMPARE_ROWS(s.storedRows(), expected);
    }

    // The copy panel, opened first, lies over the edit panel in their shared area.
    void copyPanelCoversEditPanel_data() { addPlaceRows(); }
    void copyPanelCoversEditPanel()
    {
        QFETCH(Place, place);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        // The order is forced: an open edit panel hides the copy button, so the copy panel has to
        // be opened first.
        QVERIFY(s.click(s.names().copyButton));
        QVERIFY(s.click(s.names().modifier));
        COMPARE_STATE(s.state(), openState);
        QWidget *editPanel = s.control(s.names().panel);
        QWidget *copyPanel = s.control(s.half() == Half::Incomes ? "GroupBox7" : "GroupBox8");
        QVERIFY(copyPanel->isVisible());
        QCOMPARE(copyPanel->geometry(), editPanel->geometry());
        // childAt() takes a point in the parent's coordinates, which is what geometry() gives, and
        // returns the widget on top there. Both panels are visible with the same geometry, so
        // visibility says nothing about which one the user sees. The centre may lie on a control
        // inside the copy panel, so a descendant counts as well.
        QWidget *top = editPanel->parentWidget()->childAt(editPanel->geometry().center());
        QVERIFY(top == copyPanel || copyPanel->isAncestorOf(top));

        // Closing the copy panel shows the copy button over the still open edit panel.
        const char *copyCancel = s.half() == Half::Incomes ? (place.window == Which::Form2 ? "Button25" : "Annuler")
                                                           : (place.window == Which::Form2 ? "Button29" : "Button25");
        QVERIFY(s.click(copyCancel));
        QVERIFY(!copyPanel->isVisible());
        COMPARE_STATE(s.state(), (PanelState{true, true, false, true, true, false, false, false}));
        QVERIFY(s.click(s.names().annuler));
        COMPARE_STATE(s.state(), closedState);
    }

    // ---- What the save works on ----

    // A move in between changes the current record, not the record the save writes: after
    // "Nouveau" one record is added (the move cancelled the blank row, the save appends
    // again), after "Modifier/Supprimer" the record the boxes came from is rewritten, also
    // when a filter has emptied the view.
    void saveAfterMoveWritesPanelRecord_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<bool>("emptiedView");
        for (const Place &p : allPlaces())
            for (bool isNew : {false, true})
                for (bool emptied : {false, true})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2, %3").arg(placeTag(p),
                                                                       isNew ? QStringLiteral("new") : QStringLiteral("existing"),
                                                                       emptied ? QStringLiteral("view emptied")
                                                                               : QStringLiteral("Dernière Ligne"))))
                        << p << isNew << emptied;
    }
    // With the view emptied by a year that no record has, there is no current record at all, and
    // the save must still reach the right one in the table. The saved year 2012 does not match the
    // filter either, so the grid stays empty and the result can be seen in the file alone.
    void saveAfterMoveWritesPanelRecord()
    {
        QFETCH(Place, place);
        QFETCH(bool, newRecord);
        QFETCH(bool, emptiedView);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(newRecord ? s.names().nouveau : s.names().modifier));
        // After "Nouveau" the move cancels the blank record.
        if (emptiedView) {
            QVERIFY(s.type(s.names().filterYear, QStringLiteral("1999")));
            QVERIFY(s.click(s.names().filterYearButton));
        } else {
            QVERIFY(s.click(s.names().last));
        }
        QCOMPARE(s.gridRows().size(), emptiedView ? 0 : 2);
        QVERIFY(s.fill({QStringLiteral("Nouvelle"), QStringLiteral("2012"), QStringLiteral("8"), QStringLiteral("7,25"),
                        QStringLiteral("Vrai")}));
        QVERIFY(s.click(s.names().valider));
        QCOMPARE(s.boxes().count(), 0);
        COMPARE_STATE(s.state(), closedState);
        // The saved record is current when the view shows it.
        QCOMPARE(s.gridRows().size(), emptiedView ? 0 : newRecord ? 3 : 2);
        // For an existing record the move went to row 1, yet row 0 is expected: the save makes the
        // record it wrote current again. A new one is added at the end, at row 2. In an emptied
        // view the current row is -1.
        QCOMPARE(s.table().currentRow(), emptiedView ? -1 : newRecord ? 2 : 0);
        if (!emptiedView)
            QCOMPARE(s.table().fieldText(QStringLiteral("Operation")), QStringLiteral("Nouvelle"));
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        const Row saved = row(QStringLiteral("Nouvelle"), 2012.0, 8.0, 7.25, true);
        COMPARE_ROWS(rows, savedOverTwoRecords(newRecord, saved));
        QCOMPARE(numbers(rows), numbersAfterSave(newRecord));
    }

    // ---- The record the panel writes and deletes ----

    // Every way the current record can move while the panel is open moves it and settles
    // the blank row as before, but the save and the delete still act on the panel's record:
    // a new one after "Nouveau", A after "Modifier/Supprimer" (also when a filter or a total
    // hides it), and the last copied record once a copy has written its texts into the boxes.
    void panelKeepsItsRecord_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<bool>("save");
        // Seven ways, each with a new and an existing record and with a save and a delete, make 28
        // rows for each place. The enum travels through the data table as an int and is cast back
        // in the test.
        const QList<QPair<const char *, Way>> ways{{"Suivant", Way::Navigation},    {"grid row", Way::GridRow},
                                                   {"filter", Way::Filter},         {"X", Way::TotalsReset},
                                                   {"Calculer", Way::Total},        {"copy", Way::Copy},
                                                   {"consultation", Way::Consultation}};
        for (const Place &p : allPlaces())
            for (const auto &way : ways)
                for (bool isNew : {true, false})
                    for (bool save : {true, false})
                        QTest::newRow(qPrintable(QStringLiteral("%1 %2, %3, %4")
                                                     .arg(placeTag(p), isNew ? QStringLiteral("Nouveau") : QStringLiteral("A"),
                                                          QString::fromLatin1(way.first),
                                                          save ? QStringLiteral("Valider") : QStringLiteral("Supprimer"))))
                            << p << int(way.second) << isNew << save;
    }
    // The test has three stages: open the panel, move the current record in the chosen way, then
    // save or delete. The middle stage checks that the move had its usual effect on view and
    // current row; the last one checks that the panel's record was acted on all the same. The
    // expected file is built up alongside from fourRecords().
    void panelKeepsItsRecord()
    {
        QFETCH(Place, place);
        QFETCH(int, way);
        QFETCH(bool, newRecord);
        QFETCH(bool, save);
        EditSession s(place, fourRecords());
        QVERIFY(s.started());
        const HalfNames &n = s.names();

        // A copy can run over the edit panel only from a copy panel opened before it.
        if (Way(way) == Way::Copy)
            QVERIFY(s.click(n.copyButton));
        if (newRecord) {
            QVERIFY(s.click(n.nouveau));
            QCOMPARE(s.gridRows().size(), 5);
        } else {
            QVERIFY(s.click(n.next));
            QVERIFY(s.click(n.modifier));
            QCOMPARE(s.boxTexts().at(0), QStringLiteral("Prime"));
        }

        // The move, as the user makes it; where it leaves the current record and the view.
        int currentRow = 0;
        // The defaults describe the full table with its first record current. A case below sets
        // these two only where its move ends elsewhere.
        QStringList view{QStringLiteral("Salaire"), QStringLiteral("Prime"), QStringLiteral("Loyer"), QStringLiteral("Bonus")};
        switch (Way(way)) {
        case Way::Navigation:
            QVERIFY(s.click(n.next));
            // From Prime, row 1, "next" goes to row 2. The blank record was the fifth row; once it
            // is cancelled there are four, and the move ends on the last of them, row 3.
            currentRow = newRecord ? 3 : 2;
            break;
        case Way::GridRow:
            QVERIFY(s.clickGridRow(0));
            break;
        case Way::Filter:
            QVERIFY(s.type(n.filterYear, QStringLiteral("2006")));
            QVERIFY(s.click(n.filterYearButton));
            view = QStringList{QStringLiteral("Loyer")};
            break;
        case Way::TotalsReset:
            QVERIFY(s.click(n.totalsReset));
            break;
        case Way::Total:
            QVERIFY(s.type(n.totalYear, QStringLiteral("2006")));
            QVERIFY(s.click(n.calculer));
            // The total is written with a point and two decimals even in the French locale, unlike
            // the amounts in the boxes and the grid, where the same value reads "-450".
            QCOMPARE(s.edit(n.total)->text(), QStringLiteral("-450.00"));
            view = QStringList{QStringLiteral("Loyer")};
            break;
        case Way::Copy:
            // Only the months are typed. The copy takes the records of March 2005 to May, and the
            // view is left on the March ones, Salaire and Bonus, so the copies themselves are not
            // in it.
            QVERIFY(s.type(n.sourceMonth, QStringLiteral("3")));
            QVERIFY(s.type(n.destMonth, QStringLiteral("5")));
            QVERIFY(s.click(n.copyValider));
            // The copies are added Bonus first; the boxes show the last one, Salaire's.
            QCOMPARE(s.boxTexts().mid(0, 4), (QStringList{QStringLiteral("Salaire"), QStringLiteral("2005"),
                                                          QStringLiteral("5"), QStringLiteral("1500,25")}));
            view = QStringList{QStringLiteral("Salaire"), QStringLiteral("Bonus")};
            currentRow = 1;
            break;
        case Way::Consultation: {
            // The window is left through the other half's panel, opened and closed, which
            // gives the ways out back while this panel stays open.
            QVERIFY(s.click(s.names(s.otherHalf()).nouveau));
            // Closing either panel enables Button21, Button22 and Fichier for the whole window,
            // whatever the other half is doing. Without this detour Button22 would be disabled and
            // the click on it could not leave the window.
            QVERIFY(s.click(s.names(s.otherHalf()).annuler));
            QVERIFY(s.click("Button22"));
            MainWindow *main = s.app().form1();
            QVERIFY(QTest::qWaitForWindowExposed(main));
            test::AppFixture::type(main->AnneeEdit, QStringLiteral("2005"));
            test::AppFixture::type(main->MoisEdit, QStringLiteral("3"));
            QVERIFY(test::AppFixture::click(main, "Button4"));
            QVERIFY(openRegister(s.app(), place.window));
            break;
        }
        }
        // None of the moves may ask or report anything. It also means that the question counted
        // after "Supprimer" further down is the first one.
        QCOMPARE(s.boxes().count(), 0);
        QCOMPARE(gridOperations(s.window(), place.half), view);
        QCOMPARE(s.table().currentRow(), currentRow);
        // Still open; a completed copy shows the copy button over it, and leaving the window
        // took the other panel's closing, which gave the ways out back.
        const bool waysOut = Way(way) == Way::Consultation;
        COMPARE_STATE(s.state(), (PanelState{true, Way(way) == Way::Copy, false, true, true, waysOut, waysOut, waysOut}));

        QList<Row> expected = fourRecords();
        QList<qint64> expectedNumbers{1, 2, 3, 4};
        // Its operation, year and month differ from all four seeded records, so it can be found by
        // name. Under a filter or a total on 2006, and in the March 2005 view of a copy, it stays
        // out of sight.
        const Row revised = row(QStringLiteral("Révisé"), 2007.0, 7.0, 12.5, true);
        if (save) {
            QVERIFY(s.fill({revised.operation.toString(), QStringLiteral("2007"), QStringLiteral("7"), QStringLiteral("12,5"),
                            QStringLiteral("Vrai")}));
            QVERIFY(s.click(n.valider));
            QCOMPARE(s.boxes().count(), 0);
        } else {
            s.boxes().answerNext(BoxAnswer::Ok);
            QVERIFY(s.click(n.supprimer));
            QCOMPARE(s.boxes().texts(), QStringList{deleteQuestion()});
        }
        COMPARE_STATE(s.state(), save ? closedState : afterDeleteState);
        QVERIFY(!s.table().insertState());

        // A completed copy has stored two records whatever is done to the panel afterwards, so
        // they are expected first, as numbers 5 and 6. Both have a flag of false, although
        // Salaire, the source of the second, has true.
        if (Way(way) == Way::Copy) {
            expected << row(QStringLiteral("Bonus"), 2005.0, 5.0, 50.0, false)
                     << row(QStringLiteral("Salaire"), 2005.0, 5.0, 1500.25, false);
            expectedNumbers << 5 << 6;
        } else if (newRecord && save) {
            expected << revised;
            expectedNumbers << 5;
        }
        // The record acted on: A, or the last copied record, or (new) the one just added.
        const qsizetype acted = Way(way) == Way::Copy ? expected.size() - 1 : newRecord ? expected.size() - 1 : 1;
        if (save) {
            expected[acted] = revised;
        } else if (!newRecord || Way(way) == Way::Copy) {
            expected.removeAt(acted);
            // Rows and numbers must be shortened together. Deleting Prime leaves the numbers 1, 3
            // and 4: the records behind it are not renumbered.
            expectedNumbers.removeAt(acted);
        }
        // The saved record is current when the view shows it.
        const qsizetype savedRow = gridOperations(s.window(), place.half).indexOf(revised.operation.toString());
        if (save && savedRow >= 0)
            QCOMPARE(s.table().currentRow(), int(savedRow));
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        COMPARE_ROWS(rows, expected);
        QCOMPARE(numbers(rows), expectedNumbers);
    }

    // Pressed again after a move, "Modifier/Supprimer" turns the panel to the record current
    // then: the save and the delete act on it, and the first one is left alone.
    void modifierAgainRetargets_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("save");
        for (const Place &p : allPlaces()) {
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" Valider"))) << p << true;
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" Supprimer"))) << p << false;
        }
    }
    void modifierAgainRetargets()
    {
        QFETCH(Place, place);
        QFETCH(bool, save);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        QVERIFY(s.click(s.names().next));
        QVERIFY(s.click(s.names().modifier));
        // Moves away once more, so that the current record is Salaire while the panel stands on
        // Prime. Without this step a save that used the current record would pass as well.
        QVERIFY(s.click(s.names().first));
        const Row saved = row(QStringLiteral("Prime révisée"), 2005.0, 4.0, 250.5, false);
        if (save) {
            // Two boxes are enough, because the others already hold Prime's 2005, 4 and "Faux".
            // This also checks that the second press really loaded them: with Salaire's texts left
            // in, month and flag would be stored wrong.
            QVERIFY(s.type(s.names().operation, saved.operation.toString()));
            QVERIFY(s.type(s.names().valeur, QStringLiteral("250,5")));
            QVERIFY(s.click(s.names().valider));
        } else {
            s.boxes().answerNext(BoxAnswer::Ok);
            QVERIFY(s.click(s.names().supprimer));
        }
        QCOMPARE(s.boxes().count(), save ? 0 : 1);
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        COMPARE_ROWS(rows, save ? (QList<Row>{twoRecords().at(0), saved}) : QList<Row>{twoRecords().at(0)});
        // After the save the last record is Prime, still number 2. After the delete only Salaire
        // is left, number 1.
        QCOMPARE(rows.last().n, save ? 2 : 1);
    }

    // A copy that fails over the open panel stores nothing and leaves in the boxes the texts
    // of the copy that failed: a save now adds that record, and the record the panel was
    // opened on, whose texts the boxes no longer show, is not overwritten.
    void failedCopyOverPanel_data() { addPlaceRows(); }
    // The copy takes Bonus first and fails on the destination month "x" before anything is stored.
    // By then it has put Bonus's texts into the boxes of a panel that was opened on Prime. The
    // rest of the test makes sure that a save does not write them over Prime.
    void failedCopyOverPanel()
    {
        QFETCH(Place, place);
        EditSession s(place, fourRecords());
        QVERIFY(s.started());
        const HalfNames &n = s.names();
        QVERIFY(s.click(n.copyButton));
        QVERIFY(s.click(n.next));
        QVERIFY(s.click(n.modifier));
        QVERIFY(s.type(n.sourceMonth, QStringLiteral("3")));
        QVERIFY(s.type(n.destMonth, QStringLiteral("x")));
        QVERIFY(s.click(n.copyValider));
        QCOMPARE(s.boxes().texts(), QStringList{QStringLiteral("Valeur incorrecte pour le champ 'Mois'")});
        QCOMPARE(s.boxTexts(), (QStringList{QStringLiteral("Bonus"), QStringLiteral("2005"), QStringLiteral("x"),
                                            QStringLiteral("50"), QStringLiteral("Faux")}));
        QVERIFY(s.click(copyCancelName(place)));
        // The month is the one text that was wrong. The other boxes keep what the copy put there,
        // so the save adds Bonus for May 2005.
        QVERIFY(s.type(n.mois, QStringLiteral("5")));
        QVERIFY(s.click(n.valider));
        QCOMPARE(s.boxes().count(), 1);
        COMPARE_STATE(s.state(), closedState);
        QVERIFY(s.closeWindow());
        const QList<Row> rows = s.storedRows();
        COMPARE_ROWS(rows, QList<Row>(fourRecords()) << row(QStringLiteral("Bonus"), 2005.0, 5.0, 50.0, false));
        // Number 5 follows directly on the four seeded records, so the failed copy left neither a
        // row nor a gap.
        QCOMPARE(rows.last().n, 5);
    }

    // ---- Both halves ----

    void bothPanelsOpen_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<int>("close");
        for (const Place &p : allPlaces()) {
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" Annuler Modification"))) << p << int(Close::Annuler);
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" Valider et Enregistrer"))) << p << int(Close::Valider);
            QTest::newRow(qPrintable(placeTag(p) + QStringLiteral(" Supprimer"))) << p << int(Close::Supprimer);
        }
    }
    void bothPanelsOpen()
    {
        QFETCH(Place, place);
        QFETCH(int, close);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(s.names().modifier));
        QVERIFY(s.click(s.names(s.otherHalf()).nouveau));
        COMPARE_STATE(s.state(), openState);
        COMPARE_STATE(s.state(s.otherHalf()), openState);

        // Only "Supprimer" asks a question; the other two ways of closing leave this answer
        // unused. Cancel keeps the tables as they are, since the subject here is the controls and
        // not the data.
        s.boxes().answerNext(BoxAnswer::Cancel);
        switch (Close(close)) {
        case Close::Annuler: QVERIFY(s.click(s.names().annuler)); break;
        case Close::Valider: QVERIFY(s.click(s.names().valider)); break;
        case Close::Supprimer: QVERIFY(s.click(s.names().supprimer)); break;
        }
        const PanelState closed = Close(close) == Close::Supprimer ? afterDeleteState : closedState;
        COMPARE_STATE(s.state(), closed);
        // The ways out come back although the other panel is still open.
        COMPARE_STATE(s.state(s.otherHalf()), (PanelState{true, false, false, true, true, true, true, true}));
        // Starts the round trip to the other window and back. Button21 hides this window and shows
        // the other, and the same button there returns. It is to show that being hidden and shown
        // again does not reset a panel left open or enable its "Nouveau".
        QVERIFY(s.otherWindow()->isHidden());
        QVERIFY(s.click("Button21"));
        QVERIFY(s.otherWindow()->isVisible());
        QVERIFY(s.window()->isHidden());
        // Guards the pointer before the click. The button is pressed directly on the other window,
        // because the session's click() serves the window under test.
        QVERIFY(s.otherWindow()->Button21);
        QTest::mouseClick(s.otherWindow()->Button21, Qt::LeftButton);
        QVERIFY(s.window()->isVisible());
        // The other half's panel is still open, its "Nouveau" still disabled.
        COMPARE_STATE(s.state(s.otherHalf()), (PanelState{true, false, false, true, true, true, true, true}));
        QVERIFY(s.table().state() == Table::State::Browse);
    }

    // ---- Closing the window ----

    void closingWindowWithPanelOpen_data() { correctedSaveStoresOnce_data(); }
    // Closing with unsaved texts asks nothing and stores nothing. No save was tried, so the texts
    // exist in the boxes alone; a new record has its blank row pending besides, and that must not
    // reach the file either.
    void closingWindowWithPanelOpen()
    {
        QFETCH(Place, place);
        QFETCH(bool, newRecord);
        EditSession s(place, twoRecords());
        QVERIFY(s.started());
        QVERIFY(s.click(newRecord ? s.names().nouveau : s.names().modifier));
        QVERIFY(s.fill({QStringLiteral("Perdu"), QStringLiteral("2013"), QStringLiteral("9"), QStringLiteral("1"),
                        QStringLiteral("Vrai")}));
        COMPARE_STATE(s.state(), openState);
        QVERIFY(s.closeWindow());
        QCOMPARE(s.boxes().count(), 0);
        COMPARE_ROWS(s.storedRows(), twoRecords());
    }
};

// Supplies main() with a QApplication, which the real windows need. The class with Q_OBJECT is
// defined in this source file and not in a header, so its generated moc code has to be included
// after it; without that the program would not link.
QTEST_MAIN(tst_editpanel)
#include "tst_editpanel.moc"
