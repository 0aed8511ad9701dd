#pragma once

#include <QString>

// The pieces of the filter texts that the filter panel, the totals panel and the
// month-to-month copy build. The table parses the text again, so each value is quoted
// with its own quotes doubled: whatever the user typed, the text stays well formed and a
// value that is no number fails as a conversion, not as a broken expression.
namespace brelo {

inline QString quotedConstant(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The filter panel writes its year clause without a blank in front; the totals panel and
// the copy with one. The table reads both alike.
inline QString yearClause(const QString &year, bool leadingBlank)
{
    return (leadingBlank ? QStringLiteral(" ANNEE = ") : QStringLiteral("ANNEE = ")) + quotedConstant(year);
}

// Put directly behind the previous closing quote, with no blank before "AND".
inline QString monthClause(const QString &month)
{
    return QStringLiteral("AND MOIS = ") + quotedConstant(month);
}

// flagName is the flag field's name in filter texts: "COMPTABILISE" or "EFFECTUE".
inline QString flagClause(const QString &flagName, bool value)
{
    return QStringLiteral("AND ") + flagName + QStringLiteral(" = ")
        + quotedConstant(value ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace brelo
