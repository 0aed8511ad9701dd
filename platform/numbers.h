#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace brelo {

// The number reading rule: blanks, optional sign, a mantissa of digits with at most one
// decimal separator (the locale's), an optional exponent (E or e, optional sign, digits),
// blanks, nothing else. A lone separator reads as 0. A value beyond the range of a double
// is no number. Returns nothing when the text is no number.
std::optional<double> readNumber(const QString &text, const QLocale &locale);

// The general number format of field texts: "-" when negative, at most 15 significant
// digits, no trailing zeros, no separator for whole numbers, the locale's decimal separator,
// no thousands separator.
QString generalNumberText(double value, const QLocale &locale);

// The amount text of totals and of the balance: two decimals, "." whatever the locale,
// rounding half away from zero on the 17-digit decimal string, the exponent form
// (" 2.0E+0036") from 2^120 on, "+Inf", "-Inf", "Nan".
QString amountText(double value);

// Reading an amount text back, "." as separator whatever the locale. Nothing when the text
// does not read as a finite number to its end (so "+Inf", "-Inf", "Nan", "", "1.5x" fail).
std::optional<double> readAmountText(const QString &text);

// Checked arithmetic: raises AppError with "Débordement en virgule flottante",
// "Division par zéro en virgule flottante" or "Opération en virgule flottante incorrecte"
// instead of producing an infinity or a NaN.
double checkedAdd(double a, double b);
double checkedSub(double a, double b);

} // namespace brelo
