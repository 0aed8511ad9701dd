/*
 * Lays out the program's first window and routes its commands. The constructor builds the menu and
 * the controls, then connects them, so the signals find their senders ready. Commands that need
 * another window ask peers() for it at that moment instead of keeping a pointer. Moving to a
 * register window shows that one and hides this one, while the exit button, the exit menu entry
 * and the close event all end in exitSequence().
 */
#include "mainwindow.h"

#include "aboutbox.h"
#include "application.h"
#include "messagebox.h"
#include "registerwindow.h"
#include "table.h"
#include "windowlook.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringView>

#include <iterator>
#include <type_traits>

namespace brelo {

namespace {

// The lowest control row ends at 464 + 33 = 497 in the client area, which leaves 70 of the 567 for
// the menu bar and what surrounds the client area. A row added lower down needs a larger height.
constexpr int outerWidth = 386;
constexpr int outerHeight = 567;
// Register windows are also moved to (150, 0) when constructed, so a switch between windows that
// were not dragged happens in place.
constexpr int left = 150;
constexpr int top = 0;

using Kind = look::ControlKind;

using look::FontStyle;
constexpr FontStyle regular{look::smallPixels, false, false};
constexpr FontStyle bold{look::smallPixels, true, false};
constexpr FontStyle boldUnderlined{look::smallPixels, true, true};
constexpr FontStyle boldLarge{look::largePixels, true, false};

using look::ControlRow;

// In the window's definition order: where siblings overlap, the later one lies above.
constexpr ControlRow controls[] = {
    {"GroupBox2", Kind::GroupBox, nullptr, {16, 8, 345, 393}, u"Consultation", boldLarge},
    {"Label7", Kind::Label, "GroupBox2", {16, 32, 0, 0}, u"Veuillez entrer le mois et l'année pour une consultation", boldUnderlined},
    {"Label10", Kind::Label, "GroupBox2", {16, 48, 0, 0}, u"rapide", boldUnderlined},
    {"Label9", Kind::Label, "GroupBox2", {136, 64, 0, 0}, u"Mois  Année", bold},
    {"MoisEdit", Kind::Edit, "GroupBox2", {136, 80, 25, 21}, u"", bold, u"Mois de la consultation"},
    {"AnneeEdit", Kind::Edit, "GroupBox2", {168, 80, 41, 21}, u"2005", bold, u"Année de la consultation"},
    {"Button4", Kind::Button, "GroupBox2", {112, 112, 113, 25}, u"Valider", bold, u"Valider la consultation"},
    {"Panel2", Kind::Panel, "GroupBox2", {24, 160, 297, 73}, u"", regular},
    {"Label4", Kind::Label, "Panel2", {16, 16, 0, 0}, u"Solde restant pour le mois entré", boldUnderlined},
    {"Edit3", Kind::ResultEdit, "Panel2", {16, 32, 81, 21}, u"", bold, u"Solde restant pour le mois entré"},
    {"Label3", Kind::Label, "Panel2", {96, 40, 0, 0}, u"€", boldLarge},
    {"Panel1", Kind::Panel, "GroupBox2", {24, 248, 297, 121}, u"", regular},
    {"Label5", Kind::Label, "Panel1", {16, 16, 0, 0}, u"Total charges restantes (à payer)", boldUnderlined},
    {"Edit1", Kind::ResultEdit, "Panel1", {16, 32, 81, 21}, u"", bold, u"Total charges restantes (à payer)"},
    {"Label1", Kind::Label, "Panel1", {96, 40, 0, 0}, u"€", boldLarge},
    {"Label6", Kind::Label, "Panel1", {16, 68, 0, 0}, u"Sorties irrégulières restantes (à payer)", boldUnderlined},
    {"Edit2", Kind::ResultEdit, "Panel1", {16, 88, 81, 21}, u"", bold, u"Sorties irrégulières restantes (à payer)"},
    {"Label2", Kind::Label, "Panel1", {97, 96, 0, 0}, u"€", boldLarge},
    {"Button1", Kind::Button, nullptr, {16, 416, 161, 33}, u"Gestion Régulière", regular, u"Gestion Régulière"},
    {"Button3", Kind::Button, nullptr, {200, 416, 161, 33}, u"Gestion Irrégulière", regular, u"Gestion Irrégulière"},
    {"Button2", Kind::Button, nullptr, {16, 464, 345, 33}, u"Quitter", regular, u"Quitter"},
};

// The keyboard's round: the consultation's boxes (result boxes first, as they were laid
// out), then the three buttons of the window.
constexpr const char *tabOrder[] = {"Edit1", "Edit2", "Edit3", "AnneeEdit", "MoisEdit", "Button4",
                                    "Button1", "Button2", "Button3"};

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Brelo Money"));
    setFont(look::windowFont(regular));
    buildMenu();
    buildLayout();
    connectCommands();
    move(left, top);
    look::keepOuterSize(this, outerWidth, outerHeight);
}

MainWindow::~MainWindow() = default;

// Creates the widgets from the controls table, stores them in the public members by name, then
// chains the tab order.
void MainWindow::buildLayout()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    // The register windows' group box look, so that a switch in place changes the contents
    // and not the frames.
    client->setStyleSheet(look::groupBoxStyleSheet());
    // The central widget lies below the menu bar, so rows without a parent name count their top
    // from there, not from the window's edge.
    setCentralWidget(client);

    // In the table, a row that names a parent comes after that parent's own row; keep this order
    // when adding rows.
    const QHash<QString, QWidget *> made = look::createControls(controls, client);
    // The cast's target type comes from the member itself; decltype of a reference parameter is a
    // reference, which has to be stripped first. A missing name or another widget type gives null,
    // and Q_ASSERT reports it only in builds with assertions enabled.
    auto take = [&made](auto &member, const char *name) {
        member = qobject_cast<std::remove_reference_t<decltype(member)>>(made.value(QString::fromLatin1(name)));
        Q_ASSERT(member);
    };
    take(GroupBox2, "GroupBox2");
    take(Label7, "Label7");
    take(Label10, "Label10");
    take(Label9, "Label9");
    take(MoisEdit, "MoisEdit");
    take(AnneeEdit, "AnneeEdit");
    take(Button4, "Button4");
    take(Panel2, "Panel2");
    take(Label4, "Label4");
    take(Edit3, "Edit3");
    take(Label3, "Label3");
    take(Panel1, "Panel1");
    take(Label5, "Label5");
    take(Edit1, "Edit1");
    take(Label1, "Label1");
    take(Label6, "Label6");
    take(Edit2, "Edit2");
    take(Label2, "Label2");
    take(Button1, "Button1");
    take(Button3, "Button3");
    take(Button2, "Button2");

    // Each call places the second widget right after the first, so the nine names make eight calls
    // that must run from front to back. Stopping when the next element is the end keeps the pair
    // inside the array. AnneeEdit precedes MoisEdit here although it lies to its right.
    for (auto it = std::begin(tabOrder); std::next(it) != std::end(tabOrder); ++it)
        setTabOrder(made.value(QString::fromLatin1(*it)), made.value(QString::fromLatin1(*std::next(it))));
}

void MainWindow::buildMenu()
{
    // The menu stays in the window, above the client area, whatever the desktop; no
    // accelerators: the captions carry no '&'.
    menuBar()->setNativeMenuBar(false);
    // The menu bar owns the menus it creates, and each menu owns its actions; the members only
    // point to them.
    Fichier1 = menuBar()->addMenu(QStringLiteral("Fichier"));
    Fichier1->setObjectName(QStringLiteral("Fichier1"));
    Quitter1 = Fichier1->addAction(QStringLiteral("Quitter"));
    Quitter1->setObjectName(QStringLiteral("Quitter1"));
    Apropoos1 = menuBar()->addMenu(QStringLiteral("Aide"));
    Apropoos1->setObjectName(QStringLiteral("Apropoos1"));
    AproposdeBreloMoneyv101 = Apropoos1->addAction(QStringLiteral("A propos de Brelo Money v1.0"));
    AproposdeBreloMoneyv101->setObjectName(QStringLiteral("AproposdeBreloMoneyv101"));
}

// Needs buildMenu() and buildLayout() to have run. The lambdas take no argument, which drops the
// checked flag of clicked and triggered.
void MainWindow::connectCommands()
{
    connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connectGuarded(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connectGuarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connectGuarded(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connectGuarded(Quitter1, &QAction::triggered, this, [this] { Quitter1Click(); });
    connectGuarded(AproposdeBreloMoneyv101, &QAction::triggered, this, [this] { AproposdeBreloMoneyv101Click(); });
}

// Must be called before the first command or close: peers() calls the stored function without
// testing it, and an empty std::function throws std::bad_function_call.
void MainWindow::setPeers(std::function<Peers()> peers)
{
    m_peers = std::move(peers);
}

// Lends pointers and gives up no ownership, so this window has to outlive their use. The boxes are
// passed rather than their texts, so a total command reads the year and month as they stand when
// it runs.
MainWindowLink MainWindow::link()
{
    return MainWindowLink{this, AnneeEdit, MoisEdit};
}

void MainWindow::Button1Click()
{
    // peers() may have to build the register windows first; this window stays on screen meanwhile,
    // because hide() comes last.
    look::showWindow(peers().Form2);
    hide();
}

void MainWindow::Button3Click()
{
    // The steps run in the reverse order of Button1Click(), so this window is already hidden when
    // peers() is called.
    hide();
    look::showWindow(peers().Form3);
}

void MainWindow::Button2Click()
{
    exitSequence();
}

void MainWindow::Quitter1Click()
{
    exitSequence();
}

void MainWindow::AproposdeBreloMoneyv101Click()
{
    // This window stays visible, as the about box opens beside it and does not replace it.
    look::showWindow(peers().Form4);
}

void MainWindow::exitSequence()
{
    // Closing drops a pending insert or edit; nothing is asked and nothing is saved.
    const Peers windows = peers();
    // Form2's tables are closed before Form3's. Form4 is left out because it has no tables.
    exitProgram({windows.Form2, windows.Form3});
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A table that fails to close ends the exit sequence; the window then stays, as the
    // application goes on running.
    closeGuarded(event, [this] { exitSequence(); });
}

} // namespace brelo
