#pragma once

#include "drivers/cameradriver.h"

#include <QStringList>

#include <initializer_list>

namespace kr::test {

// A camera the window can own in a test: it goes online when opened and moves nothing. Every
// command is written down as one line of its name and arguments ("gotoPanTilt 10 -5 12 10").
class FakeDriver : public CameraDriver
{
    Q_OBJECT

public:
    explicit FakeDriver(const CameraConfig &config, QObject *parent = nullptr);

    // Whether open() brings the driver online at once.
    bool onlineOnOpen = true;
    QStringList calls;
    int opens = 0;
    int closes = 0;

    // The lines of commands with this name.
    QStringList callsOf(const QString &name) const;
    void report(int ch, double v) { reportPosition(ch, v, kr::now()); }
    void goOnline(bool on) { setOnline(on); }

    void open() override;
    void close() override;
    void drivePanTilt(int pan, int tilt) override
    {
        note("drivePanTilt", {double(pan), double(tilt)});
    }
    void driveZoom(int step) override { note("driveZoom", {double(step)}); }
    void driveFocus(int step) override { note("driveFocus", {double(step)}); }
    void stopAll() override { note("stopAll", {}); }
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override
    {
        note("gotoPanTilt", {pan, tilt, double(panSpeed), double(tiltSpeed)});
    }
    void home() override { note("home", {}); }
    void gotoZoom(double zoom) override { note("gotoZoom", {zoom}); }
    void gotoZoom(double zoom, int speed) override { note("gotoZoom", {zoom, double(speed)}); }
    void gotoFocus(double focus) override { note("gotoFocus", {focus}); }
    void setIris(int value) override { note("setIris", {double(value)}); }
    void setManualFocus(bool manual) override;
    void setExposureMode(int mode) override;
    void requestLook() override {}
    void setWhiteBalanceMode(int mode) override;
    void setLook(int ch, double value) override { note("setLook", {double(ch), value}); }
    void probe(int ch) override { emit probed(ch, true); }
    void requestPosition(int) override {}

private:
    void note(const char *name, std::initializer_list<double> args);
};

} // namespace kr::test
