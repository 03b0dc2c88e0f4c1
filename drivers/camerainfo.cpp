#include "drivers/camerainfo.h"

#include "drivers/maclookup.h"
#include "drivers/panasonic/panasonichttp.h"
#include "drivers/panasonic/panasonictiming.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <memory>
#include <utility>

namespace kr {

namespace {

std::atomic<testing::MacLookup> macLookupOverride{nullptr};

constexpr int viscaTimeoutMs = 2000;
constexpr int panasonicTimeoutMs = 2500;
constexpr int resendMs = 400;
constexpr int datagramSends = 4; // at once, then after 400, 800 and 1200 ms
constexpr int viscaHeaderSize = 8;

struct ModelName
{
    quint16 vendor;
    quint16 model;
    const char *name;
};

constexpr ModelName modelTable[] = {
    {0x0220, 0x0950, "FMK20SDI"}, {0x0001, 0x051C, "BRC-X400"},  {0x0001, 0x051D, "BRC-X401"},
    {0x0001, 0x051E, "ILME-FR7"}, {0x0001, 0x051F, "BRC-AM7"},   {0x0001, 0x0617, "SRG-X400"},
    {0x0001, 0x0618, "SRG-X120"}, {0x0001, 0x061A, "SRG-201M2"}, {0x0001, 0x061B, "SRG-HD1M2"},
    {0x0001, 0x061C, "SRG-X402"},
};

quint16 word(const QByteArray &bytes, int at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// The address a host text stands for: the text read as an address, else the last IPv4 address
// a blocking name lookup gives. The UDP inquiry and the MAC lookup use the same rule so that
// both ask the same device.
bool lastIpv4(const QList<QHostAddress> &addresses, quint32 *out)
{
    bool found = false;
    for (const QHostAddress &a : addresses) {
        bool ok = false;
        const quint32 v4 = a.toIPv4Address(&ok);
        if (ok) {
            *out = v4;
            found = true;
        }
    }
    return found;
}

// MAC lookups whose thread object still exists. Touched on the GUI thread only.
QList<QThread *> &lookupThreads()
{
    static QList<QThread *> threads;
    return threads;
}

QCoreApplication *waitingApplication = nullptr;

// A lookup runs Qt code (name lookup, sockets) that must not outlive the application, so the
// application's end waits for the lookups still running: at most a name lookup and 1.5 s.
void waitForLookups()
{
    const QList<QThread *> threads = std::exchange(lookupThreads(), {});
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    waitingApplication = nullptr;
}

} // namespace

namespace testing {

void setMacLookup(MacLookup lookup)
{
    macLookupOverride.store(lookup);
}

} // namespace testing

CameraInfoReader::CameraInfoReader(const CameraConfig &config, bool macOnly, QObject *parent)
    : QObject(parent), config(config)
{
    startMacLookup();
    if (macOnly || config.protocol == Protocol::Simulator)
        return;
    ++pending;
    protocolPending = true;
    if (isPanasonic(config.protocol))
        askPanasonic();
    else
        askVisca();
}

CameraInfoReader::~CameraInfoReader() = default;

void CameraInfoReader::startMacLookup()
{
    const QString host = config.host;
    const testing::MacLookup lookup = macLookupOverride.load();
    // Shared, so that whichever of the thread and the reader lives longer keeps it.
    auto result = std::make_shared<QString>();
    QThread *thread = QThread::create(
        [host, lookup, result] { *result = lookup ? lookup(host) : lookupMac(host); });
    // No parent: deleting the reader's owner during a lookup must not destroy a running thread.
    // The thread cleans itself up; the reader hears of the result only while it exists.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    lookupThreads().append(thread);
    connect(thread, &QObject::destroyed, [thread] { lookupThreads().removeOne(thread); });
    // Post routines run once per application object; register again for a new one.
    if (QCoreApplication *app = QCoreApplication::instance(); app && app != waitingApplication) {
        qAddPostRoutine(waitForLookups);
        waitingApplication = app;
    }
    connect(thread, &QThread::finished, this, [this, result] {
        info.mac = *result;
        finishOne();
    });
    thread->start();
}

void CameraInfoReader::askPanasonic()
{
    get("/cgi-bin/aw_cam?cmd=QID&res=1", [this](const QByteArray &body) {
        if (!protocolPending || !body.startsWith("OID:"))
            return;
        info.identified = true;
        info.model = QString::fromLatin1(body.mid(4));
        get("/cgi-bin/aw_cam?cmd=QSV&res=1", [this](const QByteArray &body) {
            if (!protocolPending)
                return;
            if (body.startsWith("OSV:"))
                info.firmware = QString::fromLatin1(body.mid(4));
            protocolAnswered();
        });
    });
    QTimer::singleShot(panasonicTimeoutMs, this, [this] {
        if (protocolPending)
            protocolAnswered();
    });
}

void CameraInfoReader::get(const QByteArray &path, std::function<void(const QByteArray &)> onBody)
{
    auto *socket = new QTcpSocket(this);
    auto reply = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::connected, this,
            [this, socket, path] { socket->write(httpGetRequest(config.host, path)); });
    connect(socket, &QTcpSocket::readyRead, this, [socket, reply] {
        *reply += socket->read(panasonic::MaxReplyBytes + 1 - reply->size());
        // More than any answer of a camera: not one, and not kept.
        if (reply->size() > panasonic::MaxReplyBytes) {
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [socket, reply, onBody] {
        *reply += socket->readAll();
        socket->deleteLater();
        onBody(parseHttpReply(*reply).trimmed());
    });
    socket->connectToHost(config.host, quint16(config.port));
}

void CameraInfoReader::askVisca()
{
    const int address = config.protocol == Protocol::ViscaTcp ? qBound(1, config.address, 7) : 1;
    QByteArray inquiry("\x80\x09\x00\x02\xFF", 5);
    inquiry[0] = char(0x80 + address);
    if (config.protocol == Protocol::ViscaTcp) {
        tcp = new QTcpSocket(this);
        connect(tcp, &QTcpSocket::connected, this, [this, inquiry] { tcp->write(inquiry); });
        connect(tcp, &QTcpSocket::readyRead, this, &CameraInfoReader::readTcp);
        tcp->connectToHost(config.host, quint16(config.port));
    } else {
        askViscaUdp(inquiry);
    }
    QTimer::singleShot(viscaTimeoutMs, this, [this] {
        if (protocolPending)
            protocolAnswered();
    });
}

void CameraInfoReader::askViscaUdp(const QByteArray &inquiry)
{
    // Header: inquiry, payload length 5, sequence number 1.
    datagram = QByteArray::fromRawData("\x01\x10\x00\x05\x00\x00\x00\x01", viscaHeaderSize);
    datagram += inquiry;
    udp = new QUdpSocket(this);
    if (!udp->bind(QHostAddress::AnyIPv4, 0)) {
        // No port to ask from: no answer can come, so the inquiry ends now rather than at its
        // time-out (after control returns, as every answer does).
        QTimer::singleShot(0, this, [this] {
            if (protocolPending)
                protocolAnswered();
        });
        return;
    }
    connect(udp, &QUdpSocket::readyRead, this, &CameraInfoReader::readDatagrams);
    resend = new QTimer(this);
    resend->setSingleShot(true);
    resend->setInterval(resendMs);
    connect(resend, &QTimer::timeout, this, &CameraInfoReader::sendDatagram);

    QHostAddress address;
    if (address.setAddress(config.host)) {
        quint32 v4 = 0;
        if (lastIpv4({address}, &v4)) {
            target = QHostAddress(v4);
            sendDatagram();
        }
        return;
    }
    // A camera entered by name is asked at the address the name stands for.
    QHostInfo::lookupHost(config.host, this, [this](const QHostInfo &host) {
        quint32 v4 = 0;
        if (!lastIpv4(host.addresses(), &v4))
            return;
        target = QHostAddress(v4);
        sendDatagram();
    });
}

void CameraInfoReader::sendDatagram()
{
    if (target.isNull())
        return;
    udp->writeDatagram(datagram, target, quint16(config.port));
    if (++sends < datagramSends)
        resend->start();
}

void CameraInfoReader::readDatagrams()
{
    while (udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = udp->receiveDatagram();
        if (!d.isValid())
            break;
        bool ok = false;
        const quint32 from = d.senderAddress().toIPv4Address(&ok);
        if (target.isNull() || !ok || from != target.toIPv4Address())
            continue;
        QByteArray data = d.data();
        if (data.size() > viscaHeaderSize && data[0] == 1)
            data = data.mid(viscaHeaderSize);
        takeReply(data);
    }
}

void CameraInfoReader::readTcp()
{
    // A stream may split or join messages; each ends with 0xFF.
    tcpBuffer += tcp->readAll();
    int end;
    while ((end = tcpBuffer.indexOf(char(0xFF))) >= 0) {
        const QByteArray message = tcpBuffer.left(end + 1);
        tcpBuffer.remove(0, end + 1);
        takeReply(message);
    }
    if (tcpBuffer.size() > 1024) // no terminator in sight: not a VISCA camera
        tcpBuffer.clear();
}

void CameraInfoReader::takeReply(const QByteArray &reply)
{
    if (protocolPending && parseVersionReply(reply, info))
        protocolAnswered();
}

void CameraInfoReader::protocolAnswered()
{
    protocolPending = false;
    finishOne();
}

void CameraInfoReader::finishOne()
{
    if (emitted || --pending > 0)
        return;
    emitted = true;
    QPointer<CameraInfoReader> self(this);
    emit done(info);
    if (self)
        deleteLater();
}

bool CameraInfoReader::parseVersionReply(const QByteArray &reply, CameraInfo &info)
{
    if (reply.size() < 8 || quint8(reply[1]) != 0x50)
        return false;
    info.identified = true;
    const quint16 vendor = word(reply, 2);
    const quint16 model = word(reply, 4);
    QString name;
    for (const ModelName &m : modelTable) {
        if (m.vendor == vendor && m.model == model)
            name = QString::fromLatin1(m.name);
    }
    if (name.isEmpty()) {
        name = QStringLiteral("%1%2-%3")
                   .arg(vendor == 0x0001 ? QStringLiteral("Sony ") : QString(), hex4(vendor),
                        hex4(model))
                   .toUpper();
    }
    info.model = name;
    info.firmware = hex4(word(reply, 6));
    return true;
}

QString CameraInfoReader::lookupMac(const QString &host)
{
    quint32 v4 = 0;
    QHostAddress address;
    const bool found = address.setAddress(host)
                           ? lastIpv4({address}, &v4)
                           : lastIpv4(QHostInfo::fromName(host).addresses(), &v4);
    if (!found)
        return QString();
    // None of these can have a neighbour entry; 0.0.0.0 would mean this host.
    const QHostAddress a(v4);
    if (a.isLoopback() || v4 == 0 || a.isBroadcast() || a.isMulticast())
        return QString();
    const QByteArray mac = neighbourMac(v4);
    if (mac.size() != 6)
        return QString();
    QStringList parts;
    for (char b : mac)
        parts << QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

} // namespace kr
