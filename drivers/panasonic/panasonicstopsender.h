#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace kr {

// The stops of a closing Panasonic driver, sent one after another on connections of their own
// once the driver has let go: the next goes out when the camera has answered the last one, as
// the camera takes one command at a time. Closing never waits for the camera; at the program's
// end ClosingTraffic waits for the stops still on their way.
class PanasonicStopSender : public QObject
{
    Q_OBJECT
public:
    // Starts sending the requests (paths) to the camera; the sender deletes itself when done.
    // A known address is used instead of the host name, so no name lookup can hold up the
    // program's end; the host name still goes into the requests.
    static void send(const QString &host, const QHostAddress &address, quint16 port,
                     const QList<QByteArray> &paths);

private:
    PanasonicStopSender(const QString &host, const QHostAddress &address, quint16 port,
                        const QList<QByteArray> &paths);
    void connectSocket(QTcpSocket *s) const;
    void next();
    void finishBlocking(QDeadlineTimer deadline);
    void dropSocket();

    QString host;
    QHostAddress address;
    quint16 port;
    QList<QByteArray> paths;
    QTcpSocket *socket = nullptr;
    QByteArray request; // of the stop in progress
    bool written = false;
    QTimer timeout;
};

} // namespace kr
