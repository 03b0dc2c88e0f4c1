#pragma once

#include "drivers/cameradriver.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace kr::test {

// A driver without a camera: every operation is written to `calls` as text such as
// "setExposureMode(4)" or "setLook(5, 7100)", so tests can see exactly what the shared base
// behaviours send. Ranges, unsupported channels and model defaults can be set per test.
class RecordingDriver : public CameraDriver
{
    Q_OBJECT

public:
    explicit RecordingDriver(const CameraConfig &config = CameraConfig(),
                             QObject *parent = nullptr);

    QStringList calls;

    // NaN keeps the base class's limit.
    std::array<double, 17> minimumOverride;
    std::array<double, 17> maximumOverride;
    std::array<bool, 17> lacks{};
    // What applyModelDefaults writes; nothing when empty.
    std::function<void(CameraConfig &)> modelDefaults;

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
    double minimum(int ch) const override;
    double maximum(int ch) const override;
    bool unsupported(int ch) const override;
    void applyModelDefaults(CameraConfig &config) override;

private:
    void record(const QString &call) { calls << call; }
};

} // namespace kr::test
