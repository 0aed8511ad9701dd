#pragma once

#include "datafolder.h"
#include "registerhalf.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>

class QLineEdit;
class QMenu;

namespace brelo {

// The table of differences between the regular window (TForm2) and the irregular one
// (TForm3). Everything else of the two windows is one design. The per-half entries are
// indexed by index(Half): incomes, then outgoings.
struct RegisterDesign
{
    template <class T>
    using PerHalf = std::array<T, HalfCount>;

    enum class Kind { Regular, Irregular };
    Kind kind;
    const char *instanceName;       // "Form2" / "Form3": the window's object name
    QString caption;                // "Gestion Régulière" / "Gestion Irrégulière"
    int outerWidth, outerHeight;    // 913 x 909 / 914 x 908
    PerHalf<TableFileId> files;
    PerHalf<QString> halfCaptions;
    QString button21Caption;
    QString returnMenuCaption;      // with its trailing blank
    PerHalf<QString> operationLabels; // the edit panel's first label: "Opération" or "Operation"
    PerHalf<QString> copyCaptions;
    PerHalf<QString> copyHeadings;
    PerHalf<QString> copyCancelNames;
    PerHalf<QString> hiddenTotalNames; // regentre/regsort or iregentre/iregsort
    PerHalf<int> operationWidths;

    static const RegisterDesign &regular();
    static const RegisterDesign &irregular();
};

// What a register window uses of the main window: the window itself (shown by the return
// commands) and its year and month boxes (read by the hidden total commands).
struct MainWindowLink
{
    QWidget *window = nullptr;
    QLineEdit *anneeEdit = nullptr;
    QLineEdit *moisEdit = nullptr;
};

// One register window (TForm2 or TForm3). It owns its two tables, which are open when it is
// constructed (see registerTables()).
class RegisterWindow : public QMainWindow
{
    Q_OBJECT
public:
    using Tables = std::array<std::unique_ptr<Table>, HalfCount>; // Table1, Table2
    RegisterWindow(const RegisterDesign &design, Tables tables, QWidget *parent = nullptr);
    ~RegisterWindow() override;

    const RegisterDesign &design() const { return m_design; }
    void setMainWindow(const MainWindowLink &link) { m_main = link; }
    void setOtherRegister(RegisterWindow *other) { m_other = other; }

    RegisterHalf &half(Half h) { return *m_halves[index(h)]; }
    Table &table(Half h) { return *m_tables[index(h)]; }
    Table &Table1() { return table(Half::Incomes); }
    Table &Table2() { return table(Half::Outgoings); }

    // Window commands.
    void Button21Click();
    void Button22Click();
    void Retouralapageprincipale1Click();
    void Quitter1Click();
    // The exit command shared by Quitter1Click and FormClose: own tables, then the other
    // window's, then the application is asked to terminate (exitProgram()).
    void exitCommand();

    // What the main window calls directly.
    void resultatClick();   // outgoing totals, flag code "F"
    void regentreClick();   // income totals, "V" (iregentre in the irregular window)
    void regsortClick();    // outgoing totals, "V" (iregsort in the irregular window)
    void Button24Click();   // income totals reset
    void Button28Click();   // outgoing totals reset
    QString TotalEditText() const;
    QString TotalEdit2Text() const;

    // Controls of the window itself.
    QPushButton *Button21 = nullptr;
    QPushButton *Button22 = nullptr;
    QGroupBox *Enregistrement = nullptr;
    QMenu *Fichier1 = nullptr;
    QAction *Retouralapageprincipale1 = nullptr;
    QAction *Quitter1 = nullptr;
    QPushButton *resultat = nullptr;
    std::array<QPushButton *, HalfCount> hiddenTotals{}; // regentre / regsort (iregentre / iregsort)

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildLayout();

    const RegisterDesign &m_design;
    Tables m_tables;
    std::array<std::unique_ptr<RegisterHalf>, HalfCount> m_halves;
    MainWindowLink m_main;
    RegisterWindow *m_other = nullptr;
};

// The exit sequence of every window: the tables of each window in turn (Table1, then
// Table2; a null window is passed over), then the application is asked to terminate.
void exitProgram(std::initializer_list<RegisterWindow *> windows);

// The two tables of a register window, bound to their files in folder (the working
// directory when empty), not yet open.
RegisterWindow::Tables registerTables(const RegisterDesign &design, const QString &folder);

} // namespace brelo
