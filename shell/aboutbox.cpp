/*
 * Builds a modeless window from a constant table of control rows. The constructor hands the table
 * to look::createControls, fetches each widget from the returned map by its name, and connects the
 * one button to the window's close().
 */
#include "aboutbox.h"

#include "messagebox.h"
#include "windowlook.h"

#include <QLabel>
#include <QPushButton>

namespace brelo {

namespace {
constexpr int outerWidth = 301;
constexpr int outerHeight = 175;

using Kind = look::ControlKind;
constexpr look::FontStyle regular{};
constexpr look::FontStyle boldLarge{look::largePixels, true, false};

// The first column is the key under which the constructor looks each control up, and the second
// must agree with the type it casts to.
constexpr look::ControlRow controls[] = {
    {"Label1", Kind::Label, nullptr, {72, 8, 0, 0}, u"Brelo Money v1.0 Beta", boldLarge},
    {"Label2", Kind::Label, nullptr, {8, 40, 0, 0}, u"Développé par l'équipe Brelo Money", regular},
    {"Label4", Kind::Label, nullptr, {8, 56, 0, 0}, u"Merci d'avoir téléchargé BreloMoney", regular},
    {"Label3", Kind::Label, nullptr, {8, 96, 0, 0}, u"Web : www.brelo-money.example", regular},
    {"Label5", Kind::Label, nullptr, {8, 112, 0, 0}, u"E-mail : contact@brelo-money.example", regular},
    {"Button1", Kind::Button, nullptr, {208, 104, 73, 25}, u"Fermer", regular, u"Fermer la fenêtre A propos"},
};
} // namespace

AboutBox::AboutBox(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("A propos de Brelo Money"));
    setFont(look::windowFont({}));
    // Closing the about box only hides it; only the exit commands end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    // QHash::value gives null for an unknown name and qobject_cast gives null for another type, so
    // a row renamed or changed in kind needs the matching line below changed with it.
    const QHash<QString, QWidget *> made = look::createControls(controls, this);
    Label1 = qobject_cast<QLabel *>(made.value(QStringLiteral("Label1")));
    Label2 = qobject_cast<QLabel *>(made.value(QStringLiteral("Label2")));
    Label4 = qobject_cast<QLabel *>(made.value(QStringLiteral("Label4")));
    Label3 = qobject_cast<QLabel *>(made.value(QStringLiteral("Label3")));
    Label5 = qobject_cast<QLabel *>(made.value(QStringLiteral("Label5")));
    Button1 = qobject_cast<QPushButton *>(made.value(QStringLiteral("Button1")));
    // The button must have been fetched by now, since it is the sender. The lambda drops the
    // checked flag that clicked carries.
    connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    move(200, 150);
    look::keepOuterSize(this, outerWidth, outerHeight);
}

AboutBox::~AboutBox() = default;

void AboutBox::Button1Click()
{
    // A secondary window that is closed is hidden, not freed: the next about command shows
    // this same instance again.
    close();
}

} // namespace brelo
