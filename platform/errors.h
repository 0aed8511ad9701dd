#pragma once

#include <QString>

#include <exception>
#include <string>

namespace brelo {

// An error raised by a command. It carries the system's French message exactly as the
// user will read it (without the full stop that the default error box may add).
// Commands never catch it; the guard at the event's entry point shows it.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// The platform's French messages, in one place so that tests and code agree on them.
namespace msg {
inline QString invalidFieldValue(const QString &field)
{
    return QStringLiteral("Valeur incorrecte pour le champ '%1'").arg(field);
}
inline QString notAFloat(const QString &text)
{
    return QStringLiteral("'%1' n'est pas une valeur en virgule flottante correcte").arg(text);
}
inline QString fieldNotFound(const QString &name)
{
    return QStringLiteral("Champ '%1' non trouvé").arg(name);
}
inline QString emptyDataSet()
{
    return QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données vide");
}
inline QString notInEditMode()
{
    return QStringLiteral("L'ensemble de données n'est pas en mode Edition ou Insertion");
}
// The beginnings of a refused write's message; the cause follows.
inline QString saveFailure() { return QStringLiteral("Impossible d'enregistrer les modifications : "); }
inline QString deleteFailure() { return QStringLiteral("Impossible de supprimer l'enregistrement : "); }
inline QString floatOverflow() { return QStringLiteral("Débordement en virgule flottante"); }
inline QString floatInvalid() { return QStringLiteral("Opération en virgule flottante incorrecte"); }
} // namespace msg

// The text of the default error box: the message, followed by a full stop when its last
// character sorts after "." in the character code.
QString errorBoxText(const QString &message);

} // namespace brelo
