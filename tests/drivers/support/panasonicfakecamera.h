#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace kr::test {

// Plays a Panasonic camera on loopback: records every request with its arrival time on the
// program clock and answers by script.
class PanasonicFakeCamera : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray path;
        QByteArray raw; // the whole request text
        double at = 0;  // kr::now when the request was complete
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        bool silent = false; // never answer
        bool cut = false;    // announce the body, send half of it, close
        bool hasRaw = false; // send raw as it is, then close
        QByteArray raw;
        bool keepOpen = false; // answer but leave the connection open
        int delayMs = 0;
    };

    explicit PanasonicFakeCamera(QObject *parent = nullptr);
    quint16 port() const { return server.serverPort(); }

    // The next `times` requests whose path contains `match` get this answer.
    void script(const QByteArray &match, const Answer &answer, int times = 1);
    // Every request whose path contains `match` gets this answer (after scripted ones).
    void always(const QByteArray &match, const Answer &answer);
    void clearScripts();

    // Command texts in order: "PTS5050" for aw_ptz, "OSD:48:30" for aw_cam, "status" for the
    // status page.
    QStringList commands() const;
    int countOf(const QString &command) const;
    static QString commandOf(const QByteArray &path);

    QList<Request> requests;
    QByteArray statusPage; // body of "/live/camdata.html"
    int delayMs = 0;       // delay of every answer not scripted otherwise

signals:
    void received(const QByteArray &path);

private:
    void onConnection();
    void answer(QTcpSocket *socket, const QByteArray &path);
    Answer defaultAnswer(const QByteArray &path) const;

    struct Rule
    {
        QByteArray match;
        Answer answer;
        int times; // -1 for ever
    };
    QList<Rule> rules;
    QTcpServer server;
};

// HTTP reply text with a Content-Length header.
QByteArray panasonicHttpReply(int status, const QByteArray &body);

} // namespace kr::test

Q_DECLARE_METATYPE(kr::test::PanasonicFakeCamera::Answer)
