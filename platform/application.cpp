/*
 * Gives the program a replaceable way to end, Qt's French button texts and its default locale. The
 * terminate handler lives in one slot shared by setTerminateHandler and terminateApplication;
 * while it is empty, the Qt event loop is told to exit.
 */
#include "application.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstdlib>

namespace brelo {

namespace {
TerminateHandler &terminateSlot()
{
    // Built on first use, so the slot is ready even for a caller that runs during static
    // initialisation.
    static TerminateHandler handler;
    return handler;
}
} // namespace

void terminateApplication()
{
    if (const TerminateHandler &handler = terminateSlot())
        handler();
    else
        QCoreApplication::exit(0);
}

TerminateHandler setTerminateHandler(TerminateHandler handler)
{
    TerminateHandler previous = std::move(terminateSlot());
    terminateSlot() = std::move(handler);
    return previous;
}

bool installFrenchTranslation(QCoreApplication &app)
{
    // The application owns the translator as its parent, so only a failed load has to delete it.
    auto *translator = new QTranslator(&app);
    const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                         QStringLiteral("_"), path)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

void adoptEnvironmentLocale()
{
    // Qt takes its system locale from LC_ALL, LC_NUMERIC and LANG; numbers follow the user's
    // numeric setting, so that is the one that wins.
    const char *names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value && *value) {
            // The encoding is cut off at the point: "fr_FR.UTF-8" gives "fr_FR".
            QLocale::setDefault(QLocale(QString::fromLocal8Bit(value).section(QLatin1Char('.'), 0, 0)));
            return;
        }
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace brelo
