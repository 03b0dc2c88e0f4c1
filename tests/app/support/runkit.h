#pragma once

#include "engine/executor.h"
#include "model/project.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace kr {
class CameraDriver;
class MainWindow;
namespace testing {
class ManualTime;
}
} // namespace kr

namespace kr::test {

class AppFixture;

// Gives the window real simulated cameras (protocol 2) in place of the fixture's fakes, so a
// test under kr::testing::ManualTime runs presets in simulated time; other protocols keep the
// fixture's FakeDriver. Install after the fixture, before the window is built.
class SimulatorCameras
{
public:
    explicit SimulatorCameras(AppFixture &app);

    // Every simulator the windows made, in order of creation.
    QList<QPointer<CameraDriver>> made;
};

using SimulatedBody = std::function<void(MainWindow *window, testing::ManualTime &time)>;
// Runs body in a window of the fixture showing the project, on simulated cameras in simulated
// time that the body moves on.
void onSimulators(AppFixture &app, const Project &project, const SimulatedBody &body);

// A simulated camera of that name.
CameraConfig simCamera(const QString &name);
// A preset of one track for the camera: from pan 0 at 0 s to `pan` at `seconds`, tilt and zoom 0.
Preset movePreset(const QString &name, const QString &cameraId, double seconds, double pan = 400);
// One simulated camera "Stage left" and the preset "Opening" of that length.
Project openingMove(double seconds);
// The window's project becomes this one, as a freshly opened one would be.
void showProject(MainWindow *window, const Project &project);

// What the window shows of the engine, in one line: "state label [tone] | run button text
// (on|off) [tone] | banner heading / banner detail" (the banner part only while it is shown).
QString runView(MainWindow *window);

// Writes runView down after the window has taken each change of the executor's state ("Cueing:
// ...") and each end of a preset ("finished: ...").
class RunRecorder
{
public:
    explicit RunRecorder(MainWindow *window);
    QStringList lines;

private:
    QObject context; // ends the connections with the recorder
};

// The log lines (times cut off) written since `from` lines were there.
QStringList logSince(MainWindow *window, int from);
int logCount(MainWindow *window);

} // namespace kr::test
