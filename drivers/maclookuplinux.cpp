#include "drivers/maclookuplinux.h"

#include "drivers/clock.h"
#include "drivers/maclookup.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QThread>
#include <QUdpSocket>

namespace kr {

namespace {

// ATF_COM: the kernel holds a resolved hardware address for the entry.
constexpr uint completeFlag = 0x2;

// The discard port: a camera serves nothing there, and only the address resolution that the
// kernel does before sending matters.
constexpr quint16 probePort = 9;

QByteArray parseHardwareAddress(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 6)
        return QByteArray();
    QByteArray out;
    for (const QByteArray &p : parts) {
        bool ok = false;
        const uint b = p.toUInt(&ok, 16);
        if (!ok || p.size() != 2 || b > 0xFF)
            return QByteArray();
        out.append(char(b));
    }
    if (out == QByteArray(6, '\0'))
        return QByteArray();
    return out;
}

QByteArray readArpTable()
{
    QFile f(QStringLiteral("/proc/net/arp"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // A proc file reports no size; read until the end.
    return f.readAll();
}

void sendProbe(quint32 ipv4)
{
    QUdpSocket socket;
    socket.writeDatagram(QByteArray(1, '\0'), QHostAddress(ipv4), probePort);
}

} // namespace

QByteArray arpTableMac(const QByteArray &table, quint32 ipv4)
{
    // Columns: IP address, HW type, Flags, HW address, Mask, Device; the first line names them.
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4)
            continue;
        bool ok = false;
        const quint32 address = QHostAddress(QString::fromLatin1(fields[0])).toIPv4Address(&ok);
        if (!ok || address != ipv4)
            continue;
        const uint flags = fields[2].toUInt(&ok, 0);
        if (!ok || !(flags & completeFlag))
            continue;
        const QByteArray mac = parseHardwareAddress(fields[3]);
        if (!mac.isEmpty())
            return mac;
    }
    return QByteArray();
}

QByteArray searchNeighbourMac(quint32 ipv4, const NeighbourSearch &search)
{
    QByteArray mac = arpTableMac(search.readTable(), ipv4);
    if (!mac.isEmpty())
        return mac;
    search.provoke();
    const double end = now() + search.timeout;
    while (now() < end) {
        QThread::msleep(search.pollMs);
        mac = arpTableMac(search.readTable(), ipv4);
        if (!mac.isEmpty())
            return mac;
    }
    return QByteArray();
}

QByteArray neighbourMac(quint32 ipv4)
{
    NeighbourSearch search;
    search.readTable = readArpTable;
    search.provoke = [ipv4] { sendProbe(ipv4); };
    return searchNeighbourMac(ipv4, search);
}

} // namespace kr
