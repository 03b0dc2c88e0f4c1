#pragma once

#include "drivers/cameradriver.h"
#include "drivers/panasonic/panasonichttp.h"
#include "drivers/panasonic/panasonicsession.h"
#include "drivers/panasonic/panasonictiming.h"

#include <QList>
#include <QSet>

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

    // The commands waiting, first to go first.
    QList<Command> queue() const;
    // No command waits or is in flight (the status page aside).
    bool lineIdle() const;

    // A drive whose state is lost (requests failed while it ran): it gets a stop as soon as the
    // camera answers again, and one at close.
    static constexpr int UnknownDrive = 99;

    QString model;
    QSet<QString> statusKeys;
    double spacing = panasonic::PtzSpacing;
    bool ptvWorks = true;
    bool lpiWorks = true;
    bool apsWorks = true;
    bool apcWorks = true; // the pan/tilt query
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
    void tick();
    void send(const PanasonicSession::Command &command);
    void onAnswered(const PanasonicSession::Command &command, const QByteArray &body);
    void onRefused(const PanasonicSession::Command &command, int status);
    void onFailed(const PanasonicSession::Command &command, int status, bool linkLost);
    // What an "ER" answer or an HTTP refusal of the command changes; false when nothing was said.
    bool refusedCommand(const PanasonicSession::Command &command, bool notSupported, bool byHttp,
                        const QString &detail);
    void readPositions(const PanasonicSession::Command &command, const QByteArray &body);
    void setShutter(int a);
    void stopUnknownDrives();
    void report(int ch, double v, double at);

    PanasonicSession session;
    QSet<int> refusedUntilOpen; // kinds of command the camera refused by HTTP status
    double statusSent = -10;
    double lastMove = -10;
    bool statusRead = false;
};

} // namespace kr
