// The filter panel of a register half: "Filtrer" on the year, "Filtrer" on the year and
// the month, "Défiltrer". The panel keeps nothing but its two boxes; the filter text and
// switch belong to the table and are shared with the totals panel and the copy.
#include "filtertext.h"
#include "registerhalf.h"

#include "table.h"

#include <QLineEdit>

namespace brelo {

void RegisterHalf::filterYearClick()
{
    const QString year = filterYear->text();
    if (year.isEmpty()) {
        // The filter text is left as it was: only the switch goes off.
        table().setFiltered(false);
        return;
    }
    // The text is set before the switch, so a year that is no number fails here and leaves
    // the table's filter text and switch as they were.
    table().setFilter(yearClause(year, false));
    table().setFiltered(true);
}

void RegisterHalf::filterMonthClick()
{
    filterYearClick();
    // Without a year clause just set, the table's filter text is whatever the totals panel
    // or the copy left behind, and a month clause put behind it would filter on a year the
    // user never typed here. With an empty year box the command is the year command alone.
    if (filterYear->text().isEmpty())
        return;
    const QString month = filterMonth->text();
    if (month.isEmpty()) {
        // The year clause just set stays as the filter text, with the switch off.
        table().setFiltered(false);
        return;
    }
    table().setFilter(table().filter() + monthClause(month));
    table().setFiltered(true);
}

void RegisterHalf::unfilterClick()
{
    table().setFiltered(false);
}

} // namespace brelo
