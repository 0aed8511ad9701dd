// The two register windows as the user meets them: their controls, tab orders, grids,
// record navigation, switching and exit commands.
#include "appfixture.h"
#include "gridmodel.h"
#include "mainwindow.h"
#include "registerwindow.h"
#include "table.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using namespace brelo;
using namespace brelo::test;

namespace {

// Test data carries a Look as an int, and controls() turns it back into font facts: bold for
// everything but Plain, underlined for BoldUnderlined, and 16 pixels instead of 11 for BoldLarge.
enum Look { Plain, Bold, BoldUnderlined, BoldLarge };

// What each window shows differently, as the user reads it.
struct WindowFacts
{
    // Object names are plain char pointers so that they can go straight into the printf-like row
    // tags of QTest::addRow; latin() converts them where a QString is needed.
    const char *name;
    QString caption;
    // Size of the window including any frame, since windows() compares it with frameGeometry().
    QSize outer;
    QString incomeCaption, outgoingCaption, button21, returnItem, incomeOperationLabel;
    // Only the outgoing copy caption is kept here: the income half shows the same caption in both
    // windows, so controls_data() spells that one out.
    QString outgoingCopyCaption, incomeHeading, outgoingHeading;
    // Object names, not texts: the cancel buttons of the two copy panels, then two push buttons
    // that stay invisible and whose text equals their name.
    const char *incomeCancel, *outgoingCancel, *hiddenIncome, *hiddenOutgoing;
    // Expected width of the first grid column in each half.
    int incomeOperationWidth, outgoingOperationWidth;
};

// The facts live in function-local statics, built on first use and kept until the program ends, so
// callers may hold the reference and the name pointers across test functions.
const WindowFacts &facts(bool regular)
{
    // The values are matched to the fields by position. Most neighbours are strings, so a new or
    // moved field must change at the same place in both initialisers; a swap of two captions would
    // still compile.
    static const WindowFacts form2{
        "Form2", QStringLiteral("Gestion Régulière"), {913, 909},
        QStringLiteral("Entrées Régulières"), QStringLiteral("Sorties Régulières"),
        QStringLiteral("Entrées / Sorties Irrégulières"), QStringLiteral("Retour à la page principale "),
        QStringLiteral("Opération"), QStringLiteral("Copie Régulière (Mise à jour nouveau mois)"),
        QStringLiteral("Copie les entrées régulières d'un mois à l'autre "),
        QStringLiteral("Copie les sorties régulières d'un mois à l'autre "),
        "Button25", "Button29", "regentre", "regsort", 432, 515};
    // The spelling differs from the other window in small ways, such as "Operation" without an
    // accent and the space that ends the return item. The tests compare texts exactly, so these
    // details must be kept.
    static const WindowFacts form3{
        "Form3", QStringLiteral("Gestion Irrégulière"), {914, 908},
        QStringLiteral("Entrées Irrégulières"), QStringLiteral("Sorties Irrégulières"),
        QStringLiteral("Entrées / Sorties Régulières"), QStringLiteral("Retour a la page principale "),
        QStringLiteral("Operation"), QStringLiteral("Copie Réguliere (Mise à jour nouveau mois)"),
        QStringLiteral("Copie les entrées irrégulières d'un mois à l'autre "),
        QStringLiteral("Copie les sorties irrégulières d'un mois à l'autre "),
        "Annuler", "Button25", "iregentre", "iregsort", 450, 525};
    return regular ? form2 : form3;
}

// Every name other than "Form2" gives the second window, so callers pass exactly "Form2" or
// "Form3".
RegisterWindow *registerWindow(AppFixture &app, const QString &name)
{
    return name == QLatin1String("Form2") ? app.form2() : app.form3();
}

// Meant for plain ASCII names and texts. A UTF-8 accent takes two bytes and would come out as two
// characters, which is why accented texts use QStringLiteral instead.
QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// The next control the Tab key can reach after w in the window's focus chain.
QWidget *nextTabStop(QWidget *w)
{
    // The walk looks at the focus policy alone, not at visibility, so it also works inside hidden
    // panels. It stops when it has gone all the way round, and then returns w itself if there is
    // no other tab stop.
    QWidget *next = w->nextInFocusChain();
    while (next != w && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

// Records the order in which windows are shown and hidden.
class ShowHideLog : public QObject
{
public:
    // One entry per event in order of arrival, for example "show Form3" followed by "hide Form2".
    QStringList entries;
    // Watching starts with this call, so anything shown or hidden earlier is not logged. Qt drops
    // the filter by itself when the log is destroyed.
    void watch(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Spontaneous events come from the window system, for instance when a window is minimised.
        // Leaving them out keeps the log to what the program itself shows and hides.
        if (!event->spontaneous() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            entries << (event->type() == QEvent::Show ? QStringLiteral("show ") : QStringLiteral("hide "))
                           + watched->objectName();
        // Returning false passes the event on to the window, so logging does not change its
        // behaviour.
        return false;
    }
};

// The same year with three different months lets a filter on month 2 pick exactly one record,
// "Salaire". The order matters too: the tests expect these records at rows 0, 1 and 2.
const QList<Row> &threeRecords()
{
    static const QList<Row> rows{row(QStringLiteral("Loyer"), 2005, 1, 300.0, true),
                                 row(QStringLiteral("Salaire"), 2005, 2, 1200.5, false),
                                 row(QStringLiteral("Électricité"), 2005, 3, 45.25)};
    return rows;
}

QString tableFileOf(bool regular, bool income)
{
    // The list runs regular incomes, regular outgoings, irregular incomes, irregular outgoings.
    // Irregular outgoings, for example, are at 2 + 1 = 3.
    return tableFiles().at((regular ? 0 : 2) + (income ? 0 : 1));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls each one once per row
// of its _data partner. The tests down to grid() share m_app; those from
// gridsFollowOnlyWhileShown() on start a fixture of their own, because they move records, switch
// windows or end the program.
class tst_registerwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windows_data();
    void windows();
    void controls_data();
    void controls();
    void tabOrder_data();
    void tabOrder();
    void tabKeySkipsGrids_data();
    void tabKeySkipsGrids();
    void grid_data();
    void grid();
    void gridsFollowOnlyWhileShown_data();
    void gridsFollowOnlyWhileShown();

    void navigation_data();
    void navigation();
    void navigationOnEmptyTable_data();
    void navigationOnEmptyTable();
    void gridChoosesRecord_data();
    void gridChoosesRecord();

    void refusedGridMoveKeepsSelection();

    void switching_data();
    void switching();
    void exitCommands_data();
    void exitCommands();

private:
    // Shared columns for tests that run once per window. The column names and types must match the
    // QFETCH lines of every test that uses them.
    void addWindowRows();
    void addHalfRows();
    std::unique_ptr<AppFixture> m_app; // the layout tests share one start-up
};

void tst_registerwindow::initTestCase()
{
    // Set before the fixture exists, so that every default-constructed QLocale made later is
    // French whatever the machine's own settings are.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_app = std::make_unique<AppFixture>();
    // All four tables get the same records before the start, so grid() can expect three rows with
    // "Loyer" first in either half of either window.
    for (int i = 0; i < 4; ++i)
        m_app->insert(tableFiles().at(i), threeRecords());
    // If this check fails, Qt Test runs none of the test functions and goes straight to
    // cleanupTestCase().
    QVERIFY(m_app->start(false));
}

void tst_registerwindow::cleanupTestCase()
{
    // Takes the shared windows down within the test run instead of leaving them to the destructor
    // of the test object.
    m_app.reset();
}

void tst_registerwindow::addWindowRows()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("regular");
    QTest::newRow("Form2") << QStringLiteral("Form2") << true;
    QTest::newRow("Form3") << QStringLiteral("Form3") << false;
}

void tst_registerwindow::addHalfRows()
{
    // Both the window name and the regular flag are given: the name finds the window, while the
    // flag finds its facts and its table file.
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("income");
    // Gives four rows, tagged from "Form2/incomes" to "Form3/outgoings".
    for (bool regular : {true, false})
        for (bool income : {true, false})
            QTest::addRow("%s/%s", facts(regular).name, income ? "incomes" : "outgoings")
                << latin(facts(regular).name) << regular << income;
}

void tst_registerwindow::windows_data()
{
    addWindowRows();
}

void tst_registerwindow::windows()
{
    QFETCH(QString, window);
    QFETCH(bool, regular);
    const WindowFacts &f = facts(regular);
    // The window comes from the shared fixture, so this test has to leave it hidden and its
    // records unchanged.
    RegisterWindow *form = registerWindow(*m_app, window);

    QCOMPARE(form->objectName(), window);
    QCOMPARE(form->windowTitle(), f.caption);
    // This holds because windows() is the first test to use the shared fixture; controls() later
    // leaves its window shown.
    QVERIFY(!form->isVisible()); // created hidden

    // The menu: one "Fichier" menu, its two items, no keyboard accelerators.
    const QList<QAction *> bar = form->menuBar()->actions();
    QCOMPARE(bar.size(), 1);
    QCOMPARE(bar.first()->text(), QStringLiteral("Fichier"));
    auto *fichier = form->findChild<QMenu *>(QStringLiteral("Fichier1"));
    QVERIFY(fichier);
    // Ties the menu found by name to the entry in the bar; a menu that merely exists under that
    // name would not pass.
    QCOMPARE(fichier->menuAction(), bar.first());
    const QList<QAction *> items = fichier->actions();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0)->objectName(), QStringLiteral("Retouralapageprincipale1"));
    QCOMPARE(items.at(0)->text(), f.returnItem);
    QCOMPARE(items.at(1)->objectName(), QStringLiteral("Quitter1"));
    QCOMPARE(items.at(1)->text(), QStringLiteral("Quitter"));
    // In a Qt menu text an ampersand marks the letter that works with the Alt key, so both kinds
    // of accelerator are ruled out, for the two items and for the menu title itself.
    for (QAction *action : items + bar)
        QVERIFY(action->shortcut().isEmpty() && !action->text().contains(QLatin1Char('&')));

    // Geometry is read after showing, when the menu bar and the client area have been laid out.
    QVERIFY(AppFixture::showAndWait(form));
    // The offscreen platform has no frame: the window itself takes the whole outer size.
    QCOMPARE(form->frameGeometry(), QRect(QPoint(150, 0), f.outer));
    // The menu bar lies above the client area, which holds every control whole.
    QWidget *client = form->centralWidget();
    // QRect::bottom() is the last line inside the rectangle, so one is added: a bar 20 pixels high
    // starting at 0 has bottom 19, and the client area must begin at 20.
    QCOMPARE(client->y(), form->menuBar()->geometry().bottom() + 1);
    // geometry() is given in the parent's coordinates, so this comparison works only for direct
    // children of the client area. The button row reaches furthest down, to 816 + 25 = 841, and
    // the group box reaches as far right as any control, to 16 + 873 = 889.
    QVERIFY(client->rect().contains(AppFixture::widget(form, "Button21")->geometry()));
    QVERIFY(client->rect().contains(AppFixture::widget(form, "Enregistrement")->geometry()));
    // Asked while the window is shown, since isVisible() is false for every child of a hidden
    // window and the check would then prove nothing.
    for (const char *hidden : {"resultat", f.hiddenIncome, f.hiddenOutgoing})
        QVERIFY2(!AppFixture::widget(form, hidden)->isVisible(), hidden);
    form->hide();
}

// Every control of both windows as the user sees it.
void tst_registerwindow::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent"); // empty: the window's client area
    QTest::addColumn<QRect>("rect");     // a label's size is its text's; null: not given
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    // A Look stored as int, so that the enum needs no metatype registration to serve as test data.
    QTest::addColumn<int>("look");

    for (bool regular : {true, false}) {
        const WindowFacts &f = facts(regular);
        const QString window = latin(f.name);
        // Adds one row tagged window/control, such as "Form2/DBGrid1", so that a single control
        // can be run or found in a failure report. The lambda captures by reference and is used
        // only within this pass of the loop.
        auto add = [&](const QString &name, const char *kind, const QString &parent, QRect rect,
                       const QString &text, bool shown, Look look) {
            QTest::addRow("%s/%s", f.name, qPrintable(name))
                << window << name << latin(kind) << parent << rect << text << shown << int(look);
        };
        const QString enregistrement = QStringLiteral("Enregistrement");
        add(QStringLiteral("Button21"), "QPushButton", {}, {16, 816, 425, 25}, f.button21, true, Bold);
        add(QStringLiteral("Button22"), "QPushButton", {}, {680, 816, 209, 25},
            QStringLiteral("Retour à la page principale"), true, Bold);
        add(enregistrement, "QGroupBox", {}, {16, 8, 873, 793},
            QStringLiteral("Gestion (Consultation/Enregistrements)"), true, Bold);
        // The empty rectangle means that the place of these buttons is not checked, only their
        // kind, parent, text, font and invisibility.
        for (const char *hidden : {"resultat", f.hiddenIncome, f.hiddenOutgoing})
            add(latin(hidden), "QPushButton", enregistrement, {}, latin(hidden), false, Bold);

        for (bool in : {true, false}) {
            // Picks the income or the outgoing name of a control pair. The pairs go by role and
            // place, not by number: the numbering of the two halves follows no common rule.
            auto n = [in](const char *income, const char *outgoing) { return latin(in ? income : outgoing); };
            const QString box = n("GroupBox1", "GroupBox2");
            // The two halves are stacked: the income box ends at 24 + 369 = 393, the outgoing box
            // starts at 408 and ends at 777, inside the 793 pixels of the outer box.
            add(box, "QGroupBox", enregistrement, {16, in ? 24 : 408, 841, 369},
                in ? f.incomeCaption : f.outgoingCaption, true, Bold);
            add(n("DBGrid1", "DBGrid2"), "QTableView", box, {8, 24, in ? 823 : 825, 129}, {}, true, Bold);

            const QString nav = n("GroupBox5", "GroupBox6");
            add(nav, "QGroupBox", box, {8, 160, 825, 41}, QStringLiteral("Navigation"), true, Bold);
            add(n("Button17", "Button13"), "QPushButton", nav, {8, 16, 185, 17}, QStringLiteral("Précédent"), true, Plain);
            add(n("Button18", "Button14"), "QPushButton", nav, {208, 16, 185, 17}, QStringLiteral("Suivant"), true, Plain);
            add(n("Button19", "Button15"), "QPushButton", nav, {432, 16, 185, 17}, QStringLiteral("Première Ligne"), true, Plain);
            add(n("Button20", "Button16"), "QPushButton", nav, {632, 16, 185, 17}, QStringLiteral("Dernière Ligne"), true, Plain);
            add(n("ButtonNouveau", "ButtonNouveau2"), "QPushButton", box, {16, 208, 385, 33}, QStringLiteral("Nouveau"), true, Plain);
            add(n("Button10", "Button12"), "QPushButton", box, {440, 208, 393, 33}, QStringLiteral("Modifier/Supprimer"), true, Plain);

            const QString edit = n("GroupBox3", "GroupBox4");
            // Everything in this panel is listed as not shown because isVisible() also depends on
            // the ancestors: a child of a hidden panel is invisible even if it was never hidden
            // itself.
            add(edit, "QGroupBox", box, {16, 248, 609, 105}, QStringLiteral("Modifications"), false, Bold);
            // Width and height are left at 0 for labels because controls() compares just their
            // position and then asks that the text fits.
            add(n("Label1", "Label6"), "QLabel", edit, {16, 16, 0, 0},
                in ? f.incomeOperationLabel : QStringLiteral("Operation"), false, Bold);
            add(n("Label2", "Label7"), "QLabel", edit, {400, 16, 0, 0}, QStringLiteral("Année | Mois"), false, Bold);
            add(n("Label3", "Label8"), "QLabel", edit, {480, 16, 0, 0}, QStringLiteral("Valeur"), false, Bold);
            add(n("Label4", "Label9"), "QLabel", edit, {544, 16, 0, 0}, QStringLiteral("Effectué"), false, Bold);
            add(n("Label5", "Label10"), "QLabel", edit, {528, 40, 0, 0}, QStringLiteral("€"), false, Bold);
            add(n("OperationEdit", "OperationEdit2"), "QLineEdit", edit, {16, 32, 369, 21}, {}, false, Bold);
            add(n("AnneeEdit", "AnneeEdit2"), "QLineEdit", edit, {400, 32, 41, 21}, QStringLiteral("2005"), false, Bold);
            add(n("MoisEdit", "MoisEdit2"), "QLineEdit", edit, {440, 32, 33, 21}, {}, false, Bold);
            add(n("ValeurEdit", "ValeurEdit2"), "QLineEdit", edit, {480, 32, 49, 21}, {}, false, Bold);
            add(n("EffectueEdit", "EffectueEdit2"), "QLineEdit", edit, {544, 32, 49, 21}, {}, false, Bold);
            add(n("ButtonSupprimer", "ButtonSupprimer2"), "QPushButton", edit, {16, 64, 97, 25}, QStringLiteral("Supprimer"), false, Plain);
            add(n("Button2", "Button5"), "QPushButton", edit, {192, 64, 193, 25}, QStringLiteral("Annuler Modification"), false, Plain);
            add(n("Button1", "Button4"), "QPushButton", edit, {400, 64, 193, 25}, QStringLiteral("Valider et Enregistrer"), false, Plain);

            const QString copy = n("GroupBox7", "GroupBox8");
            // Takes exactly the same rectangle as the panel of modifications, so the two cover
            // each other when both are shown; at the start neither is.
            add(copy, "QGroupBox", box, {16, 248, 609, 105},
                in ? QStringLiteral("Copie Régulière (Mise à jour nouveau mois)") : f.outgoingCopyCaption, false, Bold);
            add(n("Label19", "Label24"), "QLabel", copy, {8, 16, 0, 0}, in ? f.incomeHeading : f.outgoingHeading,
                false, BoldUnderlined);
            add(n("Label22", "Label27"), "QLabel", copy, {16, 64, 0, 0}, QStringLiteral("Source :"), false, BoldLarge);
            add(n("Label23", "Label28"), "QLabel", copy, {216, 64, 0, 0}, QStringLiteral("Destination :"), false, BoldLarge);
            add(n("Label20", "Label25"), "QLabel", copy, {87, 48, 0, 0}, QStringLiteral("Année | Mois"), false, Bold);
            add(n("Label21", "Label26"), "QLabel", copy, {327, 48, 0, 0}, QStringLiteral("Année | Mois"), false, Bold);
            add(n("CopieAnn1Edit", "CopieAnn21Edit"), "QLineEdit", copy, {88, 64, 41, 21}, QStringLiteral("2005"), false, Bold);
            add(n("CopieMois1Edit", "CopieMois21Edit"), "QLineEdit", copy, {128, 64, 33, 21}, {}, false, Bold);
            add(n("CopieAnn2Edit", "CopieAnn22Edit"), "QLineEdit", copy, {328, 64, 41, 21}, QStringLiteral("2005"), false, Bold);
            add(n("CopieMois2Edit", "CopieMois22Edit"), "QLineEdit", copy, {368, 64, 33, 21}, {}, false, Bold);
            add(n(f.incomeCancel, f.outgoingCancel), "QPushButton", copy, {424, 32, 169, 25}, QStringLiteral("Annuler"), false, Bold);
            add(n("validercopie", "validercopie2"), "QPushButton", copy, {424, 64, 169, 25}, QStringLiteral("Valider"), false, Bold);
            // A child of the half and not of the copy panel, so it is visible while that panel is
            // hidden. It lies over the top right corner of the panel's rectangle: both end at 440
            // + 185 = 16 + 609 = 625.
            add(n("Button26", "Button3"), "QPushButton", box, {440, 248, 185, 25},
                QStringLiteral("Copie de la base régulière"), true, Plain);

            // The income panels may lie inside the half at the same screen place.
            const QString filter = n("Panel1", "Panel2");
            add(filter, "QFrame", box, {632, 248, 81, 113}, {}, true, Plain);
            add(n("Label11", "Label17"), "QLabel", filter, {24, 8, 0, 0}, QStringLiteral("Filtrer"), true, BoldUnderlined);
            add(n("Label12", "Label18"), "QLabel", filter, {7, 24, 0, 0}, QStringLiteral("Année Mois"), true, Plain);
            add(n("RechercheAnneeEdit", "RechercheAnneeEdit2"), "QLineEdit", filter, {8, 40, 33, 21}, QStringLiteral("2005"), true, Plain);
            add(n("RechercheMoisEdit", "RechercheMoisEdit2"), "QLineEdit", filter, {40, 40, 33, 21}, {}, true, Plain);
            add(n("Button9", "Button6"), "QPushButton", filter, {8, 64, 33, 17}, QStringLiteral("Filtrer"), true, Plain);
            add(n("filtrermois", "Button7"), "QPushButton", filter, {40, 64, 33, 17}, QStringLiteral("Filtrer"), true, Plain);
            add(n("filtrer2", "Button8"), "QPushButton", filter, {8, 88, 65, 17}, QStringLiteral("Défiltrer"), true, Plain);

            // The numbering is crossed here: the income half has Panel4 and the outgoing half
            // Panel3. The tab orders in tabOrder_data() use the same pairing.
            const QString totals = n("Panel4", "Panel3");
            add(totals, "QFrame", box, {720, 248, 113, 113}, {}, true, Bold);
            add(n("Label14", "Label13"), "QLabel", totals, {32, 8, 0, 0}, QStringLiteral("TOTAL"), true, BoldUnderlined);
            add(n("Label15", "Label16"), "QLabel", totals, {7, 24, 0, 0}, QStringLiteral("Année Mois  V/F"), true, Bold);
            add(n("TotalAnneeEdit", "TotalAnneeEdit2"), "QLineEdit", totals, {8, 40, 41, 21}, QStringLiteral("2005"), true, Bold);
            add(n("TotalMoisEdit", "TotalMoisEdit2"), "QLineEdit", totals, {48, 40, 25, 21}, {}, true, Bold);
            add(n("TotalBoolEdit", "TotalBoolEdit2"), "QLineEdit", totals, {80, 40, 25, 21}, {}, true, Bold);
            add(n("Button11", "Button27"), "QPushButton", totals, {8, 64, 81, 17}, QStringLiteral("Calculer"), true, Bold);
            add(n("Button24", "Button28"), "QPushButton", totals, {88, 64, 17, 17}, QStringLiteral("X"), true, Bold);
            add(n("TotalEdit", "TotalEdit2"), "QLineEdit", totals, {8, 88, 89, 21}, {}, true, Bold);
            add(n("Label29", "Label30"), "QLabel", totals, {96, 96, 0, 0}, QStringLiteral("€"), true, Bold);
        }
    }
}

void tst_registerwindow::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QFETCH(int, look);

    RegisterWindow *form = registerWindow(*m_app, window);
    // Shown for the first row that needs it and left open, so that the many rows for one window do
    // not each wait for it to appear again.
    if (!form->isVisible())
        QVERIFY(AppFixture::showAndWait(form));
    // The search goes through all levels, and exactly one hit proves the name unique in the
    // window. Other tests rely on that, since findChild() returns just one match.
    const QList<QWidget *> found = form->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *w = found.first();

    // Compares the exact class name, so a subclass with its own Q_OBJECT macro would not pass as
    // its base class.
    QCOMPARE(latin(w->metaObject()->className()), kind);
    if (parent.isEmpty())
        QCOMPARE(w->parentWidget(), form->centralWidget());
    else
        QCOMPARE(w->parentWidget()->objectName(), parent);
    // A label's size follows from its text and the font of the machine, so only its corner is
    // fixed and the width must be at least what the text needs.
    if (kind == QLatin1String("QLabel")) {
        QCOMPARE(w->pos(), rect.topLeft());
        QVERIFY2(w->width() >= w->sizeHint().width(), "the label shows its whole text");
    } else if (!rect.isNull()) {
        QCOMPARE(w->geometry(), rect);
    }

    // Kinds not named in this chain, the grids and the plain frames, have no text to compare;
    // their rows carry an empty one.
    if (auto *button = qobject_cast<QPushButton *>(w))
        QCOMPARE(button->text(), text);
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        QCOMPARE(edit->text(), text);
    else if (auto *label = qobject_cast<QLabel *>(w))
        QCOMPARE(label->text(), text);
    else if (auto *group = qobject_cast<QGroupBox *>(w))
        QCOMPARE(group->title(), text);

    QCOMPARE(w->isVisible(), shown);
    QCOMPARE(w->isEnabled(), true);
    // font() is the resolved font, including what a control takes from its parents. A Plain
    // control inside a bold group box therefore has to switch bold off itself.
    const QFont font = w->font();
    QCOMPARE(font.bold(), look != Plain);
    QCOMPARE(font.underline(), look == BoldUnderlined);
    // pixelSize() returns -1 for a font set in points, so this also demands that the sizes be
    // given in pixels.
    QCOMPARE(font.pixelSize(), look == BoldLarge ? 16 : 11);

    // The prefix covers the result field of both halves, TotalEdit and TotalEdit2. The class name
    // was compared above, which is what makes the static_cast valid.
    if (name.startsWith(QLatin1String("TotalEdit"))) {
        auto *result = static_cast<QLineEdit *>(w);
        QVERIFY(result->isReadOnly());
        // The background of the result field has to match its panel, so that it does not look like
        // a field to type in.
        QCOMPARE(result->palette().color(QPalette::Base), w->parentWidget()->palette().color(QPalette::Window));
    }
}

void tst_registerwindow::tabOrder_data()
{
    QTest::addColumn<QString>("window");
    // Object names in the order in which Tab should reach them; each name is checked against the
    // one before it.
    QTest::addColumn<QStringList>("order");
    for (bool regular : {true, false}) {
        const WindowFacts &f = facts(regular);
        // The names are written as one string with single spaces between them, which works because
        // no object name contains a space.
        auto add = [&](const char *panel, const char *list) {
            QTest::addRow("%s/%s", f.name, panel)
                << latin(f.name) << latin(list).split(QLatin1Char(' '));
        };
        add("GroupBox3", "OperationEdit AnneeEdit MoisEdit ValeurEdit EffectueEdit Button1 Button2 ButtonSupprimer");
        add("GroupBox4", "OperationEdit2 AnneeEdit2 MoisEdit2 ValeurEdit2 EffectueEdit2 Button4 Button5 ButtonSupprimer2");
        // Listed name by name because the cancel button at the end is called differently in the
        // two windows: "Button25" in Form2 and "Annuler" in Form3 for the income half.
        QTest::addRow("%s/GroupBox7", f.name) << latin(f.name)
            << (QStringList{QStringLiteral("CopieAnn1Edit"), QStringLiteral("CopieMois1Edit"),
                            QStringLiteral("CopieAnn2Edit"), QStringLiteral("CopieMois2Edit"),
                            QStringLiteral("validercopie"), latin(f.incomeCancel)});
        QTest::addRow("%s/GroupBox8", f.name) << latin(f.name)
            << (QStringList{QStringLiteral("CopieAnn21Edit"), QStringLiteral("CopieMois21Edit"),
                            QStringLiteral("CopieAnn22Edit"), QStringLiteral("CopieMois22Edit"),
                            QStringLiteral("validercopie2"), latin(f.outgoingCancel)});
        // The orders do not follow the places on the screen. Here the first filter button comes
        // before the two fields above it, so a change of layout must not be taken as a reason to
        // re-sort them.
        add("Panel1", "Button9 RechercheAnneeEdit RechercheMoisEdit filtrer2 filtrermois");
        add("Panel2", "RechercheAnneeEdit2 RechercheMoisEdit2 Button6 Button7 Button8");
        add("Panel4", "TotalEdit TotalMoisEdit TotalAnneeEdit Button11 Button24 TotalBoolEdit");
        add("Panel3", "TotalEdit2 TotalMoisEdit2 TotalAnneeEdit2 TotalBoolEdit2 Button27 Button28");
    }
}

void tst_registerwindow::tabOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    RegisterWindow *form = registerWindow(*m_app, window);
    // Checks neighbours, so a list of six names gives five comparisons, and what follows the last
    // name is left open. Hidden panels are covered as well, since nextTabStop() ignores
    // visibility.
    for (int i = 1; i < order.size(); ++i) {
        QWidget *from = form->findChild<QWidget *>(order.at(i - 1));
        QVERIFY(from);
        QCOMPARE(nextTabStop(from)->objectName(), order.at(i));
    }
}

// With the key itself: the shown panels are visited in their order and the grids never.
void tst_registerwindow::tabKeySkipsGrids_data()
{
    addWindowRows();
}

void tst_registerwindow::tabKeySkipsGrids()
{
    QFETCH(QString, window);
    RegisterWindow *form = registerWindow(*m_app, window);
    QVERIFY(AppFixture::showAndWait(form));
    // Without an active window QApplication::focusWidget() would be null and the loop below would
    // stop at once.
    QVERIFY(QTest::qWaitForWindowActive(form));
    QWidget *start = form->findChild<QWidget *>(QStringLiteral("Button9"));
    // Starts at a known control, so the visited list begins at the head of the first expected run.
    start->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // controls_data() lists 38 buttons and fields as shown, so sixty steps make more than one full
    // round. A run that is cut where the round begins is therefore still met whole the second
    // time.
    for (int i = 0; i < 60; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QVERIFY(!visited.contains(QStringLiteral("DBGrid1")));
    QVERIFY(!visited.contains(QStringLiteral("DBGrid2")));
    // Joined into one string so that each expected order must appear as an unbroken run, with no
    // other control in between.
    const QString joined = visited.join(QLatin1Char(' '));
    for (const char *order : {"Button9 RechercheAnneeEdit RechercheMoisEdit filtrer2 filtrermois",
                              "RechercheAnneeEdit2 RechercheMoisEdit2 Button6 Button7 Button8",
                              "TotalEdit TotalMoisEdit TotalAnneeEdit Button11 Button24 TotalBoolEdit",
                              "TotalEdit2 TotalMoisEdit2 TotalAnneeEdit2 TotalBoolEdit2 Button27 Button28"})
        QVERIFY2(joined.contains(latin(order)), qPrintable(joined));
    // Hidden panels are out of the way of the key.
    QVERIFY(!visited.contains(QStringLiteral("OperationEdit")));
    QVERIFY(!visited.contains(QStringLiteral("CopieAnn1Edit")));
    form->hide();
}

void tst_registerwindow::grid_data()
{
    addHalfRows();
}

void tst_registerwindow::grid()
{
    QFETCH(QString, window);
    QFETCH(bool, regular);
    QFETCH(bool, income);
    RegisterWindow *form = registerWindow(*m_app, window);
    QVERIFY(AppFixture::showAndWait(form));
    auto *grid = form->findChild<QTableView *>(latin(income ? "DBGrid1" : "DBGrid2"));
    QVERIFY(grid);
    QAbstractItemModel *model = grid->model();

    // The titles are written without accents, and the last one differs between the halves.
    const QStringList titles{QStringLiteral("Operation"), QStringLiteral("Annee"), QStringLiteral("Mois"),
                             QStringLiteral("Valeur"), latin(income ? "Comptabilise" : "Effectue")};
    QCOMPARE(model->columnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles.at(c));
    QHeaderView *header = grid->horizontalHeader();
    QVERIFY(header->isVisible());
    QCOMPARE(header->sectionSize(0), income ? facts(regular).incomeOperationWidth
                                            : facts(regular).outgoingOperationWidth);
    if (income)
        QCOMPARE(header->sectionSize(4), 131);
    QVERIFY(header->sectionsMovable());
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(header->defaultAlignment() & Qt::AlignLeft);
    QVERIFY(header->viewport()->font().bold()); // what the titles are painted with
    QVERIFY(grid->verticalHeader()->isVisible());
    QVERIFY(grid->verticalHeader()->width() <= 16); // a narrow current-record indicator

    // The records, current on the first, each cell left-aligned and read-only.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Loyer"));
    // selectedRows() lists rows that are selected in full, here by their cell in column 0, so this
    // requires the first row and no other.
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{model->index(0, 0)});
    for (int c = 0; c < titles.size(); ++c) {
        // Row 1 is not the current record, so the cell is judged without any influence from the
        // selection.
        const QModelIndex cell = model->index(1, c);
        QVERIFY(!(model->flags(cell) & Qt::ItemIsEditable));
        QVERIFY(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    }
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    // Two separate settings: the first stops Tab from walking through the cells of a grid that has
    // the focus, the second stops Tab from entering the grid at all.
    QVERIFY(!grid->tabKeyNavigation());
    QVERIFY(!(grid->focusPolicy() & Qt::TabFocus));
    QVERIFY(grid->showGrid());
    QVERIFY(grid->font().bold());
    const QPalette palette = grid->palette();
    // With equal colours the current record stays just as visible while the focus is in another
    // control.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight), palette.color(QPalette::Active, QPalette::Highlight));
    form->hide();
}

// A hidden window's grid does no work; it catches up when its window is shown.
void tst_registerwindow::gridsFollowOnlyWhileShown_data()
{
    addWindowRows();
}

void tst_registerwindow::gridsFollowOnlyWhileShown()
{
    QFETCH(QString, window);
    AppFixture app;
    // Only the income table gets records; the outgoing half stays empty and serves to show that
    // both models go live and stop together.
    app.insert(tableFileOf(window == QLatin1String("Form2"), true), threeRecords());
    QVERIFY(app.start(false));
    RegisterWindow *form = registerWindow(app, window);
    RegisterHalf &half = form->half(Half::Incomes);
    QVERIFY(!half.model->isLive());
    QVERIFY(!form->half(Half::Outgoings).model->isLive());

    // Moves the table while its model is not live, so the grid cannot follow at once. After
    // showing, the selection must be at index 2, the third record.
    half.table().last(); // as the monthly consultation moves a hidden window's table
    QVERIFY(AppFixture::showAndWait(form));
    QVERIFY(half.model->isLive() && form->half(Half::Outgoings).model->isLive());
    QCOMPARE(half.grid->selectionModel()->selectedRows(), QModelIndexList{half.model->index(2, 0)});

    // Leaves for the main window, which hides this one; both models must then stop again.
    QVERIFY(app.click(form, "Button22"));
    QVERIFY(!half.model->isLive() && !form->half(Half::Outgoings).model->isLive());
}

void tst_registerwindow::navigation_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QStringList>("clicks"); // captions of the navigation buttons, in order
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("operation");

    const QString prior = QStringLiteral("Précédent"), next = QStringLiteral("Suivant"),
                  first = QStringLiteral("Première Ligne"), last = QStringLiteral("Dernière Ligne");
    // Each case starts on the first record, row 0. "next past the end" goes 0, 1, 2 and stays at
    // 2; "last then prior" goes 0, 2, 1.
    const struct
    {
        const char *tag;
        QStringList clicks;
        int row;
    } cases[] = {
        {"next", {next}, 1},
        {"next past the end", {next, next, next}, 2},
        {"prior on the first", {prior}, 0},
        {"last", {last}, 2},
        {"last then prior", {last, prior}, 1},
        {"last then first", {last, first}, 0},
    };
    // Two windows, two halves and six cases give 24 rows. The expected operation is looked up from
    // the expected row, so the two cannot disagree.
    for (bool regular : {true, false})
        for (bool income : {true, false})
            for (const auto &c : cases)
                QTest::addRow("%s/%s/%s", facts(regular).name, income ? "incomes" : "outgoings", c.tag)
                    << latin(facts(regular).name) << income << c.clicks << c.row
                    << threeRecords().at(c.row).operation.toString();
}

namespace {
// The captions occur in both halves, so the search is limited to the navigation group of the
// wanted half. It returns null if no button there has the caption.
QPushButton *navigationButton(QWidget *form, bool income, const QString &caption)
{
    auto *group = form->findChild<QGroupBox *>(latin(income ? "GroupBox5" : "GroupBox6"));
    for (QPushButton *button : group->findChildren<QPushButton *>())
        if (button->text() == caption)
            return button;
    return nullptr;
}
} // namespace

void tst_registerwindow::navigation()
{
    QFETCH(QString, window);
    QFETCH(bool, income);
    QFETCH(QStringList, clicks);
    QFETCH(int, row);
    QFETCH(QString, operation);

    AppFixture app;
    const bool regular = window == QLatin1String("Form2");
    app.insert(tableFileOf(regular, income), threeRecords());
    QVERIFY(app.start(false));
    RegisterWindow *form = registerWindow(app, window);
    QVERIFY(AppFixture::showAndWait(form));
    Table &table = income ? form->Table1() : form->Table2();
    // The table of the other half is watched too, to show that the buttons move their own half
    // alone.
    Table &other = income ? form->Table2() : form->Table1();

    for (const QString &caption : clicks)
        QVERIFY(AppFixture::click(navigationButton(form, income, caption)));

    // The record is checked from both sides, by position and content in the table and below by the
    // selected row of the grid, since either could move without the other.
    QCOMPARE(table.currentRow(), row);
    QCOMPARE(table.fieldText(QStringLiteral("Operation")), operation);
    QCOMPARE(table.state(), Table::State::Browse);
    QCOMPARE(other.currentRow(), -1); // the other half's table is empty and stays so
    auto *grid = form->findChild<QTableView *>(latin(income ? "DBGrid1" : "DBGrid2"));
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{grid->model()->index(row, 0)});
    QCOMPARE(app.boxes().count(), 0);
}

void tst_registerwindow::navigationOnEmptyTable_data()
{
    addHalfRows();
}

void tst_registerwindow::navigationOnEmptyTable()
{
    QFETCH(QString, window);
    QFETCH(bool, income);
    AppFixture app;
    // Started without inserting anything, so all tables are empty and there is no current record,
    // which currentRow() reports as -1.
    QVERIFY(app.start(false));
    RegisterWindow *form = registerWindow(app, window);
    QVERIFY(AppFixture::showAndWait(form));
    Table &table = income ? form->Table1() : form->Table2();
    for (const QString &caption : {QStringLiteral("Précédent"), QStringLiteral("Suivant"),
                                   QStringLiteral("Première Ligne"), QStringLiteral("Dernière Ligne")}) {
        // Checked after each of the four clicks and not just at the end, so that one button cannot
        // undo what another did wrongly. Browse state and a count of 0 mean that no click began a
        // new record.
        QVERIFY(AppFixture::click(navigationButton(form, income, caption)));
        QCOMPARE(table.currentRow(), -1);
        QCOMPARE(table.recordCount(), 0);
        QCOMPARE(table.state(), Table::State::Browse);
    }
    QCOMPARE(app.boxes().count(), 0);
}

// A click on a row, then the arrow keys, make records current; the buttons go on from there.
void tst_registerwindow::gridChoosesRecord_data()
{
    addHalfRows();
}

void tst_registerwindow::gridChoosesRecord()
{
    QFETCH(QString, window);
    QFETCH(bool, regular);
    QFETCH(bool, income);
    AppFixture app;
    app.insert(tableFileOf(regular, income), threeRecords());
    QVERIFY(app.start(false));
    RegisterWindow *form = registerWindow(app, window);
    QVERIFY(AppFixture::showAndWait(form));
    Table &table = income ? form->Table1() : form->Table2();
    auto *grid = form->findChild<QTableView *>(latin(income ? "DBGrid1" : "DBGrid2"));

    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the grid itself. Column 1 stands for any cell: a click there selects the whole row.
    const QRect third = grid->visualRect(grid->model()->index(2, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QCOMPARE(table.currentRow(), 2);
    QCOMPARE(table.fieldText(QStringLiteral("Operation")), QStringLiteral("Électricité"));

    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(table.currentRow(), 1);
    QCOMPARE(table.fieldText(QStringLiteral("Operation")), QStringLiteral("Salaire"));

    // The button must go on from row 1, where the arrow key left the table, and so reach row 0. A
    // position kept by the button itself would not give this.
    QVERIFY(AppFixture::click(navigationButton(form, income, QStringLiteral("Précédent"))));
    QCOMPARE(table.currentRow(), 0);
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{grid->model()->index(0, 0)});

    // The wheel moves one record per notch; a click in the indicator column chooses its row.
    const QPoint inside = grid->viewport()->rect().center();
    // Qt counts wheel turns in eighths of a degree, so the usual notch of 15 degrees is 120,
    // negative when turned towards the user. From row 0 one notch must lead to row 1.
    QWheelEvent down(inside, grid->viewport()->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &down);
    QCOMPARE(table.currentRow(), 1);
    QHeaderView *indicator = grid->verticalHeader();
    // sectionViewportPosition(2) is the top edge of the third row in the header; five pixels
    // further down is inside it. Half the width keeps the click inside the narrow column.
    QTest::mouseClick(indicator->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(indicator->width() / 2, indicator->sectionViewportPosition(2) + 5));
    QCOMPARE(table.currentRow(), 2);
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{grid->model()->index(2, 0)});
    QCOMPARE(app.boxes().count(), 0);
}

// A pending record that cannot be stored stops the move: the error is shown and the grid
// stays on the pending record.
void tst_registerwindow::refusedGridMoveKeepsSelection()
{
    AppFixture app;
    app.insert(tableFileOf(true, true), threeRecords());
    QVERIFY(app.start(false));
    RegisterWindow *form = app.form2();
    QVERIFY(AppFixture::showAndWait(form));
    Table &table = form->Table1();
    // The new record is pending at row 3, behind the three stored ones, and is written only when
    // the table has to leave it.
    table.append();
    table.setFieldText(QStringLiteral("Operation"), QStringLiteral("Assurance"));
    // Makes the next write fail with the SQLite code for a full disk, so the click below meets an
    // error while storing the pending record.
    table.failNextWrite(SQLITE_FULL);
    auto *grid = form->findChild<QTableView *>(QStringLiteral("DBGrid1"));
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{grid->model()->index(3, 0)});

    // Choosing row 0 would require the pending record to be stored first, and that is the write
    // that fails.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(0, 0)).center());
    QCOMPARE(app.boxes().count(), 1);
    QCOMPARE(app.boxes().last().caption, QStringLiteral("Brelo Money"));
    // The user loses nothing: the table is still inserting, still at row 3, and the grid must go
    // back to that row although another one was clicked.
    QCOMPARE(table.state(), Table::State::Insert);
    QCOMPARE(table.currentRow(), 3);
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{grid->model()->index(3, 0)});
    table.close(); // an open table holds its file
    // Still the three original records, so neither the failed write nor closing the table has
    // stored the pending one.
    QCOMPARE(readRows(app.path(tableFileOf(true, true))).size(), 3);
}

void tst_registerwindow::switching_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("command"); // a button or a menu item
    // The expected events in exact order. The order depends on both window and command, so it is
    // given for each row.
    QTest::addColumn<QStringList>("log");
    auto add = [](const char *window, const char *command, const char *log) {
        QTest::addRow("%s/%s", window, command)
            << latin(window) << latin(command) << latin(log).split(QLatin1Char(','));
    };
    // Some commands show the target before hiding the window and others hide first. The return
    // item even differs between the windows: Form2 hides itself first, Form3 shows the main window
    // first.
    add("Form2", "Button21", "show Form3,hide Form2");
    add("Form3", "Button21", "hide Form3,show Form2");
    add("Form2", "Button22", "show Form1,hide Form2");
    add("Form3", "Button22", "show Form1,hide Form3");
    add("Form2", "Retouralapageprincipale1", "hide Form2,show Form1");
    add("Form3", "Retouralapageprincipale1", "show Form1,hide Form3");
}

void tst_registerwindow::switching()
{
    QFETCH(QString, window);
    QFETCH(QString, command);
    QFETCH(QStringList, log);

    AppFixture app;
    const bool regular = window == QLatin1String("Form2");
    app.insert(tableFileOf(regular, true), threeRecords());
    app.insert(tableFileOf(regular, false), threeRecords());
    QVERIFY(app.start(false));
    RegisterWindow *form = registerWindow(app, window);
    QVERIFY(AppFixture::showAndWait(form));

    // State the switch must leave alone: a typed text, an open panel, a filter, a current record.
    QLineEdit *month = AppFixture::edit(form, "RechercheMoisEdit2");
    month->setFocus();
    QTest::keyClicks(month, QStringLiteral("3"));
    auto *copyPanel = form->findChild<QGroupBox *>(QStringLiteral("GroupBox7"));
    // Opened directly and not through its button, so the test depends on no other command.
    copyPanel->show();
    form->Table1().last();
    // The text has no space before AND and is compared letter for letter after the switch, so it
    // must stay as written in both places.
    form->Table2().setFilter(QStringLiteral("ANNEE = '2005'AND MOIS = '2'"));
    form->Table2().setFiltered(true);

    // Created after the window has been shown, so the log holds nothing but the effects of the
    // command.
    ShowHideLog shows;
    // A braced list in a range-for needs one element type, hence the casts to the common base
    // class.
    for (QWidget *w : {static_cast<QWidget *>(app.form1()), static_cast<QWidget *>(app.form2()),
                       static_cast<QWidget *>(app.form3())})
        shows.watch(w);
    // The name tells the kind of command: those that begin with "Button" are clicked, the rest are
    // triggered as menu items.
    if (command.startsWith(QLatin1String("Button")))
        QVERIFY(app.click(form, qPrintable(command)));
    else
        QVERIFY(app.trigger(form, qPrintable(command)));

    QCOMPARE(shows.entries, log);
    // Cuts the five characters of "show " off the entry: "show Form3" gives "Form3", which must
    // then be the one visible window of the three.
    const QString target = log.filter(QStringLiteral("show ")).first().mid(5);
    for (QWidget *w : {static_cast<QWidget *>(app.form1()), static_cast<QWidget *>(app.form2()),
                       static_cast<QWidget *>(app.form3())})
        QCOMPARE(w->isVisible(), w->objectName() == target);

    // Brought back for the checks below, as isVisible() on its panels would be false in a hidden
    // window.
    QVERIFY(AppFixture::showAndWait(form));
    QCOMPARE(month->text(), QStringLiteral("3"));
    QVERIFY(copyPanel->isVisible());
    QVERIFY(!AppFixture::widget(form, "GroupBox3")->isVisible());
    QCOMPARE(form->Table1().currentRow(), 2);
    QCOMPARE(form->half(Half::Incomes).grid->selectionModel()->selectedRows().first().row(), 2);
    QCOMPARE(form->Table2().filter(), QStringLiteral("ANNEE = '2005'AND MOIS = '2'"));
    QVERIFY(form->Table2().filtered());
    // Of the three records only "Salaire" has year 2005 and month 2, so a count of 1 shows that
    // the filter is still in force and not merely remembered.
    QCOMPARE(form->Table2().rowCount(), 1);
    QVERIFY(!AppFixture::widget(form, "resultat")->isVisible());
    QCOMPARE(app.boxes().count(), 0);
    QCOMPARE(app.terminations(), 0);
}

void tst_registerwindow::exitCommands_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<QStringList>("order");
    // The window that receives the command closes its own tables first, Table1 before Table2, and
    // then those of the other window. The names are built in the test from window and component
    // name.
    const QStringList fromForm2{QStringLiteral("Form2.Table1"), QStringLiteral("Form2.Table2"),
                                QStringLiteral("Form3.Table1"), QStringLiteral("Form3.Table2")};
    const QStringList fromForm3{QStringLiteral("Form3.Table1"), QStringLiteral("Form3.Table2"),
                                QStringLiteral("Form2.Table1"), QStringLiteral("Form2.Table2")};
    QTest::newRow("Form2/Quitter1") << QStringLiteral("Form2") << true << fromForm2;
    QTest::newRow("Form2/close box") << QStringLiteral("Form2") << false << fromForm2;
    QTest::newRow("Form3/Quitter1") << QStringLiteral("Form3") << true << fromForm3;
    QTest::newRow("Form3/close box") << QStringLiteral("Form3") << false << fromForm3;
}

// Every table is closed in the window's order, pending records are dropped, nothing is asked.
void tst_registerwindow::exitCommands()
{
    QFETCH(QString, window);
    QFETCH(bool, byMenu);
    QFETCH(QStringList, order);

    AppFixture app;
    // One stored record per file gives a simple measure at the end: a count of 2 would mean that
    // the pending record had been written.
    const Row stored = row(QStringLiteral("Loyer"), 2005, 1, 300.0, true);
    for (const QString &file : tableFiles())
        app.insert(file, {stored});
    QVERIFY(app.start(false));
    RegisterWindow *form = registerWindow(app, window);
    QVERIFY(AppFixture::showAndWait(form));

    QStringList closed;
    QList<Table *> tables;
    for (RegisterWindow *w : {app.form2(), app.form3()}) {
        for (Table *table : {&w->Table1(), &w->Table2()}) {
            tables << table;
            const QString name = w->objectName() + QLatin1Char('.') + table->componentName();
            // The signal also reports changes other than closing, so a table is noted only once it
            // is no longer open, and the name check keeps repeated signals from adding it again.
            // With the table as context, the connection ends with the table.
            QObject::connect(table, &Table::rowsChanged, table, [table, name, &closed] {
                if (!table->isOpen() && !closed.contains(name))
                    closed << name;
            });
            // Leaves an unsaved record in each of the four tables, so that the exit has something
            // to drop in every one of them.
            table->append();
            table->setFieldText(QStringLiteral("Operation"), QStringLiteral("en cours"));
        }
    }
    bool allClosedAtEnd = false;
    // Looks at the tables at the very moment of termination; a check after the command could not
    // tell whether they were closed before the program ended or only later.
    app.onTerminate([&] {
        allClosedAtEnd = std::none_of(tables.begin(), tables.end(), [](Table *t) { return t->isOpen(); });
    });

    if (byMenu)
        QVERIFY(app.trigger(form, "Quitter1"));
    else
        QVERIFY(AppFixture::closeWindow(form));

    QCOMPARE(closed, order);
    QCOMPARE(app.terminations(), 1);
    QVERIFY(allClosedAtEnd);
    QCOMPARE(app.boxes().count(), 0);
    // Asked only for the close box, which must hide the window; for the menu command the test
    // makes no demand on it.
    if (!byMenu)
        QVERIFY(!form->isVisible());
    for (const QString &file : tableFiles())
        QCOMPARE(readRows(app.path(file)).size(), 1);
}

// Creates the QApplication that widgets need and runs the tests. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_registerwindow)
#include "tst_registerwindow.moc"
