#pragma once

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstring>

namespace brelo::test {

// Runs the program's own runProgram() in a child process of a test program, so that a test
// sees its real exit status and table files while driving it. The child answers every
// message box with OK and reports it on its standard output as one line
//     box<TAB>caption<TAB>icon<TAB>owner<TAB>visible windows<TAB>text
// (icon: none, error or warning; owner: the owner's object name or "-"; visible windows:
// the object names of the visible top-level windows, comma-separated). Once its message
// loop runs it prints "ready", then obeys the lines written to its standard input:
//     click <window> <button>      a mouse click on a button of a window
//     trigger <window> <action>    a menu item chosen
//     close <window>               the window's close box
// When its standard input closes it ends at once (exit status 3), so that it never outlives
// the test.
int runDrivenProgram(int argc, char **argv);

class DrivenProgram
{
public:
    // Starts the child in folder, headless.
    explicit DrivenProgram(const QString &folder);
    ~DrivenProgram();
    DrivenProgram(const DrivenProgram &) = delete;
    DrivenProgram &operator=(const DrivenProgram &) = delete;

    // Waits for "ready"; false when the child ended first (start-up failed).
    bool waitReady();
    void send(const QString &command);
    // Waits for the end; the exit status, or -1 when it crashed or did not end.
    int waitExit();
    // The box lines reported so far (without the leading "box" field), split at the tabs.
    QList<QStringList> boxes();
    // Commands the child could not carry out (a button hidden or disabled, ...).
    QStringList faults();
    QString errors() const { return m_errors; }

private:
    void collect();

    QProcess m_process;
    QString m_output;
    QString m_errors;
};

// The program run once as another user (through setpriv: root writes whatever the
// permissions say), in folder, with runtime as its runtime and home folder and its standard
// input closed, so that it ends as soon as its windows are up.
struct OtherUserRun
{
    bool ran = false;     // it reported something: a box, or its windows up
    QString why;          // what kept it from running, when it did not
    int exitCode = -1;    // -1: it crashed or did not end
    QStringList boxLines; // its "box<TAB>..." lines, whole
};
OtherUserRun runAsOtherUser(unsigned user, const QString &folder, const QString &runtime);

// The program in folder stops at start-up: one box, the start-up error box with no owner
// and no window visible, then exit status 1. False, with a warning, otherwise; text gets
// the box's text.
bool endsAtStartUp(const QString &folder, QString *text);

} // namespace brelo::test

// A QTEST_MAIN whose program also serves as the driven program when started with
// --driven-program.
#define BRELO_TEST_MAIN_WITH_DRIVEN_PROGRAM(TestObject)                                      \
    int main(int argc, char **argv)                                                           \
    {                                                                                         \
        if (argc > 1 && std::strcmp(argv[1], "--driven-program") == 0)                       \
            return brelo::test::runDrivenProgram(argc, argv);                                 \
        QApplication app(argc, argv);                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                              \
        TestObject tc;                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                            \
        return QTest::qExec(&tc, argc, argv);                                                 \
    }
