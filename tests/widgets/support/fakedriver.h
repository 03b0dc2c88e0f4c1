#pragma once

#include "drivers/cameradriver.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

namespace kr::test {

// A camera that only writes down every command it gets, in order, one line per call
// ("drivePanTilt 3 -1", "requestPosition 5", "requestLook", ...). Reports, the online state and
// the channel ranges are set by the test.
class FakeDriver : public CameraDriver
{
    Q_OBJECT
public:
    explicit FakeDriver(const CameraConfig &config, QObject *parent = nullptr);

    QStringList calls;
    // Channel ranges in place of the base class's; NaN keeps the base class's.
    std::array<double, ChannelCount> rangeLow;
    std::array<double, ChannelCount> rangeHigh;
    // Above 0: what speedSteps answers for every channel, whatever the speed tables say.
    int speedStepsOverride = 0;

    // Lines that start with one of the given words (all when empty).
    QStringList callsOf(const QStringList &words = {}) const;
    // The drive and stop lines only, the commands that move or stop an axis.
    QStringList drives() const;
    void report(int ch, double v) { reportPosition(ch, v, kr::now()); }
    void goOnline(bool on) { setOnline(on); }
    void finishOnePush() { emit onePushFinished(); }
    void setRange(int ch, double low, double high)
    {
        rangeLow[ch] = low;
        rangeHigh[ch] = high;
    }

    void open() override { setOnline(true); }
    void close() override { setOnline(false); }
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int step) override;
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
    using CameraDriver::gotoZoom;
    void gotoZoom(double zoom) override;
    void gotoFocus(double focus) override;
    void setIris(int value) override;
    void setManualFocus(bool manual) override;
    void setExposureMode(int mode) override;
    void requestLook() override;
    void setWhiteBalanceMode(int mode) override;
    void setLook(int ch, double value) override;
    void probe(int ch) override;
    void requestPosition(int ch) override;
    double minimum(int ch) const override;
    double maximum(int ch) const override;
    int speedSteps(int ch) const override;

private:
    void log(const QString &line) { calls.append(line); }
};

} // namespace kr::test
