// Number reading under the French and the English locale: any text either is no number or
// gives a finite double, and the general number text of that double reads back to it,
// rounded to 15 significant digits.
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

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: [%s]\n", what, text.toUtf8().constData());
    std::abort();
}

void checkReadBack(double value, const QLocale &locale)
{
    const QString text = brelo::generalNumberText(value, locale);
    const std::optional<double> again = brelo::readNumber(text, locale);
    if (!again)
        fail("general number text does not read back", text);
    // 15 significant digits: within half a unit of the fifteenth, plus the rounding of the
    // reading (half a unit of the last bit, or a denormal's unit).
    if (std::fabs(*again - value) > 5.2e-15 * std::fabs(value) + 5e-324)
        fail("general number text reads back to another value", text);
    if (brelo::generalNumberText(*again, locale) != text)
        fail("general number text is not stable", text);
}

std::optional<double> readChecked(const QString &text, const QLocale &locale)
{
    const std::optional<double> value = brelo::readNumber(text, locale);
    if (value) {
        if (!std::isfinite(*value))
            fail("a number that is not finite", text);
        checkReadBack(*value, locale);
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale french(QLocale::French, QLocale::France);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<double> asFrench = readChecked(text, french);
    const std::optional<double> asEnglish = readChecked(text, english);

    // The two locales differ only in their separator: without a point in the text, the
    // French reading is the English reading of the text with its commas made points.
    if (!text.contains(u'.')) {
        QString pointed = text;
        pointed.replace(u',', u'.');
        const std::optional<double> asPointed = brelo::readNumber(pointed, english);
        if (asFrench.has_value() != asPointed.has_value()
            || (asFrench && std::memcmp(&*asFrench, &*asPointed, sizeof(double)) != 0))
            fail("the locales disagree", text);
    }
    // Nothing with both separators reads under both.
    if (asFrench && asEnglish && text.contains(u',') && text.contains(u'.'))
        fail("read under both locales", text);
    return 0;
}
