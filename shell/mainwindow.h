#pragma once

#include "registerwindow.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace brelo {

class AboutBox;
class RegisterWindow;

// The main window (TForm1): the monthly consultation, the ways to the two register windows,
// the exit commands and the about command.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The other windows. Start-up may build the register windows only once this window has
    // been painted: the function hands them over, building them first if they are not there
    // yet, whenever a command needs them.
    struct Peers
    {
        RegisterWindow *Form2 = nullptr;
        RegisterWindow *Form3 = nullptr;
        AboutBox *Form4 = nullptr;
    };
    void setPeers(std::function<Peers()> peers);

    // What the register windows use of this window.
    MainWindowLink link();

    // Commands.
    void Button1Click();    // "Gestion Régulière"
    void Button3Click();    // "Gestion Irrégulière"
    void Button2Click();    // "Quitter"
    void Quitter1Click();   // menu "Fichier" > "Quitter"
    void AproposdeBreloMoneyv101Click();
    void Button4Click();    // "Valider": the monthly consultation (consultation.cpp)
    // Body shared by Button2Click, Quitter1Click and FormClose.
    void exitSequence();

    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *MoisEdit = nullptr;
    QLineEdit *AnneeEdit = nullptr;
    QPushButton *Button4 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *Label3 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button2 = nullptr;
    QMenu *Fichier1 = nullptr;
    QAction *Quitter1 = nullptr;
    QMenu *Apropoos1 = nullptr;
    QAction *AproposdeBreloMoneyv101 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose

private:
    void buildLayout();
    void buildMenu();
    void connectCommands();
    Peers peers() const { return m_peers(); }

    std::function<Peers()> m_peers;
};

} // namespace brelo
