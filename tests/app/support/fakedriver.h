#pragma once

#include "drivers/cameradriver.h"

#include <QStringList>

namespace kr::test {

// A camera the window can own in a test: it goes online when opened, writes down the calls that
// matter to the window and moves nothing.
class FakeDriver : public CameraDriver
{
    Q_OBJECT

public:
    explicit FakeDriver(const CameraConfig &config, QObject *parent = nullptr);

    // Whether open() brings the driver online at once.
    bool onlineOnOpen = true;
    int opens = 0;
    int closes = 0;
    int stops = 0;

    void report(int ch, double v) { reportPosition(ch, v, kr::now()); }
    void goOnline(bool on) { setOnline(on); }

    void open() override;
    void close() override;
    void drivePanTilt(int, int) override {}
    void driveZoom(int) override {}
    void driveFocus(int) override {}
    void stopAll() override { ++stops; }
    void gotoPanTilt(double, double, int, int) override {}
    void home() override {}
    void gotoZoom(double) override {}
    void gotoZoom(double, int) override {}
    void gotoFocus(double) override {}
    void setIris(int) override {}
    void setManualFocus(bool manual) override { manualFocus = manual; }
    void setExposureMode(int mode) override { exposureMode = mode; }
    void requestLook() override {}
    void setWhiteBalanceMode(int mode) override { rememberWhiteBalanceMode(mode); }
    void setLook(int, double) override {}
    void probe(int ch) override { emit probed(ch, true); }
    void requestPosition(int) override {}
};

} // namespace kr::test
