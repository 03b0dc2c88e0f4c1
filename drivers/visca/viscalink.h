#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

namespace kr {

// The line under the VISCA driver: opens and closes the transport, sends framed messages and
// hands every reply it receives to the driver, cut at the 0xFF terminators. UDP and TCP have
// one each; ViscaMemoryLink plays the line in memory for tests.
class ViscaLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the line to the camera; false, with the reason in error, when it cannot start.
    virtual bool open(const QHostAddress &camera, quint16 port, QString *error) = 0;
    // Ends the line; what was sent before still reaches the camera.
    virtual void close() = 0;
    // Messages can go out now (TCP: connected).
    virtual bool ready() const = 0;
    // One message, address byte to 0xFF; the payload type travels only in a UDP header.
    // Dropped while the line is not ready.
    virtual void send(quint16 payloadType, const QByteArray &message) = 0;
    // Sequence number the next message will carry; -1 when the transport numbers none.
    virtual qint64 nextSequence() const = 0;

signals:
    // One reply, address byte to 0xFF, with the sequence number of its packet (-1: none).
    void replyReceived(const QByteArray &reply, qint64 sequence);
    // The line came up after open returned (TCP).
    void connected();
    // The line broke or could not be made; the text is the system's.
    void failed(const QString &error);
};

} // namespace kr
