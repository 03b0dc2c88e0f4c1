#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>

namespace kr::test {

// A reply datagram or chunk, sent from the camera's own address or from 127.0.0.2.
struct CameraInfoReply
{
    QByteArray data;
    bool foreign = false;
};

// Plays a VISCA camera over UDP on 127.0.0.1: records every datagram and answers each with the
// scripted replies, to the sender's port.
class CameraInfoUdpCamera : public QObject
{
    Q_OBJECT
public:
    explicit CameraInfoUdpCamera(QObject *parent = nullptr);
    quint16 port() const { return socket.localPort(); }

    QList<CameraInfoReply> replies;
    int answerFrom = 1; // the first datagram that is answered, counting from 1
    QList<QByteArray> received;
    QList<double> receivedAt; // kr::now

signals:
    void datagram(const QByteArray &data);

private:
    void read();

    QUdpSocket socket;
    QUdpSocket foreign; // bound to 127.0.0.2, another local address
};

// Plays a VISCA camera over TCP on 127.0.0.1: once the bytes received on a connection end with
// 0xFF, writes the scripted chunks 30 ms apart.
class CameraInfoTcpCamera : public QObject
{
    Q_OBJECT
public:
    explicit CameraInfoTcpCamera(QObject *parent = nullptr);
    quint16 port() const { return server.serverPort(); }

    QList<QByteArray> chunks;
    QByteArray received; // everything from every connection, in order

private:
    void onConnection();

    QTcpServer server;
};

// Bytes from a text of hexadecimal pairs, blanks allowed: "90 50 FF".
QByteArray cameraInfoHex(const char *text);

} // namespace kr::test
