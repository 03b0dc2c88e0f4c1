/*
 * Holds the part of a camera driver that does not depend on the protocol: channel limits, speed
 * steps, the cache of reported values and the choice of camera modes. Derived drivers report what
 * the camera answers through reportPosition, setOnline and rememberWhiteBalanceMode. In the other
 * direction applyModes and applyLook decide what a move needs and send it through virtual setters
 * such as setExposureMode and setLook.
 */
#include "drivers/cameradriver.h"

#include "model/channels.h"
#include "model/project.h"

#include <QJsonObject>

#include <cmath>
#include <cstdlib>

namespace kr {

namespace {

bool validChannel(int ch)
{
    return ch >= 0 && ch < ChannelCount;
}

} // namespace

CameraDriver::CameraDriver(const CameraConfig &config, QObject *parent)
    : QObject(parent), config(config)
{}

CameraDriver::~CameraDriver() = default;

void CameraDriver::gotoZoom(double zoom, int speed)
{
    Q_UNUSED(speed);
    gotoZoom(zoom);
}

double CameraDriver::minimum(int ch) const
{
    switch (ch) {
    case ColorTemp:
        return 2400;
    case Saturation:
        return 60;
    default:
        return 0;
    }
}

double CameraDriver::maximum(int ch) const
{
    switch (ch) {
    case Iris:
        return irisMax;
    case ColorTemp:
        return 7100;
    case Brightness:
    case Hue:
        return 14;
    case Gain:
        return gainMax;
    case Shutter:
        return 16;
    default:
        return channelMax(ch);
    }
}

double CameraDriver::clampToRange(int ch, double v) const
{
    // The maximum wins when a driver's minimum lies above its maximum.
    const double hi = maximum(ch);
    const double lo = minimum(ch);
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

// Uses the virtual limits, so a driver with a narrower range gets the channel default moved into
// that range.
double CameraDriver::neutral(int ch) const
{
    return clampToRange(ch, channelDefault(ch));
}

bool CameraDriver::unsupported(int ch) const
{
    Q_UNUSED(ch);
    return false;
}

void CameraDriver::applyModelDefaults(CameraConfig &config)
{
    Q_UNUSED(config);
}

int CameraDriver::speedSteps(int ch) const
{
    if (!validChannel(ch))
        return 0;
    return int(config.calibration[ch].speeds.size());
}

int CameraDriver::direction(int ch, int step) const
{
    if (step == 0)
        return 0;
    const int sign = step > 0 ? 1 : -1;
    if (validChannel(ch) && config.calibration[ch].inverted)
        return -sign;
    return sign;
}

// The sign of step is ignored; direction supplies it. With minLevel 1 and 8 speeds, step -3 gives
// 1 + 3 - 1 = 3 and step 12 counts as 8. With fewer than two speeds the result is minLevel for any
// step.
int CameraDriver::viscaSpeed(int ch, int step) const
{
    if (!validChannel(ch))
        return 0;
    const ChannelCalibration &cal = config.calibration[ch];
    int steps = int(cal.speeds.size());
    if (steps < 2)
        steps = 1;
    int magnitude = std::abs(step);
    if (magnitude < 1)
        magnitude = 1;
    if (magnitude > steps)
        magnitude = steps;
    return cal.minLevel + magnitude - 1;
}

void CameraDriver::reportPosition(int ch, double v, double time)
{
    // The cache is filled before the signal, so a directly connected slot already reads the new
    // value. An invalid channel is not stored, but is still signalled.
    if (validChannel(ch)) {
        known[ch] = true;
        value[ch] = v;
        sampleTime[ch] = time;
    }
    emit positionReceived(ch, v, time);
}

void CameraDriver::setOnline(bool isOnline)
{
    if (online == isOnline)
        return;
    // Set before the signal, so that slots see the new state and a nested call with the same value
    // ends at the check above.
    online = isOnline;
    emit onlineChanged(isOnline);
}

void CameraDriver::rememberWhiteBalanceMode(int mode)
{
    whiteBalanceMode = mode;
    if (mode != WhiteBalanceMode::Temperature)
        known[ColorTemp] = false;
}

void CameraDriver::applyModes(const bool used[ChannelCount], int wantedExposure,
                              int wantedWhiteBalance)
{
    using namespace ExposureMode;
    if (used[Focus])
        setManualFocus(true);

    if (wantedExposure == None || wantedExposure == Other) {
        // The move does not name a mode: pick the one under which its channels take effect.
        if (used[Gain] || used[Shutter]) {
            if (exposureMode != Manual)
                setExposureMode(Manual);
        } else if (used[Iris]) {
            // Manual mode is kept for an iris move unless the gain limit is used as well.
            if (exposureMode != Manual || used[GainLimit])
                setExposureMode(IrisPriority);
        }
    } else if (wantedExposure >= Auto && wantedExposure <= Manual &&
               wantedExposure != exposureMode) {
        // A mode named by the move takes precedence over the choice by channels, and is sent only
        // when it differs from the current one.
        setExposureMode(wantedExposure);
    }

    // Colour gains need manual white balance and win over a wanted Auto. Wanted modes other than
    // Auto are not set here.
    if (used[RGain] || used[BGain])
        setWhiteBalanceMode(WhiteBalanceMode::Manual);
    else if (wantedWhiteBalance == WhiteBalanceMode::Auto &&
             whiteBalanceMode != WhiteBalanceMode::Auto)
        setWhiteBalanceMode(WhiteBalanceMode::Auto);
}

void CameraDriver::applyLook(int ch, double v)
{
    if (!validChannel(ch) || config.unsupported[ch])
        return;
    if (ch == Iris) {
        setIris(int(std::lround(v)));
        return;
    }
    if (ch < ColorTemp)
        return;
    // Clamping comes after rounding, so that rounding cannot carry the value past a limit.
    setLook(ch, clampToRange(ch, roundValue(ch, v)));
}

bool CameraDriver::adjustConfig(CameraConfig &camera)
{
    // A change is whatever the project file would store differently.
    const QJsonObject before = camera.toJson();

    // The defaults go into a copy, so only the fields picked below reach the caller's camera.
    CameraConfig model = camera;
    applyModelDefaults(model);

    for (int ch = 0; ch < ChannelCount; ++ch) {
        // The mark is only set, never cleared, so a channel already marked unsupported stays so.
        if (unsupported(ch))
            camera.unsupported[ch] = true;
        // Speed table and range are replaced together, and a measured channel keeps both.
        if (isMotionChannel(ch) && !camera.calibration[ch].measured) {
            camera.calibration[ch] = model.calibration[ch];
            camera.rangeMin[ch] = model.rangeMin[ch];
            camera.rangeMax[ch] = model.rangeMax[ch];
        }
    }

    return camera.toJson() != before;
}

} // namespace kr
