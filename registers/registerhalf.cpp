#include "registerhalf.h"

#include "table.h"

namespace brelo {

RegisterHalf::RegisterHalf(Half half, Table *table, SharedControls shared)
    : m_half(half), m_table(table), m_shared(shared)
{
}

QString RegisterHalf::flagFilterName() const
{
    return m_table->flagFieldName().toUpper();
}

// Each navigation button makes exactly one move; the move itself settles a pending change.
void RegisterHalf::priorClick() { m_table->prior(); }
void RegisterHalf::nextClick() { m_table->next(); }
void RegisterHalf::firstClick() { m_table->first(); }
void RegisterHalf::lastClick() { m_table->last(); }

} // namespace brelo
