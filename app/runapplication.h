#pragma once

#include <QStringList>

#include <functional>

class QApplication;

namespace kr {

class MainWindow;

// Everything main does once the application object exists: names, icon, theme, the
// first-start language choice, then the restart loop, which builds a fresh main window for
// every pass and builds it again, with the same project and geometry, while the event loop
// returns 1000 (a language change). Returns the last exit code. arguments are the program's
// command line (element 1, when present, names a project to open). windowShown, when given,
// is called with each window right after it is shown and before its event loop runs.
int runApplication(QApplication &application, const QStringList &arguments,
                   const std::function<void(MainWindow *)> &windowShown = {});

// The event-loop exit code with which the main window asks to be built again.
constexpr int restartExitCode = 1000;

} // namespace kr
