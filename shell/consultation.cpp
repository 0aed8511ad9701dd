// The monthly consultation: the main window's "Valider".
#include "consultation.h"

#include "mainwindow.h"
#include "messagebox.h"
#include "numbers.h"
#include "registerwindow.h"

#include <QLineEdit>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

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

// A whole number of cents of any size: its sign and the decimal digits of its magnitude,
// most significant first, without leading zeros (none at all for zero).
struct Cents
{
    bool negative = false;
    std::string digits;
};

// An amount text in fixed form: an optional "-", digits, ".", two digits, nothing more.
std::optional<Cents> fixedFormCents(const QString &text)
{
    const qsizetype point = text.size() - 3;
    const qsizetype first = text.startsWith(u'-') ? 1 : 0;
    if (point <= first || text.at(point) != u'.')
        return std::nullopt;
    Cents cents;
    cents.negative = first == 1;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (i == point)
            continue;
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (c != u'0' || !cents.digits.empty())
            cents.digits.push_back(char(c.unicode()));
    }
    if (cents.digits.empty())
        cents.negative = false; // "-0.00" is zero
    return cents;
}

// Compares magnitudes given without leading zeros.
int compareMagnitudes(const std::string &x, const std::string &y)
{
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

Cents sum(const Cents &x, const Cents &y)
{
    if (x.digits.empty())
        return y;
    if (y.digits.empty())
        return x;
    const bool add = x.negative == y.negative;
    const bool xLarger = compareMagnitudes(x.digits, y.digits) >= 0;
    const std::string &large = xLarger ? x.digits : y.digits;
    const std::string &small = xLarger ? y.digits : x.digits;
    std::string digits;
    int carry = 0;
    for (std::size_t i = 0; i < large.size(); ++i) {
        const int l = large[large.size() - 1 - i] - '0';
        const int s = i < small.size() ? small[small.size() - 1 - i] - '0' : 0;
        int d = add ? l + s + carry : l - s - carry;
        carry = add ? d / 10 : (d < 0 ? 1 : 0);
        d = add ? d % 10 : (d < 0 ? d + 10 : d);
        digits.push_back(char('0' + d));
    }
    if (carry)
        digits.push_back('1');
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    std::reverse(digits.begin(), digits.end());
    Cents result;
    result.digits = std::move(digits);
    result.negative = !result.digits.empty() && (xLarger ? x.negative : y.negative);
    return result;
}

Cents negated(Cents x)
{
    x.negative = !x.digits.empty() && !x.negative;
    return x;
}

// The number nearest to an exact amount, read from its fixed-form text.
double valueOf(const Cents &x)
{
    std::string digits = x.digits;
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, 1, '.');
    if (x.negative)
        digits.insert(0, 1, '-');
    return readAmountText(QString::fromLatin1(digits.data(), qsizetype(digits.size()))).value_or(0.0);
}

} // namespace

double consultationBalance(const ConsultationTotals &totals, QWidget *owner)
{
    // A text that does not read to its end as a finite number ("", "Nan", "+Inf", "1.5x")
    // counts as 0 and is reported, so that a balance is never built on a half-read total.
    const std::array<const QString *, 4> texts{&totals.a, &totals.b, &totals.c, &totals.d};
    std::array<double, 4> values{};
    std::array<Cents, 4> cents{};
    bool allRead = true;
    bool allFixed = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (const std::optional<double> value = readAmountText(*texts[i])) {
            values[i] = *value;
            if (const std::optional<Cents> exact = fixedFormCents(*texts[i]))
                cents[i] = *exact;
            else
                allFixed = false;
        } else {
            allRead = false;
        }
    }
    if (!allRead)
        warn(owner, QStringLiteral("Erreur conversion string to real"));

    // The totals hold whole cents, which doubles do not: (1199.38 + 535.97) and 1735.35 are
    // two different doubles, and their difference would show "-0.00" for a month that
    // balances. So the texts in fixed form (every realistic total) are added exactly, in
    // cents, and the balance is the number nearest to the exact result. Below 2^46 euros
    // its amount text shows exactly those cents.
    if (allFixed)
        return valueOf(sum(sum(cents[0], cents[1]), negated(sum(cents[2], cents[3]))));

    // A total in another form (the exponent form of totals from 2^120 on) is beyond cents:
    // the double reckoning, which reports an overflow.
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
