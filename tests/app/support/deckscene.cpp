/*
 * Builds a fixed scene of three cameras and three presets and brings a window into a known state
 * on it. onDeckProject() ties the steps together: it starts the window through the fixture, shows
 * the project and hands the body the driver of the middle camera. Cameras are addressed by their
 * index in the project, so the order in deckProject() is part of what the other functions rely on.
 */
#include "support/deckscene.h"

#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/fakedriver.h"
#include "support/runkit.h"

#include <QListWidget>

#include <cmath>

namespace kr::test {

Project deckProject()
{
    Project project;
    project.cameras = {simCamera(QStringLiteral("Stage left")), simCamera(QStringLiteral("Centre")),
                       simCamera(QStringLiteral("Balcony"))};
    QuickPosition lectern;
    lectern.number = 2;
    lectern.name = QStringLiteral("Lectern");
    lectern.pan = 100;
    lectern.tilt = 50;
    lectern.zoom = 0;
    project.cameras[1].setQuickPosition(lectern);
    const QString left = project.cameras[0].id;
    const QString centre = project.cameras[1].id;
    Preset interview = movePreset(QStringLiteral("Interview"), left, 4, 500);
    // A nameless preset is built only to take its one track; the preset itself is thrown away.
    interview.tracks.append(movePreset(QString(), centre, 4, 500).tracks.first());
    project.presets = {movePreset(QStringLiteral("Opening"), left, 4, 500), interview,
                       movePreset(QStringLiteral("Finale"), left, 4, 500)};
    return project;
}

void showDeckProject(MainWindow *window)
{
    // The project goes in first, because the lines below look up rows and camera ids in it: row 1
    // is "Interview", camera 1 "Centre", camera 2 "Balcony".
    showProject(window, deckProject());
    window->presetList->setCurrentRow(1);
    window->showCamera(window->project.cameras[1].id);
    driverAt(window, 2)->goOnline(false);
}

void onDeckProject(AppFixture &app,
                   const std::function<void(MainWindow *window, FakeDriver *centre)> &body)
{
    app.runWindow([&body](MainWindow *window) {
        showDeckProject(window);
        body(window, driverAt(window, 1));
    });
}

FakeDriver *driverAt(MainWindow *window, int camera)
{
    // Gives null when the window's driver is not a FakeDriver; the index must be within the
    // project's cameras.
    return qobject_cast<FakeDriver *>(window->driverFor(window->project.cameras.at(camera).id));
}

void reportStart(MainWindow *window)
{
    testing::ManualTime *time = testing::ManualTime::current();
    // Reports count only when they are newer than the start of the cue.
    time->advance(0.1);
    for (const Track &track : window->executor->preset().tracks) {
        auto *driver = qobject_cast<FakeDriver *>(window->driverFor(track.cameraId));
        if (!driver || track.keys.isEmpty())
            continue;
        // A channel without a finite value in the first key is not reported. In "Interview" both
        // "Stage left" and "Centre" report pan 0, the value of their key at 0 s.
        for (int ch = Pan; ch <= Zoom; ++ch)
            if (std::isfinite(track.keys.first().value[ch]))
                driver->report(ch, track.keys.first().value[ch]);
    }
    time->advance(0.05);
}

} // namespace kr::test
