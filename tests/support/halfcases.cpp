/*
 * Maps the four register halves to their files and control names, and drives the windows as a user
 * would. A Place, a window and a half, selects the table file and the copy panel's cancel button;
 * the half alone selects the other control names, which both windows share. The helpers look
 * controls up by those names through AppFixture, then click, type or read what is displayed. A
 * register window has to be opened with openRegister() before a test can type into its boxes.
 */
#include "halfcases.h"

#include "appfixture.h"
#include "mainwindow.h"
#include "registerwindow.h"
#include "table.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace brelo::test {

QString placeTag(const Place &p)
{
    return QStringLiteral("%1/%2").arg(p.window == Which::Form2 ? QStringLiteral("Form2") : QStringLiteral("Form3"),
                                       p.half == Half::Incomes ? QStringLiteral("incomes") : QStringLiteral("outgoings"));
}

const QList<Place> &allPlaces()
{
    // Same order as tableFiles(), so a place's position here is also the index that tableFile()
    // works out.
    static const QList<Place> places{{Which::Form2, Half::Incomes}, {Which::Form2, Half::Outgoings},
                                     {Which::Form3, Half::Incomes}, {Which::Form3, Half::Outgoings}};
    return places;
}

void addPlaceRows()
{
    // A column of this type needs Place declared as a metatype, which the header does at its end.
    QTest::addColumn<Place>("place");
    for (const Place &p : allPlaces())
        QTest::newRow(qPrintable(placeTag(p))) << p;
}

QString tableFile(const Place &p)
{
    // The window gives the pair and the half the place in it: Form3 with outgoings is 2 + 1 = 3,
    // "sortiesiregul.db".
    return tableFiles().at((p.window == Which::Form2 ? 0 : 2) + (p.half == Half::Incomes ? 0 : 1));
}

Half otherHalf(Half half)
{
    return half == Half::Incomes ? Half::Outgoings : Half::Incomes;
}

QString componentName(Half half)
{
    return half == Half::Incomes ? QStringLiteral("Table1") : QStringLiteral("Table2");
}

QString flagName(Half half)
{
    return half == Half::Incomes ? QStringLiteral("COMPTABILISE") : QStringLiteral("EFFECTUE");
}

// Kept out of HalfNames because it depends on the window too: "Button25" belongs to incomes in
// Form2 but to outgoings in Form3.
const char *copyCancelName(const Place &p)
{
    if (p.window == Which::Form2)
        return p.half == Half::Incomes ? "Button25" : "Button29";
    return p.half == Half::Incomes ? "Annuler" : "Button25";
}

QLocale localeNamed(const QString &name)
{
    return name == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                       : QLocale(QLocale::French, QLocale::France);
}

namespace {

// Incomes, then outgoings: indexed by index(Half).
constexpr HalfNames halfNames[HalfCount] = {
   {"DBGrid1", "Button17", "Button18", "Button19", "Button20",
    "ButtonNouveau", "Button10", "ButtonSupprimer", "GroupBox3", "Button1", "Button2",
    "OperationEdit", "AnneeEdit", "MoisEdit", "ValeurEdit", "EffectueEdit",
    "Button26", "GroupBox7", "CopieAnn1Edit", "CopieMois1Edit", "CopieAnn2Edit", "CopieMois2Edit", "validercopie",
    "RechercheAnneeEdit", "RechercheMoisEdit", "Button9", "filtrermois", "filtrer2",
    "TotalAnneeEdit", "TotalMoisEdit", "TotalBoolEdit", "Button11", "Button24", "TotalEdit"},
   {"DBGrid2", "Button13", "Button14", "Button15", "Button16",
    "ButtonNouveau2", "Button12", "ButtonSupprimer2", "GroupBox4", "Button4", "Button5",
    "OperationEdit2", "AnneeEdit2", "MoisEdit2", "ValeurEdit2", "EffectueEdit2",
    "Button3", "GroupBox8", "CopieAnn21Edit", "CopieMois21Edit", "CopieAnn22Edit", "CopieMois22Edit", "validercopie2",
    "RechercheAnneeEdit2", "RechercheMoisEdit2", "Button6", "Button7", "Button8",
    "TotalAnneeEdit2", "TotalMoisEdit2", "TotalBoolEdit2", "Button27", "Button28", "TotalEdit2"},
};

} // namespace

// The tables behind this are filled by position, so their strings must follow the member order of
// HalfNames exactly. They are static, and the reference stays valid for the whole run.
const HalfNames &names(Half half)
{
    return halfNames[index(half)];
}

RegisterWindow *registerWindow(const AppFixture &app, Which window)
{
    return window == Which::Form2 ? app.form2() : app.form3();
}

bool openRegister(AppFixture &app, Which window)
{
    // These are the main window's buttons; "Button1" is also the name of a register control in
    // HalfNames, but the search starts from form1() here. The wait is skipped when the click
    // fails.
    return AppFixture::click(app.form1(), window == Which::Form2 ? "Button1" : "Button3")
        && QTest::qWaitForWindowExposed(registerWindow(app, window));
}

bool closeEndsProgram(AppFixture &app, RegisterWindow *window, const Table &table)
{
    AppFixture::closeWindow(window);
    // Exactly one termination is expected, so this fits one closing per fixture count. Only the
    // table handed in is checked.
    if (app.terminations() != 1 || table.isOpen()) {
        qWarning("closing the window did not end the application");
        return false;
    }
    return true;
}

QLineEdit *reachableBox(QWidget *window, const char *name)
{
    QLineEdit *box = AppFixture::edit(window, name);
    // isVisible() also needs every ancestor shown, so a box in a hidden panel is refused even if
    // it is not hidden itself.
    if (!box || !box->isVisible() || !box->isEnabled()) {
        qWarning("%s cannot be typed into", name);
        return nullptr;
    }
    return box;
}

void typeKeys(QLineEdit *box, const QString &text)
{
    AppFixture::type(box, QString());
    for (const QChar c : text) {
        // Below 0x80 the character itself names the key. Others, such as "é" (U+00E9), have no
        // such key and travel as the event's text, which is what QLineEdit inserts.
        if (c.unicode() < 0x80)
            QTest::keyClick(box, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The five boxes must exist, since each is used without a check.
QStringList editBoxTexts(QWidget *window, Half half)
{
    const HalfNames &n = names(half);
    QStringList out;
    for (const char *name : {n.operation, n.annee, n.mois, n.valeur, n.flag})
        out << AppFixture::edit(window, name)->text();
    return out;
}

// Cells are joined by "|" and rows by " / ": two rows of two cells read "a|1 / b|2".
QString describe(const QList<QStringList> &grid)
{
    QStringList rows;
    for (const QStringList &cells : grid)
        rows << cells.join(u'|');
    return rows.join(QStringLiteral(" / "));
}

QList<QStringList> gridCells(const QTableView *grid)
{
    QList<QStringList> out;
    const QAbstractItemModel *model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        // data() without a role asks for the display text, so formatting done by the model is part
        // of what is compared.
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        out << cells;
    }
    return out;
}

QStringList gridOperations(QWidget *window, Half half)
{
    auto *grid = qobject_cast<QTableView *>(AppFixture::widget(window, names(half).grid));
    // The marker differs from an empty list, which means a grid that is there but shows no rows.
    if (!grid)
        return {QStringLiteral("<no grid>")};
    QStringList out;
    const QAbstractItemModel *model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, Table::OperationColumn).data().toString();
    return out;
}

int gridCurrentRow(QWidget *window, Half half)
{
    auto *grid = qobject_cast<QTableView *>(AppFixture::widget(window, names(half).grid));
    // A missing grid and a grid without a current record both give -1.
    return grid && grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
}

} // namespace brelo::test
