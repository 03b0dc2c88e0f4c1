#pragma once

#include "drivers/cameradriver.h"
#include "engine/channelestimate.h"
#include "model/channels.h"
#include "model/project.h"
#include "model/speedsteps.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

namespace kr {

class ClockTimer;

// Plays one preset on the cameras: cues them to the start, runs the preset in a closed loop
// against what they report, settles at the end, or follows the timeline's playhead.
class Executor : public QObject
{
    Q_OBJECT
public:
    enum State : int { Idle = 0, Cueing = 1, Ready = 2, Running = 3, Settling = 4, Following = 5 };
    Q_ENUM(State)

    enum FollowPhase : int { Live = 0, Approach = 1, Arrived = 2 };

    using ChannelEstimate = kr::ChannelEstimate;
    using Values = ChannelValues;

    struct CameraRun
    {
        QPointer<CameraDriver> driver;
        Track track;
        SpeedQuantizer quantizers[ChannelCount];
        ChannelEstimate estimates[ChannelCount];
        int lastStep[4] = {0, 0, 0, 0};
        double lastSend[3] = {-1.0, -1.0, -1.0};
        bool keyToKey = false;
        int segment = -1;
        bool zoomBeforeFocus = false;
        bool focusSent = false;
        // An absolute pan/tilt move waiting for a position of the axis it does not move.
        bool panTiltPending = false;
        int panTiltSpeed[2] = {1, 1};
        double zoomSeen = -1e9;
        int zoomStableTicks = 0;
        double focusValueSent;
        double lookSent[ChannelCount];
        int lookNext = 4;
        double integral[ChannelCount] = {};
        double followSpeed[ChannelCount] = {};

        CameraRun();
    };

    // How close a reported value must be to count as arrived, and the error below which a
    // channel without feed-forward stops. Camera units of pan, tilt, zoom, focus, iris.
    static constexpr double startTolerance[5] = {4, 4, 40, 10, 0.5};
    static constexpr double deadBand[4] = {1, 1, 10, 10};

    explicit Executor(QObject *parent = nullptr);

    int tickMs = 30;
    double proportionalGain = 4.0;
    double integralGain = 4.0;
    double defaultLatency = 0.05;
    double focusInterval = 0.1;
    double focusLookAhead = 0.1;
    bool dither = true;

    void run(const Preset &preset);
    void cue(const Preset &preset);
    void assumeReady(const Preset &preset);
    void stop();
    bool follow(const Preset &preset, double t);
    void setFollowTime(double t);
    void releaseFollow();
    void releaseChannel(CameraDriver *driver, int ch);
    void addDriver(const QString &cameraId, CameraDriver *driver);
    void removeDriver(const QString &cameraId);

    State state() const { return m_state; }
    const Preset &preset() const { return m_preset; }
    double time() const { return m_time; }
    bool runPending() const { return m_runPending; }

    const QHash<QString, QPointer<CameraDriver>> &drivers() const { return m_drivers; }
    const QList<CameraRun> &runs() const { return m_runs; }
    int followPhase() const { return m_followPhase; }
    double followTarget() const { return m_followTarget; }

public slots:
    // One step of the current state; the timer calls it every tickMs.
    void tick();

signals:
    void stateChanged(kr::Executor::State state);
    void timeChanged(double t);
    void message(const QString &text);
    void finished();

private slots:
    void onPosition(int ch, double value, double sampleTime);

private:
    double latency(const CameraRun &r, int ch) const;
    // Cameras are being moved: cueing, running, settling or following.
    bool moving() const;
    bool prepare(const Preset &preset, bool withMessages);
    void startMoves();
    // Absolute moves to the values; the pan/tilt move held back until the axis it does not move
    // has a position, the focus while a zoom that must come first runs.
    void gotoValues(CameraRun &r, const Values &values, int panSpeed, int tiltSpeed);
    void sendPendingPanTilt(CameraRun &r, const Values &values);
    void sendPendingFocus(CameraRun &r, const Values &values);
    bool sendLook(CameraRun &r, const double *values, int limit);
    bool atTargets(const double *tolerance, double t) const;
    void holdTick(double now);
    // Sends what is still to go for time t (the looks, a held-back pan/tilt move and, with
    // withFocus, a focus held back for the zoom) and asks every camera where it is; true when no
    // look or focus is left to send (a held-back pan/tilt move shows in the arrival check).
    bool holdAt(double t, bool withFocus);
    void setState(State s);
    void advanceAll(double now);

    void startRun(double now);
    void runTick(double t, double now);
    void drive(CameraRun &r, const int steps[4], double now);
    void byPositionFocus(CameraRun &r, double t, double now, const double *velocities,
                         const int steps[4]);
    void keyToKeyMove(CameraRun &r, const double *values, double seconds);
    void finish(double now);
    // Names every camera that the settle left short of the end values, and by how much.
    void reportShortOfEnd();

    void newFollowTarget(double t, double now);
    void followTick(double now);
    void followLive(double now);

    QHash<QString, QPointer<CameraDriver>> m_drivers;
    QList<CameraRun> m_runs;
    Preset m_preset;
    State m_state = Idle;
    ClockTimer *m_timer = nullptr;
    double m_runStart = 0.0;
    double m_stateSince = 0.0;
    double m_time = 0.0;
    bool m_runPending = false;
    double m_followTarget = 0.0;
    double m_followChanged = 0.0;
    bool m_followHeld = false;
    int m_followPhase = Live;
};

} // namespace kr
