#include "aboutbox.h"

#include "messagebox.h"
#include "windowlook.h"

#include <QLabel>
#include <QPushButton>

namespace brelo {

namespace {
constexpr int outerWidth = 301;
constexpr int outerHeight = 175;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, int x, int y,
                  const look::FontStyle &font = {})
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(look::windowFont(font));
    label->move(x, y);
    label->adjustSize();
    return label;
}
} // namespace

AboutBox::AboutBox(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("A propos de Brelo Money"));
    setFont(look::windowFont({}));
    // Closing the about box only hides it; only the exit commands end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    Label1 = makeLabel(this, "Label1", QStringLiteral("Brelo Money v1.0 Beta"), 72, 8,
                       {look::largePixels, true, false});
    Label2 = makeLabel(this, "Label2", QStringLiteral("Développé par l'équipe Brelo Money"), 8, 40);
    Label4 = makeLabel(this, "Label4", QStringLiteral("Merci d'avoir téléchargé BreloMoney"), 8, 56);
    Label3 = makeLabel(this, "Label3", QStringLiteral("Web : www.brelo-money.example"), 8, 96);
    Label5 = makeLabel(this, "Label5", QStringLiteral("E-mail : contact@brelo-money.example"), 8, 112);

    Button1 = new QPushButton(QStringLiteral("Fermer"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAccessibleName(QStringLiteral("Fermer la fenêtre A propos"));
    Button1->setGeometry(208, 104, 73, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([this] { Button1Click(); }); });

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
