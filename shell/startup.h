#pragma once

#include <QString>

#include <memory>

class QApplication;
class QIcon;

namespace brelo {

class MainWindow;
class RegisterWindow;
class AboutBox;

// The four window instances, created once at start-up and living until the end.
struct Windows
{
    std::unique_ptr<MainWindow> Form1;
    std::unique_ptr<RegisterWindow> Form2;
    std::unique_ptr<RegisterWindow> Form3;
    std::unique_ptr<AboutBox> Form4;

    // Builds Form2 and Form3 on their open tables when start-up left them for after the
    // main window's first paint; does nothing once they exist.
    void buildRegisterWindows();

    struct OpenTables;
    std::unique_ptr<OpenTables> waiting; // the register windows' tables until they are built
    ~Windows();
};

// When start-up builds the register windows: before it returns, or once the main window has
// been painted for the first time (the user then sees it sooner; any command of the main
// window that needs them before that builds them first).
enum class RegisterBuild { Now, AfterFirstPaint };

// Creates the windows hidden and wires them to each other: Form1, Form4, and Form2 (its
// tables entreregul.db and sortiesregul.db from folder, the working folder when empty) and Form3 (entreiregul.db,
// sortiesiregul.db) now or after Form1's first paint. The four tables are opened side by
// side while Form1 is built, and are all open when this returns. Raises the open error of
// the first table, in that order, that cannot be opened; Form4 and the register windows are
// then never created.
std::unique_ptr<Windows> createWindows(const QString &folder, RegisterBuild when = RegisterBuild::Now);

// Start-up's window step as the program runs it: createWindows(folder, when), and when a
// table cannot be opened, the start-up error box (no owner, error icon, "Erreur
// d'application", the error's message) and nothing (the program then ends with exit
// status 1).
std::unique_ptr<Windows> startWindows(const QString &folder, RegisterBuild when = RegisterBuild::Now);

// The start-up error box for an error raised while the windows were being created.
void showStartupError(const QString &message);

// The application's settings: the user's locale, Qt's French standard buttons, the
// application's name, version and icon, and an end only by an exit command.
void setUpApplication(QApplication &app);

// The application icon, in all its sizes.
QIcon applicationIcon();

// The whole program: application set-up, title, windows, message loop. Returns the exit
// status (0 after an exit command, 1 when a table cannot be opened at start-up).
int runProgram(int argc, char **argv);

} // namespace brelo
