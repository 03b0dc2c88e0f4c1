/*
 * Stands in for a camera by turning commands into lines of text in call order, which a test reads
 * whole or filters by command name. Opening and closing are counted instead of logged.
 */
#include "support/fakedriver.h"

namespace kr::test {

FakeDriver::FakeDriver(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{}

QStringList FakeDriver::callsOf(const QString &name) const
{
    QStringList lines;
    for (const QString &line : calls) {
        // The first word is compared whole, so "gotoZoom" does not match a longer name beginning
        // with it.
        if (line.section(QLatin1Char(' '), 0, 0) == name)
            lines.append(line);
    }
    return lines;
}

void FakeDriver::open()
{
    ++opens;
    if (onlineOnOpen)
        setOnline(true);
}

void FakeDriver::close()
{
    ++closes;
    setOnline(false);
}

void FakeDriver::setManualFocus(bool manual)
{
    manualFocus = manual;
    note("setManualFocus", {double(manual)});
}

void FakeDriver::setExposureMode(int mode)
{
    exposureMode = mode;
    note("setExposureMode", {double(mode)});
}

void FakeDriver::setWhiteBalanceMode(int mode)
{
    rememberWhiteBalanceMode(mode);
    note("setWhiteBalanceMode", {double(mode)});
}

void FakeDriver::note(const char *name, std::initializer_list<double> args)
{
    QString line = QString::fromLatin1(name);
    // QString::number() keeps six significant digits: 10.0 becomes "10", true becomes "1".
    for (double a : args)
        line += QLatin1Char(' ') + QString::number(a);
    calls.append(line);
}

} // namespace kr::test
