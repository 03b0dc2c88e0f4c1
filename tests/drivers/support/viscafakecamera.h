#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace kr {
class ViscaMemoryLink;
}

namespace kr::testing {

// Hex text such as "81 09 06 12 FF" into bytes.
QByteArray hexBytes(const char *text);
// A version answer naming vendor and model.
QByteArray versionAnswer(int vendor, int model);

// A VISCA camera for the driver tests: on loopback a real UDP socket (VISCA over IP, with the
// 8-byte header) or a real TCP server (bare messages); in memory a ViscaMemoryLink that the
// driver is given instead of a socket (framed as UDP or as TCP), for tests where only the bytes
// matter. It records every message it gets and answers by script: commands by commandReply,
// inquiries from the answers table, everything after replyDelayMs (in memory at the earliest
// once the driver's call has returned); a test's own script may take over any message.
class ViscaFakeCamera : public QObject
{
    Q_OBJECT
public:
    enum Transport { Udp, Tcp, Memory, MemoryStream };
    enum CommandReply { AckComplete, CompleteOnly, AckOnly, ErrorReply, Silent };

    struct Received
    {
        quint16 type = 0;   // payload type of the header; 0 on TCP
        qint64 seq = -1;    // sequence number of the header; -1 on TCP
        QByteArray message; // address byte .. 0xFF
        double at = 0;      // program clock at arrival

        bool isInquiry() const { return message.size() > 2 && message[1] == 0x09; }
        bool isCommand() const { return message.size() > 2 && message[1] == 0x01; }
        // Message bytes without address byte and terminator.
        QByteArray payload() const { return message.mid(1, message.size() - 2); }
        // The inquiry's bytes after 09.
        QByteArray inquiry() const { return message.mid(2, message.size() - 3); }
    };

    explicit ViscaFakeCamera(Transport transport, QObject *parent = nullptr);
    ~ViscaFakeCamera() override;

    quint16 port() const;
    Transport transport() const { return transport_; }
    bool inMemory() const { return transport_ == Memory || transport_ == MemoryStream; }
    // The protocol a driver needs to talk to this camera.
    int protocol() const { return transport_ == Tcp || transport_ == MemoryStream ? 1 : 0; }
    bool connected() const;
    // In memory: the line to give the driver (ViscaDriver::setLink takes it over).
    ViscaMemoryLink *memoryLink() const;

    QList<Received> received;
    // Payloads of the commands (not inquiries, not control messages) received from index on.
    QList<QByteArray> commands(int from = 0) const;
    // How many inquiries with these bytes arrived.
    int inquiryCount(const QByteArray &bytes) const;

    CommandReply commandReply = AckComplete;
    int errorCode = 0x41;
    int replyDelayMs = 0;
    bool echoSequence = true;
    // Inquiry bytes (after 09) -> whole answer; an inquiry without an entry is not answered.
    QHash<QByteArray, QByteArray> answers;
    // Inquiry bytes -> delay of that answer in ms (instead of replyDelayMs).
    QHash<QByteArray, int> answerDelay;
    // Return true to take the message over.
    std::function<bool(const Received &)> script;

    // Sends a reply as the camera; on UDP in a header carrying seq (payload type 0x0111).
    void reply(const QByteArray &bytes, qint64 seq = 0, int delayMs = 0);
    // Sends bytes as they are: one datagram, or a piece of the TCP stream.
    void sendRaw(const QByteArray &data);
    // UDP only: one datagram to the driver from 127.0.0.2.
    void sendFromOtherAddress(const QByteArray &datagram);
    // UDP only: one datagram to the driver from the camera's address but another port.
    void sendFromOtherPort(const QByteArray &datagram);

    // Most paced messages (inquiries and picture commands) that were in flight at once.
    int maxInFlight = 0;
    int inFlight = 0;
    // TCP connections accepted and closed so far.
    int connections = 0;
    int disconnections = 0;

signals:
    void messageReceived(const kr::testing::ViscaFakeCamera::Received &message);

private:
    void readUdp();
    void readTcp(QTcpSocket *socket);
    void handle(const Received &r);
    void record(const Received &r);
    void respond(const Received &r);
    void finish(bool paced, const QByteArray &bytes, qint64 seq, int delayMs);

    Transport transport_;
    QUdpSocket *udp = nullptr;
    QUdpSocket *other = nullptr;
    QUdpSocket *otherPort = nullptr;
    QTcpServer *server = nullptr;
    QTcpSocket *client = nullptr;
    QPointer<ViscaMemoryLink> memory;
    QHash<QTcpSocket *, QByteArray> tcpBuffers;
    QHostAddress peer;
    quint16 peerPort = 0;
};

} // namespace kr::testing
