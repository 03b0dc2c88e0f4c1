/*
 * A driver that turns each command into a line of text for record(), so that calls and their
 * arguments can be compared as strings. Limits, unsupported values of ch and model defaults come
 * from members a test fills in, with the base class supplying the limits that were not overridden.
 */
#include "recordingdriver.h"

namespace kr::test {

namespace {

// Ten significant digits hide binary rounding: 0.1 + 0.2 is recorded as "0.3" and 12.50 as "12.5",
// so expected strings must use this short form.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

RecordingDriver::RecordingDriver(const CameraConfig &config, QObject *parent)
    : CameraDriver(config, parent)
{
    // NaN marks a limit that is not overridden; zero could not, as it may be a real limit.
    minimumOverride.fill(std::numeric_limits<double>::quiet_NaN());
    maximumOverride.fill(std::numeric_limits<double>::quiet_NaN());
}

void RecordingDriver::open()
{
    record("open()");
}

void RecordingDriver::close()
{
    record("close()");
}

void RecordingDriver::drivePanTilt(int panStep, int tiltStep)
{
    record(QString("drivePanTilt(%1, %2)").arg(panStep).arg(tiltStep));
}

void RecordingDriver::driveZoom(int step)
{
    record(QString("driveZoom(%1)").arg(step));
}

void RecordingDriver::driveFocus(int step)
{
    record(QString("driveFocus(%1)").arg(step));
}

void RecordingDriver::stopAll()
{
    record("stopAll()");
}

void RecordingDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    record(QString("gotoPanTilt(%1, %2, %3, %4)")
               .arg(num(pan), num(tilt))
               .arg(panSpeed)
               .arg(tiltSpeed));
}

void RecordingDriver::home()
{
    record("home()");
}

void RecordingDriver::gotoZoom(double zoom)
{
    record(QString("gotoZoom(%1)").arg(num(zoom)));
}

void RecordingDriver::gotoFocus(double focus)
{
    record(QString("gotoFocus(%1)").arg(num(focus)));
}

void RecordingDriver::setIris(int v)
{
    record(QString("setIris(%1)").arg(v));
}

void RecordingDriver::setManualFocus(bool manual)
{
    // Besides being recorded, the mode is stored at once, with no camera to confirm it.
    manualFocus = manual;
    record(QString("setManualFocus(%1)").arg(manual ? "true" : "false"));
}

void RecordingDriver::setExposureMode(int mode)
{
    record(QString("setExposureMode(%1)").arg(mode));
}

void RecordingDriver::requestLook()
{
    record("requestLook()");
}

void RecordingDriver::setWhiteBalanceMode(int mode)
{
    record(QString("setWhiteBalanceMode(%1)").arg(mode));
}

void RecordingDriver::setLook(int ch, double v)
{
    record(QString("setLook(%1, %2)").arg(ch).arg(num(v)));
}

void RecordingDriver::probe(int ch)
{
    record(QString("probe(%1)").arg(ch));
}

void RecordingDriver::requestPosition(int ch)
{
    record(QString("requestPosition(%1)").arg(ch));
}

double RecordingDriver::minimum(int ch) const
{
    // The range test comes first because ch indexes the array: -1 or 17 goes to the base class, as
    // does an entry still NaN.
    if (ch >= 0 && ch < 17 && !std::isnan(minimumOverride[ch]))
        return minimumOverride[ch];
    return CameraDriver::minimum(ch);
}

double RecordingDriver::maximum(int ch) const
{
    if (ch >= 0 && ch < 17 && !std::isnan(maximumOverride[ch]))
        return maximumOverride[ch];
    return CameraDriver::maximum(ch);
}

bool RecordingDriver::unsupported(int ch) const
{
    // A ch outside 0 to 16 counts as supported, and the base class is not asked.
    return ch >= 0 && ch < 17 && lacks[ch];
}

void RecordingDriver::applyModelDefaults(CameraConfig &config)
{
    // With no callback set, the configuration stays as it was passed in.
    if (modelDefaults)
        modelDefaults(config);
}

} // namespace kr::test
