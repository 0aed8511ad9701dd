#pragma once

#include <QString>

#include <optional>

// What the register halves write into a table, apart from their widgets: the save sequence
// and the month-to-month copy's walk. The crash writer drives these same functions.
namespace brelo {

class Table;

// The texts a save writes into Operation, Annee, Mois and Valeur.
struct RecordTexts
{
    QString operation, annee, mois, valeur;
};

// The save sequence: edit step, Operation, Annee, Mois, Valeur from the texts, the flag,
// post. A record that fails stays pending, marked to be dropped when anything else settles
// it, and the error goes on.
void saveRecordTexts(Table &table, const RecordTexts &texts, bool flag);

// The copy panel's four boxes.
struct CopyPeriod
{
    QString sourceYear, sourceMonth, destYear, destMonth;
};

// Carries every record of the source period to the destination year and month, with the
// flag cleared, all in one transaction: all or nothing. The view is left filtered on the
// source period, on its last record. `texts` receives the texts of each record as it is
// copied, so that after the walk (or when it fails, rolled back and rethrown) it holds the
// last record's or the failing one's; it stays empty when no record was reached.
void copyPeriod(Table &table, const CopyPeriod &period, std::optional<RecordTexts> &texts);

} // namespace brelo
