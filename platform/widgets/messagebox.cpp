/*
 * Sends each box request to one replaceable handler, or to a modal QMessageBox while that handler
 * is empty. Guarded commands end up there too: a caught exception becomes an error request, so an
 * installed handler also receives command failures. The handler is shared by the whole process and
 * used without a lock, so calls belong on the GUI thread, as QMessageBox itself requires.
 */
#include "messagebox.h"

#include "errors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>

#include <exception>

namespace brelo {

namespace {

MessageBoxHandler &handlerSlot()
{
    // Constructed on the first call, so a handler can be installed even during static
    // initialisation.
    static MessageBoxHandler handler;
    return handler;
}

BoxAnswer showRealBox(const BoxRequest &request)
{
    QMessageBox box(request.owner);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.icon) {
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    }
    if (request.buttons == BoxButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    box.setWindowModality(request.owner ? Qt::WindowModal : Qt::ApplicationModal);
    // exec() blocks in a nested event loop. Closing an OK-only box yields Ok, its escape button;
    // with OkCancel it yields Cancel.
    return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

} // namespace

BoxAnswer showMessageBox(const BoxRequest &request)
{
    const MessageBoxHandler &handler = handlerSlot();
    return handler ? handler(request) : showRealBox(request);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    // The moved-from slot has an unspecified value until the next line assigns it.
    MessageBoxHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

void showErrorBox(const QString &message)
{
    BoxRequest request;
    // Null when no window of the application is active; the box is then application-modal.
    request.owner = QApplication::activeWindow();
    request.text = errorBoxText(message);
    request.caption = QStringLiteral("Brelo Money");
    request.buttons = BoxButtons::Ok;
    request.icon = BoxIcon::Error;
    showMessageBox(request);
}

bool runGuarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const AppError &error) {
        showErrorBox(error.message());
    } catch (const std::exception &error) {
        // Anything else is a fault of ours; the user still gets a box rather than a crash.
        showErrorBox(QString::fromUtf8(error.what()));
    }
    return false;
}

void closeGuarded(QCloseEvent *event, const std::function<void()> &command)
{
    if (runGuarded(command))
        event->accept();
    else
        event->ignore();
}

} // namespace brelo
