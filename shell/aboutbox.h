#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace brelo {

// The about box (TForm4): modeless, hidden again by "Fermer" or its close box, never freed.
class AboutBox : public QWidget
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
    ~AboutBox() override;

    void Button1Click(); // "Fermer"

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *Button1 = nullptr;
};

} // namespace brelo
