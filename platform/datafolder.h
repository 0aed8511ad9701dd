#pragma once

#include "table.h"

#include <QString>

namespace brelo {

// The program's four table files, all in its data folder, in the order start-up opens them.
enum class TableFileId { RegularIncomes, RegularOutgoings, IrregularIncomes, IrregularOutgoings };
inline constexpr TableFileId kTableFiles[] = {TableFileId::RegularIncomes, TableFileId::RegularOutgoings,
                                              TableFileId::IrregularIncomes, TableFileId::IrregularOutgoings};

// "entreregul.db", "sortiesregul.db", "entreiregul.db", "sortiesiregul.db".
QString tableFileName(TableFileId file);
// Incomes carry Comptabilise, outgoings Effectue.
FlagField tableFileFlag(TableFileId file);

} // namespace brelo
