// The totals panel of a register half: "Calculer", "X", and the hidden total commands that
// the monthly consultation runs through it.
#include "filtertext.h"
#include "registerhalf.h"

#include "messagebox.h"
#include "numbers.h"
#include "table.h"

#include <QLineEdit>

#include <cstdint>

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

    // The last record is added first and recognised again by its N, which is unique; the
    // walk ends on it, so it stays current. On an empty view N and Valeur both read 0 and
    // the loop stops at once. Each addition is checked: an overflow is an error, not +Inf.
    const QString n = QStringLiteral("N");
    const QString valeur = QStringLiteral("Valeur");
    t.last();
    const std::int32_t lastNumber = t.fieldInteger(n);
    double sum = checkedAdd(0.0, t.fieldFloat(valeur));
    t.first();
    while (t.fieldInteger(n) != lastNumber) {
        sum = checkedAdd(sum, t.fieldFloat(valeur));
        t.next();
    }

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
