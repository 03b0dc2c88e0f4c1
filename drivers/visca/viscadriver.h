#pragma once

#include "drivers/cameradriver.h"
#include "drivers/visca/viscamessages.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTimer>

class QHostInfo;

namespace kr {

class ViscaLink;

// Driver of VISCA cameras over UDP (VISCA over IP) and TCP (IP VISCA). Motion commands go
// out at once; picture commands and inquiries share one paced line with at most one
// message in flight, so the camera's small command buffer never overflows.
class ViscaDriver : public CameraDriver
{
    Q_OBJECT
public:
    enum ModelKind : int { Generic = 0, Sony = 1, Extended = 2 };

    explicit ViscaDriver(const CameraConfig &config, QObject *parent = nullptr);
    ~ViscaDriver() override;

    void open() override;
    void close() override;
    void drivePanTilt(int panStep, int tiltStep) override;
    void driveZoom(int step) override;
    void driveFocus(int step) override;
    void stopAll() override;
    void gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed) override;
    void home() override;
    using CameraDriver::gotoZoom;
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
    void applyModelDefaults(CameraConfig &config) override;
    int speedSteps(int ch) const override;

    // Payload of a picture-value command; empty when the model lacks the channel.
    QByteArray lookCommand(int ch, int value) const;
    // Nothing paced is queued or in flight.
    bool lineIdle() const;
    // Replaces the transport that open would make for the protocol (tests play the camera
    // through a ViscaMemoryLink); the driver takes it over and keeps it across opens.
    void setLink(ViscaLink *link);

    // Model state learned from the version answer, readable by the panels and tests.
    int kind = Generic;
    bool fmkModel = false;
    double panTiltScale = 1.0;
    double focusScale = 1.0;
    int panDigits = visca::DefaultPositionDigits;
    int tiltDigits = visca::DefaultPositionDigits;
    int autoFlags[3] = {-1, -1, -1};
    bool focusMoving = false;
    int reportedWbByte = -1;
    bool gainsForTemperature = false;
    int lastRGain = -1;
    int lastBGain = -1;
    int lastPresetByte = -1;

    // Line state.
    bool sequenceEchoed = false;
    int versionAsks = 0;
    int inquiryFailures[visca::InquiryCount] = {};
    QList<int> pendingInquiries;
    QList<QByteArray> commandQueue;
    QHostAddress hostAddress;

private:
    void resolved(const QHostInfo &info, int generation);
    void start(const QHostAddress &address);
    void reportAddressNotFound();
    void attach(ViscaLink *link);
    int addressByte() const;
    bool lineReady() const;
    bool probePending() const { return probeChannel >= 0; }
    qint64 nextSequence() const;
    // Speed code of a step: minLevel up to the top native step, so that every step the driver
    // promises in speedSteps sends a code of its own.
    int speedCode(int ch, int step) const;

    void sendNow(const QByteArray &payload);
    void sendPacket(quint16 payloadType, const QByteArray &message);
    void queueCommand(const QByteArray &payload);
    void sendNextCommand();
    void commandCompleted(bool confirmed);
    void onCommandTimer();
    void queueInquiry(int index);
    void sendInquiry(int index);
    void pump();
    void inquiryTimedOut();
    void dispatch(const QByteArray &reply, qint64 seq);
    void decodeAnswer(int index, const QByteArray &reply, double sampleTime);
    void whiteBalanceAnswer(int byte, double at);
    void applyExposureRule();
    void parseVersion(const QByteArray &reply);
    void refreshAll();
    void statusTick();
    void setColorTemperature(double kelvin);
    void probeTick();
    void probeDone(bool supported);
    void reportError(int code);

    ViscaLink *link = nullptr;
    bool linkGiven = false;
    // A host name being looked up; answers of an earlier open carry an older generation.
    int lookupId = -1;
    int openGeneration = 0;
    double lastReply = -1.0;

    bool inquiryOutstanding = false;
    int inquiryIndex = visca::NoInquiry;
    double inquirySentAt = 0.0;
    qint64 inquirySequence = -1;
    QTimer inquiryTimer;

    bool commandOutstanding = false;
    QByteArray outstandingKey;
    qint64 commandSequence = -1;
    bool commandFailed = false;
    QHash<QByteArray, double> lastCommandTime;
    bool lastWasInquiry = false;
    double nextCommandAt = 0.0;
    QTimer commandTimer;
    QTimer statusTimer;
    QTimer onePushTimer;

    int errorCount = 0;
    double lastErrorMessage = -10.0;

    int probeChannel = -1;
    QByteArray probeCommand;
    qint64 probeSequence = -1;
    int probeTries = 0;
    bool probeAcked = false;
    QTimer probeTimer;
};

} // namespace kr
