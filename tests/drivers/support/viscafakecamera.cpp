/*
 * Plays the camera end of a VISCA link for the driver tests. Whatever the transport, an incoming
 * message becomes a Received that is recorded and signalled first and only then answered, so a
 * script already finds it in the list. respond picks the answer from the script, the answers table
 * or commandReply, finish delays it and keeps the in-flight count, reply adds the 8-byte header
 * where the transport has one, and sendRaw hands the bytes to the socket or the memory link.
 */
#include "viscafakecamera.h"

#include "drivers/clock.h"
#include "drivers/visca/viscamemorylink.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

namespace kr::testing {

QByteArray hexBytes(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray versionAnswer(int vendor, int model)
{
    // Vendor and model go out high byte first: 0x0001 and 0x051C give 90 50 00 01 05 1C 01 00 02
    // FF.
    QByteArray a = hexBytes("90 50");
    a.append(char(vendor >> 8)).append(char(vendor & 0xFF));
    a.append(char(model >> 8)).append(char(model & 0xFF));
    a += hexBytes("01 00 02 FF");
    return a;
}

namespace {

// Motion commands go out directly; everything else the driver paces.
bool isMotion(const QByteArray &payload)
{
    // The address byte is already gone from the payload, so index 0 is the 01 of a command.
    // Shorter payloads have no third byte to look at and count as paced.
    if (payload.size() < 3 || payload[0] != 0x01)
        return false;
    if (payload[1] == 0x06)
        return true;
    // The fourth byte decides here, so the size is checked again before it is read.
    if (payload[1] == 0x7E && payload.size() > 3 && payload[3] == 0x17)
        return true;
    if (payload[1] != 0x04)
        return false;
    switch (quint8(payload[2])) {
    case 0x07:
    case 0x08:
    case 0x38:
    case 0x47:
    case 0x48:
        return true;
    default:
        return false;
    }
}

} // namespace

ViscaFakeCamera::ViscaFakeCamera(Transport transport, QObject *parent)
    : QObject(parent), transport_(transport)
{
    // The left column leaves out address byte, 09 and FF because it is looked up with
    // Received::inquiry. The right column is sent as it stands and needs its own 90 and FF.
    const char *defaults[][2] = {
        {"06 12", "90 50 00 00 00 00 00 00 00 00 FF"},
        {"04 47", "90 50 00 00 00 00 FF"},
        {"04 48", "90 50 00 00 00 00 FF"},
        {"04 4B", "90 50 00 00 00 00 FF"},
        {"04 35", "90 50 00 FF"},
        {"04 43", "90 50 00 00 08 00 FF"},
        {"04 44", "90 50 00 00 08 00 FF"},
        {"7E 04 46 02", "90 50 00 03 0D 0E FF"},
        {"7E 04 56 02", "90 50 00 03 0D 0E FF"},
        {"04 49", "90 50 00 00 00 04 FF"},
        {"04 A1", "90 50 00 00 00 07 FF"},
        {"04 A2", "90 50 00 00 00 07 FF"},
        {"04 4C", "90 50 00 00 00 00 FF"},
        {"04 4A", "90 50 00 00 00 05 FF"},
        {"04 2C", "90 50 03 FF"},
        {"04 4F", "90 50 00 00 00 07 FF"},
        {"04 42", "90 50 00 00 00 05 FF"},
        {"04 51", "90 50 01 FF"},
        {"04 39", "90 50 00 FF"},
        {"05 34", "90 50 02 FF"},
        {"05 35", "90 50 02 FF"},
        {"7E 01 75", "90 50 02 FF"},
        {"05 43 01", "90 50 01 05 0E 00 FF"},
    };
    for (const auto &d : defaults)
        answers.insert(hexBytes(d[0]), hexBytes(d[1]));
    // A test poses as another model by replacing this entry before the driver opens, as
    // ViscaRig::openAs does.
    answers.insert(hexBytes("00 02"), versionAnswer(0x0020, 0x0001));

    if (inMemory()) {
        memory = new ViscaMemoryLink(
            transport == Memory ? ViscaMemoryLink::Datagram : ViscaMemoryLink::Stream, this);
        connect(memory, &ViscaMemoryLink::messageSent, this, [this](const ViscaMemoryLink::Sent &s) {
            Received r;
            r.type = transport_ == Memory ? s.payloadType : 0;
            r.seq = s.sequence;
            r.message = s.message;
            r.at = now();
            record(r);
            // A camera answers after the message has left: never inside the driver's call.
            QMetaObject::invokeMethod(this, [this, r] { respond(r); }, Qt::QueuedConnection);
        });
    } else if (transport == Udp) {
        udp = new QUdpSocket(this);
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide; port() tells which one it was.
        udp->bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(udp, &QUdpSocket::readyRead, this, &ViscaFakeCamera::readUdp);
        other = new QUdpSocket(this);
        other->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        otherPort = new QUdpSocket(this);
        otherPort->bind(QHostAddress(QHostAddress::LocalHost), 0);
    } else {
        server = new QTcpServer(this);
        server->listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(server, &QTcpServer::newConnection, this, [this] {
            // Earlier connections stay readable: what a closing driver sent still counts.
            while (QTcpSocket *s = server->nextPendingConnection()) {
                // Replies go to the newest connection, while each older socket keeps its own read
                // handler and buffer.
                client = s;
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { readTcp(s); });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++disconnections; });
            }
        });
    }
}

ViscaFakeCamera::~ViscaFakeCamera() = default;

quint16 ViscaFakeCamera::port() const
{
    // Nothing listens in memory; the number only gives a configuration a port to hold.
    if (inMemory())
        return 52381;
    return udp ? udp->localPort() : server->serverPort();
}

bool ViscaFakeCamera::connected() const
{
    // The driver takes the link over, and the QPointer turns null once the link is destroyed.
    if (inMemory())
        return memory && memory->isOpen;
    // UDP has no connection, so having heard from a sender counts, and goes on counting after the
    // driver closes.
    return udp ? peerPort != 0 : (client && client->state() == QAbstractSocket::ConnectedState);
}

ViscaMemoryLink *ViscaFakeCamera::memoryLink() const
{
    return memory;
}

QList<QByteArray> ViscaFakeCamera::commands(int from) const
{
    QList<QByteArray> out;
    // from is an index into received, where inquiries count too, not into the returned list.
    for (int i = from; i < received.size(); ++i)
        if (received[i].isCommand() && received[i].type != 0x0200)
            out.append(received[i].payload());
    return out;
}

int ViscaFakeCamera::inquiryCount(const QByteArray &bytes) const
{
    int n = 0;
    for (const Received &r : received)
        if (r.isInquiry() && r.inquiry() == bytes)
            ++n;
    return n;
}

void ViscaFakeCamera::readUdp()
{
    while (udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp->receiveDatagram();
        // Replies follow the latest sender, so a driver that reopens on a new port is still
        // reached.
        peer = d.senderAddress();
        peerPort = quint16(d.senderPort());
        const QByteArray data = d.data();
        Received r;
        r.at = now();
        // Bytes 0 and 1 hold the payload type, 2 and 3 the length, 4 to 7 the sequence number. A
        // datagram too short for that is kept whole, with type 0 and seq -1.
        if (data.size() >= 8) {
            r.type = qFromBigEndian<quint16>(data.constData());
            r.seq = qFromBigEndian<quint32>(data.constData() + 4);
            r.message = data.mid(8);
        } else {
            r.message = data;
        }
        handle(r);
    }
}

void ViscaFakeCamera::readTcp(QTcpSocket *socket)
{
    // TCP keeps no message boundaries, so unfinished bytes wait here per socket. Reading "81 01"
    // and then "06 04 FF" gives one message on the second read; two messages in one read give two.
    QByteArray &buffer = tcpBuffers[socket];
    buffer += socket->readAll();
    int end;
    while ((end = buffer.indexOf(char(0xFF))) >= 0) {
        Received r;
        r.at = now();
        r.message = buffer.left(end + 1);
        buffer.remove(0, end + 1);
        handle(r);
    }
}

void ViscaFakeCamera::handle(const Received &r)
{
    record(r);
    respond(r);
}

void ViscaFakeCamera::record(const Received &r)
{
    received.append(r);
    emit messageReceived(r);
}

void ViscaFakeCamera::respond(const Received &r)
{
    // A message the script takes over has been recorded but is not counted as in flight.
    if (script && script(r))
        return;
    if (r.type == 0x0200) {
        // The single byte makes reply choose the control payload type. The request's number is
        // used even when echoSequence is off.
        reply(hexBytes("01"), r.seq); // control acknowledgement, which the driver ignores
        return;
    }
    const qint64 seq = echoSequence ? r.seq : 0;
    if (r.isInquiry()) {
        const auto it = answers.constFind(r.inquiry());
        // Returning before the count goes up matters: without an answer nothing would bring
        // inFlight down again.
        if (it == answers.constEnd())
            return;
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        finish(true, it.value(), seq, answerDelay.value(r.inquiry(), replyDelayMs));
        return;
    }
    if (!r.isCommand())
        return;
    const bool paced = !isMotion(r.payload());
    if (paced) {
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
    }
    // The acknowledgement leaves at once and only the closing reply is delayed. AckOnly and Silent
    // have no closing reply, so they release the paced slot here.
    switch (commandReply) {
    case AckComplete:
        reply(hexBytes("90 41 FF"), seq);
        finish(paced, hexBytes("90 51 FF"), seq, replyDelayMs);
        break;
    case CompleteOnly:
        finish(paced, hexBytes("90 51 FF"), seq, replyDelayMs);
        break;
    case AckOnly:
        reply(hexBytes("90 41 FF"), seq);
        if (paced)
            --inFlight;
        break;
    case ErrorReply: {
        QByteArray e = hexBytes("90 60 00 FF");
        // The default 0x41 makes this 90 60 41 FF.
        e[2] = char(errorCode);
        finish(paced, e, seq, replyDelayMs);
        break;
    }
    case Silent:
        if (paced)
            --inFlight;
        break;
    }
}

void ViscaFakeCamera::finish(bool paced, const QByteArray &bytes, qint64 seq, int delayMs)
{
    auto done = [this, paced, bytes, seq] {
        // The count drops before the bytes leave, so a message is no longer in flight when the
        // driver reacts to its answer.
        if (paced)
            --inFlight;
        reply(bytes, seq);
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, this, done);
    else
        done();
}

void ViscaFakeCamera::reply(const QByteArray &bytes, qint64 seq, int delayMs)
{
    if (delayMs > 0) {
        QTimer::singleShot(delayMs, this, [this, bytes, seq] { reply(bytes, seq); });
        return;
    }
    if (transport_ == Udp || transport_ == Memory) {
        QByteArray d(8, '\0');
        // The length alone tells the two kinds apart. 90 41 FF with seq 5 becomes 01 11 00 03 00
        // 00 00 05 90 41 FF.
        const bool control = bytes.size() == 1;
        qToBigEndian<quint16>(control ? 0x0201 : 0x0111, d.data());
        qToBigEndian<quint16>(quint16(bytes.size()), d.data() + 2);
        qToBigEndian<quint32>(quint32(seq), d.data() + 4);
        sendRaw(d + bytes);
    } else {
        sendRaw(bytes);
    }
}

void ViscaFakeCamera::sendRaw(const QByteArray &data)
{
    if (inMemory()) {
        // A delayed answer can fire after the link has gone and is then dropped.
        if (memory)
            memory->feed(data);
    } else if (udp) {
        // Until the first datagram has arrived there is no address to send to.
        if (peerPort)
            udp->writeDatagram(data, peer, peerPort);
    } else if (client) {
        client->write(data);
        client->flush();
    }
}

void ViscaFakeCamera::sendFromOtherAddress(const QByteArray &datagram)
{
    // The extra socket exists on UDP only, so on other transports the call does nothing.
    if (other && peerPort)
        other->writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), peerPort);
}

void ViscaFakeCamera::sendFromOtherPort(const QByteArray &datagram)
{
    if (otherPort && peerPort)
        otherPort->writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), peerPort);
}

} // namespace kr::testing
