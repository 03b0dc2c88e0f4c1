/*
 * Couples a ViscaDriver to a ViscaFakeCamera and gives tests ways to wait for both. The
 * constructor takes port and protocol from the camera, openAs sets the version answer and waits
 * for identification, and commandsUntilMarker reads the camera's log. The waits run the event
 * loop, since the camera answers from it.
 */
#include "viscarig.h"

#include "waitfor.h"

#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

namespace kr::testing {

QByteArray genericVersion()
{
    return versionAnswer(0x0020, 0x0001);
}
QByteArray sonyVersion()
{
    return versionAnswer(0x0001, 0x051C);
}
QByteArray extendedVersion()
{
    return versionAnswer(0x0001, 0x051F);
}
QByteArray fmkVersion()
{
    return versionAnswer(0x0220, 0x0950);
}

QByteArray kindVersion(const QString &kind)
{
    if (kind == QLatin1String("sony"))
        return sonyVersion();
    if (kind == QLatin1String("extended"))
        return extendedVersion();
    if (kind == QLatin1String("fmk"))
        return fmkVersion();
    // A name that matches none of the above also ends up here.
    return genericVersion();
}

QList<QByteArray> hexList(const char *text)
{
    QList<QByteArray> out;
    for (const QByteArray &part : QByteArray(text).split('|'))
        if (!part.trimmed().isEmpty())
            out.append(hexBytes(part.trimmed().constData()));
    return out;
}

QList<double> reports(const QSignalSpy &spy, int ch)
{
    QList<double> out;
    for (const QList<QVariant> &args : spy)
        if (args[0].toInt() == ch)
            out.append(args[1].toDouble());
    return out;
}

ViscaRig::ViscaRig(ViscaFakeCamera::Transport transport, int address) : camera(transport)
{
    config = CameraConfig::defaults(camera.protocol());
    config.name = QStringLiteral("Cam A");
    config.host = QStringLiteral("127.0.0.1");
    config.port = camera.port();
    config.address = address;
    config.calibration[Pan] = ChannelCalibration::geometric(1, 24, 10, 900);
    config.calibration[Tilt] = ChannelCalibration::geometric(1, 24, 10, 900);
    config.calibration[Zoom] = ChannelCalibration::geometric(0, 24, 60, 6000);
    config.calibration[Focus] = ChannelCalibration::geometric(0, 16, 150, 4000);
    driver = std::make_unique<ViscaDriver>(config);
    if (camera.inMemory())
        driver->setLink(camera.memoryLink());
}

ViscaRig::~ViscaRig()
{
    // The driver goes first, while the camera it talks to still exists.
    driver.reset();
}

bool ViscaRig::openAs(const QByteArray &version)
{
    // Must be in the table before open, so that the first version inquiry already gets it.
    camera.answers.insert(hexBytes("00 02"), version);
    QSignalSpy identified(driver.get(), &CameraDriver::identified);
    driver->open();
    if (!waitFor([&] { return identified.count() > 0; }, 3000))
        return false;
    return waitIdle();
}

bool ViscaRig::waitIdle(int timeoutMs)
{
    return waitFor([this] { return driver->lineIdle(); }, timeoutMs);
}

QList<QByteArray> ViscaRig::commandsUntilMarker(int mark)
{
    const QByteArray marker = hexBytes("01 06 04");
    // The log may already end with an earlier home command. Only a list that has grown and ends
    // with the marker proves that the new one arrived.
    const int before = int(camera.commands(mark).size());
    driver->home();
    QList<QByteArray> got;
    const bool arrived = waitFor(
        [&] {
            got = camera.commands(mark);
            return got.size() > before && got.last() == marker;
        },
        3000);
    if (!arrived)
        return {QByteArrayLiteral("marker never arrived")};
    // The last entry is the marker itself, not one of the commands under test.
    if (!got.isEmpty())
        got.removeLast();
    return got;
}

} // namespace kr::testing
