#pragma once

#include "application.h"
#include "fixtures.h"
#include "recorder.h"
#include "startup.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QLineEdit;
class QPushButton;
class QWidget;

namespace brelo {
class AboutBox;
class MainWindow;
class RegisterWindow;
} // namespace brelo

namespace brelo::test {

// A window test's world: the four table files in a temporary folder, the windows created
// from them by the program's own createWindows(), every message box answered by a recorder
// and the application's termination recorded instead of carried out.
//
//     AppFixture app;
//     app.insert(QStringLiteral("sortiesregul.db"), {row("Loyer", 2005, 3, 300.0, true)});
//     QVERIFY(app.start());                 // Form1 shown, the others hidden
//     QVERIFY(app.click(app.form1(), "Button4"));
//     QCOMPARE(app.edit(app.form1(), "Edit1")->text(), QStringLiteral("0.00"));
class AppFixture
{
public:
    AppFixture();   // the folder with the four empty tables; no window yet
    ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    QString folder() const { return m_dir.path(); }
    QString path(const QString &file) const;

    // Rows written straight into a table file; only before start() (an open table holds
    // its file).
    void insert(const QString &file, const QList<Row> &rows);

    // Start-up as the program runs it: the windows from folder(), then only Form1 shown
    // (when showMain) and exposed. False, with a warning, when creating the windows failed.
    bool start(bool showMain = true, RegisterBuild when = RegisterBuild::Now);
    // Destroys the windows, as the end of the program does; their tables let go of their
    // files, which can then be read back with readRows().
    void stop();

    Windows &windows() { return *m_windows; }
    MainWindow *form1() const;
    RegisterWindow *form2() const;
    RegisterWindow *form3() const;
    AboutBox *form4() const;

    BoxRecorder &boxes() { return m_boxes; }
    // How many times the application was asked to terminate.
    int terminations() const { return m_terminations; }
    // Runs at each termination request, before it is counted (to look at the tables then).
    void onTerminate(std::function<void()> probe) { m_probe = std::move(probe); }

    // Controls by object name; null (with a warning) when missing.
    static QWidget *widget(QWidget *window, const char *name);
    static QPushButton *button(QWidget *window, const char *name);
    static QLineEdit *edit(QWidget *window, const char *name);
    static QAction *action(QWidget *window, const char *name);

    // Shows a window (visible, in front) and waits until it is exposed.
    static bool showAndWait(QWidget *window);
    // A user's mouse click on a button: false, with a warning, when the button is missing,
    // hidden (its window included) or disabled, since a user could not click it then.
    static bool click(QWidget *window, const char *name);
    static bool click(QAbstractButton *button);
    // A user's choice of a menu item: false when it is missing or disabled.
    static bool trigger(QWidget *window, const char *actionName);
    // Replaces an edit box's text as a user does: select all, then type (or delete).
    static void type(QLineEdit *edit, const QString &text);
    // Closes a window as its close box does; returns whether it accepted to close.
    static bool closeWindow(QWidget *window);

private:
    QTemporaryDir m_dir;
    BoxRecorder m_boxes;
    std::unique_ptr<Windows> m_windows;
    int m_terminations = 0;
    std::function<void()> m_probe;
    TerminateHandler m_previousTerminate;
};

} // namespace brelo::test
