#pragma once

#include "panasonicfakecamera.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <functional>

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
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    bool met = condition();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = condition();
        if (met || clock.elapsed() >= ms)
            loop.quit();
    });
    if (!met) {
        poll.start();
        loop.exec();
    }
    return met;
}

// Runs the event loop for a while.
inline void panasonicWait(int ms)
{
    panasonicWaitFor([] { return false; }, ms);
}

} // namespace kr::test
