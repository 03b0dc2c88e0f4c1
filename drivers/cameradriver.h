#pragma once

#include "drivers/clock.h"
#include "model/cameraconfig.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kr {

// The one interface through which the engine, the calibrator, the main window and the panels
// move a camera and read its values. Every operation runs on the GUI thread and returns at once;
// answers come later through the signals. The base class keeps the driver's copy of the camera
// configuration and the last value reported per channel.
//
// A driver that overrides one gotoZoom overload should add `using CameraDriver::gotoZoom;` so
// the other stays visible.
class CameraDriver : public QObject
{
    Q_OBJECT

public:
    CameraDriver(const CameraConfig &config, QObject *parent = nullptr);
    ~CameraDriver() override;

    // Makes the driver of the configuration's protocol, not yet opened; null for an unknown
    // protocol.
    static CameraDriver *create(const CameraConfig &config, QObject *parent = nullptr);

    // The driver's own copy of the camera; the calibrator and the main window may replace it.
    CameraConfig config;
    // Raw answer to the VISCA version inquiry (VISCA driver only).
    QByteArray versionReply;
    // Last argument given to setManualFocus.
    bool manualFocus = false;
    int irisMax = 17;
    int gainMax = 15;
    // The camera answers; changed only through setOnline.
    bool online = false;
    // Modes last set or reported (0: unknown).
    int whiteBalanceMode = 0;
    int exposureMode = 0;
    // Cache of the last reported value per channel, in the camera's own units, and the
    // program-clock time at which it held.
    bool known[ChannelCount] = {};
    double value[ChannelCount] = {};
    double sampleTime[ChannelCount] = {};

    // Start talking to the camera; goes online when it answers.
    virtual void open() = 0;
    // Stop timers and requests, stop a moving camera where possible, go offline.
    virtual void close() = 0;
    // Signed speed steps; 0 stops the axis; a magnitude above speedSteps counts as the top step.
    // Cancels a running pan/tilt goto.
    virtual void drivePanTilt(int panStep, int tiltStep) = 0;
    virtual void driveZoom(int step) = 0;
    virtual void driveFocus(int step) = 0;
    virtual void stopAll() = 0;
    // Positions in camera units, speeds as speed steps 1..speedSteps.
    virtual void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) = 0;
    virtual void home() = 0;
    virtual void gotoZoom(double zoom) = 0;
    // Drivers without a zoom speed ignore it.
    virtual void gotoZoom(double zoom, int speed);
    virtual void gotoFocus(double focus) = 0;
    virtual void setIris(int value) = 0;
    virtual void setManualFocus(bool manual) = 0;
    virtual void setExposureMode(int mode) = 0;
    // Refresh the picture values (modes and channels 4..16) soon.
    virtual void requestLook() = 0;
    // For one push (2), onePushFinished follows when done.
    virtual void setWhiteBalanceMode(int mode) = 0;
    // One picture channel 5..16, the value already rounded and clamped by applyLook.
    virtual void setLook(int ch, double value) = 0;
    // Answered later by probed.
    virtual void probe(int ch) = 0;
    // Answered later by positionReceived; channel 0 asks pan and tilt together.
    virtual void requestPosition(int ch) = 0;
    virtual double minimum(int ch) const;
    virtual double maximum(int ch) const;
    // Starting value of a channel the camera has not reported. Not meant to be overridden.
    virtual double neutral(int ch) const;
    virtual bool unsupported(int ch) const;
    // Writes the speed tables and ranges of a recognised camera model into config.
    virtual void applyModelDefaults(CameraConfig &config);
    // Number of native speed steps of a motion channel.
    virtual int speedSteps(int ch) const;

    // +1 or -1 by the sign of the step, negated for an inverted channel; 0 for step 0.
    int direction(int ch, int step) const;
    // Device speed code of a speed step: minLevel for steps 0 and 1, up to the top step.
    int viscaSpeed(int ch, int step) const;
    // Stores a reported value in the cache and emits positionReceived.
    void reportPosition(int ch, double value, double sampleTime);
    // Emits onlineChanged only when the flag changes.
    void setOnline(bool online);
    // A colour temperature is only known while the camera is in colour-temperature mode.
    void rememberWhiteBalanceMode(int mode);
    // Puts the camera into the focus, exposure and white-balance modes that a move over the
    // used channels needs.
    void applyModes(const bool used[ChannelCount], int exposureMode, int whiteBalanceMode);
    void applyModes(const ChannelFlags &used, int exposureMode, int whiteBalanceMode)
    {
        applyModes(used.data(), exposureMode, whiteBalanceMode);
    }
    // Sends one picture value, rounded and clamped to what this camera takes.
    void applyLook(int ch, double value);
    // After identification: fills the caller's camera with what the recognised model implies,
    // keeping measured motion channels; returns whether anything changed.
    bool adjustConfig(CameraConfig &camera);

signals:
    void identified();
    void positionReceived(int ch, double value, double sampleTime);
    void onlineChanged(bool online);
    void probed(int ch, bool supported);
    void onePushFinished();
    void message(const QString &text);

private:
    double clampToRange(int ch, double v) const;
};

} // namespace kr
