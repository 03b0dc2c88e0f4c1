#pragma once

#include "drivers/visca/viscalink.h"

class QUdpSocket;

namespace kr {

// VISCA over IP: each message in a datagram behind the 8-byte header with its sequence number.
// Only datagrams from the camera's address and port are taken.
class ViscaUdpLink : public ViscaLink
{
    Q_OBJECT
public:
    using ViscaLink::ViscaLink;
    ~ViscaUdpLink() override;

    bool open(const QHostAddress &camera, quint16 port, QString *error) override;
    void close() override;
    bool ready() const override;
    void send(quint16 payloadType, const QByteArray &message) override;
    qint64 nextSequence() const override;

private:
    void receive();

    QUdpSocket *socket = nullptr;
    QHostAddress camera;
    quint16 port = 0;
    quint32 sequence = 0;
};

} // namespace kr
