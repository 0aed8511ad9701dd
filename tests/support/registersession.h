#pragma once

#include "appfixture.h"
#include "fixtures.h"
#include "halfcases.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace brelo {
class RegisterHalf;
class RegisterWindow;
class Table;
} // namespace brelo

namespace brelo::test {

class BoxRecorder;

// The program's windows over table files in a temporary folder, with every message box
// recorded and the exit commands' termination caught; the register window of one half is
// reached from the main window as the user does. Control names are those of names(Half).
class RegisterSession
{
public:
    // Where the rows are written before the start: in the half's table file, or in each of
    // the four.
    enum class Files { Half, Every };
    struct Setup
    {
        QList<Row> rows;
        Files files = Files::Half;
        bool openRegister = true; // false: the main window alone is shown
        // Runs after the rows are written and before the start.
        std::function<void(RegisterSession &)> beforeStart;
    };

    explicit RegisterSession(const Place &place, const QList<Row> &rows = {});
    RegisterSession(const Place &place, const Setup &setup);
    virtual ~RegisterSession();

    bool started() const { return m_started; }
    // Opens the register window from the main window, as the user does.
    [[nodiscard]] bool openRegister();

    AppFixture &app() { return m_app; }
    const AppFixture &app() const { return m_app; }
    BoxRecorder &boxes();
    const Place &place() const { return m_place; }
    Half half() const { return m_place.half; }
    Half otherHalf() const { return test::otherHalf(m_place.half); }
    RegisterWindow *window() const;
    RegisterWindow *otherWindow() const;
    RegisterHalf &registerHalf(Half half) const;
    RegisterHalf &registerHalf() const { return registerHalf(m_place.half); }
    Table &table() const;
    const HalfNames &names(Half half) const { return test::names(half); }
    const HalfNames &names() const { return names(m_place.half); }
    // The half's table file, and its rows read directly with SQLite.
    QString path() const;
    QList<Row> storedRows() const;

    // Controls of the register window.
    QWidget *control(const char *name) const;
    QPushButton *button(const char *name) const;
    QLineEdit *edit(const char *name) const;
    // A box's text; "<missing NAME>" when the box is not there.
    QString text(const char *name) const;
    QAction *fichier() const;

    // A user's click: only on a control that can be seen and used.
    [[nodiscard]] bool click(const char *name) const;
    // Replaces a box's text as a user does, key by key, on a box the user can reach.
    [[nodiscard]] bool type(const char *name, const QString &text) const;
    [[nodiscard]] static bool type(QLineEdit *box, const QString &text);

    // The half's grid, its rows as the user reads them (Operation, Annee, Mois, Valeur, flag
    // texts), their Operation texts and the row of the current record (-1: none).
    QTableView *grid() const;
    QList<QStringList> gridRows() const;
    QStringList gridOperations(Half half) const;
    QStringList gridOperations() const { return gridOperations(m_place.half); }
    int gridCurrentRow(Half half) const;
    int gridCurrentRow() const { return gridCurrentRow(m_place.half); }
    // The texts of a half's edit boxes: Operation, Annee, Mois, Valeur and the flag.
    QStringList boxTexts(Half half) const;
    QStringList boxTexts() const { return boxTexts(m_place.half); }

    // The user closes the window with its close box: the exit command closes the four
    // tables, so that their files can be read afterwards.
    [[nodiscard]] bool closeWindow();

private:
    Place m_place;
    AppFixture m_app;
    bool m_started = false;
};

} // namespace brelo::test
