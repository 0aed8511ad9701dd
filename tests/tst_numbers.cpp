/*
 * Tests how numbers become text and text becomes numbers, in two styles: one that follows a given
 * locale, and one for amounts that takes no locale. It also tests an addition and a subtraction
 * that throw on a bad result. Tables of rows pin down chosen texts and values, while seeded random
 * values go from double to text and back, so that writers and readers check one another. The
 * expected 15-digit rounding is worked out here from printf's digits, independently of the tested
 * code. French is made the default locale before the first test runs.
 */
#include "errors.h"
#include "numbers.h"

#include <QLocale>
#include <QString>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

using brelo::AppError;

namespace {

// Both locales are passed explicitly to the locale-aware functions. Where a test has a local
// variable called french or english, it must write ::french or ::english to reach these.
const QLocale french(QLocale::French, QLocale::France);
const QLocale english(QLocale::English, QLocale::UnitedStates);

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

QString localeTag(const QLocale &locale)
{
    return locale.language() == QLocale::French ? QStringLiteral("fr") : QStringLiteral("en");
}

// The same text is tried in both locales, so the locale goes into the row name to keep the two
// rows apart in a report: "12,50" gives "fr [12,50]" and "en [12,50]". UTF-8 keeps non-ASCII
// characters of the text.
QByteArray tag(const QString &text, const QLocale &locale)
{
    return (localeTag(locale) + QStringLiteral(" [") + text + QStringLiteral("]")).toUtf8();
}

// The value rounded to 15 significant digits, halves away from zero, and read back: what a
// general number text must give. printf writes every digit of a double exactly when asked
// for enough of them (767 at most).
double fifteenDigitValue(double value)
{
    char buffer[1024];
    // One digit, a separator, 800 decimals and an exponent take fewer than 820 characters, so the
    // buffer cannot cut the text. Dropping the sign puts the first digit at index 0; the sign
    // comes back at the end.
    std::snprintf(buffer, sizeof buffer, "%.800e", std::fabs(value));
    std::string text(buffer);
    const size_t e = text.find('e');
    // Joins the leading digit to the decimals, skipping the separator at index 1, so that
    // digits[n] is the significant digit number n + 1.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    int exponent = std::atoi(text.c_str() + e + 1);
    // The sixteenth digit decides alone: since the digits are exact, a 5 here means half or more,
    // whatever follows. It has to be read before the resize drops it.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    // Carries the rounding to the left: a 9 becomes 0 and the loop goes on, any other digit takes
    // the one and ends it. For 999999999999999.9 all fifteen digits turn to 0, so a 1 is put in
    // front, the last 0 is dropped to stay at 15 digits, and the exponent goes from 14 to 15.
    for (int i = 14; up && i >= 0; --i) {
        if (digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exponent;
            }
        } else {
            ++digits[size_t(i)];
            break;
        }
    }
    const std::string rounded = digits.substr(0, 1) + '.' + digits.substr(1) + 'e'
                                + std::to_string(exponent);
    // Near DBL_MAX the rounded text can lie beyond the range of a double, and strtod then gives
    // infinity. Callers have to keep such values out.
    const double magnitude = std::strtod(rounded.c_str(), nullptr);
    return value < 0 ? -magnitude : magnitude;
}

// Random finite doubles of every magnitude and sign, and amounts of the size people type,
// from a fixed seed so that a failure repeats.
QVector<double> randomDoubles(int count)
{
    // The standard fixes the sequence of this generator for a given seed, so the drawn bits are
    // the same with every library.
    std::mt19937_64 random(20050101);
    QVector<double> values;
    values.reserve(count);
    // The kind of value is chosen by how many are already kept. A rejected value leaves the size
    // unchanged, so the same kind is drawn again with new bits and the three kinds stay evenly
    // shared.
    while (values.size() < count) {
        const std::uint64_t bits = random();
        double value = 0;
        switch (values.size() % 3) {
        case 0:
            // Takes the random bits as a double as they are, which spreads the values over the
            // whole range of exponents, subnormals included. Infinities and NaNs can come out too;
            // the isfinite test below drops them.
            std::memcpy(&value, &bits, sizeof value);
            break;
        case 1:
            // Whole cents from -1000000000 to 999999999, that is, amounts from -10000000.00 to
            // 9999999.99.
            value = double(std::int64_t(bits % 2000000000) - 1000000000) / 100.0;
            break;
        default:
            // The upper 53 bits, scaled by 2^-53, give a fraction from 0 up to but not including 1
            // without rounding. The factor runs from 1e-6 to 1e17. Bit 0 was shifted out, so it
            // can choose the sign independently of the size.
            value = std::ldexp(double(bits >> 11), -53) * std::pow(10.0, int(random() % 24) - 6);
            if (bits & 1)
                value = -value;
            break;
        }
        if (std::isfinite(value))
            values.append(value);
    }
    return values;
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration, after initTestCase. A
// slot whose name ends in _data fills the table for the slot of the same name without that ending,
// which then runs once per row.
class tst_numbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readNumber_data();
    void readNumber();
    void readNumberIsCorrectlyRounded();

    void generalNumberText_data();
    void generalNumberText();
    void generalNumberTextReadsBack_data();
    void generalNumberTextReadsBack();
    void centValuesKeepTheirDigits();

    void amountText_data();
    void amountText();

    void readAmountText_data();
    void readAmountText();
    void amountTextReadsBack();

    void checkedArithmetic_data();
    void checkedArithmetic();
};

void tst_numbers::initTestCase()
{
    // With a decimal comma as the default, code that used the default locale instead of the one it
    // was given would fail the English rows. The amount texts, expected with a point, would show
    // the same mistake.
    QLocale::setDefault(french);
}

void tst_numbers::readNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    // One text with its expected value in each locale. An empty optional means that the text must
    // be refused there, which differs from reading as 0.
    struct Row
    {
        const char *text;
        std::optional<double> french;
        std::optional<double> english;
    };
    const std::optional<double> no;
    // The rows fix these rules: the locale's own decimal separator is the one accepted; blanks may
    // stand at either end but not after a sign or inside; a separator without digits reads as 0
    // and keeps its sign; an exponent takes E or e and needs digits, with no blank before it.
    // Tabs, hexadecimal, "inf" and "nan" are refused. A value too large, such as 1E999, is
    // refused, but one too small, such as 1E-999, reads as 0.
    const Row rows[] = {
        {"2005", 2005.0, 2005.0},
        {"2005,0", 2005.0, no},
        {"2005.0", no, 2005.0},
        {"12,50", 12.5, no},
        {"12.50", no, 12.5},
        {" 2005 ", 2005.0, 2005.0},
        {"   7", 7.0, 7.0},
        {"7   ", 7.0, 7.0},
        {"+3", 3.0, 3.0},
        {"-3", -3.0, -3.0},
        {" - 3", no, no},
        {"+-3", no, no},
        {",", 0.0, no},
        {".", no, 0.0},
        {"-,", -0.0, no},
        {",5", 0.5, no},
        {"5,", 5.0, no},
        {"1,2,3", no, no},
        {"1E3", 1000.0, 1000.0},
        {"1e3", 1000.0, 1000.0},
        {"1e-3", 0.001, 0.001},
        {"2,5E+2", 250.0, no},
        {",E3", 0.0, no},
        {"1E", no, no},
        {"1E+", no, no},
        {"E3", no, no},
        {"1E3,5", no, no},
        {"1 E3", no, no},
        {"+", no, no},
        {"-", no, no},
        {"", no, no},
        {"   ", no, no},
        {"1 000", no, no},
        {"12 euros", no, no},
        {"abc", no, no},
        {"\t12", no, no},
        {"12\t", no, no},
        {"0x10", no, no},
        {"inf", no, no},
        {"nan", no, no},
        {"1E999", no, no},
        {"-1E999", no, no},
        {"1E-999", 0.0, 0.0},
        {"4,9E-324", 4.9e-324, no},
        {"1,7976931348623157E308", DBL_MAX, no},
        {"000012", 12.0, 12.0},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf8(row.text);
        // For a refused text the value column holds 0, which is a mere filler: readNumber looks at
        // that column for accepted texts alone.
        QTest::newRow(tag(text, french)) << text << french << row.french.has_value()
                                         << row.french.value_or(0);
        QTest::newRow(tag(text, english)) << text << english << row.english.has_value()
                                          << row.english.value_or(0);
    }
    // A French locale groups digits with a narrow no-break space, which is no blank.
    const QString grouped = QStringLiteral("1\u202F000");
    QTest::newRow(tag(grouped, french)) << grouped << french << false << 0.0;
    // QString::trimmed would remove this no-break space, and the text would then read as 12.5. The
    // reader must count it as a foreign character.
    QTest::newRow("fr [12,5 no-break]") << QStringLiteral("12,5\u00A0") << french << false << 0.0;
    // U+FF11 is a decimal digit to Unicode, and QChar::isDigit accepts it, yet a number text must
    // consist of ASCII digits.
    QTest::newRow("fr [fullwidth digit]") << QStringLiteral("\uFF11") << french << false << 0.0;
}

void tst_numbers::readNumber()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    const std::optional<double> read = brelo::readNumber(text, locale);
    QCOMPARE(read.has_value(), isNumber);
    if (isNumber) {
        QCOMPARE(*read, value);
        // Zero and negative zero compare equal, so the sign of "-," needs a check of its own.
        QCOMPARE(std::signbit(*read), std::signbit(value));
    }
}

// Halfway cases that a naive digit-by-digit conversion gets wrong.
void tst_numbers::readNumberIsCorrectlyRounded()
{
    QCOMPARE(*brelo::readNumber(QStringLiteral("0,1"), french), 0.1);
    // This is 2^53 + 1, halfway between the doubles ending in 992 and 994. A tie goes to the even
    // significand, hence 992.
    QCOMPARE(*brelo::readNumber(QStringLiteral("9007199254740993"), french), 9007199254740992.0);
    // The small tail puts the value just above the halfway point, so the nearest double is now the
    // one ending in 994. The tail must therefore count even though it lies far beyond the digits a
    // double can hold.
    QCOMPARE(*brelo::readNumber(QStringLiteral("9007199254740993,0000001"), french),
             9007199254740994.0);
    // The text lies just below the smallest normal double, and the nearest double is the largest
    // subnormal.
    QCOMPARE(*brelo::readNumber(QStringLiteral("2,2250738585072011E-308"), french),
             2.2250738585072009e-308);
    // The process locale must not matter: the conversion itself never looks at it.
    QCOMPARE(*brelo::readNumber(QStringLiteral("123456,789"), french), 123456.789);

    // Short texts, read by one division, against Qt's own conversion: up to 17 digits with
    // the point anywhere in the first 25 places.
    std::mt19937_64 random(421);
    // A local french shadows the locale in this loop; it holds the digits with a comma, and c
    // holds the same digits with a point for the reference conversion.
    for (int i = 0; i < 20000; ++i) {
        const int count = 1 + int(random() % 17);
        QString digits;
        for (int d = 0; d < count; ++d)
            digits.append(QChar(u'0' + int(random() % 10)));
        const int places = int(random() % 26);
        QString french = digits;
        QString c = digits;
        if (places > 0) {
            // Pads with zeros when there are more places than digits. With digits "42" and 5
            // places the padded text is "00042", giving ",00042" and ".00042", so texts that start
            // with the separator are covered too. With 0 places no separator is written.
            const QString zeros(std::max(0, places - count), u'0');
            const QString all = zeros + digits;
            french = all.left(all.size() - places) + u',' + all.right(places);
            c = all.left(all.size() - places) + u'.' + all.right(places);
        }
        bool ok = false;
        const double want = QLocale::c().toDouble(c, &ok);
        QVERIFY(ok);
        // Compared with ==, since QCOMPARE on doubles allows a small relative difference and the
        // two conversions must agree to the last bit.
        QVERIFY2(*brelo::readNumber(french, ::french) == want, qPrintable(french));
    }
}

// The texts have at most 15 significant digits, no trailing zeros, no digit grouping and no minus
// for zero. The rows place the change to exponent form at 1E15 for large values and between 1e-5
// and 1e-6 for small ones.
void tst_numbers::generalNumberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");

    QTest::newRow("year") << 2005.0 << QStringLiteral("2005") << QStringLiteral("2005");
    QTest::newRow("month") << 12.0 << QStringLiteral("12") << QStringLiteral("12");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("12.5") << 12.5 << QStringLiteral("12,5") << QStringLiteral("12.5");
    QTest::newRow("-0.5") << -0.5 << QStringLiteral("-0,5") << QStringLiteral("-0.5");
    // The double is 0.30000000000000004; its surplus lies beyond the fifteenth digit and
    // disappears.
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << QStringLiteral("0,3") << QStringLiteral("0.3");
    QTest::newRow("1/3") << 1.0 / 3 << QStringLiteral("0,333333333333333")
                         << QStringLiteral("0.333333333333333");
    QTest::newRow("2/3") << 2.0 / 3 << QStringLiteral("0,666666666666667")
                         << QStringLiteral("0.666666666666667");
    QTest::newRow("thousands") << 1234567.25 << QStringLiteral("1234567,25")
                               << QStringLiteral("1234567.25");
    QTest::newRow("15 digits") << 999999999999999.0 << QStringLiteral("999999999999999")
                               << QStringLiteral("999999999999999");
    // Rounding must come before the choice of form: the value is below 1e15, but at 15 digits it
    // carries over to 1E15 and has to be written with an exponent.
    QTest::newRow("rounds to 1E15") << 999999999999999.9 << QStringLiteral("1E15")
                                    << QStringLiteral("1E15");
    QTest::newRow("1e15") << 1e15 << QStringLiteral("1E15") << QStringLiteral("1E15");
    QTest::newRow("-1.5e20") << -1.5e20 << QStringLiteral("-1,5E20") << QStringLiteral("-1.5E20");
    QTest::newRow("18 digits") << 123456789012345678.0 << QStringLiteral("1,23456789012346E17")
                               << QStringLiteral("1.23456789012346E17");
    QTest::newRow("1e-5") << 1e-5 << QStringLiteral("0,00001") << QStringLiteral("0.00001");
    QTest::newRow("1.25e-5") << 1.25e-5 << QStringLiteral("0,0000125")
                             << QStringLiteral("0.0000125");
    QTest::newRow("1e-6") << 1e-6 << QStringLiteral("1E-6") << QStringLiteral("1E-6");
    QTest::newRow("-1.5e-7") << -1.5e-7 << QStringLiteral("-1,5E-7") << QStringLiteral("-1.5E-7");
    // Exact halves at the sixteenth digit go away from zero.
    QTest::newRow("half up") << 100000000000000.5 << QStringLiteral("100000000000001")
                             << QStringLiteral("100000000000001");
    // 2^-22 is exactly 2.384185791015625E-7, whose sixteenth and last digit is 5. Rounding half to
    // even would end in 562 instead of 563.
    QTest::newRow("2^-22") << std::ldexp(1.0, -22) << QStringLiteral("2,38418579101563E-7")
                           << QStringLiteral("2.38418579101563E-7");
    QTest::newRow("smallest") << 4.9406564584124654e-324 << QStringLiteral("4,94065645841247E-324")
                              << QStringLiteral("4.94065645841247E-324");
    // Rounding up would leave the range of a double: cut instead.
    QTest::newRow("largest") << DBL_MAX << QStringLiteral("1,79769313486231E308")
                             << QStringLiteral("1.79769313486231E308");
    QTest::newRow("-largest") << -DBL_MAX << QStringLiteral("-1,79769313486231E308")
                              << QStringLiteral("-1.79769313486231E308");
}

void tst_numbers::generalNumberText()
{
    QFETCH(double, value);
    QFETCH(QString, french);
    QFETCH(QString, english);

    // QFETCH declares local variables named after the columns, so the locales need the global
    // qualifier here.
    QCOMPARE(brelo::generalNumberText(value, ::french), french);
    QCOMPARE(brelo::generalNumberText(value, ::english), english);
}

void tst_numbers::generalNumberTextReadsBack_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("fr") << french;
    QTest::newRow("en") << english;
}

void tst_numbers::generalNumberTextReadsBack()
{
    QFETCH(QLocale, locale);

    QVector<double> values = randomDoubles(20000);
    // Adds values on both sides of the change to exponent form, the smallest normal and subnormal
    // doubles, and one value at the limit used below.
    values << 2005 << 12.5 << 0.1 + 0.2 << 1e15 << 1e-5 << 1e-6 << 1.7976931348623150e308
           << 2.2250738585072014e-308 << 4.9406564584124654e-324;
    for (const double value : values) {
        const QString text = brelo::generalNumberText(value, locale);
        const std::optional<double> read = brelo::readNumber(text, locale);
        QVERIFY2(read, qPrintable(text));
        // From this limit on, rounding to 15 digits would give 1.79769313486232E308, which is
        // above DBL_MAX. fifteenDigitValue cannot represent that, so such values have to pass just
        // the stability check below.
        if (std::fabs(value) < 1.797693134862315e308) {
            QVERIFY2(*read == fifteenDigitValue(value),
                     qPrintable(QStringLiteral("%1 gives %2").arg(value, 0, 'g', 17).arg(text)));
        }
        // The text must be stable: writing the value that was read gives the same text, although
        // that value may differ from the original one.
        QCOMPARE(brelo::generalNumberText(*read, locale), text);
    }
}

// Whole numbers and amounts with cents, written and read the short way: m/100 must show
// the digits of m with the separator two places from the right, and read back to the same
// double, at every size up to 15 digits and beside the limit.
void tst_numbers::centValuesKeepTheirDigits()
{
    std::mt19937_64 random(1515);
    QVector<std::int64_t> cents;
    for (std::int64_t m = 1; m <= 20000; ++m)
        cents << m;
    // For each power of ten from 10^5 to 10^15, takes random cents from 1 up to it and then the
    // power itself and the number just below, where the count of digits changes.
    for (std::int64_t top = 100000; top <= 1000000000000000; top *= 10) {
        for (int i = 0; i < 2000; ++i)
            cents << std::int64_t(random() % std::uint64_t(top)) + 1;
        cents << top - 1 << top;
    }
    for (const std::int64_t m : cents) {
        std::string digits = std::to_string(m);
        // Ensures one digit before the separator: 7 cents become "007", which splits into "0" and
        // "07" and gives "0,07".
        if (digits.size() < 3)
            digits.insert(0, 3 - digits.size(), '0');
        std::string expected = digits.substr(0, digits.size() - 2);
        std::string fraction = digits.substr(digits.size() - 2);
        // Trailing zeros are not shown, and a separator without decimals is not either: 1250 gives
        // "12,5" and 1200 gives "12".
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty())
            expected += ',' + fraction;
        // m is below 2^53 and so exact as a double, which leaves the division as the one rounding:
        // the result is the double nearest to the decimal amount. Since m starts at 1, the negated
        // value is never negative zero.
        for (const double value : {double(m) / 100, -double(m) / 100}) {
            const QString want = QString::fromStdString((value < 0 ? "-" : "") + expected);
            const QString text = brelo::generalNumberText(value, french);
            QVERIFY2(text == want, qPrintable(QStringLiteral("%1 gives %2").arg(value, 0, 'g', 17).arg(text)));
            QCOMPARE(*brelo::readNumber(text, french), value);
        }
    }
    // Beyond 15 digits the digits are rounded as for any other value.
    QCOMPARE(brelo::generalNumberText(10000000000000.01, french), QStringLiteral("10000000000000"));
    // Thirteen digits before the comma leave room for two after it, and the third decimal, a 6,
    // raises 45 to 46.
    QCOMPARE(brelo::generalNumberText(1234567890123.456, french), QStringLiteral("1234567890123,46"));
    // Texts at the edge of the short reading: 2^53 digits, 22 and 23 places.
    QCOMPARE(*brelo::readNumber(QStringLiteral("9007199254740992"), french), 9007199254740992.0);
    // 10^22 is the largest power of ten that a double holds exactly. Up to 22 places, a short
    // digit string can be divided by an exact power with one rounding; with 23 places the divisor
    // is itself rounded.
    QCOMPARE(*brelo::readNumber(QStringLiteral("0,0000000000000000000001"), french), 1e-22);
    QCOMPARE(*brelo::readNumber(QStringLiteral("0,00000000000000000000001"), french), 1e-23);
    QCOMPARE(*brelo::readNumber(QStringLiteral("0,3"), french), 0.3);
    QCOMPARE(*brelo::readNumber(QStringLiteral("-007,50"), french), -7.5);
    QVERIFY(std::signbit(*brelo::readNumber(QStringLiteral("-0"), french)));
    QVERIFY(std::signbit(*brelo::readNumber(QStringLiteral("-,"), french)));
}

// Below 2^120 in size, the texts have a point and two decimals in whatever locale is the default;
// from there on they have two significant digits and an exponent of four digits. In the exponent
// form a blank takes the place of the minus for positive values.
void tst_numbers::amountText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    const double twoTo120 = std::ldexp(1.0, 120);
    QTest::newRow("0") << 0.0 << QStringLiteral("0.00");
    QTest::newRow("-0") << -0.0 << QStringLiteral("0.00");
    QTest::newRow("0.5") << 0.5 << QStringLiteral("0.50");
    QTest::newRow("1234.5") << 1234.5 << QStringLiteral("1234.50");
    QTest::newRow("1000000") << 1000000.0 << QStringLiteral("1000000.00");
    // 0.125 is exact in binary, so this is a true half and goes away from zero; half to even would
    // give 0.12.
    QTest::newRow("0.125") << 0.125 << QStringLiteral("0.13");
    QTest::newRow("-0.125") << -0.125 << QStringLiteral("-0.13");
    QTest::newRow("9.996") << 9.996 << QStringLiteral("10.00");
    // The nearest double to 2.675 is slightly smaller than it, about 2.6749999999999998, so it
    // rounds down. 1.005 below does the same.
    QTest::newRow("2.675") << 2.675 << QStringLiteral("2.67");
    // The double is below 0.015 too, but by so little that the expected text still rounds up. The
    // limited count of digits taken from the value matters here, so rounding the exact value would
    // break this row.
    QTest::newRow("0.015") << 0.015 << QStringLiteral("0.02");
    QTest::newRow("1.005") << 1.005 << QStringLiteral("1.00");
    // A negative value that rounds to nothing keeps its minus, whereas negative zero itself shows
    // none.
    QTest::newRow("-0.004") << -0.004 << QStringLiteral("-0.00");
    QTest::newRow("-0.005") << -0.005 << QStringLiteral("-0.01");
    QTest::newRow("-75") << -75.0 << QStringLiteral("-75.00");
    QTest::newRow("725") << (1000.0 + 50.0) - (300.0 + 25.0) << QStringLiteral("725.00");
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << QStringLiteral("0.30");
    QTest::newRow("denormal") << 4.9406564584124654e-324 << QStringLiteral("0.00");
    QTest::newRow("-denormal") << -4.9406564584124654e-324 << QStringLiteral("-0.00");
    // From 10 to 16 the digits run to 17 decimals, further up to 16 decimals.
    QTest::newRow("12.345") << 12.345 << QStringLiteral("12.35");
    QTest::newRow("99.995") << 99.995 << QStringLiteral("100.00");
    // The literal is already rounded when compiled: 2^53 + 1 has no double of its own and becomes
    // the even neighbour ending in 992.
    QTest::newRow("2^53+1 region") << 9007199254740993.0 << QStringLiteral("9007199254740992.00");
    QTest::newRow("1e17") << 1e17 << QStringLiteral("100000000000000000.00");
    // Places beyond the kept digits read 0.
    QTest::newRow("2^64") << 18446744073709551616.0 << QStringLiteral("18446744073709551600.00");
    QTest::newRow("1.2e19") << 1.2e19 << QStringLiteral("12000000000000000000.00");
    QTest::newRow("below 2^120") << std::nextafter(twoTo120, 0.0)
                                 << QStringLiteral("1329227995784915725000000000000000000.00");
    QTest::newRow("-below 2^120") << -std::nextafter(twoTo120, 0.0)
                                  << QStringLiteral("-1329227995784915725000000000000000000.00");
    // The first value in exponent form, about 1.329E36. Its text shows 1.3E36, which is less than
    // the limit; the round-trip test has to allow for that.
    QTest::newRow("2^120") << twoTo120 << QStringLiteral(" 1.3E+0036");
    QTest::newRow("-2^120") << -twoTo120 << QStringLiteral("-1.3E+0036");
    QTest::newRow("2e36") << 2e36 << QStringLiteral(" 2.0E+0036");
    QTest::newRow("-2e36") << -2e36 << QStringLiteral("-2.0E+0036");
    // 9.96 becomes 10.0 at two digits, so the mantissa goes back to 1.0 and the exponent rises
    // from 40 to 41.
    QTest::newRow("9.96e40 carries") << 9.96e40 << QStringLiteral(" 1.0E+0041");
    QTest::newRow("9.94e40") << 9.94e40 << QStringLiteral(" 9.9E+0040");
    QTest::newRow("1.25e40 half") << 1.25e40 << QStringLiteral(" 1.3E+0040");
    QTest::newRow("1.25e100 held below half") << 1.25e100 << QStringLiteral(" 1.2E+0100");
    QTest::newRow("largest") << DBL_MAX << QStringLiteral(" 1.8E+0308");
    QTest::newRow("-largest") << -DBL_MAX << QStringLiteral("-1.8E+0308");
    QTest::newRow("+inf") << inf << QStringLiteral("+Inf");
    QTest::newRow("-inf") << -inf << QStringLiteral("-Inf");
    QTest::newRow("nan") << notANumber << QStringLiteral("Nan");
}

void tst_numbers::amountText()
{
    QFETCH(double, value);
    QFETCH(QString, text);

    QCOMPARE(brelo::amountText(value), text);
}

// Leading blanks are accepted, as a positive amount in exponent form starts with one, but a
// trailing blank is refused. A text that is not a number from end to end gives no value, nor does
// one beyond the range of a double.
void tst_numbers::readAmountText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("12.50") << QStringLiteral("12.50") << true << 12.5;
    QTest::newRow("-0.00") << QStringLiteral("-0.00") << true << -0.0;
    QTest::newRow("-75.00") << QStringLiteral("-75.00") << true << -75.0;
    QTest::newRow("0.10") << QStringLiteral("0.10") << true << 0.1;
    QTest::newRow("2e36") << QStringLiteral(" 2.0E+0036") << true << 2e36;
    QTest::newRow("-2e36") << QStringLiteral("-2.0E+0036") << true << -2e36;
    QTest::newRow("1.7e308") << QStringLiteral(" 1.7E+0308") << true << 1.7e308;
    // The text of the largest doubles shows a value that no double holds.
    QTest::newRow("1.8e308") << QStringLiteral(" 1.8E+0308") << false << 0.0;
    QTest::newRow("below 2^120") << QStringLiteral("1329227995784915725000000000000000000.00") << true
                                 << 1.329227995784915725e36;
    QTest::newRow("leading blanks") << QStringLiteral("   5") << true << 5.0;
    QTest::newRow("plus") << QStringLiteral("+5") << true << 5.0;
    QTest::newRow(".5") << QStringLiteral(".5") << true << 0.5;
    QTest::newRow("5.") << QStringLiteral("5.") << true << 5.0;
    QTest::newRow("1e-3") << QStringLiteral("1e-3") << true << 0.001;
    // French is the default locale during the tests, yet the comma must be refused, because
    // amounts are stored and read with a point.
    QTest::newRow("French locale keeps the point") << QStringLiteral("12,50") << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("blank") << QStringLiteral(" ") << false << 0.0;
    // Texts that the writer gives for NaN and the infinities are deliberately not readable, so
    // such a value cannot come back as a number.
    QTest::newRow("Nan") << QStringLiteral("Nan") << false << 0.0;
    QTest::newRow("+Inf") << QStringLiteral("+Inf") << false << 0.0;
    QTest::newRow("-Inf") << QStringLiteral("-Inf") << false << 0.0;
    QTest::newRow("abc") << QStringLiteral("abc") << false << 0.0;
    QTest::newRow("1.5x") << QStringLiteral("1.5x") << false << 0.0;
    QTest::newRow("trailing blank") << QStringLiteral("1.50 ") << false << 0.0;
    QTest::newRow("lone point") << QStringLiteral(".") << false << 0.0;
    QTest::newRow("E3") << QStringLiteral("E3") << false << 0.0;
    QTest::newRow("1E") << QStringLiteral("1E") << false << 0.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
    QTest::newRow("grouped") << QStringLiteral("1 000.00") << false << 0.0;
    QTest::newRow("1E999") << QStringLiteral("1E999") << false << 0.0;
    QTest::newRow("-1E999") << QStringLiteral("-1E999") << false << 0.0;
}

void tst_numbers::readAmountText()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);

    const std::optional<double> read = brelo::readAmountText(text);
    QCOMPARE(read.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*read, value);
}

// Every finite total's text reads back whole, to the value it shows: within half a unit
// of the last place shown, and showing the same text again.
void tst_numbers::amountTextReadsBack()
{
    const double twoTo120 = std::ldexp(1.0, 120);
    QVector<double> values = randomDoubles(30000);
    // Adds the largest values, both sides of the change of form at 2^120, and the half cents.
    values << DBL_MAX << -DBL_MAX << twoTo120 << std::nextafter(twoTo120, 0.0) << 0.005 << -0.005;
    for (const double value : values) {
        const QString text = brelo::amountText(value);
        const std::optional<double> read = brelo::readAmountText(text);
        // Values from about 1.75e308 up show this text, which is beyond DBL_MAX. The reader must
        // refuse it, and there is then no value for the remaining checks. Comparing the end of the
        // text covers both the blank and the minus in front.
        if (text.endsWith(QStringLiteral("1.8E+0308"))) {
            QVERIFY2(!read, qPrintable(text));
            continue;
        }
        QVERIFY2(read, qPrintable(text));
        QVERIFY2(std::isfinite(*read), qPrintable(text));
        // "-0.00" reads as negative zero, which is not negative and shows "0.00"; and
        // " 1.3E+0036" shows a value below 2^120, written out in full.
        if (std::fabs(value) < twoTo120 || std::fabs(*read) >= twoTo120) {
            QCOMPARE(brelo::amountText(*read),
                     text == QStringLiteral("-0.00") ? QStringLiteral("0.00") : text);
        }

        const double error = std::fabs(*read - value);
        const QString context = QStringLiteral("%1 shows %2").arg(value, 0, 'g', 17).arg(text);
        if (std::fabs(value) >= twoTo120) {
            // With two digits shown the error is at most 0.05 in a mantissa of at least 1, so 5
            // percent of the value; the small surplus absorbs rounding in the computation.
            QVERIFY2(error <= 0.0501 * std::fabs(value), qPrintable(context));
        } else {
            // The shortest text is "0.00", with four characters. The size is tested first so that
            // the index of the point cannot be negative.
            QVERIFY2(text.size() >= 4 && text.at(text.size() - 3) == u'.', qPrintable(context));
            // Half a cent, plus a relative share for large values whose last places are shown as
            // zeros. For 2^64 the text is 16 too low, while the share allows about 18447.
            QVERIFY2(error <= 0.005 * (1 + 1e-12) + std::fabs(value) * 1e-15, qPrintable(context));
        }
        // The minus follows the value, not the rounded text: -0.004 shows one, negative zero does
        // not.
        QCOMPARE(text.startsWith(u'-'), value < 0);
    }
}

// An empty error text marks a row that must succeed. In the other rows the result column is a
// filler and is not compared.
void tst_numbers::checkedArithmetic_data()
{
    QTest::addColumn<bool>("subtract");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("result");

    QTest::newRow("sum") << false << 1000.0 << 50.0 << QString() << 1050.0;
    QTest::newRow("0.1+0.2 rounded once") << false << 0.1 << 0.2 << QString()
                                          << 0.30000000000000004;
    QTest::newRow("difference") << true << 1050.0 << 325.0 << QString() << 725.0;
    QTest::newRow("to negative") << true << 250.0 << 325.0 << QString() << -75.0;
    QTest::newRow("largest and zero") << false << DBL_MAX << 0.0 << QString() << DBL_MAX;
    // Finite operands whose result passes DBL_MAX must be reported as an overflow. An operand that
    // is already infinite or NaN gets the other message, even for infinity plus 1, where plain
    // arithmetic would quietly give infinity.
    QTest::newRow("overflow") << false << DBL_MAX << DBL_MAX << QStringLiteral("Débordement en virgule flottante") << 0.0;
    QTest::newRow("negative overflow")
        << false << -DBL_MAX << -DBL_MAX << QStringLiteral("Débordement en virgule flottante") << 0.0;
    QTest::newRow("overflow by difference")
        << true << DBL_MAX << -DBL_MAX << QStringLiteral("Débordement en virgule flottante") << 0.0;
    QTest::newRow("inf - inf") << true << inf << inf << QStringLiteral("Opération en virgule flottante incorrecte") << 0.0;
    QTest::newRow("inf + -inf") << false << inf << -inf << QStringLiteral("Opération en virgule flottante incorrecte") << 0.0;
    QTest::newRow("nan operand") << false << notANumber << 1.0 << QStringLiteral("Opération en virgule flottante incorrecte") << 0.0;
    QTest::newRow("infinite operand") << false << inf << 1.0 << QStringLiteral("Opération en virgule flottante incorrecte") << 0.0;
    QTest::newRow("infinite subtrahend")
        << true << 1.0 << inf << QStringLiteral("Opération en virgule flottante incorrecte") << 0.0;
}

void tst_numbers::checkedArithmetic()
{
    QFETCH(bool, subtract);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, error);
    QFETCH(double, result);

    // Both outcomes are checked: a value returned in an error row fails at the isEmpty test, and
    // an exception in a row without an error fails because its message is compared with an empty
    // text. Messages must match to the letter, accents included.
    try {
        const double value = subtract ? brelo::checkedSub(a, b) : brelo::checkedAdd(a, b);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("no error, gave %1").arg(value)));
        QCOMPARE(value, result);
    } catch (const AppError &e) {
        QCOMPARE(e.message(), error);
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a source file, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_numbers)
#include "tst_numbers.moc"
