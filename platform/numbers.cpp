#include "numbers.h"

#include "errors.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <locale.h>
#include <string>

namespace brelo {

namespace {

// ---------------------------------------------------------------------------------------
// Reading

// strtod follows the process locale (a French LC_NUMERIC would make it stop at '.'), so the
// texts are converted under a private "C" locale. The ASCII text handed to it is built by
// our own scanner, so strtod's other forms (hexadecimal, "inf", "nan") never reach it.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

struct Grammar
{
    QString separator;       // the decimal separator of the text
    bool loneSeparatorIsZero; // "," alone reads as 0
    bool trailingBlanks;      // blanks allowed after the number
};

// Scans sign, mantissa and exponent of a number with the given separator, and returns the
// same number in the "C" form ('.' as separator) for strtod, or nothing when the text does
// not have the form. Only the blank (U+0020) is a blank: a tab is not.
std::optional<std::string> scan(const QString &text, const Grammar &grammar)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    std::string out;
    out.reserve(size_t(size) + 2);

    while (i < size && text.at(i) == u' ')
        ++i;
    if (i < size && (text.at(i) == u'+' || text.at(i) == u'-')) {
        out.push_back(char(text.at(i).unicode()));
        ++i;
    }

    bool digits = false;
    bool separator = false;
    for (;;) {
        if (i < size && text.at(i) >= u'0' && text.at(i) <= u'9') {
            out.push_back(char(text.at(i).unicode()));
            digits = true;
            ++i;
        } else if (!separator && !grammar.separator.isEmpty()
                   && QStringView(text).mid(i).startsWith(grammar.separator)) {
            out.push_back('.');
            separator = true;
            i += grammar.separator.size();
        } else {
            break;
        }
    }
    if (!digits) {
        if (!(separator && grammar.loneSeparatorIsZero))
            return std::nullopt;
        // strtod would not read a lone point.
        out.push_back('0');
    }

    if (i < size && (text.at(i) == u'E' || text.at(i) == u'e')) {
        ++i;
        out.push_back('e');
        if (i < size && (text.at(i) == u'+' || text.at(i) == u'-')) {
            out.push_back(char(text.at(i).unicode()));
            ++i;
        }
        bool exponentDigits = false;
        while (i < size && text.at(i) >= u'0' && text.at(i) <= u'9') {
            out.push_back(char(text.at(i).unicode()));
            exponentDigits = true;
            ++i;
        }
        if (!exponentDigits)
            return std::nullopt;
    }

    if (grammar.trailingBlanks) {
        while (i < size && text.at(i) == u' ')
            ++i;
    }
    if (i != size)
        return std::nullopt;
    return out;
}

// Most texts are whole numbers or amounts with cents: when the digits, read as a whole
// number m, stay within 2^53 and there are at most 22 of them after the point, m and 10^f
// are exact doubles and one correctly rounded division gives the very double strtod gives.
std::optional<double> convertShort(const std::string &ascii)
{
    constexpr std::uint64_t exactLimit = std::uint64_t(1) << 53;
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t i = 0;
    const bool negative = !ascii.empty() && ascii[0] == '-';
    if (!ascii.empty() && (ascii[0] == '-' || ascii[0] == '+'))
        ++i;
    std::uint64_t m = 0;
    int places = 0;
    bool point = false;
    for (; i < ascii.size(); ++i) {
        const char c = ascii[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt; // an exponent: left to strtod
        m = m * 10 + std::uint64_t(c - '0');
        if (m > exactLimit)
            return std::nullopt;
        if (point && ++places >= int(std::size(powersOfTen)))
            return std::nullopt;
    }
    const double magnitude = double(m) / powersOfTen[places];
    return negative ? -magnitude : magnitude;
}

// Correctly rounded conversion; a value beyond the range of a double is no number, while
// an underflow to a denormal or to zero is an ordinary value.
std::optional<double> convert(const std::string &ascii)
{
    if (const std::optional<double> value = convertShort(ascii))
        return value;
    char *end = nullptr;
    const double value = strtod_l(ascii.c_str(), &end, cLocale());
    if (end != ascii.c_str() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------------------
// Decimal digits of a double

// A decimal number: the digits d0 d1 d2 ... stand for d0.d1d2... times 10^exponent.
// No leading zero; an empty digit string is zero.
struct Decimal
{
    std::string digits;
    int exponent = 0;
};

// A positive finite double in scientific notation with the given number of places after
// the point: every digit written (trailing zeros too) and the exponent. 800 places hold
// every significant digit of any double (none has more than 767).
Decimal scientificDecimal(double magnitude, int places)
{
    char buffer[900];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                         std::chars_format::scientific, places);
    (void)ec; // the buffer is large enough for every double at up to 800 places
    const std::string_view text(buffer, size_t(end - buffer));
    Decimal result;
    const size_t e = text.find('e');
    result.digits.reserve(e);
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            result.digits.push_back(text[i]);
    }
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    result.exponent);
    return result;
}

void dropTrailingZeros(Decimal &d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Every significant digit of a positive finite double, exactly.
Decimal exactDecimal(double magnitude)
{
    if (magnitude == 0)
        return Decimal();
    Decimal result = scientificDecimal(magnitude, 800);
    dropTrailingZeros(result);
    return result;
}

// The digit of the given place (10^place) of a decimal, '0' beyond its digits.
char digitAt(const Decimal &d, int place)
{
    const long index = long(d.exponent) - place;
    if (index < 0 || index >= long(d.digits.size()))
        return '0';
    return d.digits[size_t(index)];
}

enum class Rounding { HalfAwayFromZero, HalfEven };

// Keeps the places down to 10^last, rounding the rest away.
Decimal roundAt(const Decimal &d, int last, Rounding rounding)
{
    if (d.digits.empty())
        return d;
    const long keep = long(d.exponent) - last + 1; // number of digits kept
    if (keep >= long(d.digits.size()))
        return d;

    bool up = false;
    if (keep >= 0) {
        const char first = d.digits[size_t(keep)];
        if (rounding == Rounding::HalfAwayFromZero) {
            up = first >= '5';
        } else if (first != '5') {
            up = first > '5';
        } else {
            // The trailing zeros are stripped, so a digit after the 5 means above the half.
            const bool above = size_t(keep) + 1 < d.digits.size();
            const bool lastOdd = keep > 0 && (d.digits[size_t(keep) - 1] - '0') % 2 == 1;
            up = above || lastOdd;
        }
    }
    // keep < 0: the whole number lies below half a unit of the last place kept.

    Decimal result;
    result.exponent = d.exponent;
    if (keep > 0)
        result.digits.assign(d.digits, 0, size_t(keep));
    if (up) {
        if (keep <= 0) {
            result.digits = "1";
            result.exponent = last;
        } else {
            long i = keep - 1;
            while (i >= 0 && result.digits[size_t(i)] == '9') {
                result.digits[size_t(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++result.digits[size_t(i)];
            } else {
                result.digits.insert(result.digits.begin(), '1');
                ++result.exponent;
            }
        }
    }
    dropTrailingZeros(result);
    if (result.digits.empty())
        result.exponent = 0;
    return result;
}

// The digits from 10^first down to 10^last.
QString placesText(const Decimal &d, int first, int last)
{
    QString text;
    text.reserve(first - last + 1);
    for (int place = first; place >= last; --place)
        text.append(QLatin1Char(digitAt(d, place)));
    return text;
}

// The same number rounded to 15 significant digits, halves away from zero. The first
// 21 digits decide, except when they read 5 followed by zeros at the sixteenth: that may be
// an exact half or a rounded-up value below it, and only the exact expansion tells.
Decimal fifteenDigits(double magnitude)
{
    Decimal d = scientificDecimal(magnitude, 20);
    if (d.digits.compare(15, 6, "500000") == 0) {
        const Decimal exact = exactDecimal(magnitude);
        return roundAt(exact, exact.exponent - 14, Rounding::HalfAwayFromZero);
    }
    dropTrailingZeros(d);
    return roundAt(d, d.exponent - 14, Rounding::HalfAwayFromZero);
}

QString exponentText(int exponent, bool withPlus, int width)
{
    QString text = QString::number(std::abs(exponent)).rightJustified(width, u'0');
    if (exponent < 0)
        text.prepend(u'-');
    else if (withPlus)
        text.prepend(u'+');
    return text;
}

// Years, months and amounts with cents, written without the digit machinery. A value that
// is the double nearest to m/100 for a whole m of at most 15 digits gives back exactly
// m/100 when rounded to 15 significant digits: a double lies within 2^-53 of the decimal it
// is nearest to, much less than half a unit of that decimal's fifteenth digit.
std::optional<QString> centsText(double value, const QLocale &locale)
{
    const double scaled = std::fabs(value) * 100;
    if (!(scaled < 1e15))
        return std::nullopt;
    const auto m = static_cast<std::int64_t>(std::llround(scaled));
    if (double(m) / 100 != std::fabs(value))
        return std::nullopt;
    QString text;
    if (value < 0)
        text.append(u'-');
    text.append(QString::number(m / 100));
    if (const int cents = int(m % 100)) {
        text.append(locale.decimalPoint());
        text.append(QLatin1Char(char('0' + cents / 10)));
        if (cents % 10 != 0)
            text.append(QLatin1Char(char('0' + cents % 10)));
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------

std::optional<double> readNumber(const QString &text, const QLocale &locale)
{
    const auto ascii = scan(text, Grammar{locale.decimalPoint(), true, true});
    if (!ascii)
        return std::nullopt;
    return convert(*ascii);
}

std::optional<double> readAmountText(const QString &text)
{
    // Amount texts never end in blanks; a text that does is not one.
    const auto ascii = scan(text, Grammar{QStringLiteral("."), false, false});
    if (!ascii)
        return std::nullopt;
    return convert(*ascii);
}

// Exponent form from a decimal exponent of 15 on and below -5 ("1E15", "1,5E-7"): below
// 10^15 a whole number of up to 15 digits is shown in full, as a year or an amount is.
// Negative zero shows "0". A value that would round up past the largest double is cut
// after its fifteenth digit instead, so that every text reads back as a number.
QString generalNumberText(double value, const QLocale &locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    if (std::optional<QString> text = centsText(value, locale))
        return *std::move(text);

    const double magnitude = std::fabs(value);
    Decimal d = fifteenDigits(magnitude);
    if (d.exponent == 308) {
        std::string ascii = d.digits.substr(0, 1) + '.' + d.digits.substr(1) + "e308";
        if (!convert(ascii)) {
            d = exactDecimal(magnitude);
            d.digits.resize(15);
            dropTrailingZeros(d);
        }
    }

    const QString separator = locale.decimalPoint();
    const int count = int(d.digits.size());
    QString text;
    if (value < 0)
        text.append(u'-');
    if (d.exponent >= 15 || d.exponent < -5) {
        text.append(QLatin1Char(d.digits[0]));
        if (count > 1) {
            text.append(separator);
            text.append(QLatin1String(d.digits.data() + 1, count - 1));
        }
        text.append(u'E');
        text.append(exponentText(d.exponent, false, 1));
    } else if (d.exponent >= 0) {
        text.append(placesText(d, d.exponent, 0));
        const int lowest = d.exponent - count + 1;
        if (lowest < 0) {
            text.append(separator);
            text.append(placesText(d, -1, lowest));
        }
    } else {
        text.append(u'0');
        text.append(separator);
        text.append(placesText(d, -1, d.exponent - count + 1));
    }
    return text;
}

// The digits come from the magnitude written out to 17 decimals, after division by the
// least power of ten (10^0 included) that brings a magnitude of 10 or more below 16: so a
// magnitude with leading digits 10 to 15 keeps 19 significant digits, any other 18 (a
// magnitude below 10 keeps its 17 decimals). Writing out rounds to the nearest, halves to
// even; the cut to the shown places then rounds halves away from zero. Negative zero is not
// negative and shows "0.00".
QString amountText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("Nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("+Inf");

    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const Decimal exact = exactDecimal(magnitude);

    int divisorExponent = 0;
    if (magnitude >= 10) {
        const bool belowSixteen = exact.digits[0] == '1' && digitAt(exact, exact.exponent - 1) < '6';
        divisorExponent = belowSixteen ? exact.exponent - 1 : exact.exponent;
    }
    const Decimal written = roundAt(exact, divisorExponent - 17, Rounding::HalfEven);

    QString text;
    if (magnitude >= 0x1p120) {
        const Decimal mantissa = roundAt(written, written.exponent - 1, Rounding::HalfAwayFromZero);
        text.append(negative ? u'-' : u' ');
        text.append(QLatin1Char(digitAt(mantissa, mantissa.exponent)));
        text.append(u'.');
        text.append(QLatin1Char(digitAt(mantissa, mantissa.exponent - 1)));
        text.append(u'E');
        text.append(exponentText(mantissa.exponent, true, 4));
        return text;
    }

    const Decimal shown = roundAt(written, -2, Rounding::HalfAwayFromZero);
    if (negative)
        text.append(u'-');
    text.append(placesText(shown, std::max(shown.exponent, 0), 0));
    text.append(u'.');
    text.append(placesText(shown, -1, -2));
    return text;
}

// An infinite operand is as invalid as a NaN: its infinity is no overflow of this addition.
namespace {
double checked(double a, double b, double result)
{
    if (std::isnan(result))
        throw AppError(msg::floatInvalid());
    if (std::isinf(result)) {
        if (std::isfinite(a) && std::isfinite(b))
            throw AppError(msg::floatOverflow());
        throw AppError(msg::floatInvalid());
    }
    return result;
}
} // namespace

double checkedAdd(double a, double b)
{
    return checked(a, b, a + b);
}

double checkedSub(double a, double b)
{
    return checked(a, b, a - b);
}

} // namespace brelo
