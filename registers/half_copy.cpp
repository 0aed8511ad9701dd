// The month-to-month copy: the copy panel's three commands, written once for the four halves.
#include "messagebox.h"
#include "monthcopy.h"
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
    // Each record travels through the edit panel's operation, year, month and amount boxes;
    // only the last one's texts can ever be seen there, so the boxes are written once, with
    // the texts of the last record copied or of the one that failed. That record becomes
    // the one an open edit panel saves and deletes: the last copy once the copy is stored;
    // when the copy failed, nothing it wrote is stored, so a new record (the copy that
    // failed, still pending when its fields failed).
    std::optional<RecordTexts> texts;
    auto showTransferTexts = [&](std::optional<std::int32_t> record) {
        if (!texts)
            return;
        operationEdit->setText(texts->operation);
        anneeEdit->setText(texts->annee);
        moisEdit->setText(texts->mois);
        valeurEdit->setText(texts->valeur);
        m_panelRecord = record;
    };
    try {
        copyPeriod(t, {copySourceYear->text(), copySourceMonth->text(), copyDestYear->text(), copyDestMonth->text()},
                   texts);
    } catch (...) {
        // The error travels on unchanged to the guard that shows it.
        showTransferTexts(std::nullopt);
        throw;
    }
    showTransferTexts(t.postedNumber());

    copyPanel->hide();
    copyButton->show();
}

} // namespace brelo
