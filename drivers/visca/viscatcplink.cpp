#include "drivers/visca/viscatcplink.h"

#include "drivers/closingtraffic.h"
#include "drivers/visca/viscamessages.h"
#include "drivers/visca/viscatiming.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kr {

namespace {

// Unread replies would turn the end of the connection into a reset, which can cost the camera
// the last messages still on their way; read whatever is there without waiting for more.
void discardReplies(QTcpSocket *s)
{
    for (int i = 0; i < 4 && s->waitForReadyRead(0); ++i)
        s->readAll();
    s->readAll();
}

// Ends a connection whose last messages are still being written, without the driver waiting:
// the socket lives on until the camera has them or the time is up.
void letGo(QTcpSocket *s)
{
    s->setParent(nullptr);
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, &QObject::deleteLater);
    QTimer::singleShot(visca::ClosingLingerMs, s, [s] {
        s->abort();
        s->deleteLater();
    });
    ClosingTraffic::hold(s, [s](QDeadlineTimer deadline) {
        while (s->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!s->waitForBytesWritten(int(deadline.remainingTime())))
                break;
        }
        discardReplies(s);
        s->abort();
    });
    s->disconnectFromHost();
}

} // namespace

ViscaTcpLink::~ViscaTcpLink()
{
    close();
}

bool ViscaTcpLink::open(const QHostAddress &camera, quint16 port, QString *)
{
    close();
    socket = new QTcpSocket(this);
    QTcpSocket *s = socket;
    connect(s, &QTcpSocket::readyRead, this, &ViscaTcpLink::receive);
    connect(s, &QTcpSocket::connected, this, [this, s] {
        // Qt drops socket options set before the connection exists, so low delay goes on here;
        // without it small commands wait behind unacknowledged ones.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connect(s, &QAbstractSocket::errorOccurred, this, [this, s] { emit failed(s->errorString()); });
    s->connectToHost(camera, port);
    return true;
}

void ViscaTcpLink::close()
{
    buffer.clear();
    if (!socket)
        return;
    QTcpSocket *s = socket;
    socket = nullptr;
    s->disconnect(this);
    if (s->state() != QAbstractSocket::ConnectedState) {
        s->abort();
        s->deleteLater();
        return;
    }
    discardReplies(s);
    s->flush();
    if (s->bytesToWrite() == 0) {
        // Everything is with the system, which delivers it after the close.
        s->disconnectFromHost();
        s->deleteLater();
        return;
    }
    letGo(s);
}

bool ViscaTcpLink::ready() const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void ViscaTcpLink::send(quint16, const QByteArray &message)
{
    if (ready())
        socket->write(message);
}

qint64 ViscaTcpLink::nextSequence() const
{
    return -1;
}

void ViscaTcpLink::receive()
{
    const QPointer<QTcpSocket> s = socket;
    const QByteArray data = s->readAll();
    for (const QByteArray &r : visca::takeStreamReplies(buffer, data)) {
        // A reply may close the line; the rest of the stream is then not ours any more.
        if (s != socket)
            return;
        emit replyReceived(r, -1);
    }
}

} // namespace kr
