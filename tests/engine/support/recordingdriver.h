#pragma once

#include "drivers/cameradriver.h"
#include "drivers/clock.h"

#include <QString>
#include <QStringList>

namespace kr::test {

// A camera that does nothing but write down every command it gets, one line per call
// ("drivePanTilt 3 -1", "gotoZoom 4000", ...). Reports are fed in by the test.
class RecordingDriver : public CameraDriver
{
    Q_OBJECT
public:
    explicit RecordingDriver(const CameraConfig &config, QObject *parent = nullptr);

    QStringList calls;
    QList<double> callTimes; // program-clock time of each line
    // Position requests are counted, not logged: every tick asks for them.
    int requests = 0;

    // Lines that start with one of the given words (all when empty).
    QStringList callsOf(const QStringList &words = {}) const;
    // Times of the lines that start with one of the given words.
    QList<double> timesOf(const QStringList &words) const;
    void clearCalls()
    {
        calls.clear();
        callTimes.clear();
    }
    void report(int ch, double value, double sampleTime) { reportPosition(ch, value, sampleTime); }
    void goOnline(bool on) { setOnline(on); }

    void open() override { setOnline(true); }
    void close() override { setOnline(false); }
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int step) override;
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
    void gotoZoom(double zoom) override;
    void gotoZoom(double zoom, int speed) override;
    void gotoFocus(double focus) override;
    void setIris(int value) override;
    void setManualFocus(bool manual) override;
    void setExposureMode(int mode) override;
    void requestLook() override {}
    void setWhiteBalanceMode(int mode) override;
    void setLook(int ch, double value) override;
    void probe(int ch) override { emit probed(ch, true); }
    void requestPosition(int) override { ++requests; }

private:
    void log(const QString &line)
    {
        calls.append(line);
        callTimes.append(kr::now());
    }
};

} // namespace kr::test
