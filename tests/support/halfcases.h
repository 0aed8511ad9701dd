#pragma once

#include "registerhalf.h"

#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QStringList>

class QLineEdit;
class QTableView;
class QWidget;

namespace brelo {
class RegisterWindow;
class Table;
} // namespace brelo

namespace brelo::test {

class AppFixture;

// Rows compared with both sides written out when they differ (rows from fixtures.h).
#define COMPARE_ROWS(actual, expected)                                                                             \
    QVERIFY2((actual) == (expected),                                                                               \
             qPrintable(QStringLiteral("\n   actual %1\n expected %2")                                              \
                            .arg(brelo::test::describe(actual), brelo::test::describe(expected))))

// Grids (gridCells()) compared the same way.
QString describe(const QList<QStringList> &grid);
#define COMPARE_GRID(actual, expected)                                                                             \
    QVERIFY2((actual) == (expected),                                                                               \
             qPrintable(QStringLiteral("\n   actual %1\n expected %2")                                              \
                            .arg(brelo::test::describe(actual), brelo::test::describe(expected))))

// The four register halves every window test runs its cases on: both halves of Form2 and
// of Form3, and the names of their controls.

enum class Which { Form2, Form3 };

struct Place
{
    Which window;
    Half half;
};

// "Form2/incomes", "Form3/outgoings", ...: the start of every data tag.
QString placeTag(const Place &p);
const QList<Place> &allPlaces();
// A _data() table of one column, "place", one row a half.
void addPlaceRows();

// The table file a half shows, among tableFiles().
QString tableFile(const Place &p);
Half otherHalf(Half half);
// The name of a half's table component, at the head of its error texts.
QString componentName(Half half);
// The name of a half's flag field in filter texts.
QString flagName(Half half);
// The copy panel's "Annuler" is named differently in each half of each window.
const char *copyCancelName(const Place &p);
// "en" for English (United States), anything else French (France).
QLocale localeNamed(const QString &name);

// Object names of one half's controls.
struct HalfNames
{
    const char *grid, *prior, *next, *first, *last;
    const char *nouveau, *modifier, *supprimer, *panel, *valider, *annuler;
    const char *operation, *annee, *mois, *valeur, *flag;
    const char *copyButton, *copyPanel, *sourceYear, *sourceMonth, *destYear, *destMonth, *copyValider;
    const char *filterYear, *filterMonth, *filterYearButton, *filterMonthButton, *unfilter;
    const char *totalYear, *totalMonth, *totalFlag, *calculer, *totalsReset, *total;
};
const HalfNames &names(Half half);

// The register window of a place, once the fixture has started.
RegisterWindow *registerWindow(const AppFixture &app, Which window);
// Opens a register window from the main window as the user does, and waits until it is
// exposed; false when it could not be reached.
bool openRegister(AppFixture &app, Which window);

// A box the user can reach (there, visible and enabled); null, with a warning, otherwise.
QLineEdit *reachableBox(QWidget *window, const char *name);
// The user closes a register window with its close box: the exit command ends the program
// and closes the four tables, so that their files can be read afterwards. False, with a
// warning, when it did not.
bool closeEndsProgram(AppFixture &app, RegisterWindow *window, const Table &table);
// Types a text into a cleared box key by key: QTest::keyClicks knows only ASCII keys, so
// other characters arrive as the text of a key event, as a keyboard layout delivers them.
void typeKeys(QLineEdit *box, const QString &text);
// The texts of a half's edit boxes: Operation, Annee, Mois, Valeur and the flag.
QStringList editBoxTexts(QWidget *window, Half half);
// The grid's rows as the user reads them: Operation, Annee, Mois, Valeur, flag texts.
QList<QStringList> gridCells(const QTableView *grid);
// The Operation texts of the rows a half's grid shows; "<no grid>" when it is missing.
QStringList gridOperations(QWidget *window, Half half);
// The row of the grid's current record; -1 when there is none.
int gridCurrentRow(QWidget *window, Half half);

} // namespace brelo::test

Q_DECLARE_METATYPE(brelo::test::Place)
