/*
 * Runs presets on simulated cameras under a hand-moved clock and turns what the window shows into
 * lines of text that a test can compare. onSimulators() sets up clock, cameras and window in that
 * order and then hands control to the body. The other functions build small projects for it, or
 * read the window's state and message log.
 */
#include "support/runkit.h"

#include "app/devicefactories.h"
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"

#include <QLabel>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace kr::test {

SimulatorCameras::SimulatorCameras(AppFixture &app)
{
    // Simulators are listed in made and the fakes in app.drivers, so both this object and the
    // fixture must outlive the making of cameras.
    testing::setDriverFactory([this, &app](const CameraConfig &camera, QObject *parent) {
        if (camera.protocol == Protocol::Simulator) {
            CameraDriver *driver = CameraDriver::create(camera, parent);
            made.append(driver);
            return driver;
        }
        auto *driver = new FakeDriver(camera, parent);
        app.drivers.append(driver);
        return static_cast<CameraDriver *>(driver);
    });
}

void onSimulators(AppFixture &app, const Project &project, const SimulatedBody &body)
{
    // Installed before the window makes its drivers, so that their timers run on it.
    testing::ManualTime time;
    SimulatorCameras sims(app);
    app.runWindow([&](MainWindow *window) {
        showProject(window, project);
        body(window, time);
    });
}

CameraConfig simCamera(const QString &name)
{
    CameraConfig camera = CameraConfig::defaults(Protocol::Simulator);
    camera.name = name;
    return camera;
}

Preset movePreset(const QString &name, const QString &cameraId, double seconds, double pan)
{
    Track track;
    track.cameraId = cameraId;
    Key a;
    a.value[Pan] = 0;
    a.value[Tilt] = 0;
    a.value[Zoom] = 0;
    // Starts as a copy, so tilt and zoom stay 0 and pan alone moves: with 5 seconds and pan 400
    // the second key is at t 5 with pan 400.
    Key b = a;
    b.t = seconds;
    b.value[Pan] = pan;
    track.insertKey(a);
    track.insertKey(b);
    Preset preset;
    preset.id = newId();
    preset.name = name;
    preset.tracks.append(track);
    return preset;
}

Project openingMove(double seconds)
{
    Project project;
    // The project and the preset's track take their id from this one object; otherwise the track
    // would name a camera the project lacks.
    const CameraConfig camera = simCamera(QStringLiteral("Stage left"));
    project.cameras = {camera};
    project.presets = {movePreset(QStringLiteral("Opening"), camera.id, seconds)};
    return project;
}

void showProject(MainWindow *window, const Project &project)
{
    window->project = project;
    window->applyProject();
}

QString runView(MainWindow *window)
{
    const auto tone = [](const QWidget *w) { return w->property("tone").toString(); };
    QString line =
        QStringLiteral("%1 [%2] | %3 (%4) [%5]")
            .arg(window->stateLabel->text(), tone(window->stateLabel), window->runButton->text(),
                 window->runButton->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                 tone(window->runButton));
    // isHidden() asks about the banner itself, whereas isVisible() is also false while a parent is
    // not shown.
    if (!window->runModeBanner->isHidden())
        line += QStringLiteral(" | %1 / %2")
                    .arg(window->runModeHeading->text(), window->runModeDetail->text());
    return line;
}

RunRecorder::RunRecorder(MainWindow *window)
{
    // Connected after the window's own handlers, so each line shows what they made of it.
    QObject::connect(
        window->executor, &Executor::stateChanged, &context, [this, window](Executor::State state) {
            lines.append(
                QString::fromLatin1(QMetaEnum::fromType<Executor::State>().valueToKey(state)) +
                QStringLiteral(": ") + runView(window));
        });
    // Shares one list with the state changes, so the order of the lines is the order of the
    // signals.
    QObject::connect(window->executor, &Executor::finished, &context, [this, window] {
        lines.append(QStringLiteral("finished: ") + runView(window));
    });
}

int logCount(MainWindow *window)
{
    const QString text = window->messageLog->toPlainText();
    // Splitting an empty text gives one empty part, so an empty log is counted apart as 0; "a\nb"
    // counts 2.
    return text.isEmpty() ? 0 : int(text.split(QLatin1Char('\n')).size());
}

QStringList logSince(MainWindow *window, int from)
{
    QStringList out;
    const QStringList lines = logLines(window);
    // Take `from` with logCount() before the action. With 2 and four lines now, the lines at index
    // 2 and 3 are returned.
    for (int i = from; i < lines.size(); ++i)
        out.append(lines[i].mid(10));
    return out;
}

} // namespace kr::test
