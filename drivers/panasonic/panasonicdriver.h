#pragma once

#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonichttp.h"
#include "drivers/panasonic/panasonicsession.h"

#include <QList>

namespace kr {

// Where the AW-UE4's crop frame is: the camera never says, so the driver integrates the speeds
// it commanded, each from the moment it takes effect.
struct FrameModel
{
    struct Event
    {
        double time = 0;
        int kind = 0; // 0: pan/tilt speeds a and b (clears both edge flags); 1: zoom speed a
        double a = 0;
        double b = 0;
    };

    double x = 0;
    double y = 0;
    double zoom = 0;
    double vx = 0;
    double vy = 0;
    double vz = 0;
    bool panAtEdge = false;
    bool tiltAtEdge = false;
    double time = 0;
    QList<Event> events;

    // The whole picture at time t, nothing moving.
    void reset(double t);
    void integrate(double dt);
    // Applies every event due by t and integrates up to t.
    void advance(double t);
};

// The AW-UE4: pans, tilts and zooms by moving a crop frame inside its picture.
class PanasonicDriver : public CameraDriver
{
    Q_OBJECT
public:
    struct AxisGoto
    {
        bool active = false;
        double target = 0;
        int speed = 0;
        int tries = 0;
    };

    PanasonicDriver(const CameraConfig &config, QObject *parent = nullptr);
    ~PanasonicDriver() override;

    using CameraDriver::gotoZoom;

    void open() override;
    void close() override;
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int) override {}
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
    void gotoZoom(double zoom) override;
    void gotoZoom(double zoom, int speed) override;
    void gotoFocus(double) override {}
    void setIris(int) override {}
    void setManualFocus(bool) override {}
    void setExposureMode(int mode) override;
    void requestLook() override {}
    void setWhiteBalanceMode(int mode) override;
    void setLook(int ch, double value) override;
    void probe(int ch) override;
    void requestPosition(int ch) override;
    double minimum(int ch) const override;
    double maximum(int ch) const override;
    void applyModelDefaults(CameraConfig &) override {}

    void parseStatus(const QByteArray &body);

    const FrameModel &frame() const { return model; }
    // Axes 0 pan, 1 tilt, 2 zoom; any other axis reads as idle.
    const AxisGoto &axisGoto(int axis) const;
    bool frameKnown() const { return frameIsKnown; }
    int step(int axis) const { return axis >= 0 && axis < 3 ? steps[axis] : 0; }
    // Picture settings waiting, oldest first.
    QList<QByteArray> camQueue() const;
    // Nothing is waiting to go to the camera or in flight, no goto runs and no hold after a home
    // holds anything back: without a new call, no further command goes out.
    bool lineIdle() const;

    // A last sent step that is unknown and must be sent again.
    static constexpr int UnknownStep = 99;

    bool fiftyHz = false;

private:
    enum Kind {
        NoRequest = 0,
        PanTiltRequest,
        ZoomRequest,
        HomeRequest,
        CamRequest,
        StatusRequest
    };

    void tick();
    void pump();
    int chooseStep(int axis, const FrameModel &p);
    void send(int kind, const QByteArray &text = QByteArray());
    void onAnswered(const PanasonicSession::Command &command, const QByteArray &body);
    void onRefused(const PanasonicSession::Command &command, int status);
    void onFailed(const PanasonicSession::Command &command, int status, bool linkLost);
    void queueCamCommand(const QByteArray &command);
    void setGoto(int axis, double position, int speed, bool resetTriesOnly);
    double tableSpeed(int axis, int step) const;
    double modelSpeed(int axis, int step) const;
    void report(int ch, double v, double at);

    PanasonicSession session;
    FrameModel model;
    AxisGoto gotos[3];
    double lastMotion = -10;
    double holdUntil = 0;
    bool frameIsKnown = false;
    bool homeRequested = false;
    int steps[3] = {0, 0, 0};
    int lastSent[3] = {0, 0, 0};
    bool resendPanTilt = false;
    double overrun = 0;
    double endReachedAt = 0;
};

} // namespace kr
