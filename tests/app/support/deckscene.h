#pragma once

#include "model/project.h"

#include <functional>

namespace kr {
class MainWindow;
}

namespace kr::test {

class AppFixture;
class FakeDriver;

// Three simulated cameras "Stage left", "Centre" and "Balcony" and three presets "Opening",
// "Interview" and "Finale", each moving "Stage left" from pan 0 at 0 s to pan 500 at 4 s
// ("Interview" moves "Centre" as well). "Centre" has quick position 2 "Lectern" at pan 100,
// tilt 50, zoom 0.
Project deckProject();

// Opens the project in the window as a freshly opened one: "Interview" current, "Centre" live,
// "Balcony" offline.
void showDeckProject(MainWindow *window);

// Runs body in a window of the fixture showing the deck project, with the driver of "Centre".
void onDeckProject(AppFixture &app,
                   const std::function<void(MainWindow *window, FakeDriver *centre)> &body);

// The window's driver of the project's camera at that index.
FakeDriver *driverAt(MainWindow *window, int camera);

// Lets the cameras of the preset the executor plays report their start values, so that its cue
// ends at the next tick. Needs a testing::ManualTime.
void reportStart(MainWindow *window);

} // namespace kr::test
