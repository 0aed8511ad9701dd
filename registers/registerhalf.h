#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class QTableView;
class QWidget;
class QAction;

namespace brelo {

class Table;
class TableModel;

// The two halves of a register window. Incomes work on Table1, outgoings on Table2.
enum class Half { Incomes, Outgoings };
constexpr std::size_t HalfCount = 2;
constexpr Half halves[HalfCount] = {Half::Incomes, Half::Outgoings};
// Where a half's entry lies in the arrays of per-half data.
constexpr std::size_t index(Half half) { return static_cast<std::size_t>(half); }

// What both halves of one window share: the switching buttons and the "Fichier" menu that
// an open edit panel disables, and the window that owns the message boxes.
struct SharedControls
{
    QWidget *window = nullptr;
    QPushButton *Button21 = nullptr;
    QPushButton *Button22 = nullptr;
    QAction *Fichier1 = nullptr;
};

// One register half: its grid, navigation, edit, copy, filter and totals panels over its
// table. Members carry role names; each control's object name is its component name from
// the income/outgoing correspondence (income half shown in the comments).
// Every command of a half is written once here and serves all four halves.
class RegisterHalf
{
public:
    RegisterHalf(Half half, Table *table, SharedControls shared);

    Half half() const { return m_half; }
    Table &table() const { return *m_table; }
    const SharedControls &shared() const { return m_shared; }
    // The table's flag field in filter texts: "COMPTABILISE" / "EFFECTUE".
    QString flagFilterName() const;

    // Record navigation ("Précédent", "Suivant", "Première Ligne", "Dernière Ligne").
    void priorClick();
    void nextClick();
    void firstClick();
    void lastClick();

    // Edit panel.
    void modifierClick();             // Button10Click / Button12Click
    void nouveauClick();              // ButtonNouveauClick / ButtonNouveau2Click
    void annulerModificationClick();  // Button2Click / Button5Click
    void supprimerClick();            // ButtonSupprimerClick / ButtonSupprimer2Click
    void validerClick();              // Button1Click / Button4Click
    // The save sequence (saveRecordTexts()) on what the edit boxes hold. The month-to-month
    // copy hands the texts it would carry through the boxes to the sequence directly, so that
    // a copy of thousands of records does not lay out each text in a widget nobody sees.
    void saveSequence(bool flag);

    // Filter panel.
    void filterYearClick();           // Button9Click / Button6Click
    void filterMonthClick();          // filtrermoisClick / Button7Click
    void unfilterClick();             // filtrer2Click / Button8Click

    // Totals panel.
    void calculerClick();             // Button11Click / Button27Click
    void totalsResetClick();          // Button24Click / Button28Click
    // The hidden total commands: the year and month texts and a flag code, then "Calculer".
    void hiddenTotal(const QString &year, const QString &month, const QString &flagCode);

    // Month-to-month copy.
    void copyButtonClick();           // Button26Click / Button3Click
    void copyAnnulerClick();          // Button25Click, Button29Click, AnnulerClick
    void copyValiderClick();          // validercopieClick / validercopie2Click

    // Controls (filled in by the window's layout).
    QGroupBox *box = nullptr;              // GroupBox1
    QTableView *grid = nullptr;            // DBGrid1
    TableModel *model = nullptr;
    QGroupBox *navigation = nullptr;       // GroupBox5
    QPushButton *prior = nullptr;          // Button17 "Précédent"
    QPushButton *next = nullptr;           // Button18 "Suivant"
    QPushButton *firstButton = nullptr;    // Button19 "Première Ligne"
    QPushButton *lastButton = nullptr;     // Button20 "Dernière Ligne"
    QPushButton *nouveau = nullptr;        // ButtonNouveau
    QPushButton *modifier = nullptr;       // Button10 "Modifier/Supprimer"

    QGroupBox *editPanel = nullptr;        // GroupBox3 "Modifications"
    QLineEdit *operationEdit = nullptr;    // OperationEdit
    QLineEdit *anneeEdit = nullptr;        // AnneeEdit
    QLineEdit *moisEdit = nullptr;         // MoisEdit
    QLineEdit *valeurEdit = nullptr;       // ValeurEdit
    QLineEdit *effectueEdit = nullptr;     // EffectueEdit
    QPushButton *supprimer = nullptr;      // ButtonSupprimer
    QPushButton *annulerModification = nullptr; // Button2
    QPushButton *valider = nullptr;        // Button1 "Valider et Enregistrer"

    QPushButton *copyButton = nullptr;     // Button26 "Copie de la base régulière"
    QGroupBox *copyPanel = nullptr;        // GroupBox7
    QLineEdit *copySourceYear = nullptr;   // CopieAnn1Edit
    QLineEdit *copySourceMonth = nullptr;  // CopieMois1Edit
    QLineEdit *copyDestYear = nullptr;     // CopieAnn2Edit
    QLineEdit *copyDestMonth = nullptr;    // CopieMois2Edit
    QPushButton *copyValider = nullptr;    // validercopie
    QPushButton *copyAnnuler = nullptr;    // Button25 (TForm2) / Annuler (TForm3)

    QFrame *filterPanel = nullptr;         // Panel1
    QLineEdit *filterYear = nullptr;       // RechercheAnneeEdit
    QLineEdit *filterMonth = nullptr;      // RechercheMoisEdit
    QPushButton *filterYearButton = nullptr;  // Button9 "Filtrer"
    QPushButton *filterMonthButton = nullptr; // filtrermois "Filtrer"
    QPushButton *unfilterButton = nullptr;    // filtrer2 "Défiltrer"

    QFrame *totalsPanel = nullptr;         // Panel4
    QLineEdit *totalYear = nullptr;        // TotalAnneeEdit
    QLineEdit *totalMonth = nullptr;       // TotalMoisEdit
    QLineEdit *totalFlag = nullptr;        // TotalBoolEdit
    QPushButton *calculer = nullptr;       // Button11 "Calculer"
    QPushButton *totalsReset = nullptr;    // Button24 "X"
    QLineEdit *totalEdit = nullptr;        // TotalEdit (read-only result)

private:
    Half m_half;
    Table *m_table;
    SharedControls m_shared;
    // The record the open edit panel writes and deletes: the N of the stored record whose
    // texts filled the boxes, or none for a new record. Moves, filters, totals and the
    // consultation change the current record while the panel is open, never this.
    std::optional<std::int32_t> m_panelRecord;
};

} // namespace brelo
