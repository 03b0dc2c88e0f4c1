/*
 * Two loopback servers that play a camera, one over UDP and one over HTTP. Both bind to port 0, so
 * the system picks a free port and port() tells the test which. They work from socket signals, so
 * the event loop must run for an answer to go out, and the answers are looked up as each request
 * arrives.
 */
#include "cameradialogfakes.h"

#include <QNetworkDatagram>
#include <QTcpSocket>

namespace kr::test {

QByteArray cameraDialogHex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

CameraDialogUdpCamera::CameraDialogUdpCamera(QObject *parent) : QObject(parent)
{
    socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(&socket, &QUdpSocket::readyRead, this, &CameraDialogUdpCamera::read);
}

void CameraDialogUdpCamera::read()
{
    // One readyRead can stand for several datagrams, so the queue is emptied here.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket.receiveDatagram();
        if (!d.isValid())
            break;
        // Counted before the reply is considered, so a silent camera still shows that it was
        // asked.
        ++received;
        if (!reply.isEmpty())
            socket.writeDatagram(reply, d.senderAddress(), quint16(d.senderPort()));
    }
}

CameraDialogHttpCamera::CameraDialogHttpCamera(QObject *parent) : QObject(parent)
{
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    connect(&server, &QTcpServer::newConnection, this, &CameraDialogHttpCamera::onConnection);
}

void CameraDialogHttpCamera::onConnection()
{
    while (QTcpSocket *s = server.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // A request may arrive in pieces, so each connection gathers its own bytes until the blank
        // line; the buffer is freed with its socket.
        auto *request = new QByteArray;
        connect(s, &QObject::destroyed, [request] { delete request; });
        connect(s, &QTcpSocket::readyRead, this, [this, s, request] {
            *request += s->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
            // "GET /a HTTP/1.1" gives "/a", with any query string kept as part of the key.
            const QByteArray path = words.size() > 1 ? words[1] : QByteArray();
            paths << path;
            const bool known = bodies.contains(path);
            const QByteArray body = bodies.value(path);
            s->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                     QByteArray("Content-Type: text/plain\r\nContent-Length: ") +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closing waits until the written bytes are sent; disconnected then deletes the
            // socket.
            s->disconnectFromHost();
        });
    }
}

} // namespace kr::test
