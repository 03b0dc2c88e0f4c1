#pragma once

#include "drivers/cameradriver.h"

#include <QList>
#include <QStringList>

#include <array>

namespace kr::test {

// A camera without a network for calibration tests. Every operation is written to `calls`
// (with the program-clock time in `callTimes`), and the four motion axes follow a plain
// model: a driven axis runs at the speed its table gives the step, without acceleration, so a
// speed read from two reports is exact; absolute moves arrive at once. Position requests and
// probes are answered a moment later through a timer on the program clock (so in simulated
// time when a test runs one), and can be made to go quiet or misleading.
class CalibCamera : public CameraDriver
{
    Q_OBJECT

public:
    struct Axis
    {
        QList<double> speeds;  // units per second per speed step
        bool reversed = false; // runs against its commands
        double delay = 0;      // seconds from a drive command to motion
        double jump = 0;       // units covered at once when motion begins
        double lo = -1e9;
        double hi = 1e9;
        // Motion state: from `since` the axis runs at `velocity` from `origin`.
        double origin = 0;
        double since = 0;
        double velocity = 0;
        int sign = 0;
    };

    // What position requests get once `quietAfterDrives` drive commands have moved an axis.
    enum Quiet { Silent, OtherChannelOnly, StaleOnly };

    explicit CalibCamera(const CameraConfig &config, QObject *parent = nullptr);

    QStringList calls;
    QList<double> callTimes;

    std::array<Axis, 4> axes;
    std::array<bool, 17> supported;
    bool answerProbes = true;
    int quietAfterDrives = -1; // -1: always answers
    Quiet quiet = Silent;
    // Values reported before the model's, one per request, per channel.
    std::array<QList<double>, 17> script;

    int movingDrives = 0;

    double position(int ch, double t) const;
    // Puts an axis somewhere at once and reports it, as if the camera had been there.
    void place(int ch, double value);
    // Index of the first call starting with `prefix` at or after `from`; -1 if none.
    int find(const QString &prefix, int from = 0) const;

    void open() override;
    void close() override;
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int step) override;
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
    void gotoZoom(double zoom) override;
    using CameraDriver::gotoZoom;
    void gotoFocus(double focus) override;
    void setIris(int value) override;
    void setManualFocus(bool manual) override;
    void setExposureMode(int mode) override;
    void requestLook() override;
    void setWhiteBalanceMode(int mode) override;
    void setLook(int ch, double value) override;
    void probe(int ch) override;
    void requestPosition(int ch) override;

private:
    void record(const QString &call);
    void driveAxis(int ch, int step);
    void jumpTo(int ch, double value);
    void answer(int ch);
};

// A camera whose driver table has three pan steps (so fast that every step dwells the shortest
// time) and no other motion steps, with pan inverted and WDR turned off before calibrating.
CameraConfig calibPanCamera();
// The fake's pan: 10, 20 and 30 units/s, running against its commands, moving its first unit
// at once (so every start delay is measured as nearly 0).
void calibSetUpPan(CalibCamera &camera);

// What differs between a configuration and the one calibPanCamera gives; empty when none.
QString calibDifferenceFromPanCamera(const CameraConfig &config);

} // namespace kr::test
