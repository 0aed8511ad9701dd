// The edit panel of a register half: "Modifier/Supprimer", "Nouveau", "Annuler Modification",
// "Supprimer" and "Valider et Enregistrer", and the save sequence that the month-to-month
// copy shares. Whether the panel is open is its visibility. The record it is about is kept
// by the half (m_panelRecord), not taken from the table's current record: the panel is not
// modal, and a move, a filter, a total or a consultation in between must not turn a save
// or a delete onto a record that the boxes do not show.
#include "registerhalf.h"

#include "messagebox.h"
#include "monthcopy.h"
#include "table.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace brelo {

namespace {

// What a panel command does to one control: leave it, or set it on (shown/enabled) or off.
enum class Set { Keep, On, Off };

// The ways the edit panel opens and closes; each is one row of the panel's state table.
enum class PanelTransition { Open, Cancel, Delete, Save };

struct PanelRow
{
    Set panel;       // the edit panel: shown / hidden
    Set copyButton;  // "Copie de la base régulière": shown / hidden
    Set nouveau;     // enabled / disabled
    Set supprimer;
    Set modifier;
    Set windowExits; // Button21, Button22 and the "Fichier" menu, shared by both halves
};

// The whole enabling policy of the edit panel. An open panel disables only its half's
// "Nouveau" and the window's ways out; the other half, navigation, grid, filters and
// totals stay usable, so both halves' panels may be open at once and whichever closes
// first gives the ways out back.
constexpr PanelRow panelRow(PanelTransition transition)
{
    switch (transition) {
    case PanelTransition::Open:
        return {Set::On, Set::Off, Set::Off, Set::On, Set::Keep, Set::Off};
    case PanelTransition::Cancel:
        return {Set::Off, Set::On, Set::On, Set::Keep, Set::Keep, Set::On};
    case PanelTransition::Delete:
        return {Set::Off, Set::On, Set::On, Set::Off, Set::Keep, Set::On};
    case PanelTransition::Save:
        return {Set::Off, Set::On, Set::On, Set::On, Set::On, Set::On};
    }
    return {Set::Keep, Set::Keep, Set::Keep, Set::Keep, Set::Keep, Set::Keep};
}

template<typename Control>
void setEnabled(Control *control, Set how)
{
    if (how != Set::Keep)
        control->setEnabled(how == Set::On);
}

void setShown(QWidget *control, Set how)
{
    if (how != Set::Keep)
        control->setVisible(how == Set::On);
}

// Applies one row. The order is the one "Valider et Enregistrer" sets its controls in
// (menu, "Supprimer", "Nouveau", "Modifier/Supprimer", panel, copy button, Button21,
// Button22); the other rows keep it too, as their order is free.
void applyPanelRow(const RegisterHalf &half, PanelTransition transition)
{
    const PanelRow row = panelRow(transition);
    const SharedControls &shared = half.shared();
    setEnabled(shared.Fichier1, row.windowExits);
    setEnabled(half.supprimer, row.supprimer);
    setEnabled(half.nouveau, row.nouveau);
    setEnabled(half.modifier, row.modifier);
    setShown(half.editPanel, row.panel);
    setShown(half.copyButton, row.copyButton);
    setEnabled(shared.Button21, row.windowExits);
    setEnabled(shared.Button22, row.windowExits);
}

// The flag box gives true for these two texts exactly: same case, no blanks around.
bool flagFromText(const QString &text)
{
    return text == QStringLiteral("Vrai") || text == QStringLiteral("True");
}

} // namespace

void RegisterHalf::modifierClick()
{
    Table &t = table();
    // On an empty view the panel opens only on a pending new record ("Nouveau" on an empty
    // table); otherwise there is nothing to show and the command stays silent.
    if (t.recordCount() == 0 && !t.insertState())
        return;

    // Read all five fields before touching a control, so that a failing read leaves the
    // panel as it stood.
    const QString operation = t.fieldText(QStringLiteral("Operation"));
    const QString annee = t.fieldText(QStringLiteral("Annee"));
    const QString mois = t.fieldText(QStringLiteral("Mois"));
    const QString valeur = t.fieldText(QStringLiteral("Valeur"));
    const QString flag = t.fieldText(t.flagFieldName());
    // A pending new record ("Nouveau", or one left by a failed save) has no number yet.
    const std::optional<std::int32_t> record =
        t.insertState() ? std::nullopt : std::optional<std::int32_t>(t.fieldInteger(QStringLiteral("N")));

    applyPanelRow(*this, PanelTransition::Open);
    m_panelRecord = record;
    // Pressed again while open, this refills the boxes from the record current now; what
    // the user had typed is lost on purpose.
    operationEdit->setText(operation);
    anneeEdit->setText(annee);
    moisEdit->setText(mois);
    valeurEdit->setText(valeur);
    effectueEdit->setText(flag);
}

void RegisterHalf::nouveauClick()
{
    // The append settles whatever is pending first; if it fails the panel stays closed.
    table().append();
    // The new record is pending, so the open test passes and the boxes come out empty.
    modifierClick();
}

void RegisterHalf::annulerModificationClick()
{
    // The move settles the pending change: an untouched new record disappears, an edited
    // record keeps its stored values, and a record that a failed save wrote in part is
    // dropped too (see saveSequence). It comes first so that a failing move leaves the
    // panel open, as every failing command leaves its controls.
    table().first();
    applyPanelRow(*this, PanelTransition::Cancel);
}

void RegisterHalf::supprimerClick()
{
    BoxRequest request;
    request.owner = shared().window;
    request.text = QStringLiteral("Etes-vous sûr de vouloir supprimer cette l'enregistrement de cette opération ?");
    request.caption = QStringLiteral("Avertissement");
    request.buttons = BoxButtons::OkCancel;
    request.icon = BoxIcon::Error;
    if (showMessageBox(request) == BoxAnswer::Ok) {
        Table &t = table();
        if (m_panelRecord) {
            // Found by its number: neither the current record nor the view decides which.
            t.deleteRecordNumbered(*m_panelRecord);
        } else if (t.insertState()) {
            // A new record: a still pending blank row is cancelled, nothing stored is
            // deleted (nor is anything when a move has cancelled it already).
            t.deleteRecord();
        }
    }
    // Either answer closes the panel. After Cancel on a new record the blank row stays
    // pending until the table's next settling drops it.
    applyPanelRow(*this, PanelTransition::Delete);
}

void RegisterHalf::validerClick()
{
    const bool flag = flagFromText(effectueEdit->text());
    Table &t = table();
    if (m_panelRecord) {
        // The panel's stored record, whatever is current and whether or not the view shows it.
        t.editRecordNumbered(*m_panelRecord);
    } else if (!t.insertState()) {
        // A new record whose blank row a move, a filter or a total cancelled meanwhile.
        t.append();
    }
    saveSequence(flag);
    // Reached only when the record was posted; a failed save leaves every control as it is.
    applyPanelRow(*this, PanelTransition::Save);
}

void RegisterHalf::saveSequence(bool flag)
{
    saveRecordTexts(table(), {operationEdit->text(), anneeEdit->text(), moisEdit->text(), valeurEdit->text()}, flag);
}

} // namespace brelo
