// The month-to-month copy: the copy panel's three commands, written once for the four halves.
#include "filtertext.h"
#include "messagebox.h"
#include "registerhalf.h"
#include "table.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace brelo {

void RegisterHalf::copyButtonClick()
{
    copyPanel->show();
    copyButton->hide();
}

void RegisterHalf::copyAnnulerClick()
{
    copyPanel->hide();
    copyButton->show();
}

void RegisterHalf::copyValiderClick()
{
    // A box of blanks passes: only a box with no character at all is refused here; the
    // blanks then go on to the filter or to the field, which judge them.
    for (const QLineEdit *box : {copySourceMonth, copyDestMonth, copySourceYear, copyDestYear}) {
        if (box->text().isEmpty()) {
            showMessageBox({shared().window,
                            QStringLiteral("Une des cases mois ou annee est vide veuillez la remplire"),
                            QStringLiteral("Avertissement"), BoxButtons::Ok, BoxIcon::None});
            return;
        }
    }

    Table &t = table();
    const QString operationField = QStringLiteral("Operation");
    const QString valeurField = QStringLiteral("Valeur");
    const QString destYear = copyDestYear->text();
    const QString destMonth = copyDestMonth->text();
    // Each record travels through the edit panel's operation, year, month and amount boxes;
    // only the last one's texts can ever be seen there, so the boxes are written once, with
    // the texts of the last record copied or of the one that failed.
    RecordTexts texts;
    bool copying = false;
    auto copyCurrentRecord = [&] {
        texts = {t.fieldText(operationField), destYear, destMonth, t.fieldText(valeurField)};
        copying = true;
        t.append();
        saveSequence(texts, false);
    };
    // The boxes then show one record's texts, and that record becomes the one an open edit
    // panel saves and deletes: the last copy once the copy is stored; when the copy failed,
    // nothing it wrote is stored, so a new record (the copy that failed, still pending when
    // its fields failed).
    auto showTransferTexts = [&](std::optional<std::int32_t> record) {
        if (!copying)
            return;
        operationEdit->setText(texts.operation);
        anneeEdit->setText(texts.annee);
        moisEdit->setText(texts.mois);
        valeurEdit->setText(texts.valeur);
        m_panelRecord = record;
    };

    // All or nothing: a copy that fails halfway must not leave a month half carried over, so
    // its posts share one transaction. It is opened before the source period is selected so
    // that the grid follows the table once, when the copy ends, rather than after each step
    // (the first of which shows the whole table). A failed record stays pending (the save
    // sequence has already marked it to be dropped when the user goes on), and the error
    // travels on unchanged to the guard that shows it.
    t.beginTransaction();
    try {
        // The month clause is put behind the filter text that the table holds, not behind a
        // local copy of the year clause: a source year the table refuses leaves the text it
        // held.
        t.setFiltered(false);
        t.setFilter(yearClause(copySourceYear->text(), true));
        t.setFilter(t.filter() + monthClause(copySourceMonth->text()));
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
        showTransferTexts(std::nullopt);
        throw;
    }
    showTransferTexts(t.postedNumber());

    copyPanel->hide();
    copyButton->show();
}

} // namespace brelo
