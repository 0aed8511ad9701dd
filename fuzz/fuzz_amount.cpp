// Amount texts: the first eight bytes, taken as a double, are written as an amount text,
// which must have its form and read back to the value it shows; the whole input, taken as
// a text, is read as an amount text, which never gives anything but a finite double.
#include "numbers.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what, double value, const QString &text)
{
    std::fprintf(stderr, "%s: %.17g [%s]\n", what, value, text.toUtf8().constData());
    std::abort();
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// -?digits.dd
bool isFixedForm(const QString &text)
{
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype point = text.size() - 3;
    if (point <= i || text.at(point) != u'.')
        return false;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (j != point && !isDigit(text.at(j)))
            return false;
    }
    // No leading zero but the single one before the point.
    return !(text.at(i) == u'0' && point > i + 1);
}

// [ -]d.dE[+-]dddd
bool isExponentForm(const QString &text)
{
    if (text.size() != 10 || (text.at(0) != u' ' && text.at(0) != u'-'))
        return false;
    return isDigit(text.at(1)) && text.at(1) != u'0' && text.at(2) == u'.' && isDigit(text.at(3))
           && text.at(4) == u'E' && (text.at(5) == u'+' || text.at(5) == u'-') && isDigit(text.at(6))
           && isDigit(text.at(7)) && isDigit(text.at(8)) && isDigit(text.at(9));
}

void checkAmount(double value)
{
    const QString text = brelo::amountText(value);
    if (std::isnan(value)) {
        if (text != QStringLiteral("Nan"))
            fail("NaN", value, text);
    } else if (std::isinf(value)) {
        if (text != (value < 0 ? QStringLiteral("-Inf") : QStringLiteral("+Inf")))
            fail("infinity", value, text);
    }
    if (!std::isfinite(value)) {
        if (brelo::readAmountText(text))
            fail("a text that is no finite number reads", value, text);
        return;
    }

    const bool large = std::fabs(value) >= 0x1p120;
    if (large ? !isExponentForm(text) : !isFixedForm(text))
        fail("not an amount text", value, text);
    if ((text.at(0) == u'-') != (value < 0))
        fail("wrong sign", value, text);

    const std::optional<double> read = brelo::readAmountText(text);
    // 1.8E+0308, the text of the very largest doubles, is beyond every double.
    if (text.endsWith(QStringLiteral("1.8E+0308"))) {
        if (read)
            fail("1.8E+0308 reads", value, text);
        return;
    }
    if (!read)
        fail("amount text does not read back", value, text);
    const double error = std::fabs(*read - value);
    const double allowed = large ? 0.0501 * std::fabs(value)
                                 : 0.005 * (1 + 1e-12) + 1e-15 * std::fabs(value);
    if (!(error <= allowed))
        fail("amount text reads back too far", value, text);
    // Read again, the value shows the same text (but for the sign of a negative zero, and
    // for a mantissa rounded down below 2^120).
    if (!large || std::fabs(*read) >= 0x1p120) {
        const QString again = brelo::amountText(*read);
        if (again != text && !(text == QStringLiteral("-0.00") && again == QStringLiteral("0.00")))
            fail("amount text is not stable", value, text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t bytes[sizeof(double)] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    double value;
    std::memcpy(&value, bytes, sizeof value);
    checkAmount(value);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<double> read = brelo::readAmountText(text)) {
        if (!std::isfinite(*read))
            fail("an amount text reads as no finite number", *read, text);
        checkAmount(*read);
    }
    return 0;
}
