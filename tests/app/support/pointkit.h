#pragma once

#include "model/project.h"
#include "support/appfixture.h"
#include "support/runkit.h" // showProject, logSince

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

namespace kr {
class MainWindow;
}

namespace kr::test {

// The window tests' fake camera, which also writes down the speed of a zoom move
// ("gotoZoom 300 4").
class PointDriver : public FakeDriver
{
    Q_OBJECT
public:
    using FakeDriver::FakeDriver;
    using FakeDriver::gotoZoom;
    void gotoZoom(double zoom, int speed) override;
};

// Makes the app's windows build PointDrivers (still listed in app.drivers).
void usePointDrivers(AppFixture &app);

using ValueList = QList<QPair<int, double>>;

CameraConfig namedCamera(int protocol, const QString &name);
Key keyAt(double t, const ValueList &values);
// A track over the default pan, tilt and zoom with keys made by keyAt.
Track trackOf(const QString &cameraId, const QList<Key> &keys);
Preset presetOf(const QString &name, const QList<Track> &tracks);

// The window's fake camera of a project camera.
FakeDriver *driverOf(MainWindow *window, const QString &cameraId);
// The camera reports these values now.
void report(FakeDriver *driver, const ValueList &values);

// What a popup menu showed, and the entry chosen in it.
struct MenuSeen
{
    QStringList texts;
    QList<bool> enabled;
    bool shown = false;
};

// Answers the next popup menu from inside its own loop: notes its entries, then triggers the
// entry with that text (none: closes it).
class MenuAnswerer
{
public:
    explicit MenuAnswerer(const QString &choose = QString());
    ~MenuAnswerer();
    MenuSeen seen;

private:
    QString choice;
    QTimer *timer;
};

} // namespace kr::test
