#pragma once

#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonichttp.h"

#include <QList>
#include <QSet>
#include <QTimer>

namespace kr {

// Two-digit speed code of a drive step for a channel with n speed steps: "50" stops, "51".."99"
// one way, "49".."01" the other.
QByteArray panasonicSpeedCode(int step, int n);

// Colour temperatures in kelvin of the studio models, indexed by their "OSD:B1" code.
const QList<int> &panasonicStudioColourTemps();

// Panasonic pan-tilt heads (AW-HE, AW-UE) over their HTTP commands. Requests go one at a time
// from a queue of typed commands, spaced so that the camera never refuses them.
class PanasonicPtzDriver : public CameraDriver
{
    Q_OBJECT
public:
    enum Kind : int {
        None = 0,
        PanTilt = 1,
        Zoom = 2,
        Focus = 3,
        FocusMode = 4,
        Iris = 5,
        PositionQuery = 6,
        PanTiltQuery = 7,
        LensQuery = 8,
        Camera = 9,
        Status = 10,
    };
    struct Command
    {
        Kind kind = None;
        QByteArray text;
    };

    PanasonicPtzDriver(const CameraConfig &config, QObject *parent = nullptr);
    ~PanasonicPtzDriver() override;

    using CameraDriver::gotoZoom;

    void open() override;
    void close() override;
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int step) override;
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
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
    bool unsupported(int ch) const override;

    // Status page: what the camera is (once when it comes online) and its current values.
    void identify(const QByteArray &body);
    void parseStatus(const QByteArray &body);

    bool hasFullSet() const;
    bool hasShutterCodeSet() const;
    bool isStudioModel() const;
    bool hasStatusKey(const QString &key) const { return statusKeys.contains(key); }
    int colourGainRange() const;

    const QList<Command> &queue() const { return pending; }

    // A drive whose state is lost (requests failed while it ran): it gets a stop as soon as the
    // camera answers again, and one at close.
    static constexpr int UnknownDrive = 99;

    QString model;
    QSet<QString> statusKeys;
    double spacing = 0.135;
    bool ptvWorks = true;
    bool lpiWorks = true;
    bool apsWorks = true;
    int drive[4] = {0, 0, 0, 0}; // pan, tilt, zoom, focus
    int manualGain = 0;
    bool autoIris = false;
    bool gainControlOn = false;
    int shutterState = -1;
    bool onePushPending = false;
    bool fiftyHz = false;

private:
    void enqueue(Kind kind, const QByteArray &text, bool urgent = false);
    void queueCamCommand(const QByteArray &text);
    bool cameraCommandWaits(const QByteArray &prefix) const;
    bool kindWaits(Kind kind) const;
    void tick();
    void send(const Command &command);
    void onReply(int status, const QByteArray &body);
    void setShutter(int a);
    void stopUnknownDrives();
    void report(int ch, double v, double at);
    void say(const QString &text);

    PanasonicHttp http;
    QTimer timer;
    QList<Command> pending;
    Command inFlight;
    double sendTime = 0;
    double nextSend = 0;
    double nextStatus = 0;
    double statusSent = -10;
    double lastMove = -10;
    int failures = 0;
    bool opened = false;
    bool saidAuth = false;
    bool saidStandby = false;
    bool saidZoomSpeed = false;
    bool statusRead = false;
};

} // namespace kr
