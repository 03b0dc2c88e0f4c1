/*
 * Stands in for a camera by turning commands into lines of text in calls, which tests read back
 * whole or filtered through callsOf and drives. Some setters also update the driver's state before
 * they log. Ranges and speed steps come from the base class until a test overrides them.
 */
#include "support/fakedriver.h"

namespace kr::test {

FakeDriver::FakeDriver(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{
    // NaN marks a bound as not overridden; the arrays have no initial values of their own.
    rangeLow.fill(std::numeric_limits<double>::quiet_NaN());
    rangeHigh.fill(std::numeric_limits<double>::quiet_NaN());
}

QStringList FakeDriver::callsOf(const QStringList &words) const
{
    if (words.isEmpty())
        return calls;
    QStringList out;
    for (const QString &c : calls)
        if (words.contains(c.section(QLatin1Char(' '), 0, 0)))
            out.append(c);
    return out;
}

QStringList FakeDriver::drives() const
{
    return callsOf({QStringLiteral("drivePanTilt"), QStringLiteral("driveZoom"),
                    QStringLiteral("driveFocus"), QStringLiteral("stopAll")});
}

void FakeDriver::drivePanTilt(int panStep, int tiltStep)
{
    log(QStringLiteral("drivePanTilt %1 %2").arg(panStep).arg(tiltStep));
}

void FakeDriver::driveZoom(int step)
{
    log(QStringLiteral("driveZoom %1").arg(step));
}

void FakeDriver::driveFocus(int step)
{
    log(QStringLiteral("driveFocus %1").arg(step));
}

void FakeDriver::stopAll()
{
    log(QStringLiteral("stopAll"));
}

void FakeDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    // Doubles are written in their short form, so 40.0 appears as "40" and 12.5 as "12.5".
    log(QStringLiteral("gotoPanTilt %1 %2 %3 %4").arg(pan).arg(tilt).arg(panSpeed).arg(tiltSpeed));
}

void FakeDriver::home()
{
    log(QStringLiteral("home"));
}

void FakeDriver::gotoZoom(double zoom)
{
    log(QStringLiteral("gotoZoom %1").arg(zoom));
}

void FakeDriver::gotoFocus(double focus)
{
    log(QStringLiteral("gotoFocus %1").arg(focus));
}

void FakeDriver::setIris(int value)
{
    log(QStringLiteral("setIris %1").arg(value));
}

void FakeDriver::setManualFocus(bool manual)
{
    // The inherited state changes at once, as if the camera had accepted the command.
    manualFocus = manual;
    log(QStringLiteral("setManualFocus %1").arg(manual ? 1 : 0));
}

void FakeDriver::setExposureMode(int mode)
{
    exposureMode = mode;
    log(QStringLiteral("setExposureMode %1").arg(mode));
}

void FakeDriver::requestLook()
{
    log(QStringLiteral("requestLook"));
}

void FakeDriver::setWhiteBalanceMode(int mode)
{
    rememberWhiteBalanceMode(mode);
    log(QStringLiteral("setWhiteBalanceMode %1").arg(mode));
}

void FakeDriver::setLook(int ch, double value)
{
    log(QStringLiteral("setLook %1 %2").arg(ch).arg(value));
}

void FakeDriver::probe(int ch)
{
    // Answers with success for any channel, before probe returns, and leaves no line in calls.
    emit probed(ch, true);
}

void FakeDriver::requestPosition(int ch)
{
    log(QStringLiteral("requestPosition %1").arg(ch));
}

double FakeDriver::minimum(int ch) const
{
    // The index is checked before the array is read. Each bound falls back by itself, so a test
    // may override the low one and keep the base class's high one.
    if (ch >= 0 && ch < ChannelCount && !std::isnan(rangeLow[ch]))
        return rangeLow[ch];
    return CameraDriver::minimum(ch);
}

double FakeDriver::maximum(int ch) const
{
    if (ch >= 0 && ch < ChannelCount && !std::isnan(rangeHigh[ch]))
        return rangeHigh[ch];
    return CameraDriver::maximum(ch);
}

int FakeDriver::speedSteps(int ch) const
{
    // Zero or a negative override leaves the answer to the base class.
    return speedStepsOverride > 0 ? speedStepsOverride : CameraDriver::speedSteps(ch);
}

} // namespace kr::test
