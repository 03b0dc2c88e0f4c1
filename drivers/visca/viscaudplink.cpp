#include "drivers/visca/viscaudplink.h"

#include "drivers/visca/viscamessages.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

namespace kr {

ViscaUdpLink::~ViscaUdpLink()
{
    close();
}

bool ViscaUdpLink::open(const QHostAddress &address, quint16 cameraPort, QString *error)
{
    close();
    auto *s = new QUdpSocket(this);
    // Bound to IPv4, the family the driver picks the camera's address from.
    if (!s->bind(QHostAddress::AnyIPv4, 0)) {
        if (error)
            *error = s->errorString();
        delete s;
        return false;
    }
    socket = s;
    camera = address;
    port = cameraPort;
    sequence = 0;
    connect(socket, &QUdpSocket::readyRead, this, &ViscaUdpLink::receive);
    return true;
}

void ViscaUdpLink::close()
{
    if (!socket)
        return;
    // Datagrams already written are with the system; closing the socket does not take them back.
    socket->disconnect(this);
    socket->deleteLater();
    socket = nullptr;
}

bool ViscaUdpLink::ready() const
{
    return socket != nullptr;
}

void ViscaUdpLink::send(quint16 payloadType, const QByteArray &message)
{
    if (!socket)
        return;
    socket->writeDatagram(visca::udpPacket(payloadType, sequence, message), camera, port);
    ++sequence;
}

qint64 ViscaUdpLink::nextSequence() const
{
    return socket ? qint64(sequence) : -1;
}

void ViscaUdpLink::receive()
{
    // A reply may close the line (the driver's owner reacting to a signal); stop reading then.
    const QPointer<QUdpSocket> s = socket;
    while (s && s == socket && s->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = s->receiveDatagram();
        // Only the camera may bring the driver online or feed the closed loop: its address, and
        // the port it takes the commands on, which is the one it answers from.
        if (!visca::sameHost(datagram.senderAddress(), camera) || datagram.senderPort() != port)
            continue;
        for (const visca::Reply &r : visca::splitDatagram(datagram.data())) {
            if (s != socket)
                return;
            emit replyReceived(r.bytes, r.sequence);
        }
    }
}

} // namespace kr
