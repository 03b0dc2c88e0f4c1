#pragma once

#include "panasonicfakecamera.h"

#include <QFile>
#include <QStringList>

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

} // namespace kr::test
