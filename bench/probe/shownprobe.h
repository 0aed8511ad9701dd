#pragma once

// Ends a bench-only program once its first top-level window has been painted: the moment
// the user sees the main window, which it prints on stdout as "shown <CLOCK_MONOTONIC ns>". Set the expected window's object name before the
// QApplication is constructed; another window painted first (an error box) ends the
// process with status 3, and a program that shows nothing within a minute with status 4.
namespace probe {
extern const char *expectedWindow;
}
