/*
 * Runs the program's windows over table files in a temporary folder and works them with simulated
 * mouse and keyboard input. The constructor makes the tables and installs a terminate handler that
 * counts requests instead of ending the program; start() creates the windows, and stop() or the
 * destructor destroys them. Rows have to be inserted before start(), because the open windows hold
 * the files. click() and trigger() refuse a control that a user could not operate, so a test can
 * stop at the step that went wrong.
 */
#include "appfixture.h"

#include "aboutbox.h"
#include "application.h"
#include "errors.h"
#include "mainwindow.h"
#include "registerwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace brelo::test {

namespace {

// The offscreen platform says so each time a window is brought to the front; nothing to
// learn from it in a test's output.
QtMessageHandler previousMessageHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message == QLatin1String("This plugin does not support raise()")
            || message == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    previousMessageHandler(type, context, message);
}

template<typename T>
T *findNamed(QWidget *window, const char *name)
{
    if (!window) {
        qWarning("no window to look for %s in", name);
        return nullptr;
    }
    const QString objectName = QString::fromLatin1(name);
    // findChild() looks at descendants only, so the window itself is tried first; if it has the
    // name but not the type, the search goes on below it.
    if (window->objectName() == objectName)
        if (T *self = qobject_cast<T *>(window))
            return self;
    T *found = window->findChild<T *>(objectName);
    if (!found)
        qWarning("%s has no %s named %s", qPrintable(window->objectName()), T::staticMetaObject.className(), name);
    return found;
}
} // namespace

AppFixture::AppFixture()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary folder");
    createTables(m_dir.path());
    // The handler captures this, so the destructor has to put the previous one back before the
    // fixture is gone.
    m_previousTerminate = setTerminateHandler([this] {
        if (m_probe)
            m_probe();
        ++m_terminations;
    });
    // Installed once per process, however many fixtures are built: a second installation would
    // return quietOffscreen itself as the previous handler, and a message passed on would call it
    // again without end.
    static const bool quiet = [] {
        previousMessageHandler = qInstallMessageHandler(quietOffscreen);
        return true;
    }();
    Q_UNUSED(quiet);
    // As in the program: only an exit command ends it, never a closed window.
    QApplication::setQuitOnLastWindowClosed(false);
}

AppFixture::~AppFixture()
{
    m_windows.reset();
    setTerminateHandler(std::move(m_previousTerminate));
}

QString AppFixture::path(const QString &file) const
{
    return QDir(m_dir.path()).filePath(file);
}

void AppFixture::insert(const QString &file, const QList<Row> &rows)
{
    if (m_windows)
        qWarning("rows inserted into %s while the windows hold it", qPrintable(file));
    insertRows(path(file), rows);
}

bool AppFixture::start(bool showMain, RegisterBuild when)
{
    try {
        // When this throws, nothing is assigned: after a failed first start m_windows is still
        // null, and form1() to form4() return null.
        m_windows = createWindows(m_dir.path(), when);
    } catch (const AppError &error) {
        qWarning("start-up failed: %s", qPrintable(error.message()));
        return false;
    }
    if (showMain)
        return showAndWait(form1());
    return true;
}

void AppFixture::stop()
{
    // The folder and the terminate handler stay, so more rows can be inserted and start() called
    // again.
    m_windows.reset();
}

MainWindow *AppFixture::form1() const
{
    return m_windows ? m_windows->Form1.get() : nullptr;
}

// Null too after a start with RegisterBuild::AfterFirstPaint, until the register windows have been
// built.
RegisterWindow *AppFixture::form2() const
{
    return m_windows ? m_windows->Form2.get() : nullptr;
}

RegisterWindow *AppFixture::form3() const
{
    return m_windows ? m_windows->Form3.get() : nullptr;
}

AboutBox *AppFixture::form4() const
{
    return m_windows ? m_windows->Form4.get() : nullptr;
}

QWidget *AppFixture::widget(QWidget *window, const char *name)
{
    return findNamed<QWidget>(window, name);
}

QPushButton *AppFixture::button(QWidget *window, const char *name)
{
    return findNamed<QPushButton>(window, name);
}

QLineEdit *AppFixture::edit(QWidget *window, const char *name)
{
    return findNamed<QLineEdit>(window, name);
}

QAction *AppFixture::action(QWidget *window, const char *name)
{
    if (!window)
        return nullptr;
    QAction *found = window->findChild<QAction *>(QString::fromLatin1(name));
    if (!found)
        qWarning("%s has no action named %s", qPrintable(window->objectName()), name);
    return found;
}

bool AppFixture::showAndWait(QWidget *window)
{
    if (!window)
        return false;
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowExposed(window);
}

bool AppFixture::click(QWidget *window, const char *name)
{
    return click(findNamed<QAbstractButton>(window, name));
}

bool AppFixture::click(QAbstractButton *button)
{
    if (!button)
        return false;
    if (!button->isVisible()) {
        qWarning("%s is not visible (is its window shown?)", qPrintable(button->objectName()));
        return false;
    }
    if (!button->isEnabled()) {
        qWarning("%s is disabled", qPrintable(button->objectName()));
        return false;
    }
    // True means that the click was sent, not that the command behind the button succeeded.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return true;
}

bool AppFixture::trigger(QWidget *window, const char *actionName)
{
    QAction *item = action(window, actionName);
    if (!item)
        return false;
    if (!item->isEnabled()) {
        qWarning("%s is disabled", actionName);
        return false;
    }
    // So must be every menu that holds it (an open edit panel disables a whole menu).
    for (QObject *holder : item->associatedObjects()) {
        // An action can also be held by widgets that are not menus; the cast skips them. One
        // disabled menu is enough to refuse.
        if (auto *menu = qobject_cast<QMenu *>(holder); menu && !menu->menuAction()->isEnabled()) {
            qWarning("the menu holding %s is disabled", actionName);
            return false;
        }
    }
    item->trigger();
    return true;
}

void AppFixture::type(QLineEdit *edit, const QString &text)
{
    if (!edit)
        return;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // With no text there is no key to replace the selection, so Delete has to remove the old
    // content.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

bool AppFixture::closeWindow(QWidget *window)
{
    return window && window->close();
}

} // namespace brelo::test
