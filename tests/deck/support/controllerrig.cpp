/*
 * Drives a real controller from a fake backend, with the rig standing in for the program. Tests
 * push device lists and input reports in through the backend, the controller answers through the
 * callbacks set up here, and the shared log keeps what both sides did in one sequence.
 */
#include "support/controllerrig.h"

namespace kr::deck::test {

ControllerRig::ControllerRig()
{
    auto fake = std::make_unique<FakeBackend>(log);
    // Taken before the move below: the controller owns the backend, and this pointer is valid only
    // as long as the controller lives.
    backend = fake.get();
    Callbacks callbacks;
    callbacks.keyLook = [this](const QString &action) {
        lookedUp << action;
        if (looks.contains(action))
            return looks.value(action);
        KeyLook look;
        look.title = action;
        return look;
    };
    callbacks.onKey = [this](const QString &action, bool pressed) {
        *log << QStringLiteral("key %1 %2").arg(action, pressed ? "down" : "up");
        // Runs after the key line is logged, so anything it sets off appears later in the log.
        if (onKey)
            onKey(action, pressed);
    };
    callbacks.dialLook = [this](const QString &action) {
        return dialLooks.value(action, DialLook{action, QStringLiteral("0"), Qt::white});
    };
    callbacks.onDial = [this](const QString &action, int steps) {
        *log << QStringLiteral("dial %1 %2").arg(action).arg(steps);
    };
    callbacks.screenLook = [this] { return screen; };
    controller = std::make_unique<Controller>(std::move(fake), callbacks);
}

void ControllerRig::enable(Settings settings)
{
    settings.enabled = true;
    controller->applySettings(settings);
}

void ControllerRig::plug(const QList<DeviceInfo> &devices)
{
    // Devices made by this pass are those from this index on, so decks opened earlier do not
    // report opening twice.
    const int before = int(backend->made.size());
    backend->report(devices);
    for (int i = before; i < backend->made.size(); ++i)
        if (FakeDevice *d = backend->made.at(i))
            emit d->opened();
}

FakeDevice *ControllerRig::plugOne(ModelKind model, const QString &path)
{
    plug({deviceInfo(model, path)});
    return device(path);
}

void ControllerRig::input(const QString &path, const QByteArray &report)
{
    if (FakeDevice *d = device(path))
        emit d->inputReport(report);
}

void ControllerRig::press(const QString &path, const QList<int> &pressed)
{
    if (FakeDevice *d = device(path))
        input(path, keyReport(modelInfo(d->info().model), pressed));
}

QStringList ControllerRig::takeLookedUp()
{
    return std::exchange(lookedUp, {});
}

QStringList ControllerRig::takeLog()
{
    // The log itself stays whole and only the mark moves: with 5 lines and 3 taken, this returns
    // the last 2.
    const QStringList out = log->mid(logTaken);
    logTaken = int(log->size());
    return out;
}

} // namespace kr::deck::test
