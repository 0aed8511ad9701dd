#include "registerwindow.h"

#include "application.h"
#include "gridmodel.h"
#include "halflayout.h"
#include "messagebox.h"
#include "table.h"
#include "windowlook.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace brelo {

namespace {

QString textOf(const QLineEdit *edit)
{
    return edit ? edit->text() : QString();
}

} // namespace

RegisterWindow::RegisterWindow(const RegisterDesign &design, Tables tables, QWidget *parent)
    : QMainWindow(parent), m_design(design), m_tables(std::move(tables))
{
    setObjectName(QString::fromLatin1(design.instanceName));
    setWindowTitle(design.caption);
    buildLayout();
    move(150, 0);
    look::keepOuterSize(this, design.outerWidth, design.outerHeight);
}

RegisterWindow::~RegisterWindow()
{
    // The grids' models watch the tables: let the controls go before the tables do. Deleted
    // in place: taking the central widget out first would re-parent and re-style the whole
    // tree only to destroy it.
    delete centralWidget();
}

void RegisterWindow::buildLayout()
{
    using namespace layout;

    // The menu bar keeps the system's menu font; the client area takes the window's font.
    menuBar()->setNativeMenuBar(false);
    Fichier1 = menuBar()->addMenu(QStringLiteral("Fichier"));
    Fichier1->setObjectName(QStringLiteral("Fichier1"));
    Retouralapageprincipale1 = Fichier1->addAction(m_design.returnMenuCaption);
    Retouralapageprincipale1->setObjectName(QStringLiteral("Retouralapageprincipale1"));
    Quitter1 = Fichier1->addAction(QStringLiteral("Quitter"));
    Quitter1->setObjectName(QStringLiteral("Quitter1"));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(controlFont(Regular));
    client->setStyleSheet(look::groupBoxStyleSheet());
    setCentralWidget(client);

    auto button = [](QWidget *parent, const QString &name, QRect rect, const QString &text,
                     unsigned settings, const QString &spoken) {
        return static_cast<QPushButton *>(createControl(Kind::Button, parent, name, rect, text, settings, spoken));
    };
    Button21 = button(client, QStringLiteral("Button21"), {16, 816, 425, 25}, m_design.button21Caption, Bold,
                      m_design.button21Caption);
    Button22 = button(client, QStringLiteral("Button22"), {680, 816, 209, 25},
                      QStringLiteral("Retour à la page principale"), Bold, QStringLiteral("Retour à la page principale"));
    Enregistrement = static_cast<QGroupBox *>(
        createControl(Kind::GroupBox, client, QStringLiteral("Enregistrement"), {16, 8, 873, 793},
                      QStringLiteral("Gestion (Consultation/Enregistrements)"), Bold));

    const SharedControls shared{this, Button21, Button22, Fichier1->menuAction()};
    for (Half side : halves) {
        auto &half = m_halves[index(side)];
        half = std::make_unique<RegisterHalf>(side, &table(side), shared);
        buildHalf(*half, Enregistrement, m_design);
    }

    // The hidden total commands' buttons: never shown, only their commands are called.
    resultat = button(Enregistrement, QStringLiteral("resultat"), {704, 4, 49, 17},
                      QStringLiteral("resultat"), Bold | Hidden, QStringLiteral("Total des sorties restantes"));
    const QRect hiddenTotalPlaces[HalfCount] = {{760, 4, 49, 17}, {816, 4, 49, 17}};
    const QString hiddenTotalSpoken[HalfCount] = {QStringLiteral("Total des entrées"),
                                                  QStringLiteral("Total des sorties")};
    for (Half side : halves) {
        const QString &name = m_design.hiddenTotalNames[index(side)];
        hiddenTotals[index(side)] = button(Enregistrement, name, hiddenTotalPlaces[index(side)], name,
                                           Bold | Hidden, hiddenTotalSpoken[index(side)]);
    }

    auto bind = [this](auto *sender, auto signal, void (RegisterWindow::*command)()) {
        connectGuarded(sender, signal, this, [this, command] { (this->*command)(); });
    };
    bind(Button21, &QPushButton::clicked, &RegisterWindow::Button21Click);
    bind(Button22, &QPushButton::clicked, &RegisterWindow::Button22Click);
    bind(Retouralapageprincipale1, &QAction::triggered, &RegisterWindow::Retouralapageprincipale1Click);
    bind(Quitter1, &QAction::triggered, &RegisterWindow::Quitter1Click);
    bind(resultat, &QPushButton::clicked, &RegisterWindow::resultatClick);
    bind(hiddenTotals[index(Half::Incomes)], &QPushButton::clicked, &RegisterWindow::regentreClick);
    bind(hiddenTotals[index(Half::Outgoings)], &QPushButton::clicked, &RegisterWindow::regsortClick);
}

// The two windows run their switching steps in opposite orders; each keeps its own.
void RegisterWindow::Button21Click()
{
    if (m_design.kind == RegisterDesign::Kind::Regular) {
        look::showWindow(m_other);
        hide();
    } else {
        hide();
        look::showWindow(m_other);
    }
}

void RegisterWindow::Button22Click()
{
    look::showWindow(m_main.window);
    hide();
}

void RegisterWindow::Retouralapageprincipale1Click()
{
    if (m_design.kind == RegisterDesign::Kind::Regular) {
        hide();
        look::showWindow(m_main.window);
    } else {
        look::showWindow(m_main.window);
        hide();
    }
}

void RegisterWindow::Quitter1Click()
{
    exitCommand();
}

void RegisterWindow::exitCommand()
{
    exitProgram({this, m_other});
}

void RegisterWindow::closeEvent(QCloseEvent *event)
{
    // The window hides as a secondary window does after its close handler; an exit stopped
    // by a table that cannot be closed leaves it on screen.
    closeGuarded(event, [this] { exitCommand(); });
}

void RegisterWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    for (auto &half : m_halves) {
        half->model->setLive(true);
        layout::showCurrentRecord(*half);
    }
}

void RegisterWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // A hidden window's grids follow nothing; they catch up once when it is shown again.
    for (auto &half : m_halves)
        half->model->setLive(false);
}

void RegisterWindow::resultatClick()
{
    half(Half::Outgoings).hiddenTotal(textOf(m_main.anneeEdit), textOf(m_main.moisEdit), QStringLiteral("F"));
}

void RegisterWindow::regentreClick()
{
    half(Half::Incomes).hiddenTotal(textOf(m_main.anneeEdit), textOf(m_main.moisEdit), QStringLiteral("V"));
}

void RegisterWindow::regsortClick()
{
    half(Half::Outgoings).hiddenTotal(textOf(m_main.anneeEdit), textOf(m_main.moisEdit), QStringLiteral("V"));
}

void RegisterWindow::Button24Click()
{
    half(Half::Incomes).totalsResetClick();
}

void RegisterWindow::Button28Click()
{
    half(Half::Outgoings).totalsResetClick();
}

QString RegisterWindow::TotalEditText() const
{
    return m_halves[index(Half::Incomes)]->totalEdit->text();
}

QString RegisterWindow::TotalEdit2Text() const
{
    return m_halves[index(Half::Outgoings)]->totalEdit->text();
}

// Nothing is asked and nothing is stored: closing a table drops what is pending in it. The
// first table that cannot be closed stops the exit.
void exitProgram(std::initializer_list<RegisterWindow *> windows)
{
    for (RegisterWindow *window : windows) {
        if (!window)
            continue;
        for (Half side : halves)
            window->table(side).close();
    }
    terminateApplication();
}

RegisterWindow::Tables registerTables(const RegisterDesign &design, const QString &folder)
{
    static const char *const componentNames[HalfCount] = {"Table1", "Table2"};
    RegisterWindow::Tables tables;
    for (Half side : halves) {
        const TableFileId file = design.files[index(side)];
        const QString name = tableFileName(file);
        tables[index(side)] = std::make_unique<Table>(QString::fromLatin1(componentNames[index(side)]),
                                                      folder.isEmpty() ? name : QDir(folder).filePath(name),
                                                      tableFileFlag(file));
    }
    return tables;
}

} // namespace brelo
