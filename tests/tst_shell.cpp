// The application shell: the windows after start-up, the main window's layout, switching,
// the about box and the main window's three exit commands.
#include "aboutbox.h"
#include "appfixture.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "programdriver.h"
#include "registerwindow.h"
#include "startup.h"
#include "table.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace brelo;
using namespace brelo::test;

namespace {

// Records the Show and Hide events of the windows it watches, in order.
class VisibilityLog : public QObject
{
public:
    // Installing the filter is the only set-up. Qt drops a filter whose object is destroyed, so a
    // log may go out of scope before the windows it watches.
    explicit VisibilityLog(std::initializer_list<QWidget *> windows)
    {
        for (QWidget *window : windows)
            window->installEventFilter(this);
    }
    // One line per event, such as "show Form2". The tests compare the whole list, so a window that
    // flickers, shown and hidden once too often, fails them as surely as a wrong order does.
    QStringList entries;

protected:
    // Runs before the watched window handles the event itself, so the entries follow the order in
    // which Qt delivers the events, not the order in which the windows have finished reacting.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            entries << QStringLiteral("show ") + watched->objectName();
        else if (event->type() == QEvent::Hide)
            entries << QStringLiteral("hide ") + watched->objectName();
        // Returning true would swallow the event, and the watched window would no longer react to
        // its own showing and hiding.
        return false;
    }
};

// The names come back sorted because topLevelWidgets() promises no order. Expected lists therefore
// have to be written in alphabetical order, as {"Form1", "Form4"}. A stray visible menu or message
// box would turn up here too, under its own object name.
QStringList visibleWindows()
{
    QStringList names;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            names << window->objectName();
    names.sort();
    return names;
}

// The expected state of one control, matched by checkControl. The place is relative to the
// control's parent, not to the window.
struct ControlCase
{
    const char *name;
    const char *parent;
    QRect rect; // a label's width and height are 0: only its place is given
    QString text;
    // Compared with QFont::pixelSize(), which is -1 for a font set in points, so a control whose
    // font is given in points fails whatever its height on the screen.
    int pixels;
    bool bold;
    bool underline;
};

// Because each place counts from the parent, a control's place in the client area is a sum: Edit3
// lies at 16,32 in Panel2, which lies at 24,160 in GroupBox2, which lies at 16,8, so it stands at
// 56,200. Moving a panel here moves its children without touching their rows.
const QList<ControlCase> &mainWindowCases()
{
    // Built on the first call and kept for the whole run, so the reference returned stays valid
    // and an index used as test data means the same case in the data function and in the test.
    static const QList<ControlCase> cases{
        {"GroupBox2", "clientArea", {16, 8, 345, 393}, QStringLiteral("Consultation"), 13, true, false},
        {"Label7", "GroupBox2", {16, 32, 0, 0}, QStringLiteral("Veuillez entrer le mois et l'année pour une consultation"), 11, true, true},
        {"Label10", "GroupBox2", {16, 48, 0, 0}, QStringLiteral("rapide"), 11, true, true},
        {"Label9", "GroupBox2", {136, 64, 0, 0}, QStringLiteral("Mois  Année"), 11, true, false},
        {"MoisEdit", "GroupBox2", {136, 80, 25, 21}, QString(), 11, true, false},
        {"AnneeEdit", "GroupBox2", {168, 80, 41, 21}, QStringLiteral("2005"), 11, true, false},
        {"Button4", "GroupBox2", {112, 112, 113, 25}, QStringLiteral("Valider"), 11, true, false},
        {"Panel2", "GroupBox2", {24, 160, 297, 73}, QString(), 11, false, false},
        {"Label4", "Panel2", {16, 16, 0, 0}, QStringLiteral("Solde restant pour le mois entré"), 11, true, true},
        {"Edit3", "Panel2", {16, 32, 81, 21}, QString(), 11, true, false},
        {"Label3", "Panel2", {96, 40, 0, 0}, QStringLiteral("€"), 13, true, false},
        {"Panel1", "GroupBox2", {24, 248, 297, 121}, QString(), 11, false, false},
        {"Label5", "Panel1", {16, 16, 0, 0}, QStringLiteral("Total charges restantes (à payer)"), 11, true, true},
        {"Edit1", "Panel1", {16, 32, 81, 21}, QString(), 11, true, false},
        {"Label1", "Panel1", {96, 40, 0, 0}, QStringLiteral("€"), 13, true, false},
        {"Label6", "Panel1", {16, 68, 0, 0}, QStringLiteral("Sorties irrégulières restantes (à payer)"), 11, true, true},
        {"Edit2", "Panel1", {16, 88, 81, 21}, QString(), 11, true, false},
        {"Label2", "Panel1", {97, 96, 0, 0}, QStringLiteral("€"), 13, true, false},
        {"Button1", "clientArea", {16, 416, 161, 33}, QStringLiteral("Gestion Régulière"), 11, false, false},
        {"Button3", "clientArea", {200, 416, 161, 33}, QStringLiteral("Gestion Irrégulière"), 11, false, false},
        {"Button2", "clientArea", {16, 464, 345, 33}, QStringLiteral("Quitter"), 11, false, false},
    };
    return cases;
}

// Label1 to Label5 and Button1 exist in the main window as well. These cases are meant for a
// lookup that starts from Form4, which is their parent too.
const QList<ControlCase> &aboutBoxCases()
{
    static const QList<ControlCase> cases{
        {"Label1", "Form4", {72, 8, 0, 0}, QStringLiteral("Brelo Money v1.0 Beta"), 13, true, false},
        {"Label2", "Form4", {8, 40, 0, 0}, QStringLiteral("Développé par l'équipe Brelo Money"), 11, false, false},
        {"Label4", "Form4", {8, 56, 0, 0}, QStringLiteral("Merci d'avoir téléchargé BreloMoney"), 11, false, false},
        {"Label3", "Form4", {8, 96, 0, 0}, QStringLiteral("Web : www.brelo-money.example"), 11, false, false},
        {"Label5", "Form4", {8, 112, 0, 0}, QStringLiteral("E-mail : contact@brelo-money.example"), 11, false, false},
        {"Button1", "Form4", {208, 104, 73, 25}, QStringLiteral("Fermer"), 11, false, false},
    };
    return cases;
}

// Tries the kinds of control one after the other, as the text sits under a different getter in
// each. Any other widget gives a null string, which compares equal to the empty text expected of a
// panel.
QString controlText(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    return {};
}

// A failed check returns from this function alone; the calling test carries on with its next line,
// although Qt Test has already marked it as failed.
void checkControl(QWidget *window, const ControlCase &c)
{
    QWidget *widget = AppFixture::widget(window, c.name);
    // Has to come first: the lines below use the pointer, and a control that is not found must
    // fail the row under its name instead of crashing the program.
    QVERIFY2(widget, c.name);
    QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    // A width of 0 marks a label. Its size follows from the text and the font, so just the top
    // left corner is compared; the other controls must match in place and size.
    if (c.rect.width() > 0)
        QCOMPARE(widget->geometry(), c.rect);
    else
        QCOMPARE(widget->pos(), c.rect.topLeft());
    QCOMPARE(controlText(widget), c.text);
    QCOMPARE(widget->font().pixelSize(), c.pixels);
    QCOMPARE(widget->font().bold(), c.bold);
    QCOMPARE(widget->font().underline(), c.underline);
    // QFontInfo tells the family really used after font matching, while font() would merely repeat
    // the one asked for. A machine that lacks both families fails here, not with puzzling
    // geometry.
    const QString family = QFontInfo(widget->font()).family();
    QVERIFY2(family == QStringLiteral("Liberation Sans") || family == QStringLiteral("DejaVu Sans"), qPrintable(family));
    // isVisibleTo() asks whether the control would show once the window does, so the answer does
    // not depend on the window itself being on screen.
    QVERIFY2(widget->isVisibleTo(window), c.name);
    QVERIFY2(widget->isEnabled(), c.name);
    // A caption fits in its parent.
    QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()), c.name);
}

// The tables' closings, in order, as they happen.
void recordClosings(AppFixture &app, QStringList &log)
{
    // The names logged here must match those in closingOrder letter by letter, since the two lists
    // are compared as text.
    const QList<std::pair<QString, Table *>> tables{{QStringLiteral("Form2.Table1"), &app.form2()->Table1()},
                                                    {QStringLiteral("Form2.Table2"), &app.form2()->Table2()},
                                                    {QStringLiteral("Form3.Table1"), &app.form3()->Table1()},
                                                    {QStringLiteral("Form3.Table2"), &app.form3()->Table2()}};
    // The init-captures copy the name and the pointer out of the structured binding, which a
    // lambda cannot portably capture directly before C++20. The table is also the connection's
    // context object, so the connection ends with it.
    for (const auto &[name, table] : tables)
        QObject::connect(table, &Table::rowsChanged, table, [&log, name = name, table = table] {
            // A signal sent while the table is still open is not a closing, and a name goes in
            // once however often the signal repeats. The log thus holds the order of the first
            // notice after each closing.
            if (!table->isOpen() && !log.contains(name))
                log << name;
        });
    // Written to the same log as the closings, so that its position shows whether the tables were
    // closed before the application was told to end.
    app.onTerminate([&log] { log << QStringLiteral("terminate"); });
}

// Compared with the whole log, so a missing table, a swapped pair or a closing that comes after
// "terminate" all fail.
const QStringList closingOrder{QStringLiteral("Form2.Table1"), QStringLiteral("Form2.Table2"),
                               QStringLiteral("Form3.Table1"), QStringLiteral("Form3.Table2"),
                               QStringLiteral("terminate")};

// The three ways out of the main window. The exit tests run the same checks for each, as all of
// them must leave the same result.
enum class ExitWay { Button, Menu, CloseBox };

// Gives back the fixture's own success flag, so callers wrap it in QVERIFY: a control that could
// not be operated then fails at once and is not mistaken for an exit that did nothing.
bool runExit(AppFixture &app, ExitWay way)
{
    switch (way) {
    case ExitWay::Button: return AppFixture::click(app.form1(), "Button2");
    case ExitWay::Menu: return AppFixture::trigger(app.form1(), "Quitter1");
    case ExitWay::CloseBox: return AppFixture::closeWindow(app.form1());
    }
    return false;
}

} // namespace

// Lets Qt Test carry an ExitWay in a data column and fetch it by type. The macro specialises a Qt
// template, so it has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(ExitWay)

class tst_shell : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase runs once before the tests, and a function
    // ending in _data fills the rows for the test that shares the rest of its name.
    void initTestCase();

    void afterStartUp();
    void mainWindowControls_data();
    void mainWindowControls();
    void resultBoxesAreReadOnlyInThePanelColour();
    void tabOrder();
    void menu();
    void applicationSetUp();

    void switchToRegularRegister();
    void switchToIrregularRegister();
    void returnKeepsTexts();

    void aboutBoxLayout_data();
    void aboutBoxLayout();
    void aboutBoxShowAndHide();
    void aboutBoxStaysOpenWhenSwitching();

    void exitCommands_data();
    void exitCommands();
    void exitDropsPendingChanges_data();
    void exitDropsPendingChanges();
    void exitEndsTheProgramWithStatus0_data();
    void exitEndsTheProgramWithStatus0();
};

void tst_shell::initTestCase()
{
    // Fixes the default locale for the whole run, so that number and text formats do not depend on
    // the machine's settings.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_shell::afterStartUp()
{
    AppFixture app;
    QVERIFY(app.start());
    // The other three forms exist already, as the lines below show by asking for their names and
    // tables, but the main window alone may be visible.
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Form1")});
    MainWindow *form1 = app.form1();
    QCOMPARE(form1->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form1->windowTitle(), QStringLiteral("Brelo Money"));
    QCOMPARE(form1->frameGeometry().topLeft(), QPoint(150, 0));
    QCOMPARE(form1->frameGeometry().size(), QSize(386, 567)); // offscreen windows have no frame
    QCOMPARE(app.form2()->objectName(), QStringLiteral("Form2"));
    QCOMPARE(app.form3()->objectName(), QStringLiteral("Form3"));
    QCOMPARE(app.form4()->objectName(), QStringLiteral("Form4"));
    QVERIFY(app.form2()->Table1().isOpen() && app.form2()->Table2().isOpen());
    QVERIFY(app.form3()->Table1().isOpen() && app.form3()->Table2().isOpen());
    QCOMPARE(form1->AnneeEdit->text(), QStringLiteral("2005"));
    // The year is filled in at the start; the month and the three result boxes begin empty, which
    // later tests rely on when they look for typed or calculated text.
    for (QLineEdit *edit : {form1->MoisEdit, form1->Edit1, form1->Edit2, form1->Edit3})
        QCOMPARE(edit->text(), QString());
    // The client area holds every control: nothing is cut off at the bottom or right.
    QVERIFY(form1->centralWidget()->height() >= 464 + 33);
    // 361 is the right edge of GroupBox2 and of Button2, and of Button3 too, as 200 + 161 gives
    // the same. The 497 checked above is the lower edge of Button2, the lowest control in
    // mainWindowCases().
    QVERIFY(form1->centralWidget()->width() >= 16 + 345);
    QCOMPARE(app.boxes().count(), 0);
    QCOMPARE(app.terminations(), 0);
}

void tst_shell::mainWindowControls_data()
{
    // The index travels instead of the case, since ControlCase is not registered as a metatype.
    // The row is named after the control, so a failure says at once which one it was.
    QTest::addColumn<int>("index");
    for (int i = 0; i < mainWindowCases().size(); ++i)
        QTest::newRow(mainWindowCases()[i].name) << i;
}

void tst_shell::mainWindowControls()
{
    QFETCH(int, index);
    // The program is started afresh for each row, so a failed control cannot affect the check of
    // the next one.
    AppFixture app;
    QVERIFY(app.start());
    checkControl(app.form1(), mainWindowCases()[index]);
}

void tst_shell::resultBoxesAreReadOnlyInThePanelColour()
{
    AppFixture app;
    QVERIFY(app.start());
    for (const char *name : {"Edit1", "Edit2", "Edit3"}) {
        QLineEdit *edit = app.edit(app.form1(), name);
        QVERIFY(edit->isReadOnly());
        // A line edit fills its background with the Base colour, a panel with the Window colour.
        // When the two are equal the box blends into the panel around it.
        QCOMPARE(edit->palette().color(QPalette::Base), edit->parentWidget()->palette().color(QPalette::Window));
        // The user cannot type into them.
        AppFixture::type(edit, QStringLiteral("12"));
        // No consultation has run yet, so the box was empty before the typing and anything that
        // got through would be seen here.
        QCOMPARE(edit->text(), QString());
    }
    for (const char *name : {"AnneeEdit", "MoisEdit"})
        QVERIFY(!app.edit(app.form1(), name)->isReadOnly());
}

void tst_shell::tabOrder()
{
    AppFixture app;
    QVERIFY(app.start());
    const QStringList expected{QStringLiteral("Edit1"), QStringLiteral("Edit2"), QStringLiteral("Edit3"),
                               QStringLiteral("AnneeEdit"), QStringLiteral("MoisEdit"), QStringLiteral("Button4"),
                               QStringLiteral("Button1"), QStringLiteral("Button2"), QStringLiteral("Button3")};
    QStringList round;
    QWidget *start = app.edit(app.form1(), "Edit1");
    // The focus chain is a ring through the window's widgets, those that Tab skips included. The
    // walk keeps the real stops and ends when it is back at Edit1, which is why the condition is
    // tested after the step.
    QWidget *w = start;
    do {
        // Leaves out widgets that Tab does not reach, hidden ones, Qt's own unnamed helpers and
        // the window itself, for which isAncestorOf() is false. The result boxes do count as stops
        // although they are read-only.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(app.form1()) && !w->objectName().isEmpty()
            && app.form1()->isAncestorOf(w))
            round << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(round, expected);
}

void tst_shell::menu()
{
    AppFixture app;
    QVERIFY(app.start());
    QList<QAction *> menus = app.form1()->menuBar()->actions();
    // The size is checked before the entries are read, so a missing menu fails the test rather
    // than indexing past the end of the list.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("Fichier"));
    QCOMPARE(menus[0]->menu()->objectName(), QStringLiteral("Fichier1"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Aide"));
    QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("Apropoos1"));
    const QList<QAction *> fichier = menus[0]->menu()->actions();
    QCOMPARE(fichier.size(), 1);
    // Other tests trigger the menu entries by these object names, so renaming one breaks them as
    // well.
    QCOMPARE(fichier[0]->objectName(), QStringLiteral("Quitter1"));
    QCOMPARE(fichier[0]->text(), QStringLiteral("Quitter"));
    const QList<QAction *> aide = menus[1]->menu()->actions();
    QCOMPARE(aide.size(), 1);
    QCOMPARE(aide[0]->objectName(), QStringLiteral("AproposdeBreloMoneyv101"));
    QCOMPARE(aide[0]->text(), QStringLiteral("A propos de Brelo Money v1.0"));
    // A native menu bar is drawn by the platform outside the window, and the comparison of its
    // geometry with the client area below would then mean nothing.
    QVERIFY(!app.form1()->menuBar()->isNativeMenuBar());
    // The menu bar lies above the client area, not over it.
    QVERIFY(app.form1()->menuBar()->geometry().bottom() < app.form1()->centralWidget()->geometry().top());
}

void tst_shell::applicationSetUp()
{
    setUpApplication(*qApp);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Brelo Money"));
    // With Qt's default, closing the last window would end the event loop by itself. Here the end
    // of the program is left to the exit commands, which close the tables first.
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    const QList<QSize> sizes = applicationIcon().availableSizes();
    QList<QSize> expected;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256})
        expected << QSize(size, size);
    // The lists are compared in order, so the sizes must come smallest first and without extra
    // ones.
    QCOMPARE(sizes, expected);
    for (const QSize &size : expected) {
        const QImage image = applicationIcon().pixmap(size).toImage();
        // QIcon scales a picture down but not up, so an exact size is a second proof that the icon
        // holds a picture large enough for it.
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
    }
    QCOMPARE(QGuiApplication::windowIcon().availableSizes(), expected);
    // Qt's standard buttons read in French, whatever the system's language.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    // setUpApplication() worked on the application object that the remaining tests share, so the
    // locale chosen in initTestCase() is set once more for them.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

void tst_shell::switchToRegularRegister()
{
    AppFixture app;
    QVERIFY(app.start());
    // Created after the start, so the main window's first showing is not in the log.
    VisibilityLog log{app.form1(), app.form2(), app.form3()};
    QVERIFY(app.click(app.form1(), "Button1"));
    // Form2 appears before Form1 goes, so there is no moment without a window. The way to Form3
    // has the opposite order, which switchToIrregularRegister() fixes.
    QCOMPARE(log.entries, (QStringList{QStringLiteral("show Form2"), QStringLiteral("hide Form1")}));
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Form2")});
    QCOMPARE(app.form2()->frameGeometry().topLeft(), QPoint(150, 0));
    QCOMPARE(app.boxes().count(), 0);
}

void tst_shell::switchToIrregularRegister()
{
    AppFixture app;
    QVERIFY(app.start());
    VisibilityLog log{app.form1(), app.form2(), app.form3()};
    QVERIFY(app.click(app.form1(), "Button3"));
    // Here the main window goes first and the register follows, the reverse of the way to Form2.
    // The two orders are checked separately and must not be merged into one.
    QCOMPARE(log.entries, (QStringList{QStringLiteral("hide Form1"), QStringLiteral("show Form3")}));
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Form3")});
    QCOMPARE(app.form3()->frameGeometry().topLeft(), QPoint(150, 0));
}

void tst_shell::returnKeepsTexts()
{
    AppFixture app;
    QVERIFY(app.start());
    MainWindow *form1 = app.form1();
    AppFixture::type(form1->MoisEdit, QStringLiteral("3"));
    // The box held "2005" from the start. The comparisons with "2006" below hold because type()
    // replaces the text instead of adding to it.
    AppFixture::type(form1->AnneeEdit, QStringLiteral("2006"));
    QVERIFY(app.click(form1, "Button1"));
    QVERIFY(QTest::qWaitForWindowExposed(app.form2()));
    QVERIFY(app.click(app.form2(), "Button22"));
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Form1")});
    QCOMPARE(form1->MoisEdit->text(), QStringLiteral("3"));
    QCOMPARE(form1->AnneeEdit->text(), QStringLiteral("2006"));
    QVERIFY(app.click(form1, "Button3"));
    QVERIFY(QTest::qWaitForWindowExposed(app.form3()));
    // The return is made once by a button, from Form2, and once by a menu entry, from Form3, so
    // both kinds of way back are shown to keep the texts.
    QVERIFY(app.trigger(app.form3(), "Retouralapageprincipale1"));
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Form1")});
    QCOMPARE(form1->MoisEdit->text(), QStringLiteral("3"));
    QCOMPARE(form1->AnneeEdit->text(), QStringLiteral("2006"));
    QCOMPARE(app.terminations(), 0);
}

void tst_shell::aboutBoxLayout_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < aboutBoxCases().size(); ++i)
        QTest::newRow(aboutBoxCases()[i].name) << i;
}

void tst_shell::aboutBoxLayout()
{
    QFETCH(int, index);
    AppFixture app;
    QVERIFY(app.start());
    // The box is opened through its menu entry and waited for, because its frame and the labels'
    // sizes are settled once it is on screen.
    QVERIFY(app.trigger(app.form1(), "AproposdeBreloMoneyv101"));
    QVERIFY(QTest::qWaitForWindowExposed(app.form4()));
    QCOMPARE(app.form4()->windowTitle(), QStringLiteral("A propos de Brelo Money"));
    QCOMPARE(app.form4()->frameGeometry(), QRect(200, 150, 301, 175));
    checkControl(app.form4(), aboutBoxCases()[index]);
    // The texts keep clear of "Fermer".
    QWidget *control = AppFixture::widget(app.form4(), aboutBoxCases()[index].name);
    // Label5 starts at y 112, within the button's 104 to 128, so its text must end before the
    // button's left edge at x 208. The labels' real geometry is used, as their cases carry no
    // size.
    if (qobject_cast<QLabel *>(control))
        QVERIFY(!control->geometry().intersects(app.form4()->Button1->geometry()));
}

void tst_shell::aboutBoxShowAndHide()
{
    AppFixture app;
    QVERIFY(app.start());
    // A QPointer turns null when its object is deleted, so the bare QVERIFY(about) checks below
    // tell a hidden window from a destroyed one.
    QPointer<AboutBox> about = app.form4();
    QVERIFY(app.trigger(app.form1(), "AproposdeBreloMoneyv101"));
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(visibleWindows(), (QStringList{QStringLiteral("Form1"), QStringLiteral("Form4")}));
    // Chosen again while open: the same window, no second one.
    QVERIFY(app.trigger(app.form1(), "AproposdeBreloMoneyv101"));
    int aboutBoxes = 0;
    // Hidden top-level windows are counted as well, so a second box that was created but not shown
    // would still make the count 2.
    for (QWidget *window : QApplication::topLevelWidgets())
        aboutBoxes += qobject_cast<AboutBox *>(window) ? 1 : 0;
    QCOMPARE(aboutBoxes, 1);
    QVERIFY(about->isVisible());

    // The main window stays usable behind it.
    AppFixture::type(app.form1()->MoisEdit, QStringLiteral("4"));
    QCOMPARE(app.form1()->MoisEdit->text(), QStringLiteral("4"));

    QVERIFY(app.click(about, "Button1"));
    QVERIFY(about);
    QVERIFY(!about->isVisible());
    QCOMPARE(visibleWindows(), QStringList{QStringLiteral("Form1")});

    QVERIFY(app.trigger(app.form1(), "AproposdeBreloMoneyv101"));
    QVERIFY(about->isVisible());
    // The box shown again is the very object from before, not a new one under the same name.
    QCOMPARE(app.form4(), about.data());
    // Its close box hides it too, and never ends the application.
    QVERIFY(AppFixture::closeWindow(about));
    QVERIFY(about);
    QVERIFY(!about->isVisible());
    QCOMPARE(app.terminations(), 0);
    QVERIFY(app.form2()->Table1().isOpen());
    QCOMPARE(app.boxes().count(), 0);
}

void tst_shell::aboutBoxStaysOpenWhenSwitching()
{
    AppFixture app;
    QVERIFY(app.start());
    QVERIFY(app.trigger(app.form1(), "AproposdeBreloMoneyv101"));
    QVERIFY(app.click(app.form1(), "Button1"));
    QCOMPARE(visibleWindows(), (QStringList{QStringLiteral("Form2"), QStringLiteral("Form4")}));
    // Button21 leads from one register straight to the other, without passing through the main
    // window. The about box stays in the list after both switches.
    QVERIFY(app.click(app.form2(), "Button21"));
    QCOMPARE(visibleWindows(), (QStringList{QStringLiteral("Form3"), QStringLiteral("Form4")}));
}

void tst_shell::exitCommands_data()
{
    QTest::addColumn<ExitWay>("way");
    QTest::addColumn<bool>("aboutOpen");
    // Gives six rows, the three ways with the about box closed and again with it open, as an open
    // second window must not change how the program ends.
    for (bool about : {false, true}) {
        const char *suffix = about ? " with the about box open" : "";
        QTest::addRow("Quitter button%s", suffix) << ExitWay::Button << about;
        QTest::addRow("Fichier > Quitter%s", suffix) << ExitWay::Menu << about;
        QTest::addRow("close box%s", suffix) << ExitWay::CloseBox << about;
    }
}

void tst_shell::exitCommands()
{
    QFETCH(ExitWay, way);
    QFETCH(bool, aboutOpen);
    AppFixture app;
    QVERIFY(app.start());
    if (aboutOpen)
        QVERIFY(app.trigger(app.form1(), "AproposdeBreloMoneyv101"));
    QStringList log;
    // Attached after the start and the opening of the about box, so that the log holds what the
    // exit command itself causes.
    recordClosings(app, log);
    QVERIFY(runExit(app, way));
    QCOMPARE(log, closingOrder);
    // Exactly one: a command that closed the window and then reacted to that closing with a second
    // exit would give 2.
    QCOMPARE(app.terminations(), 1);
    QCOMPARE(app.boxes().count(), 0); // nothing is asked
    for (Table *table : {&app.form2()->Table1(), &app.form2()->Table2(), &app.form3()->Table1(), &app.form3()->Table2()})
        QVERIFY(!table->isOpen());
}

void tst_shell::exitDropsPendingChanges_data()
{
    exitCommands_data();
}

// Closing a table stores nothing: a blank record being inserted and a record being edited
// are both lost, records posted before stay.
void tst_shell::exitDropsPendingChanges()
{
    QFETCH(ExitWay, way);
    AppFixture app;
    const Row kept = row(QStringLiteral("Loyer"), 2005.0, 3.0, 300.0, true);
    // The record has to be in the file before start(), which opens the tables.
    app.insert(QStringLiteral("sortiesiregul.db"), {kept});
    QVERIFY(app.start());
    // Leaves a blank record pending in Form2 without showing the window. The state check that
    // follows makes sure there really is something to lose.
    app.form2()->half(Half::Incomes).nouveauClick();
    QCOMPARE(app.form2()->Table1().state(), Table::State::Insert);
    Table &edited = app.form3()->Table2();
    edited.edit();
    // The change stays in the table's edit buffer, as nothing posts it before the exit. The file
    // must still read "Loyer" afterwards.
    edited.setFieldText(QStringLiteral("Operation"), QStringLiteral("Loyer modifié"));
    QVERIFY(runExit(app, way));
    QCOMPARE(app.terminations(), 1);
    // Read from the file after the exit, so a blank record posted by the closing would be counted
    // here.
    QCOMPARE(readRows(app.path(QStringLiteral("entreregul.db"))).size(), 0);
    const QList<Row> rows = readRows(app.path(QStringLiteral("sortiesiregul.db")));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0] == kept, qPrintable(describe(rows)));
}

void tst_shell::exitEndsTheProgramWithStatus0_data()
{
    QTest::addColumn<QString>("command");
    // Each command is a line of text sent to the child process: an action, a window and, except
    // for "close", the name of a control.
    QTest::newRow("Quitter button") << QStringLiteral("click Form1 Button2");
    QTest::newRow("Fichier > Quitter") << QStringLiteral("trigger Form1 Quitter1");
    QTest::newRow("close box") << QStringLiteral("close Form1");
}

// The program itself in a child process: the exit command ends its message loop and it
// ends with exit status 0, the tables as they were.
void tst_shell::exitEndsTheProgramWithStatus0()
{
    QFETCH(QString, command);
    // Declared before the program, so it is destroyed after it: the folder is not removed while
    // the child process may still use its tables.
    QTemporaryDir dir;
    createTables(dir.path());
    insertRows(QDir(dir.path()).filePath(QStringLiteral("sortiesregul.db")),
               {row(QStringLiteral("Loyer"), 2005.0, 3.0, 300.0, false)});
    DrivenProgram program(dir.path());
    QVERIFY2(program.waitReady(), qPrintable(program.errors()));
    // The about box is left open on purpose, so a second visible window must not keep the message
    // loop alive.
    program.send(QStringLiteral("trigger Form1 AproposdeBreloMoneyv101"));
    program.send(command);
    QCOMPARE(program.waitExit(), 0);
    QCOMPARE(program.faults(), QStringList());
    QCOMPARE(program.boxes().size(), 0);
    // The record put in before the start is still the only one, so a normal run and exit neither
    // adds nor loses any.
    QCOMPARE(readRows(QDir(dir.path()).filePath(QStringLiteral("sortiesregul.db"))).size(), 1);
}

BRELO_TEST_MAIN_WITH_DRIVEN_PROGRAM(tst_shell)
#include "tst_shell.moc"
