// Filter texts: any text either prepares a filter or raises AppError with a message, and a
// prepared filter, written out again in its plain form, prepares the same filter. The first
// byte chooses the flag field and the locale (French or English), the rest is the text.
#include "errors.h"
#include "filter.h"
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

// Ends the run with abort, which the fuzzer records as a crash along with its input. As it never
// returns, the checks below can go on without an else branch once they have called it.
[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: [%s]\n", what, text.toUtf8().constData());
    std::abort();
}

// A number text that reads back to exactly the same double under the locale.
QString exactNumberText(double value, const QLocale &locale)
{
    // Seventeen significant digits are enough to tell any double from its neighbours, so the value
    // survives the trip through text. The longest such text has about 24 characters, well within
    // the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    QString text = QString::fromLatin1(buffer);
    // The filter parser reads constants under the default locale, so the point has to become that
    // locale's separator: 0.5 is written "0,5" in French and stays "0.5" in English.
    text.replace(u'.', locale.decimalPoint());
    return text;
}

// Writes the comparisons in one fixed spelling: the name from fieldName, " = ", a quoted constant,
// and " AND " between comparisons. An expression without comparisons gives an empty text, which
// parseFilter reads back as no comparisons.
QString plainText(const brelo::FilterExpression &expression, brelo::FlagField flag,
                  const QLocale &locale)
{
    QString text;
    for (const brelo::FilterComparison &c : expression.comparisons) {
        if (!text.isEmpty())
            text += QStringLiteral(" AND ");
        QString constant;
        switch (c.field) {
        case brelo::FieldId::Operation:
            constant = QString::fromUtf8(c.text);
            break;
        case brelo::FieldId::Flag:
            constant = c.flag ? QStringLiteral("True") : QStringLiteral("False");
            break;
        default:
            constant = exactNumberText(c.number, locale);
            break;
        }
        // Quotes are doubled before the enclosing pair is added, otherwise the constant would end
        // early: L'eau becomes 'L''eau'.
        constant.replace(QStringLiteral("'"), QStringLiteral("''"));
        text += brelo::fieldName(c.field, flag) + QStringLiteral(" = '") + constant + u'\'';
    }
    return text;
}

// The number is compared by its bytes, which is stricter than ==: 0.0 and -0.0 count as different,
// so a sign lost on the way through the text is noticed.
bool same(const brelo::FilterComparison &a, const brelo::FilterComparison &b)
{
    return a.field == b.field && std::memcmp(&a.number, &b.number, sizeof(double)) == 0
           && a.flag == b.flag && a.text == b.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The two lowest bits are independent: a first byte of 0 gives Comptabilise with French, 1
    // gives Effectue with French, 3 gives Effectue with English.
    const brelo::FlagField flag =
        (data[0] & 1) ? brelo::FlagField::Effectue : brelo::FlagField::Comptabilise;
    const QLocale locale = (data[0] & 2) ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::French, QLocale::France);
    // Must come before parseFilter, which takes no locale and reads its numbers under the default
    // one. plainText gets the same locale, so both sides agree on the separator.
    QLocale::setDefault(locale);
    const QString componentName = QStringLiteral("Table1");
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    brelo::FilterExpression expression;
    try {
        expression = brelo::parseFilter(text, componentName, flag);
    } catch (const brelo::AppError &e) {
        // A refusal with a message is a normal outcome and ends this input. An exception of
        // another type is not caught here and so stops the fuzzer too.
        if (e.message().isEmpty())
            fail("an error without a message", text);
        return 0;
    }

    for (const brelo::FilterComparison &c : expression.comparisons) {
        if (int(c.field) < int(brelo::FieldId::Operation) || int(c.field) > int(brelo::FieldId::N))
            fail("no such field", text);
        if (!std::isfinite(c.number))
            fail("a constant that is no finite number", text);
    }

    const QString plain = plainText(expression, flag, locale);
    brelo::FilterExpression again;
    try {
        again = brelo::parseFilter(plain, componentName, flag);
    } catch (const brelo::AppError &) {
        fail("the plain form of a filter fails", plain);
    }
    // Sizes are compared first because the loop below indexes both lists with the same i.
    if (again.comparisons.size() != expression.comparisons.size())
        fail("the plain form of a filter prepares another filter", plain);
    for (std::size_t i = 0; i < again.comparisons.size(); ++i) {
        if (!same(again.comparisons[i], expression.comparisons[i]))
            fail("the plain form of a filter prepares another filter", plain);
    }
    return 0;
}
