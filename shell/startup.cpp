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
#include <QEvent>
#include <QIcon>

#include <exception>

// Resources of a static library are registered by hand, and only from outside a namespace.
static void initShellResources()
{
    Q_INIT_RESOURCE(brelo);
}

namespace brelo {

struct Windows::OpenTables
{
    RegisterWindow::Tables regular;
    RegisterWindow::Tables irregular;
};

Windows::~Windows() = default;

// Only the exit commands end the program: closing or hiding a window never does.
static void keepRunningWhenClosed(QWidget *window)
{
    window->setAttribute(Qt::WA_QuitOnClose, false);
}

void Windows::buildRegisterWindows()
{
    if (!waiting)
        return;
    const std::unique_ptr<OpenTables> tables = std::move(waiting);
    Form2 = std::make_unique<RegisterWindow>(RegisterDesign::regular(), std::move(tables->regular));
    Form3 = std::make_unique<RegisterWindow>(RegisterDesign::irregular(), std::move(tables->irregular));
    keepRunningWhenClosed(Form2.get());
    keepRunningWhenClosed(Form3.get());
    const MainWindowLink link = Form1->link();
    Form2->setMainWindow(link);
    Form3->setMainWindow(link);
    Form2->setOtherRegister(Form3.get());
    Form3->setOtherRegister(Form2.get());
}

namespace {

// Queues the register windows' build behind the main window's first paint.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget *window, Windows *windows) : QObject(window), m_windows(windows)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            Windows *windows = m_windows;
            QMetaObject::invokeMethod(
                watched, [windows] { windows->buildRegisterWindows(); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    Windows *m_windows;
};

} // namespace

std::unique_ptr<Windows> createWindows(const QString &folder, RegisterBuild when)
{
    auto tables = std::make_unique<Windows::OpenTables>();
    tables->regular = registerTables(RegisterDesign::regular(), folder);
    tables->irregular = registerTables(RegisterDesign::irregular(), folder);
    // The tables load while the main window is built; the first of them, in the order the
    // register windows open them, that cannot be opened stops the start-up.
    TableOpening opening({tables->regular[0].get(), tables->regular[1].get(),
                          tables->irregular[0].get(), tables->irregular[1].get()});
    auto windows = std::make_unique<Windows>();
    windows->Form1 = std::make_unique<MainWindow>();
    opening.wait();
    windows->waiting = std::move(tables);
    windows->Form4 = std::make_unique<AboutBox>();
    keepRunningWhenClosed(windows->Form1.get());
    keepRunningWhenClosed(windows->Form4.get());
    Windows *all = windows.get();
    windows->Form1->setPeers([all] {
        all->buildRegisterWindows();
        return MainWindow::Peers{all->Form2.get(), all->Form3.get(), all->Form4.get()};
    });
    if (when == RegisterBuild::Now)
        windows->buildRegisterWindows();
    else
        new FirstPaintWatch(windows->Form1.get(), all);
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

std::unique_ptr<Windows> startWindows(const QString &folder, RegisterBuild when)
{
    // The table component names the file and the cause; no window has been shown yet, so
    // the box has no owner.
    try {
        return createWindows(folder, when);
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
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256})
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
    // Wayland's app id, so that the desktop finds the menu entry (and its icon) of the windows.
    QApplication::setDesktopFileName(QStringLiteral(BRELO_APP_ID));
    QApplication::setApplicationVersion(QStringLiteral(BRELO_VERSION));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
}

int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication(app);

    // The tables are named relative to the working folder: its path need not read as UTF-8,
    // and decoding it into a QString and back would lose the bytes that do not.
    const std::unique_ptr<Windows> windows = startWindows(QString(), RegisterBuild::AfterFirstPaint);
    if (!windows)
        return 1;
    windows->Form1->show();
    app.exec();
    // The loop ends only when an exit command asked the application to terminate.
    return 0;
}

} // namespace brelo
