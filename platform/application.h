#pragma once

#include <functional>

class QCoreApplication;

namespace brelo {

// Asks the application to terminate: the event loop ends once the running handler has
// returned, and the program ends with exit status 0.
void terminateApplication();

// Test seam: replaces what terminateApplication() does. Returns the previous handler;
// an empty function restores the real one.
using TerminateHandler = std::function<void()>;
TerminateHandler setTerminateHandler(TerminateHandler handler);

// Loads Qt's own French translation of its standard buttons ("OK", "Annuler") from Qt's
// translations path, whatever the system locale. Returns whether it was found.
bool installFrenchTranslation(QCoreApplication &app);

// The user's locale: Qt's default locale, taken from the environment at start-up
// (LC_ALL, LC_NUMERIC, LANG). Number reading and field texts follow it.
void adoptEnvironmentLocale();

} // namespace brelo
