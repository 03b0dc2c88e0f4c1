/*
 * Supplies what window tests about presets need: cameras that log, short builders for keys, tracks
 * and presets, and an automatic answer to a popup menu. The builders chain, keyAt() feeding
 * trackOf() and that feeding presetOf(), while driverOf() and report() reach a window's camera and
 * feed it positions.
 */
#include "support/pointkit.h"

#include "app/devicefactories.h"
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

namespace kr::test {

void PointDriver::gotoZoom(double zoom, int speed)
{
    calls.append(QStringLiteral("gotoZoom %1 %2").arg(zoom).arg(speed));
}

void usePointDrivers(AppFixture &app)
{
    // Holds the fixture by reference, so the fixture has to outlive any window that still makes
    // cameras.
    testing::setDriverFactory([&app](const CameraConfig &camera, QObject *parent) {
        auto *driver = new PointDriver(camera, parent);
        app.drivers.append(driver);
        return driver;
    });
}

CameraConfig namedCamera(int protocol, const QString &name)
{
    CameraConfig camera = CameraConfig::defaults(protocol);
    camera.name = name;
    if (protocol != Protocol::Simulator)
        camera.host = QStringLiteral("10.0.0.9");
    return camera;
}

Key keyAt(double t, const ValueList &values)
{
    Key key;
    key.t = t;
    for (const auto &[ch, v] : values)
        key.value[ch] = v;
    return key;
}

Track trackOf(const QString &cameraId, const QList<Key> &keys)
{
    Track track;
    track.cameraId = cameraId;
    for (const Key &key : keys)
        track.insertKey(key);
    return track;
}

Preset presetOf(const QString &name, const QList<Track> &tracks)
{
    Preset preset;
    preset.id = newId();
    preset.name = name;
    preset.tracks = tracks;
    return preset;
}

FakeDriver *driverOf(MainWindow *window, const QString &cameraId)
{
    // Null when the camera's driver is of another class.
    return qobject_cast<FakeDriver *>(window->drivers.value(cameraId));
}

void report(FakeDriver *driver, const ValueList &values)
{
    for (const auto &[ch, v] : values)
        driver->report(ch, v);
}

MenuAnswerer::MenuAnswerer(const QString &choose) : choice(choose), timer(new QTimer)
{
    // Create the answerer before the menu opens: exec() blocks the caller, but the timer still
    // ticks in the menu's nested event loop.
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // The flag allows one answer per object; later menus are left alone.
        if (!menu || seen.shown)
            return;
        seen.shown = true;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            seen.texts.append(action->text());
            seen.enabled.append(action->isEnabled());
            // A disabled or missing choice leaves chosen null, so the menu is closed.
            if (action->text() == choice && action->isEnabled())
                chosen = action;
        }
        if (chosen) {
            // As the keyboard does it, so that exec() returns the entry.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    timer->start();
}

MenuAnswerer::~MenuAnswerer()
{
    // Ends the connection too, whose lambda uses this object.
    delete timer;
}

} // namespace kr::test
