#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QCloseEvent;
class QWidget;

namespace brelo {

enum class BoxButtons { Ok, OkCancel };
enum class BoxIcon { None, Error, Warning };
enum class BoxAnswer { Ok, Cancel };

struct BoxRequest
{
    QWidget *owner = nullptr; // the window that owns the modal box; null for none
    QString text;
    QString caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
};

// Every message box of the program goes through here. The default shows a modal QMessageBox
// (Escape answers Cancel where there is a Cancel button). Tests install a recorder instead.
BoxAnswer showMessageBox(const BoxRequest &request);

using MessageBoxHandler = std::function<BoxAnswer(const BoxRequest &)>;
// Replaces the handler; an empty function restores the real boxes. Returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// The application's default error box: caption "Brelo Money", error icon, OK, the
// message with the full-stop rule.
void showErrorBox(const QString &message);

// Runs a command as a user event does: an AppError (or any other std::exception) raised by it
// ends the command and is shown in the default error box. Returns false when it failed.
bool runGuarded(const std::function<void()> &command);

// The one way a click or a menu item enters its command: through the guard above.
template <class Sender, class Signal, class Command>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, const QObject *context, Command command)
{
    return QObject::connect(sender, signal, context, [command] { runGuarded(command); });
}

// A window's close box runs its close command through the guard; a command that failed
// keeps the window on screen.
void closeGuarded(QCloseEvent *event, const std::function<void()> &command);

} // namespace brelo
