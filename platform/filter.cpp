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

std::optional<FieldId> findField(const QString &name, FlagField flag)
{
    static constexpr FieldId all[] = {FieldId::Operation, FieldId::Annee, FieldId::Mois,
                                      FieldId::Valeur,    FieldId::Flag,  FieldId::N};
    for (FieldId id : all) {
        if (name.compare(fieldName(id, flag), Qt::CaseInsensitive) == 0)
            return id;
    }
    return std::nullopt;
}

namespace {

class Parser
{
public:
    Parser(const QString &text, const QString &componentName, FlagField flag)
        : m_text(text), m_componentName(componentName), m_flag(flag)
    {
    }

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

    FilterComparison convert(FieldId field, const QString &constant) const
    {
        FilterComparison c;
        c.field = field;
        switch (field) {
        case FieldId::Annee:
        case FieldId::Mois:
        case FieldId::Valeur:
        case FieldId::N: {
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
            c.text = constant.toUtf8();
            break;
        }
        return c;
    }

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
