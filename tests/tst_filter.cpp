// The filter text parser: which texts it reads, what each constant becomes, and the errors
// of texts it refuses. Matching records is tested with the table (tst_table).

#include "errors.h"
#include "filter.h"

#include <QLocale>
#include <QTest>

using brelo::AppError;
using brelo::FieldId;
using brelo::FilterExpression;
using brelo::FlagField;

namespace {

// The two locales differ in their decimal sign: '2005,0' reads as a number under French and is
// refused under English, and '2005.0' the other way round.
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// A parsed expression as text: "Annee=2005 Mois=3 Flag=true Operation=[x]".
QString describe(const FilterExpression &e)
{
    // Comparisons are listed in the order the parser stored them, so an expected string checks
    // their order as well as their values. With no comparisons the join gives an empty string.
    QStringList parts;
    for (const brelo::FilterComparison &c : e.comparisons) {
        // The flag name is fixed here, so a flag comparison prints as Comptabilise even when the
        // text said EFFECTUE.
        const QString name = brelo::fieldName(c.field, FlagField::Comptabilise);
        // Each field kind reads its own member: flag, text or number. Numbers print with a point
        // whatever the default locale, and 17 significant digits keep two different doubles from
        // printing alike, while 2005 still prints as "2005".
        if (c.field == FieldId::Flag)
            parts << name + (c.flag ? QStringLiteral("=true") : QStringLiteral("=false"));
        else if (c.field == FieldId::Operation)
            parts << name + QStringLiteral("=[") + QString::fromUtf8(c.text) + u']';
        else
            parts << name + u'=' + QString::number(c.number, 'g', 17);
    }
    return parts.join(u' ');
}

// Turns success and refusal alike into one string, so a single column can hold either outcome.
// Only AppError is caught; another exception type would escape to the test framework.
QString parsed(const QString &text, FlagField flag = FlagField::Comptabilise)
{
    try {
        return describe(brelo::parseFilter(text, QStringLiteral("Table1"), flag));
    } catch (const AppError &e) {
        return QStringLiteral("error: ") + e.message();
    }
}

QString syntaxError(const QString &detail)
{
    // Table1 must match the table name that parsed() hands to the parser.
    return QStringLiteral("error: Table1: Expression de filtre incorrecte (%1)").arg(detail);
}

} // namespace

class tst_filter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row as well as every test function, so a locale set by
    // one row does not reach the next test.
    void init() { QLocale::setDefault(kFrench); }

    void parse_data()
    {
        // Column names and types must match the QFETCH calls in parse(), and their order the
        // values streamed by the row lambda.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QLocale fr = kFrench;
        const auto row = [](const char *tag, const QLocale &locale, const char *text, const QString &expected) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << expected;
        };
        const auto is = [](const char *s) { return QString::fromUtf8(s); };

        // What the commands build.
        row("filter panel year", fr, "ANNEE = '2005'", is("Annee=2005"));
        // The closing apostrophe ends the constant, so AND may follow it without a blank.
        row("filter panel month", fr, "ANNEE = '2005'AND MOIS = '3'", is("Annee=2005 Mois=3"));
        row("totals year and month", fr, " ANNEE = '2005'AND MOIS = '3'", is("Annee=2005 Mois=3"));
        row("totals with flag", fr, " ANNEE = '2005'AND MOIS = '3'AND COMPTABILISE = 'True'",
            is("Annee=2005 Mois=3 Comptabilise=true"));
        row("totals with flag false", fr, " ANNEE = '2005'AND MOIS = '3'AND COMPTABILISE = 'False'",
            is("Annee=2005 Mois=3 Comptabilise=false"));

        // The grammar around them.
        row("no blanks at all", fr, "ANNEE='2005'AND MOIS='3'", is("Annee=2005 Mois=3"));
        row("blanks everywhere", fr, "  annee  =  '2005'  and  mois  =  '3'  ", is("Annee=2005 Mois=3"));
        row("tabs are blanks", fr, "ANNEE\t=\t'2005'", is("Annee=2005"));
        row("mixed case", fr, "AnNeE = '2005' AnD mOiS = '3'", is("Annee=2005 Mois=3"));
        row("flag word in any case", fr, "COMPTABILISE = 'tRuE'", is("Comptabilise=true"));
        row("amount and number", fr, "VALEUR = '12,5' AND N = '7'", is("Valeur=12.5 N=7"));
        // A doubled apostrophe stands for one inside a constant: l''eau becomes l'eau.
        row("label with a doubled quote", fr, "OPERATION = 'l''eau'", is("Operation=[l'eau]"));
        row("label with AND inside", fr, "OPERATION = 'x AND y'", is("Operation=[x AND y]"));
        row("empty", fr, "", QString());
        row("blanks only", fr, "   ", QString());

        // Constants read as numbers, by the number reading of the locale.
        row("blanks around digits", fr, "ANNEE = ' 2005 '", is("Annee=2005"));
        row("2005,0 under comma", fr, "ANNEE = '2005,0'", is("Annee=2005"));
        // 2,005E3 is 2.005 times 1000, hence 2005.
        row("exponent", fr, "ANNEE = '2,005E3'", is("Annee=2005"));
        // The parser does not check the range of a month, so -3 is kept as it is.
        row("sign", fr, "MOIS = '-3'", is("Mois=-3"));
        row("2005.0 under English", kEnglish, "ANNEE = '2005.0'", is("Annee=2005"));
        // A refused constant is quoted in a message without the table name, unlike the name and
        // syntax errors below.
        row("2005.0 under comma", fr, "ANNEE = '2005.0'", QStringLiteral("error: '2005.0' n'est pas une valeur en virgule flottante correcte"));
        row("2005,0 under English", kEnglish, "ANNEE = '2005,0'", QStringLiteral("error: '2005,0' n'est pas une valeur en virgule flottante correcte"));
        row("empty constant", fr, "ANNEE = ''", QStringLiteral("error: '' n'est pas une valeur en virgule flottante correcte"));
        // The message shows the constant after undoubling, 20'05 and not 20''05.
        row("quote in a year, undoubled", fr, "ANNEE = '20''05'", QStringLiteral("error: '20'05' n'est pas une valeur en virgule flottante correcte"));
        // One bad constant refuses the whole text; the year already read is not returned.
        row("bad month after a good year", fr, "ANNEE = '2005'AND MOIS = 'mars'",
            QStringLiteral("error: 'mars' n'est pas une valeur en virgule flottante correcte"));
        row("bad flag word", fr, "COMPTABILISE = 'Vrai'",
            is("error: 'Vrai' n'est pas une valeur booléenne correcte"));

        // Names.
        row("text beginning with AND", fr, "AND MOIS = '3'",
            QStringLiteral("error: Table1: Champ 'AND' non trouvé"));
        row("unknown name", fr, "MONTANT = '3'", QStringLiteral("error: Table1: Champ 'MONTANT' non trouvé"));
        row("the other half's flag", fr, "EFFECTUE = 'True'",
            QStringLiteral("error: Table1: Champ 'EFFECTUE' non trouvé"));

        // Other syntax errors.
        row("no sign", fr, "ANNEE '2005'", syntaxError(is("'=' attendu après 'ANNEE'")));
        row("unquoted constant", fr, "ANNEE = 2005", syntaxError(is("valeur entre apostrophes attendue après 'ANNEE ='")));
        row("unclosed quote", fr, "ANNEE = '2005", syntaxError(is("apostrophe fermante manquante")));
        row("missing AND", fr, "ANNEE = '2005' MOIS = '3'", syntaxError(is("AND attendu à la place de 'MOIS'")));
        // Unlike the blank before AND, the one after it is required: ANDMOIS is read as a single
        // word.
        row("AND glued to the name", fr, "ANNEE = '2005'ANDMOIS = '3'", syntaxError(is("AND attendu à la place de 'ANDMOIS'")));
        row("trailing AND", fr, "ANNEE = '2005' AND", syntaxError(is("nom de champ attendu")));
        // Same message as for a missing sign, since only = is accepted after a name.
        row("other operator", fr, "ANNEE > '2005'", syntaxError(is("'=' attendu après 'ANNEE'")));
        row("OR", fr, "ANNEE = '2005' OR MOIS = '3'", syntaxError(is("AND attendu à la place de 'OR'")));
        // What follows the constant is not a word here, so the message ends without naming a
        // replacement.
        row("stray sign after the constant", fr, "ANNEE = '2005' =", syntaxError(is("AND attendu")));
    }
    void parse()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // parseFilter takes no locale argument; the default locale is how the row's choice reaches
        // it. It must be set before parsed() runs.
        QLocale::setDefault(locale);
        QCOMPARE(parsed(text), expected);
    }

    void outgoingTablesKnowEffectue()
    {
        QCOMPARE(parsed(QStringLiteral(" ANNEE = '2005'AND MOIS = '3'AND EFFECTUE = 'False'"), FlagField::Effectue),
                 QStringLiteral("Annee=2005 Mois=3 Comptabilise=false")); // described by field, not name
        // The flag argument replaces one name by the other instead of adding one, so COMPTABILISE
        // is unknown here just as EFFECTUE is in the table above.
        QCOMPARE(parsed(QStringLiteral("COMPTABILISE = 'True'"), FlagField::Effectue),
                 QStringLiteral("error: Table1: Champ 'COMPTABILISE' non trouvé"));
    }
};

QTEST_GUILESS_MAIN(tst_filter)

#include "tst_filter.moc"
