// The totals panel of a register half: "Calculer", "X", and the hidden total commands that
// the monthly consultation runs through it.
#include "filtertext.h"
#include "registerhalf.h"

#include "messagebox.h"
#include "numbers.h"
#include "table.h"

#include <QLineEdit>

namespace brelo {

void RegisterHalf::calculerClick()
{
    Table &t = table();
    // Emptied first, so that any failure below leaves no stale total behind.
    totalEdit->clear();
    t.setFiltered(false);

    const QString year = totalYear->text();
    if (year.isEmpty()) {
        showMessageBox({shared().window, QStringLiteral("Au minimum entrez une année (valide)"),
                        QStringLiteral("Avertissement"), BoxButtons::Ok, BoxIcon::None});
        return;
    }
    // The year clause replaces the whole text, so repeated totals never pile clauses up.
    t.setFilter(yearClause(year, true));

    const QString month = totalMonth->text();
    if (!month.isEmpty())
        t.setFilter(t.filter() + monthClause(month));

    // Compared whole and case-sensitive: "v" or "V " leave both flag values in the total.
    const QString flagCode = totalFlag->text();
    if (flagCode == QLatin1String("V"))
        t.setFilter(t.filter() + flagClause(flagFilterName(), true));
    else if (flagCode == QLatin1String("F"))
        t.setFilter(t.filter() + flagClause(flagFilterName(), false));

    t.setFiltered(true);

    // Added in the order of the walk over the records that totals have always used (the last
    // record first, then from the first on), so a total stays the same to the last bit; each
    // addition is checked, so an overflow is an error, not +Inf. The last record stays current.
    const double sum = t.viewValeurTotal();

    totalEdit->setText(amountText(sum));
}

void RegisterHalf::totalsResetClick()
{
    // The filter text stays: only the switch goes off. The year box keeps its text so that
    // the next "Calculer" totals the same year.
    table().setFiltered(false);
    totalEdit->clear();
    totalMonth->clear();
    totalFlag->clear();
}

void RegisterHalf::hiddenTotal(const QString &year, const QString &month, const QString &flagCode)
{
    totalYear->setText(year);
    totalMonth->setText(month);
    totalFlag->setText(flagCode);
    calculerClick();
}

} // namespace brelo
