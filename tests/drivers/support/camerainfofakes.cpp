/*
 * Two scripted cameras on loopback, one over UDP and one over TCP, log what arrives and send
 * canned bytes back. Both ask for port 0, so the system picks a free port and port() is known only
 * once the object is built. The script is read when data arrives, so a test may change it between
 * requests.
 */
#include "camerainfofakes.h"

#include "drivers/clock.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>

namespace kr::test {

QByteArray cameraInfoHex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

CameraInfoUdpCamera::CameraInfoUdpCamera(QObject *parent) : QObject(parent)
{
    socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    foreign.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    connect(&socket, &QUdpSocket::readyRead, this, &CameraInfoUdpCamera::read);
}

void CameraInfoUdpCamera::read()
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket.receiveDatagram();
        if (!d.isValid())
            break;
        received << d.data();
        receivedAt << kr::now();
        // The datagram is already in the log here, so the count starts at 1: with answerFrom = 3
        // the first two get nothing and the third gets every reply.
        for (const CameraInfoReply &r :
             received.size() >= answerFrom ? replies : QList<CameraInfoReply>()) {
            QUdpSocket &from = r.foreign ? foreign : socket;
            from.writeDatagram(r.data, d.senderAddress(), quint16(d.senderPort()));
        }
        emit datagram(d.data());
    }
}

CameraInfoTcpCamera::CameraInfoTcpCamera(QObject *parent) : QObject(parent)
{
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(&server, &QTcpServer::newConnection, this, &CameraInfoTcpCamera::onConnection);
}

void CameraInfoTcpCamera::onConnection()
{
    while (QTcpSocket *s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            const QByteArray data = s->readAll();
            received += data;
            if (!data.endsWith(char(0xFF)))
                return;
            // Chunks apart in time, so that the reader sees them in separate reads.
            for (int i = 0; i < chunks.size(); ++i) {
                const QByteArray c = chunks[i];
                // The socket is the timer's context, so chunks still due are dropped when it is
                // deleted. Three chunks are due after 0, 30 and 60 ms.
                QTimer::singleShot(30 * i, s, [s, c] {
                    s->write(c);
                    s->flush();
                });
            }
        });
    }
}

} // namespace kr::test
