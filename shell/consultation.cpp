// The monthly consultation: the main window's "Valider".
#include "consultation.h"

#include "mainwindow.h"
#include "messagebox.h"
#include "numbers.h"
#include "registerwindow.h"

#include <QLineEdit>

#include <array>
#include <optional>

namespace brelo {

namespace {

void resetTotalsPanels(RegisterWindow &form2, RegisterWindow &form3)
{
    form2.Button24Click();
    form2.Button28Click();
    form3.Button24Click();
    form3.Button28Click();
}

void warn(QWidget *owner, const QString &text)
{
    BoxRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = QStringLiteral("Avertissement");
    request.buttons = BoxButtons::Ok;
    request.icon = BoxIcon::None;
    showMessageBox(request);
}

} // namespace

double consultationBalance(const ConsultationTotals &totals, QWidget *owner)
{
    // A text that does not read to its end as a finite number ("", "Nan", "+Inf", "1.5x")
    // counts as 0 and is reported, so that a balance is never built on a half-read total.
    const std::array<const QString *, 4> texts{&totals.a, &totals.b, &totals.c, &totals.d};
    std::array<double, 4> values{};
    bool allRead = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (const std::optional<double> value = readAmountText(*texts[i]))
            values[i] = *value;
        else
            allRead = false;
    }
    if (!allRead)
        warn(owner, QStringLiteral("Erreur conversion string to real"));
    const double a = values[0], b = values[1], c = values[2], d = values[3];
    const double out = checkedAdd(c, d);
    const double in = checkedAdd(a, b);
    return checkedSub(in, out);
}

void MainWindow::Button4Click()
{
    if (AnneeEdit->text().isEmpty()) {
        warn(this, QStringLiteral("Au minimum entrez une année (valide)"));
        return;
    }
    const Peers windows = peers();
    RegisterWindow &form2 = *windows.Form2;
    RegisterWindow &form3 = *windows.Form3;

    // What is still to pay: the outgoings not done, read as the panels show them.
    form2.resultatClick();
    Edit1->setText(form2.TotalEdit2Text());
    form3.resultatClick();
    Edit2->setText(form3.TotalEdit2Text());
    resetTotalsPanels(form2, form3);

    // The balance: incomes booked minus outgoings done, in both registers.
    form2.regentreClick();
    form2.regsortClick();
    form3.regentreClick();
    form3.regsortClick();
    const ConsultationTotals totals{form2.TotalEditText(), form3.TotalEditText(), form2.TotalEdit2Text(),
                                    form3.TotalEdit2Text()};
    Edit3->setText(amountText(consultationBalance(totals, this)));

    // No register table stays filtered after a consultation.
    resetTotalsPanels(form2, form3);
}

} // namespace brelo
