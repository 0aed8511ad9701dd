#pragma once

#include "table.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace brelo {

// The six fields of an Operation record, in their declared order.
enum class FieldId : std::uint8_t { Operation, Annee, Mois, Valeur, Flag, N };

// The declared name of a field ("Annee", "Comptabilise", ...).
QString fieldName(FieldId field, FlagField flag);
// Finds a field by name without regard to case; nothing when the table has no such field.
std::optional<FieldId> findField(const QString &name, FlagField flag);

// One comparison of a filter: field = constant, the constant already converted to the
// field's type when the filter text was set.
struct FilterComparison
{
    FieldId field = FieldId::Annee;
    double number = 0;  // Annee, Mois, Valeur, N
    bool flag = false;  // the flag field
    QByteArray text;    // Operation, as UTF-8 so that stored labels compare without conversion
};

// A prepared filter: every comparison must hold. No comparison means every record passes.
struct FilterExpression
{
    std::vector<FilterComparison> comparisons;
    bool isEmpty() const { return comparisons.empty(); }
};

// Parses a filter text of the form  name = 'constant' { AND name = 'constant' }.
// Blanks may stand around every part; AND and the names are read whatever their case.
// Constants against a number field are read as numbers under QLocale(), constants against
// the flag field are "True" or "False" in any case, constants against Operation are texts.
// A text of blanks only prepares no filter. Errors are raised as AppError; those about the
// table itself begin with componentName.
FilterExpression parseFilter(const QString &text, const QString &componentName, FlagField flag);

} // namespace brelo
