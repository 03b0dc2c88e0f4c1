#pragma once

#include "deck/controller.h"
#include "support/fakebackend.h"
#include "support/inputreports.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace kr::deck::test {

// A controller on a fake backend, with callbacks that play the program: every key looks
// like its action's name unless looks says otherwise, and every call is logged.
class ControllerRig
{
public:
    ControllerRig();
    // The controller goes first: its shutdown still calls the callbacks.
    ~ControllerRig() { controller.reset(); }
    ControllerRig(const ControllerRig &) = delete;
    ControllerRig &operator=(const ControllerRig &) = delete;

    // Enables the support with that settings record (enabled is set).
    void enable(Settings settings = {});
    // One enumeration pass, then every new device reports that it opened.
    void plug(const QList<DeviceInfo> &devices);
    // Plugs one deck of that model and returns it, opened.
    FakeDevice *plugOne(ModelKind model, const QString &path = QStringLiteral("/dev/hidraw0"));
    FakeDevice *device(const QString &path) const { return backend->device(path); }
    // Sends an input report from the device at path, as its reader would.
    void input(const QString &path, const QByteArray &report);
    void press(const QString &path, const QList<int> &pressed);

    // The program's actions whose looks the last refreshes asked for, and forgets them.
    QStringList takeLookedUp();
    // The log lines since the last call.
    QStringList takeLog();

    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    FakeBackend *backend = nullptr;
    std::unique_ptr<Controller> controller;
    QHash<QString, KeyLook> looks;
    QHash<QString, DialLook> dialLooks;
    ScreenLook screen;
    QStringList lookedUp;
    // Runs inside onKey before it is logged, for callbacks that act.
    std::function<void(const QString &action, bool pressed)> onKey;

private:
    int logTaken = 0;
};

} // namespace kr::deck::test
