/*
 * Turns motion and setting commands into lines of text with the clock time of each, so tests can
 * compare whole command sequences. No command here leads to a position report; the test feeds
 * those in through report(). `calls` and `callTimes` grow together in log(), and timesOf() relies
 * on their indexes matching.
 */
#include "support/recordingdriver.h"

namespace kr::test {

RecordingDriver::RecordingDriver(const CameraConfig &config, QObject *parent)
    : CameraDriver(config, parent)
{}

QStringList RecordingDriver::callsOf(const QStringList &words) const
{
    if (words.isEmpty())
        return calls;
    QStringList out;
    for (const QString &c : calls) {
        // The whole first word has to match: "gotoZoom" finds the lines of both overloads, "goto"
        // finds none.
        const QString first = c.section(' ', 0, 0);
        if (words.contains(first))
            out.append(c);
    }
    return out;
}

// Unlike callsOf(), an empty word list gives no times here, not all of them.
QList<double> RecordingDriver::timesOf(const QStringList &words) const
{
    QList<double> out;
    for (int i = 0; i < calls.size(); ++i)
        if (words.contains(calls[i].section(' ', 0, 0)))
            out.append(callTimes[i]);
    return out;
}

void RecordingDriver::drivePanTilt(int panStep, int tiltStep)
{
    log(QStringLiteral("drivePanTilt %1 %2").arg(panStep).arg(tiltStep));
}

void RecordingDriver::driveZoom(int step)
{
    log(QStringLiteral("driveZoom %1").arg(step));
}

void RecordingDriver::driveFocus(int step)
{
    log(QStringLiteral("driveFocus %1").arg(step));
}

void RecordingDriver::stopAll()
{
    log(QStringLiteral("stopAll"));
}

void RecordingDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    // QString::arg writes a double with up to six significant digits, so 12345.678 is logged as
    // 12345.7.
    log(QStringLiteral("gotoPanTilt %1 %2 %3 %4").arg(pan).arg(tilt).arg(panSpeed).arg(tiltSpeed));
}

void RecordingDriver::home()
{
    log(QStringLiteral("home"));
}

void RecordingDriver::gotoZoom(double zoom)
{
    log(QStringLiteral("gotoZoom %1").arg(zoom));
}

void RecordingDriver::gotoZoom(double zoom, int speed)
{
    log(QStringLiteral("gotoZoom %1 %2").arg(zoom).arg(speed));
}

void RecordingDriver::gotoFocus(double focus)
{
    log(QStringLiteral("gotoFocus %1").arg(focus));
}

void RecordingDriver::setIris(int value)
{
    log(QStringLiteral("setIris %1").arg(value));
}

void RecordingDriver::setManualFocus(bool manual)
{
    log(QStringLiteral("setManualFocus %1").arg(manual ? 1 : 0));
}

void RecordingDriver::setExposureMode(int mode)
{
    // Stored as well as logged, so the driver shows the new mode at once without a report.
    exposureMode = mode;
    log(QStringLiteral("setExposureMode %1").arg(mode));
}

void RecordingDriver::setWhiteBalanceMode(int mode)
{
    whiteBalanceMode = mode;
    log(QStringLiteral("setWhiteBalanceMode %1").arg(mode));
}

void RecordingDriver::setLook(int ch, double value)
{
    log(QStringLiteral("setLook %1 %2").arg(ch).arg(value));
}

} // namespace kr::test
