/*
 * Checks how a camera's hardware address is found from the system's neighbour table, at three
 * levels. The table tests give arpTableMac a stored text and one address. The search tests run
 * searchNeighbourMac with a table reader and a datagram sender replaced by lambdas that log their
 * calls, so the order of reading and provoking can be compared as a string. The last group calls
 * lookupMac itself with hosts that have no neighbour entry.
 */
#include "drivers/camerainfo.h"
#include "drivers/maclookuplinux.h"

#include <QFile>
#include <QHostAddress>
#include <QtTest>

class TestMacLookup : public QObject
{
    Q_OBJECT
private slots:
    void table_data();
    void table();
    void search_data();
    void search();
    void noNeighbour_data();
    void noNeighbour();
};

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file; table() checks for
// that before it compares.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(KR_TEST_DATA "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// toIPv4Address gives the number in host byte order, and 0 for text that is no IPv4 address.
quint32 ipv4(const char *text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}

// Flags 0x2 marks a resolved entry. The incomplete table below has 0x0 and a zero address for the
// same host, so it lists the host without an answer.
const char *const complete = "IP address HW type Flags HW address Mask Device\n"
                             "10.0.0.7 0x1 0x2 00:1a:2b:3c:4d:5e * eth0\n";
const char *const incomplete = "IP address HW type Flags HW address Mask Device\n"
                               "10.0.0.7 0x1 0x0 00:00:00:00:00:00 * eth0\n";

} // namespace

void TestMacLookup::table_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("mac");
    const QString n = QStringLiteral("neighbours.txt");
    QTest::newRow("complete") << n << "192.168.0.20" << QByteArray::fromHex("0011223344aa");
    QTest::newRow("incomplete") << n << "192.168.0.21" << QByteArray();
    // An incomplete entry must not end the scan, since a later line for the same address may be
    // resolved.
    QTest::newRow("incomplete on one interface, complete on another")
        << n << "192.168.0.30" << QByteArray::fromHex("a45e60010203");
    QTest::newRow("complete on two interfaces: the first")
        << n << "172.16.5.9" << QByteArray::fromHex("0c0d0e0f1011");
    QTest::newRow("permanent") << n << "10.1.2.3" << QByteArray::fromHex("02abcdef0011");
    // A hardware address of the wrong length is refused whole, not returned in part.
    QTest::newRow("short hardware address") << n << "10.1.2.4" << QByteArray();
    QTest::newRow("zero hardware address") << n << "10.1.2.5" << QByteArray();
    QTest::newRow("absent") << n << "192.168.0.99" << QByteArray();
    // 192.168.0.2 is a prefix of 192.168.0.20 and 192.168.0.21.
    QTest::newRow("prefix of a listed address") << n << "192.168.0.2" << QByteArray();
    QTest::newRow("header only") << "neighboursnone.txt"
                                 << "192.168.0.20" << QByteArray();
}

void TestMacLookup::table()
{
    QFETCH(QString, file);
    QFETCH(QString, host);
    QFETCH(QByteArray, mac);
    const QByteArray text = fixture(file);
    // Without this check a missing fixture would let every row that expects no address pass.
    QVERIFY(!text.isEmpty());
    QCOMPARE(kr::arpTableMac(text, ipv4(host.toLatin1().constData())), mac);
}

void TestMacLookup::search_data()
{
    // Successive reads of the table; the last one repeats.
    QTest::addColumn<QList<QByteArray>>("tables");
    QTest::addColumn<QByteArray>("mac");
    // R: the table read, P: the datagram that provokes resolution.
    QTest::addColumn<QString>("steps");
    const QByteArray none = fixture(QStringLiteral("neighboursnone.txt"));
    const QByteArray mac = QByteArray::fromHex("001a2b3c4d5e");
    QTest::newRow("in the table: nothing sent") << QList<QByteArray>{complete} << mac << "R";
    // Read by letters: the first read is incomplete, the datagram goes out, the second read is
    // still incomplete and the third has the address, hence RPRR.
    QTest::newRow("resolved after the datagram")
        << QList<QByteArray>{incomplete, incomplete, complete} << mac << "RPRR";
    QTest::newRow("absent, then resolved") << QList<QByteArray>{none, complete} << mac << "RPR";
    QTest::newRow("never complete") << QList<QByteArray>{incomplete} << QByteArray() << "RP*";
    QTest::newRow("never listed") << QList<QByteArray>{none} << QByteArray() << "RP*";
}

void TestMacLookup::search()
{
    QFETCH(QList<QByteArray>, tables);
    QFETCH(QByteArray, mac);
    QFETCH(QString, steps);
    QString log;
    int reads = 0;
    kr::NeighbourSearch s;
    s.readTable = [&] {
        log += QLatin1Char('R');
        // The index stops at the last table: with three tables the reads see 0, 1, 2, 2 and so on,
        // however long the search polls.
        return tables.at(qMin(reads++, int(tables.size()) - 1));
    };
    s.provoke = [&] { log += QLatin1Char('P'); };
    // Short values keep the rows that never resolve to about 0.2 s each.
    s.timeout = 0.2;
    s.pollMs = 10;
    QCOMPARE(kr::searchNeighbourMac(ipv4("10.0.0.7"), s), mac);
    if (steps.endsWith(QLatin1Char('*'))) {
        // Polled for the whole time-out, provoked once only.
        QVERIFY2(log.startsWith(QLatin1String("RPRR")), qPrintable(log));
        QCOMPARE(log.count(QLatin1Char('P')), 1);
        // 0.2 s at 10 ms makes 20 polls, and two more reads are allowed, so 22 at most. A search
        // that polled without pausing would exceed this.
        QVERIFY2(reads <= 0.2 / 0.01 + 2, qPrintable(log));
    } else {
        QCOMPARE(log, steps);
    }
}

void TestMacLookup::noNeighbour_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("loopback") << "127.0.0.1";
    QTest::newRow("other loopback address") << "127.0.0.5";
    QTest::newRow("loopback by name") << "localhost";
    QTest::newRow("this host") << "0.0.0.0";
    QTest::newRow("ipv6 loopback") << "::1";
    QTest::newRow("empty") << "";
}

void TestMacLookup::noNeighbour()
{
    QFETCH(QString, host);
    // Nothing is replaced here, so the real lookup runs, including the resolution of a host name
    // such as localhost. The empty string stands for no address found.
    QCOMPARE(kr::CameraInfoReader::lookupMac(host), QString());
}

QTEST_GUILESS_MAIN(TestMacLookup)
#include "tst_maclookup.moc"
