/*
 * Turns a filter text such as "Mois = '3' AND Flag = 'True'", with the flag field under its real
 * name, into a list of typed comparisons. parseFilter runs a Parser once from left to right: each
 * field name is resolved by findField, the quoted constant is collected, and convert gives it the
 * type of its field. Both name functions need the table's FlagField, since the flag column has two
 * possible names. The first error throws AppError, so a caller never receives a partly read
 * expression.
 */
#include "filter.h"

#include "errors.h"
#include "numbers.h"

#include <QLocale>

namespace brelo {

QString fieldName(FieldId field, FlagField flag)
{
    switch (field) {
    case FieldId::Operation: return QStringLiteral("Operation");
    case FieldId::Annee: return QStringLiteral("Annee");
    case FieldId::Mois: return QStringLiteral("Mois");
    case FieldId::Valeur: return QStringLiteral("Valeur");
    case FieldId::Flag:
        return flag == FlagField::Comptabilise ? QStringLiteral("Comptabilise") : QStringLiteral("Effectue");
    case FieldId::N: return QStringLiteral("N");
    }
    return {};
}

// Only the flag name that belongs to the given flag is known: with Comptabilise, "Effectue" gives
// nullopt. The order of all must match the order of the names in each row, as one index serves
// both.
std::optional<FieldId> findField(const QString &name, FlagField flag)
{
    static constexpr FieldId all[] = {FieldId::Operation, FieldId::Annee, FieldId::Mois,
                                      FieldId::Valeur,    FieldId::Flag,  FieldId::N};
    // Walks read two fields per record: the exact spelling is tried first, cheaply.
    static const QString names[2][6] = {
        {fieldName(FieldId::Operation, FlagField::Comptabilise), fieldName(FieldId::Annee, FlagField::Comptabilise),
         fieldName(FieldId::Mois, FlagField::Comptabilise), fieldName(FieldId::Valeur, FlagField::Comptabilise),
         fieldName(FieldId::Flag, FlagField::Comptabilise), fieldName(FieldId::N, FlagField::Comptabilise)},
        {fieldName(FieldId::Operation, FlagField::Effectue), fieldName(FieldId::Annee, FlagField::Effectue),
         fieldName(FieldId::Mois, FlagField::Effectue), fieldName(FieldId::Valeur, FlagField::Effectue),
         fieldName(FieldId::Flag, FlagField::Effectue), fieldName(FieldId::N, FlagField::Effectue)}};
    // The walks' two names, decided without a string comparison loop.
    if (name.size() == 1 && (name.at(0) == u'N' || name.at(0) == u'n'))
        return FieldId::N;
    const QString *table = names[flag == FlagField::Comptabilise ? 0 : 1];
    static constexpr int walkOrder[] = {5, 3, 0, 1, 2, 4}; // N and Valeur first
    for (int i : walkOrder) {
        if (name == table[i])
            return all[i];
    }
    // Second pass for other spellings, such as "valeur" or "MOIS", reached only when no exact name
    // matched.
    for (int i = 0; i < 6; ++i) {
        if (name.compare(table[i], Qt::CaseInsensitive) == 0)
            return all[i];
    }
    return std::nullopt;
}

namespace {

// Holds one position in the text that only moves forward. Each reading step starts at m_pos and
// leaves it just after what it consumed, so an instance is good for a single parse.
class Parser
{
public:
    Parser(const QString &text, const QString &componentName, FlagField flag)
        : m_text(text), m_componentName(componentName), m_flag(flag)
    {
    }

    // Blank text is a valid filter without comparisons. After a comparison only the end or AND may
    // follow, and AND must lead to another comparison: "N='1' AND" fails with "nom de champ
    // attendu".
    FilterExpression parse()
    {
        FilterExpression expression;
        skipBlanks();
        if (atEnd())
            return expression;
        for (;;) {
            expression.comparisons.push_back(comparison());
            skipBlanks();
            if (atEnd())
                return expression;
            // An empty word means the next character cannot be part of a word, as with ";", so the
            // message then has nothing to quote.
            const QString word = readWord();
            if (word.compare(QStringLiteral("AND"), Qt::CaseInsensitive) != 0) {
                syntaxError(word.isEmpty() ? QStringLiteral("AND attendu")
                                           : QStringLiteral("AND attendu à la place de '%1'").arg(word));
            }
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar current() const { return m_text.at(m_pos); }

    void skipBlanks()
    {
        while (!atEnd() && current().isSpace())
            ++m_pos;
    }

    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    // Takes the longest run of letters, digits and underscores, possibly none, and leaves blanks
    // to the caller. "ANDMois" is therefore one word and not an AND, while "'1'AND" needs no
    // blank.
    QString readWord()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isWordChar(current()))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    [[noreturn]] void syntaxError(const QString &detail) const
    {
        throw AppError(m_componentName + QStringLiteral(": Expression de filtre incorrecte (%1)").arg(detail));
    }

    // Reads name, "=" and quoted constant, with blanks allowed between them. The name is looked up
    // before the "=" is checked, so an unknown field is reported first.
    FilterComparison comparison()
    {
        skipBlanks();
        const QString name = readWord();
        if (name.isEmpty())
            syntaxError(QStringLiteral("nom de champ attendu"));
        const std::optional<FieldId> field = findField(name, m_flag);
        if (!field)
            throw AppError(m_componentName + QStringLiteral(": ") + msg::fieldNotFound(name));
        skipBlanks();
        // atEnd has to be tested before current(), which would otherwise index past the end of the
        // text.
        if (atEnd() || current() != u'=')
            syntaxError(QStringLiteral("'=' attendu après '%1'").arg(name));
        ++m_pos;
        skipBlanks();
        if (atEnd() || current() != u'\'')
            syntaxError(QStringLiteral("valeur entre apostrophes attendue après '%1 ='").arg(name));
        ++m_pos;
        QString constant;
        for (;;) {
            if (atEnd())
                syntaxError(QStringLiteral("apostrophe fermante manquante"));
            const QChar c = current();
            ++m_pos;
            // A quote ends the constant unless another follows at once: 'L''eau' yields L'eau, and
            // '' yields an empty constant. Blanks inside the quotes are kept.
            if (c != u'\'') {
                constant.append(c);
            } else if (!atEnd() && current() == u'\'') {
                constant.append(c); // a doubled quote stands for one quote
                ++m_pos;
            } else {
                break;
            }
        }
        return convert(*field, constant);
    }

    // Fills only the member that suits the field: number, flag or text. Its errors quote the
    // constant and, unlike syntax errors, do not start with the component name.
    FilterComparison convert(FieldId field, const QString &constant) const
    {
        FilterComparison c;
        c.field = field;
        switch (field) {
        case FieldId::Annee:
        case FieldId::Mois:
        case FieldId::Valeur:
        case FieldId::N: {
            // QLocale() is the default locale at the time of parsing, so the same filter text can
            // read differently after setDefault.
            const std::optional<double> number = readNumber(constant, QLocale());
            if (!number)
                throw AppError(msg::notAFloat(constant));
            c.number = *number;
            break;
        }
        case FieldId::Flag:
            if (constant.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
                c.flag = true;
            else if (constant.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
                c.flag = false;
            else
                throw AppError(QStringLiteral("'%1' n'est pas une valeur booléenne correcte").arg(constant));
            break;
        case FieldId::Operation:
            // The text is stored as UTF-8 bytes, with its case and blanks unchanged.
            c.text = constant.toUtf8();
            break;
        }
        return c;
    }

    // References to the caller's strings, not copies: both must outlive the parser. parseFilter
    // ensures this by using a temporary Parser within one expression.
    const QString &m_text;
    const QString &m_componentName;
    FlagField m_flag;
    qsizetype m_pos = 0;
};

} // namespace

FilterExpression parseFilter(const QString &text, const QString &componentName, FlagField flag)
{
    return Parser(text, componentName, flag).parse();
}

} // namespace brelo
