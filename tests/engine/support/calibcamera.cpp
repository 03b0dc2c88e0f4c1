/*
 * Stands in for a camera driver without any device: it logs calls as text and moves four simulated
 * axes by the program clock. Drive and goto calls rewrite an axis's starting point, time and
 * velocity, and position() works out from these where the axis is at a given time. Position
 * requests and probes are answered later through ClockTimer, so callers get results as signals
 * after the call has returned. Tests can replace answers with scripted values or make the camera
 * fall quiet after a number of moving drives.
 */
#include "calibcamera.h"

#include "drivers/clock.h"
#include "drivers/clocktimer.h"

#include <algorithm>
#include <cstdlib>

namespace kr::test {

namespace {

// Ten significant digits without trailing zeros, so 2.50 is logged as 2.5 and tests can compare
// plain text.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

// The reference that calibDifferenceFromPanCamera() compares with: only pan has measured speeds,
// and channels 1 to 3 are emptied.
CameraConfig calibPanCamera()
{
    CameraConfig c = CameraConfig::defaults(Protocol::ViscaUdp);
    c.name = QStringLiteral("Cam A");
    c.calibration[0].speeds = {3000, 3000, 3000};
    c.calibration[0].inverted = true;
    c.calibration[0].delay = 0.07;
    for (int ch = 1; ch < 4; ++ch)
        c.calibration[ch].speeds.clear();
    c.unsupported[16] = true;
    return c;
}

// With these values step +2 moves pan at -20 units per second. Half a second after motion begins
// it stands at 1 + 10 = 11 below its origin, unless a limit stops it.
void calibSetUpPan(CalibCamera &camera)
{
    camera.axes[0].speeds = {10, 20, 30};
    camera.axes[0].reversed = true;
    camera.axes[0].jump = 1;
}

// Gives an empty string when calibration, support and ranges match in all 17 channels. The name
// isn't compared.
QString calibDifferenceFromPanCamera(const CameraConfig &c)
{
    const CameraConfig want = calibPanCamera();
    QStringList diff;
    for (int ch = 0; ch < 17; ++ch) {
        if (c.calibration[ch] != want.calibration[ch])
            diff << QString("calibration %1").arg(ch);
        if (c.unsupported[ch] != want.unsupported[ch])
            diff << QString("unsupported %1").arg(ch);
        if (c.rangeMin[ch] != want.rangeMin[ch] || c.rangeMax[ch] != want.rangeMax[ch])
            diff << QString("range %1").arg(ch);
    }
    return diff.join(", ");
}

CalibCamera::CalibCamera(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{
    supported.fill(true);
}

// Until the delay has passed the axis still reads its origin; then the jump is added at once and
// the velocity from there on. Channels 4 to 16 don't move and give the last known value, or 0.
double CalibCamera::position(int ch, double t) const
{
    if (ch < 0 || ch >= 4)
        return ch >= 0 && ch < 17 && known[ch] ? value[ch] : 0;
    const Axis &a = axes[ch];
    double p = a.origin;
    const double begin = a.since + a.delay;
    if (a.sign != 0 && t >= begin)
        p += a.sign * a.jump + a.velocity * (t - begin);
    return std::clamp(p, a.lo, a.hi);
}

// jumpTo() ignores channels from 4 up, but the report still goes out, so this also sets the known
// value of those.
void CalibCamera::place(int ch, double v)
{
    jumpTo(ch, v);
    reportPosition(ch, v, now());
}

// Gives -1 when nothing matches. Passing the last hit plus one finds the next call.
int CalibCamera::find(const QString &prefix, int from) const
{
    for (int i = std::max(0, from); i < calls.size(); ++i) {
        if (calls[i].startsWith(prefix))
            return i;
    }
    return -1;
}

void CalibCamera::record(const QString &call)
{
    calls << call;
    callTimes << now();
}

void CalibCamera::driveAxis(int ch, int step)
{
    Axis &a = axes[ch];
    const double t = now();
    // Must come before the fields below are overwritten, since position() still needs the old
    // motion to find where the axis is now.
    a.origin = position(ch, t);
    a.since = t;
    a.sign = 0;
    a.velocity = 0;
    if (step == 0 || a.speeds.isEmpty())
        return;
    // Steps beyond the table use its last speed: with three speeds, step 8 reads index 2.
    const double speed = a.speeds[std::min(std::abs(step), int(a.speeds.size())) - 1];
    if (speed <= 0)
        return;
    a.sign = (step > 0 ? 1 : -1) * (a.reversed ? -1 : 1);
    a.velocity = a.sign * speed;
}

void CalibCamera::jumpTo(int ch, double v)
{
    if (ch < 0 || ch >= 4)
        return;
    Axis &a = axes[ch];
    a.origin = std::clamp(v, a.lo, a.hi);
    a.since = now();
    a.sign = 0;
    a.velocity = 0;
}

void CalibCamera::open()
{
    record("open()");
    setOnline(true);
}

void CalibCamera::close()
{
    record("close()");
    setOnline(false);
}

void CalibCamera::drivePanTilt(int panStep, int tiltStep)
{
    record(QString("drivePanTilt(%1, %2)").arg(panStep).arg(tiltStep));
    // One call counts once even if both axes move, and a stop doesn't count. answer() uses this
    // number to decide when to fall quiet.
    if (panStep != 0 || tiltStep != 0)
        ++movingDrives;
    driveAxis(0, panStep);
    driveAxis(1, tiltStep);
}

void CalibCamera::driveZoom(int step)
{
    record(QString("driveZoom(%1)").arg(step));
    if (step != 0)
        ++movingDrives;
    driveAxis(2, step);
}

void CalibCamera::driveFocus(int step)
{
    record(QString("driveFocus(%1)").arg(step));
    if (step != 0)
        ++movingDrives;
    driveAxis(3, step);
}

void CalibCamera::stopAll()
{
    record("stopAll()");
    for (int ch = 0; ch < 4; ++ch)
        driveAxis(ch, 0);
}

void CalibCamera::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    record(QString("gotoPanTilt(%1, %2, %3, %4)")
               .arg(num(pan), num(tilt))
               .arg(panSpeed)
               .arg(tiltSpeed));
    // The axes arrive at once; the speeds are only logged.
    jumpTo(0, pan);
    jumpTo(1, tilt);
}

void CalibCamera::home()
{
    record("home()");
}

void CalibCamera::gotoZoom(double zoom)
{
    record(QString("gotoZoom(%1)").arg(num(zoom)));
    jumpTo(2, zoom);
}

void CalibCamera::gotoFocus(double focus)
{
    record(QString("gotoFocus(%1)").arg(num(focus)));
    jumpTo(3, focus);
}

void CalibCamera::setIris(int v)
{
    record(QString("setIris(%1)").arg(v));
}

void CalibCamera::setManualFocus(bool manual)
{
    manualFocus = manual;
    record(QString("setManualFocus(%1)").arg(manual ? "true" : "false"));
}

void CalibCamera::setExposureMode(int mode)
{
    record(QString("setExposureMode(%1)").arg(mode));
}

void CalibCamera::requestLook()
{
    record("requestLook()");
}

void CalibCamera::setWhiteBalanceMode(int mode)
{
    record(QString("setWhiteBalanceMode(%1)").arg(mode));
}

void CalibCamera::setLook(int ch, double v)
{
    record(QString("setLook(%1, %2)").arg(ch).arg(num(v)));
}

void CalibCamera::probe(int ch)
{
    record(QString("probe(%1)").arg(ch));
    if (!answerProbes)
        return;
    // Decided now, though the signal comes later, so changing supported in between has no effect.
    const bool yes = ch >= 0 && ch < 17 && supported[ch];
    ClockTimer::singleShot(0, this, [this, ch, yes] { emit probed(ch, yes); });
}

void CalibCamera::requestPosition(int ch)
{
    record(QString("requestPosition(%1)").arg(ch));
    if (ch < 0 || ch >= 17)
        return;
    ClockTimer::singleShot(0, this, [this, ch] { answer(ch); });
}

void CalibCamera::answer(int ch)
{
    const double t = now();
    // A negative limit switches this off; with 2, answers change from the second moving drive on.
    // Scripted values aren't used up meanwhile.
    if (quietAfterDrives >= 0 && movingDrives >= quietAfterDrives) {
        switch (quiet) {
        case Silent:
            return;
        case OtherChannelOnly:
            // Two channels further, modulo 4, is never the one asked for: pan gives zoom and zoom
            // gives pan.
            reportPosition((ch + 2) % 4, position((ch + 2) % 4, t), t);
            return;
        case StaleOnly:
            reportPosition(ch, position(ch, t - 1.0), t - 1.0);
            return;
        }
    }
    // Scripted values are used up one per answer and aren't clamped to the axis limits.
    const double v = script[ch].isEmpty() ? position(ch, t) : script[ch].takeFirst();
    if (ch == 0 || ch == 1) {
        // Like a head that answers pan and tilt together.
        reportPosition(0, ch == 0 ? v : position(0, t), t);
        reportPosition(1, ch == 1 ? v : position(1, t), t);
    } else {
        reportPosition(ch, v, t);
    }
}

} // namespace kr::test
