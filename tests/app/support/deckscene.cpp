#include "support/deckscene.h"

#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/fakedriver.h"

#include <QListWidget>

#include <cmath>

namespace kr::test {

namespace {

CameraConfig camera(const QString &name)
{
    CameraConfig c = CameraConfig::defaults(Protocol::Simulator);
    c.name = name;
    return c;
}

Track moveOf(const QString &cameraId)
{
    Track track;
    track.cameraId = cameraId;
    Key a;
    a.value[Pan] = 0;
    a.value[Tilt] = 0;
    a.value[Zoom] = 0;
    Key b = a;
    b.t = 4;
    b.value[Pan] = 500;
    track.insertKey(a);
    track.insertKey(b);
    return track;
}

Preset preset(const QString &name, const QList<QString> &cameraIds)
{
    Preset p;
    p.id = newId();
    p.name = name;
    for (const QString &id : cameraIds)
        p.tracks.append(moveOf(id));
    return p;
}

} // namespace

Project deckProject()
{
    Project project;
    project.cameras = {camera(QStringLiteral("Stage left")), camera(QStringLiteral("Centre")),
                       camera(QStringLiteral("Balcony"))};
    QuickPosition lectern;
    lectern.number = 2;
    lectern.name = QStringLiteral("Lectern");
    lectern.pan = 100;
    lectern.tilt = 50;
    lectern.zoom = 0;
    project.cameras[1].setQuickPosition(lectern);
    const QString left = project.cameras[0].id;
    const QString centre = project.cameras[1].id;
    project.presets = {preset(QStringLiteral("Opening"), {left}),
                       preset(QStringLiteral("Interview"), {left, centre}),
                       preset(QStringLiteral("Finale"), {left})};
    return project;
}

void showDeckProject(MainWindow *window)
{
    window->project = deckProject();
    window->applyProject();
    window->presetList->setCurrentRow(1);
    window->showCamera(window->project.cameras[1].id);
    driverAt(window, 2)->goOnline(false);
}

FakeDriver *driverAt(MainWindow *window, int camera)
{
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
        for (int ch = Pan; ch <= Zoom; ++ch)
            if (std::isfinite(track.keys.first().value[ch]))
                driver->report(ch, track.keys.first().value[ch]);
    }
    time->advance(0.05);
}

} // namespace kr::test
