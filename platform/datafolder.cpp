/*
 * Maps each table file to its fixed name and to the flag field its records carry, with no state
 * and no disk access.
 */
#include "datafolder.h"

namespace brelo {

QString tableFileName(TableFileId file)
{
    switch (file) {
    case TableFileId::RegularIncomes: return QStringLiteral("entreregul.db");
    case TableFileId::RegularOutgoings: return QStringLiteral("sortiesregul.db");
    case TableFileId::IrregularIncomes: return QStringLiteral("entreiregul.db");
    case TableFileId::IrregularOutgoings: return QStringLiteral("sortiesiregul.db");
    }
    // Reached only by a value outside the four enumerators, which gets a null string.
    return {};
}

FlagField tableFileFlag(TableFileId file)
{
    return file == TableFileId::RegularIncomes || file == TableFileId::IrregularIncomes ? FlagField::Comptabilise
                                                                                        : FlagField::Effectue;
}

} // namespace brelo
