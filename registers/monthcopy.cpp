#include "monthcopy.h"

#include "filtertext.h"
#include "table.h"

namespace brelo {

void saveRecordTexts(Table &t, const RecordTexts &texts, bool flag)
{
    try {
        // In edit or insert state (after "Nouveau" or a failed save) this does nothing; on
        // an empty view it begins a new record; otherwise the current record is edited.
        t.edit();
        // Fields are set in this order: a failing field ends the sequence, the later ones
        // keep their previous values.
        t.setFieldText(QStringLiteral("Operation"), texts.operation);
        t.setFieldText(QStringLiteral("Annee"), texts.annee);
        t.setFieldText(QStringLiteral("Mois"), texts.mois);
        t.setFieldText(QStringLiteral("Valeur"), texts.valeur);
        t.setFieldBool(t.flagFieldName(), flag);
        t.post();
    } catch (...) {
        // A catch that rethrows: a record written only in part must never reach the file.
        // It stays pending (so "Modifier/Supprimer" shows what was written and a corrected
        // save stores it whole), but the table is told to drop it rather than post it when
        // anything else settles it. The error itself goes on unchanged to the guard that
        // shows it.
        t.dropPendingOnSettle();
        throw;
    }
}

void copyPeriod(Table &t, const CopyPeriod &period, std::optional<RecordTexts> &texts)
{
    const QString operationField = QStringLiteral("Operation");
    const QString valeurField = QStringLiteral("Valeur");
    auto copyCurrentRecord = [&] {
        texts = RecordTexts{t.fieldText(operationField), period.destYear, period.destMonth, t.fieldText(valeurField)};
        t.append();
        saveRecordTexts(t, *texts, false);
    };

    // Its posts share one transaction, so that a copy that fails halfway does not leave a
    // month half carried over. It is opened before the source period is selected so that
    // the grid follows the table once, when the copy ends, rather than after each step (the
    // first of which shows the whole table). A failed record stays pending (the save
    // sequence has already marked it to be dropped when the user goes on).
    t.beginTransaction();
    try {
        // The month clause is put behind the filter text that the table holds, not behind a
        // local copy of the year clause: a source year the table refuses leaves the text it
        // held.
        t.setFiltered(false);
        t.setFilter(yearClause(period.sourceYear, true));
        t.setFilter(t.filter() + monthClause(period.sourceMonth));
        t.setFiltered(true);

        // r1..rk are the source records; the copies are appended after every record of the
        // table, so when they match the source filter (same period) they join the view behind
        // rk and the rows of r1..rk never move. Visiting row c directly keeps the walk linear.
        const int k = t.recordCount();
        if (k > 0) {
            t.last();
            copyCurrentRecord();
            for (int c = 0; c < k - 1; ++c) {
                t.moveTo(c);
                copyCurrentRecord();
            }
            t.moveTo(k - 1);
        }
        t.commitTransaction();
    } catch (...) {
        t.rollbackTransaction();
        throw;
    }
}

} // namespace brelo
