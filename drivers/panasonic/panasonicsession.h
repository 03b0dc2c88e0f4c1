#pragma once

#include "drivers/panasonic/panasonichttp.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

namespace kr {

class CameraDriver;

// What both Panasonic drivers share on the way to their camera: one request at a time through
// PanasonicHttp, a queue of typed commands in which the newest command of a kind or setting
// takes the waiting one's place, the spacing between requests, the failed requests in a row
// that take the camera offline, the messages given once per open, and the stops a closing
// driver leaves on their way. What to send when stays with each driver.
class PanasonicSession : public QObject
{
    Q_OBJECT
public:
    // kind: the driver's own; one kind goes to "/cgi-bin/aw_cam", one is the status page, every
    // other one goes to "/cgi-bin/aw_ptz".
    struct Command
    {
        int kind = 0;
        QByteArray text;
    };

    // Messages given at most once between two opens.
    enum Topic : int {
        AuthenticationTopic = 0,
        StandbyTopic,
        ZoomSpeedTopic,
        ModelTopic,
        RefusalTopic, // + the refused command's kind
    };

    PanasonicSession(CameraDriver *driver, int cameraKind, int statusKind);

    // Starts the tick and takes the camera's host and port from the driver's configuration.
    void open();
    // Drops the request in flight and the queue, stops the tick, and sends the aw_ptz commands
    // in stops on their own (PanasonicStopSender): close never waits for the camera.
    void close(const QList<QByteArray> &stops);
    bool isOpen() const { return opened; }
    // A request is in flight.
    bool busy() const { return http.busy(); }
    // The spacing after the last request has passed.
    bool mayPace(double t) const { return t >= nextSend; }

    // A non-urgent command replaces the text of the first waiting one of its kind, in its place;
    // an urgent one removes every waiting one of its kind and goes to the front.
    void enqueue(int kind, const QByteArray &text, bool urgent = false);
    // A picture setting: replaces every waiting setting of its own prefix (the text up to its last
    // ":") and goes to the end.
    void queueCamCommand(const QByteArray &text);
    bool cameraCommandWaits(const QByteArray &prefix) const;
    bool kindWaits(int kind) const;
    // A command of the kind waits or is in flight: the camera may not have it yet.
    bool kindOnItsWay(int kind) const { return inFlight.kind == kind || kindWaits(kind); }
    void send(const Command &command);
    QByteArray pathOf(const Command &command) const;

    // Emits the driver's message, already filled in, unless the topic was given since the last
    // open; false when it was.
    bool sayOnce(int topic, const QString &text);

    // A 4xx answer other than 401 (and the link-related 408 and 429): the camera is there and
    // refuses this one command, which it lacks or cannot take in its present mode.
    static bool isRefusal(int status);

    QList<Command> queue;
    Command inFlight;
    double sendTime = 0;
    // Minimum time between two requests, from when the last one reached the camera.
    double spacing = 0;
    double nextSend = 0;
    // The status page is due from then on.
    double nextStatus = 0;
    int failures = 0;

signals:
    // Every tick while open.
    void tick();
    // The camera answered the command with status 200.
    void answered(const kr::PanasonicSession::Command &command, const QByteArray &body);
    // The camera refused the command; it does not count toward offline.
    void refused(const kr::PanasonicSession::Command &command, int status);
    // No answer, 401, 5xx, or any failed status page. linkLost: this was the failure that takes
    // the camera offline, or one after it; the queue is then empty.
    void failed(const kr::PanasonicSession::Command &command, int status, bool linkLost);

private:
    void onDone(int status, const QByteArray &body);

    CameraDriver *driver;
    int cameraKind;
    int statusKind;
    PanasonicHttp http;
    QTimer timer;
    bool opened = false;
    QSet<int> saidTopics;
};

} // namespace kr
