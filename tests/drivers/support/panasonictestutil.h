#pragma once

#include "drivers/cameradriver.h"
#include "model/cameraconfig.h"
#include "panasonicfakecamera.h"
#include "waitfor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>

#include <functional>
#include <memory>

namespace kr::test {

// A status-page fixture from the drivers' test data.
inline QByteArray panasonicFixture(const QString &name)
{
    QFile f(QStringLiteral(KR_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The commands the camera got from request `from` on, the status page left out.
inline QStringList panasonicCommandsFrom(const PanasonicFakeCamera &camera, int from)
{
    QStringList out;
    for (int i = from; i < camera.requests.size(); ++i) {
        const QString c = PanasonicFakeCamera::commandOf(camera.requests[i].path);
        if (c != QLatin1String("status"))
            out << c;
    }
    return out;
}

// Runs the event loop until the condition holds or the time is up. Unlike QTest::qWaitFor it
// never sleeps, so the drivers' 5 ms timers and the fake camera's arrival times stay true.
inline bool panasonicWaitFor(const std::function<bool()> &condition, int ms)
{
    return kr::testing::waitFor(condition, ms);
}

// A driver configuration named "Cam" that talks to a fake camera on loopback.
inline kr::CameraConfig panasonicConfig(int protocol, quint16 port)
{
    kr::CameraConfig config = kr::CameraConfig::defaults(protocol);
    config.name = "Cam";
    config.host = "127.0.0.1";
    config.port = port;
    return config;
}

// A Panasonic driver of type Driver on a fake camera that shows one status page; the driver's
// messages are recorded from the start.
template <typename Driver> struct PanasonicRig
{
    PanasonicFakeCamera camera;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<QSignalSpy> messages;

    PanasonicRig(const QByteArray &page, int protocol)
    {
        camera.statusPage = page;
        driver = std::make_unique<Driver>(panasonicConfig(protocol, camera.port()));
        messages = std::make_unique<QSignalSpy>(driver.get(), &kr::CameraDriver::message);
    }
    ~PanasonicRig()
    {
        if (driver)
            driver->close();
    }
    bool openOnline()
    {
        driver->open();
        return panasonicWaitFor([this] { return driver->online; }, 3000);
    }
    QStringList commandsFrom(int from) const { return panasonicCommandsFrom(camera, from); }
    bool idle()
    {
        return panasonicWaitFor([this] { return driver->lineIdle(); }, 3000);
    }
    // Messages given from index from on.
    QStringList messagesFrom(int from) const
    {
        QStringList out;
        for (int i = from; i < messages->size(); ++i)
            out << messages->at(i).at(0).toString();
        return out;
    }
    // Waits until the camera has got `count` commands (status pages left out) from `from` on.
    bool waitCommands(int from, int count, int ms = 3000)
    {
        return panasonicWaitFor([&] { return commandsFrom(from).size() >= count; }, ms);
    }
};

// Silences the camera and closes the driver: how long close took, in ms; *from is where the
// camera's requests after the close begin.
template <typename Driver> qint64 closeOnSilentCamera(PanasonicRig<Driver> &rig, int *from)
{
    PanasonicFakeCamera::Answer silent;
    silent.silent = true;
    rig.camera.always("", silent);
    *from = int(rig.camera.requests.size());
    QElapsedTimer clock;
    clock.start();
    rig.driver->close();
    return clock.elapsed();
}

// What a camera that refuses the requests matching match with status made of three rounds of
// op, each once the line was idle: the commands it got, the messages, and the changes of the
// online flag.
struct RefusalRounds
{
    bool idleEachTime = true;
    QStringList commands;
    QStringList messages;
    int onlineChanges = 0;
};

template <typename Driver, typename Op>
RefusalRounds refusalRounds(PanasonicRig<Driver> &rig, const QByteArray &match, int status,
                            const Op &op)
{
    PanasonicFakeCamera::Answer refused;
    refused.status = status;
    rig.camera.always(match, refused);
    RefusalRounds out;
    QSignalSpy online(rig.driver.get(), &kr::CameraDriver::onlineChanged);
    const int said = int(rig.messages->size());
    const int from = int(rig.camera.requests.size());
    for (int i = 0; i < 3; ++i) {
        op(*rig.driver);
        out.idleEachTime = rig.idle() && out.idleEachTime;
    }
    out.commands = rig.commandsFrom(from);
    out.messages = rig.messagesFrom(said);
    out.onlineChanges = int(online.size());
    return out;
}

} // namespace kr::test
