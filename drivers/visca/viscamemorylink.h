#pragma once

#include "drivers/visca/viscalink.h"

#include <QList>

namespace kr {

// A VISCA line in memory, for tests where only the bytes matter: it records what the driver
// sends and feeds it what the test plays as the camera, through the same framing and cutting as
// the real transports, with no socket and no waiting.
class ViscaMemoryLink : public ViscaLink
{
    Q_OBJECT
public:
    // Datagram: framed as VISCA over IP, numbered from 0 at open; Stream: bare messages.
    enum Framing { Datagram, Stream };

    struct Sent
    {
        quint16 payloadType = 0;
        qint64 sequence = -1; // -1 on a stream
        QByteArray message;   // address byte .. 0xFF

        bool isInquiry() const { return message.size() > 2 && message[1] == 0x09; }
        bool isCommand() const { return message.size() > 2 && message[1] == 0x01; }
        // Message bytes without address byte and terminator.
        QByteArray payload() const { return message.mid(1, message.size() - 2); }
    };

    explicit ViscaMemoryLink(Framing framing, QObject *parent = nullptr);

    bool open(const QHostAddress &camera, quint16 port, QString *error) override;
    void close() override;
    bool ready() const override;
    void send(quint16 payloadType, const QByteArray &message) override;
    qint64 nextSequence() const override;

    // Bytes as they would arrive: one datagram, or a piece of the stream.
    void feed(const QByteArray &data);
    // One reply from the camera, framed for the line (on a datagram line in a header with seq).
    void reply(const QByteArray &message, qint64 seq = 0);

    // What the next open answers; a failing open reports openError.
    bool openSucceeds = true;
    QString openError;

    Framing framing;
    bool isOpen = false;
    int opens = 0;
    QList<Sent> sent;
    // Payloads of the commands (control messages left out) sent from index from on.
    QList<QByteArray> commands(int from = 0) const;

signals:
    // Just after a message was recorded; a test that answers from here must not re-enter the
    // driver at once (answer through a queued call).
    void messageSent(const kr::ViscaMemoryLink::Sent &message);

private:
    quint32 sequence = 0;
    QByteArray streamBuffer;
};

} // namespace kr
