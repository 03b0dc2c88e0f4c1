/*
 * Supplies the starting values of a camera for each protocol and keeps them consistent when the
 * protocol changes. defaults builds a complete configuration in layers, later ones overwriting
 * earlier ones, and setProtocol builds a fresh one the same way to copy tables and ranges from it.
 * The speed tables filled here are what speedStepFor searches to turn a distance and a time into a
 * speed step. The remaining methods manage the numbered quick positions, at most one for each
 * number when they are stored through setQuickPosition.
 */
#include "model/cameraconfig.h"

#include "model/bilingual.h"

#include <QUuid>

#include <cmath>

namespace kr {

// An unknown protocol gives a null string. The language is looked up at each call, so the result
// should not be cached across a language change.
QString protocolName(int protocol)
{
    switch (protocol) {
    case Protocol::ViscaUdp:
        return bilingual("VISCA over IP (UDP)", "VISCA over IP（UDP）");
    case Protocol::ViscaTcp:
        return bilingual("IP VISCA (TCP)", "IP VISCA（TCP）");
    case Protocol::Simulator:
        return bilingual("Simulator", "シミュレーター");
    case Protocol::PanasonicUe4:
        return bilingual("Panasonic HTTP (AW-UE4)", "Panasonic HTTP（AW-UE4）");
    case Protocol::PanasonicPtz:
        return bilingual("Panasonic HTTP (PTZ)", "Panasonic HTTP（首振り）");
    default:
        return QString();
    }
}

int defaultPort(int protocol)
{
    switch (protocol) {
    case Protocol::ViscaUdp:
        return 52381;
    case Protocol::ViscaTcp:
        return 5678;
    case Protocol::PanasonicUe4:
    case Protocol::PanasonicPtz:
        return 80;
    default:
        // The simulator also ends here: it has no network port.
        return 0;
    }
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Spaces the speeds by a constant factor, so slow steps lie close together and fast ones far
// apart. With 8 steps from 600 to 6000 each step is about 1.39 times the one before, so the second
// is about 834. slowest must not be zero, as it is a divisor; a single step gets slowest.
ChannelCalibration ChannelCalibration::geometric(int minLevel, int steps, double slowest,
                                                 double fastest)
{
    ChannelCalibration c;
    c.minLevel = minLevel;
    if (steps <= 0)
        return c;
    c.speeds.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        const double exponent = steps > 1 ? double(i) / double(steps - 1) : 0.0;
        c.speeds.append(slowest * std::pow(fastest / slowest, exponent));
    }
    return c;
}

namespace {

bool isVisca(int protocol)
{
    return protocol == Protocol::ViscaUdp || protocol == Protocol::ViscaTcp;
}

} // namespace

bool isPanasonic(int protocol)
{
    return protocol == Protocol::PanasonicUe4 || protocol == Protocol::PanasonicPtz;
}

// The order of the blocks matters: geometric tables come first, every protocol but the simulator
// then gets the fixed tables, and the two HTTP protocols replace what differs for them. A value
// they do not set, such as the tilt range of the first one, stays from the earlier layers.
CameraConfig CameraConfig::defaults(int protocol)
{
    CameraConfig cam;
    cam.id = newId();
    cam.protocol = protocol;
    cam.port = defaultPort(protocol);
    const bool sim = protocol == Protocol::Simulator;
    cam.name = sim ? bilingual("Virtual camera", "仮想カメラ") : bilingual("Camera", "カメラ");
    if (sim)
        cam.host = QStringLiteral("sim");

    auto &cal = cam.calibration;
    cal[Pan] = ChannelCalibration::geometric(1, 24, 20.16, 576);
    cal[Tilt] = ChannelCalibration::geometric(1, 20, 41.76, 432);
    cal[Zoom] = ChannelCalibration::geometric(0, 8, 600, 6000);
    cal[Focus] = ChannelCalibration::geometric(0, 16, 150, 4000);
    cal[Iris].minLevel = 0;

    if (!sim) {
        // Fixed tables measured on a typical VISCA head; they replace the geometric guesses.
        cal[Pan].speeds = {11,  22,  33,  44,  55,  65,  82,  104, 126, 155, 185, 240,
                           253, 295, 340, 389, 440, 502, 560, 648, 735, 785, 855, 915};
        cal[Pan].inverted = true;
        cal[Tilt].speeds = {8,   15,  23,  30,  37,  45,  56,  72,  86,  105,
                            128, 139, 191, 210, 239, 290, 296, 350, 431, 452};
        cal[Zoom].speeds = {780, 966, 1266, 1771, 2011, 2451, 3159, 3492};
        cal[Focus].speeds = QList<double>(16, 61.0);
        cal[Focus].inverted = true;
        cal[Focus].byPosition = 480;
    }

    cam.rangeMin[Pan] = -2448;
    cam.rangeMin[Tilt] = -432;
    cam.rangeMin[Zoom] = 0;
    cam.rangeMin[Focus] = 0;
    cam.rangeMin[Iris] = 0;
    cam.rangeMax[Pan] = 2448;
    cam.rangeMax[Tilt] = 1296;
    cam.rangeMax[Zoom] = sim ? 16384 : 14937;
    cam.rangeMax[Focus] = sim ? 16384 : 2157;
    cam.rangeMax[Iris] = 12;
    // Relies on the enum order: the channels before ColorTemp got their ranges above, the rest
    // take the model's general limits.
    for (int c = ColorTemp; c < ChannelCount; ++c) {
        cam.rangeMin[c] = channelMin(c);
        cam.rangeMax[c] = channelMax(c);
    }

    if (protocol == Protocol::PanasonicPtz) {
        // geometric returns a new object, which also drops the inverted and byPosition settings
        // made by the fixed tables.
        cal[Pan] = ChannelCalibration::geometric(1, 24, 5.76, 864);
        cal[Tilt] = ChannelCalibration::geometric(1, 24, 5.76, 864);
        cal[Zoom] = ChannelCalibration::geometric(1, 24, 300, 5000);
        cal[Focus] = ChannelCalibration::geometric(1, 12, 30, 900);
        cam.rangeMin[Pan] = -2520;
        cam.rangeMax[Pan] = 2520;
        cam.rangeMax[Zoom] = 16380;
        cam.rangeMax[Focus] = 2730;
        cam.rangeMax[Iris] = 100;
    } else if (protocol == Protocol::PanasonicUe4) {
        // A few fixed speeds that count as measured: there is nothing to calibrate.
        cal[Pan].speeds = {75, 225, 375};
        cal[Tilt].speeds = {50, 150, 250};
        cal[Zoom].speeds = {187.5, 3125};
        // Focus is reset as a whole to drop its table and byPosition. The other channels only had
        // their speeds replaced, so the loop must set their level and direction too.
        cal[Focus] = ChannelCalibration();
        for (int c = Pan; c <= Focus; ++c) {
            cal[c].minLevel = 1;
            cal[c].inverted = false;
            cal[c].measured = true;
            cal[c].delay = 0.045;
        }
        cam.rangeMin[Pan] = -400;
        cam.rangeMax[Pan] = 400;
        cam.rangeMin[Tilt] = -225;
        cam.rangeMax[Tilt] = 225;
        cam.rangeMax[Zoom] = 1000;
        for (int c : {Focus, Iris, RGain, BGain, Hue})
            cam.unsupported[c] = true;
    }
    return cam;
}

// Replaces tables and ranges only; id, name, host and port stay. Changes between the two VISCA
// protocols, or from VISCA to the simulator, keep the whole calibration.
void CameraConfig::setProtocol(int newProtocol)
{
    if (newProtocol == protocol)
        return;
    const int old = protocol;
    protocol = newProtocol;
    // Here even measured channels are replaced, since their speeds and ranges belong to another
    // scale of units and steps.
    if (isPanasonic(old) || isPanasonic(newProtocol)) {
        const CameraConfig d = defaults(newProtocol);
        calibration = d.calibration;
        rangeMin = d.rangeMin;
        rangeMax = d.rangeMax;
        unsupported = d.unsupported;
    } else if (old == Protocol::Simulator && isVisca(newProtocol)) {
        // The simulator's tables and directions would drive a real head the wrong way;
        // only what a calibration measured is worth keeping.
        const CameraConfig d = defaults(newProtocol);
        for (int c = Pan; c <= Focus; ++c) {
            if (calibration[c].measured)
                continue;
            calibration[c] = d.calibration[c];
            rangeMin[c] = d.rangeMin[c];
            rangeMax[c] = d.rangeMax[c];
        }
    }
}

// The pointer leads into the list, so it must not be kept across setQuickPosition or
// removeQuickPosition.
QuickPosition *CameraConfig::findQuickPosition(int number)
{
    for (QuickPosition &q : quick) {
        if (q.number == number)
            return &q;
    }
    return nullptr;
}

const QuickPosition *CameraConfig::findQuickPosition(int number) const
{
    for (const QuickPosition &q : quick) {
        if (q.number == number)
            return &q;
    }
    return nullptr;
}

void CameraConfig::setQuickPosition(const QuickPosition &position)
{
    // Removing first keeps the number unique; a replaced position moves to the end of the list.
    removeQuickPosition(position.number);
    quick.append(position);
}

void CameraConfig::removeQuickPosition(int number)
{
    quick.removeIf([number](const QuickPosition &q) { return q.number == number; });
}

// Finds the slowest step that makes the move in the given time. Steps count from 1, whatever
// minLevel is, and the table must rise for the first match to be the slowest. An invalid channel
// gives 1.
int CameraConfig::speedStepFor(int channel, double from, double to, double seconds) const
{
    if (channel < 0 || channel >= ChannelCount)
        return 1;
    // A zoom that stops short of its range ends runs on step 1.
    if (channel == Zoom && to > rangeMin[Zoom] && to < rangeMax[Zoom])
        return 1;
    const QList<double> &speeds = calibration[channel].speeds;
    // The 2 per cent allowance avoids a faster step for a tiny shortfall. With the fixed pan
    // table, 940 units in 5 s need 921.2; step 11 at 185 covers 925 and is chosen, while the full
    // 940 would take step 12.
    const double need = 0.98 * std::fabs(to - from);
    for (int i = 0; i < speeds.size(); ++i) {
        if (need <= seconds * speeds[i])
            return i + 1;
    }
    // No step is fast enough, so the top one is used, as also for a real distance in zero time. An
    // empty table gives 1.
    return std::max<int>(1, int(speeds.size()));
}

} // namespace kr
