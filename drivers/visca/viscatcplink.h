#pragma once

#include "drivers/visca/viscalink.h"

class QTcpSocket;

namespace kr {

// IP VISCA: bare messages on one TCP connection, replies cut out of the stream at 0xFF.
class ViscaTcpLink : public ViscaLink
{
    Q_OBJECT
public:
    using ViscaLink::ViscaLink;
    ~ViscaTcpLink() override;

    bool open(const QHostAddress &camera, quint16 port, QString *error) override;
    void close() override;
    bool ready() const override;
    void send(quint16 payloadType, const QByteArray &message) override;
    qint64 nextSequence() const override;

private:
    void receive();

    QTcpSocket *socket = nullptr;
    QByteArray buffer;
};

} // namespace kr
