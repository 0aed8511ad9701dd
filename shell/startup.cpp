#include "startup.h"

#include "aboutbox.h"
#include "application.h"
#include "errors.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "registerwindow.h"
#include "table.h"
#include "tableopening.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <exception>

// Resources of a static library are registered by hand, and only from outside a namespace.
static void initShellResources()
{
    Q_INIT_RESOURCE(brelo);
}

namespace brelo {

Windows::~Windows() = default;

std::unique_ptr<Windows> createWindows(const QString &folder)
{
    RegisterTables regular = registerTables(RegisterDesign::regular(), folder);
    RegisterTables irregular = registerTables(RegisterDesign::irregular(), folder);
    // The tables load while the main window is built; the first of them, in the order the
    // register windows open them, that cannot be opened stops the start-up.
    TableOpening opening({regular.Table1.get(), regular.Table2.get(), irregular.Table1.get(), irregular.Table2.get()});
    auto windows = std::make_unique<Windows>();
    windows->Form1 = std::make_unique<MainWindow>();
    opening.wait();
    windows->Form2 = std::make_unique<RegisterWindow>(RegisterDesign::regular(), std::move(regular.Table1),
                                                      std::move(regular.Table2));
    windows->Form3 = std::make_unique<RegisterWindow>(RegisterDesign::irregular(), std::move(irregular.Table1),
                                                      std::move(irregular.Table2));
    windows->Form4 = std::make_unique<AboutBox>();

    // Only the exit commands end the program: closing or hiding a window never does.
    for (QWidget *window : {static_cast<QWidget *>(windows->Form1.get()), static_cast<QWidget *>(windows->Form2.get()),
                            static_cast<QWidget *>(windows->Form3.get()), static_cast<QWidget *>(windows->Form4.get())})
        window->setAttribute(Qt::WA_QuitOnClose, false);

    windows->Form1->setPeers({windows->Form2.get(), windows->Form3.get(), windows->Form4.get()});
    const MainWindowLink link = windows->Form1->link();
    windows->Form2->setMainWindow(link);
    windows->Form3->setMainWindow(link);
    windows->Form2->setOtherRegister(windows->Form3.get());
    windows->Form3->setOtherRegister(windows->Form2.get());
    return windows;
}

void showStartupError(const QString &message)
{
    BoxRequest request;
    request.owner = nullptr;
    request.text = errorBoxText(message);
    request.caption = QStringLiteral("Erreur d'application");
    request.buttons = BoxButtons::Ok;
    request.icon = BoxIcon::Error;
    showMessageBox(request);
}

std::unique_ptr<Windows> startWindows(const QString &folder)
{
    // The table component names the file and the cause; no window has been shown yet, so
    // the box has no owner.
    try {
        return createWindows(folder);
    } catch (const AppError &error) {
        showStartupError(error.message());
    } catch (const std::exception &error) {
        showStartupError(QString::fromUtf8(error.what()));
    }
    return nullptr;
}

QIcon applicationIcon()
{
    initShellResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addFile(QStringLiteral(":/brelo/icons/brelo-money-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setUpApplication(QApplication &app)
{
    adoptEnvironmentLocale();
    installFrenchTranslation(app);
    // The display name follows the application name; set on its own, Qt would append it to
    // every window's caption on X11 and Wayland ("Gestion Régulière — Brelo Money").
    QApplication::setApplicationName(QStringLiteral("Brelo Money"));
    QApplication::setDesktopFileName(QStringLiteral("brelo-money"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.1.1"));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
}

int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication(app);

    const std::unique_ptr<Windows> windows = startWindows(QDir::currentPath());
    if (!windows)
        return 1;
    windows->Form1->show();
    app.exec();
    // The loop ends only when an exit command asked the application to terminate.
    return 0;
}

} // namespace brelo
