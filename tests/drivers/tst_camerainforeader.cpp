/*
 * Runs CameraInfoReader against fake UDP, TCP and HTTP cameras on the local machine and checks
 * both what it reports and what it sent. A reader works on two things side by side, the inquiry to
 * the camera and a MAC lookup on a worker thread, then emits done and deletes itself. Tests
 * without an owner therefore create it with new, hand it to awaitDone and do not touch it again.
 * The MAC lookup is a process-wide hook that tests replace, and cleanup() resets it after each
 * row.
 */
#include "drivers/camerainfo.h"

#include "support/camerainfofakes.h"
#include "support/localhostname.h"
#include "support/panasonicfakecamera.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

using kr::CameraConfig;
using kr::CameraInfo;
using kr::CameraInfoReader;
using kr::test::cameraInfoHex;
using kr::test::CameraInfoReply;
using Replies = QList<CameraInfoReply>;

namespace {

// The two replies differ in model and in firmware, so a result shows which of them was used.
const QByteArray srgX400 = cameraInfoHex("90 50 0001 0617 012A 02 FF");
const QByteArray brcX400 = cameraInfoHex("90 50 0001 051C 0300 02 FF");
// Header in front of a UDP reply: type 01 11, payload length 000A, sequence number 1. The length
// fits the ten bytes of srgX400.
const QByteArray udpHeader = cameraInfoHex("01 11 00 0A 00 00 00 01");

CameraConfig camera(int protocol, const QString &host, quint16 port, int address = 1)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.host = host;
    c.port = port;
    c.address = address;
    return c;
}

// A MAC lookup that blocks until the test lets it go.
QSemaphore lookupEntered;
// Each use of blockingLookup takes one permit from here and gives one to each of the other two
// semaphores. A row has to leave all three at zero, or the next row's lookup would not block.
QSemaphore lookupRelease;
QSemaphore lookupReturned;
// Written on the worker thread and read on the test thread, hence atomic.
std::atomic<QThread *> lookupThread{nullptr};

QString blockingLookup(const QString &)
{
    // Stored before lookupEntered is released, so a test that has acquired that semaphore finds
    // the pointer set.
    lookupThread.store(QThread::currentThread());
    lookupEntered.release();
    lookupRelease.acquire();
    // Released just before the return, so the worker thread may still be running when the test
    // sees it.
    lookupReturned.release();
    return QStringLiteral("02:00:5E:10:20:30");
}

// Slower than the last resend of the inquiry.
QString slowLookup(const QString &)
{
    QThread::msleep(1500);
    return QString();
}

// Gives an address for this exact host only, so a MAC in the result also shows that the configured
// host reached the lookup.
QString fixedLookup(const QString &host)
{
    return host == QLatin1String("127.0.0.1") ? QStringLiteral("02:00:5E:10:20:30") : QString();
}

} // namespace

class TestCameraInfoReader : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void visca_data();
    void visca();
    void udpResends();
    void panasonic_data();
    void panasonic();
    void panasonicAnswerTooLong();
    void macOnly_data();
    void macOnly();
    void ownerDeleted_data();
    void ownerDeleted();
};

void TestCameraInfoReader::cleanup()
{
    // Qt Test calls this after each data row, also after a failed one, so a fake lookup does not
    // leak into the next.
    kr::testing::setMacLookup(nullptr);
}

// Waits for done and for the reader to delete itself; done must have come exactly once.
static CameraInfo awaitDone(CameraInfoReader *reader, int withinMs = 5000)
{
    // Both spies must be connected before the event loop runs in wait(), or an early done would be
    // missed. The done spy keeps copies of the arguments, so they can be read after the reader is
    // gone.
    QSignalSpy done(reader, &CameraInfoReader::done);
    QSignalSpy destroyed(reader, &QObject::destroyed);
    if (!destroyed.wait(withinMs))
        return CameraInfo();
    // QVERIFY cannot be used in a function that returns a value. A failure yields an empty
    // CameraInfo instead, which the callers' checks on model or MAC then catch.
    if (done.count() != 1)
        return CameraInfo();
    return done.at(0).at(0).value<CameraInfo>();
}

void TestCameraInfoReader::visca_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("address");
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QByteArray>("inquiry");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");

    // Eight header bytes (type 01 10, payload length 0005, sequence number 1), then the five-byte
    // inquiry 81 09 00 02 FF.
    const QByteArray udpInquiry = cameraInfoHex("01 10 00 05 00 00 00 01 81 09 00 02 FF");
    const int udp = kr::Protocol::ViscaUdp;
    const int tcp = kr::Protocol::ViscaTcp;
    QTest::newRow("udp, reply with header")
        << udp << "127.0.0.1" << 1 << Replies{{udpHeader + srgX400}} << udpInquiry << "SRG-X400"
        << "012A";
    QTest::newRow("udp, bare reply")
        << udp << "127.0.0.1" << 1 << Replies{{srgX400}} << udpInquiry << "SRG-X400"
        << "012A";
    // The camera address is not used over UDP.
    QTest::newRow("udp, address ignored")
        << udp << "127.0.0.1" << 5 << Replies{{brcX400}} << udpInquiry << "BRC-X400"
        << "0300";
    QTest::newRow("udp, host name")
        << udp << "localhost" << 1 << Replies{{srgX400}} << udpInquiry << "SRG-X400"
        << "012A";
    // The flag true makes the fake send that reply from another address. Were it accepted, the
    // model would come out as BRC-X400.
    QTest::newRow("udp, other address answers first")
        << udp << "127.0.0.1" << 1 << Replies{{brcX400, true}, {srgX400}} << udpInquiry
        << "SRG-X400"
        << "012A";
    // With a name the configured host is not itself an address, yet replies from elsewhere must
    // still be told apart.
    QTest::newRow("udp, other address answers first, host name")
        << udp << "localhost" << 1 << Replies{{brcX400, true}, {srgX400}} << udpInquiry
        << "SRG-X400"
        << "012A";
    // An acknowledge and a reply cut off after four bytes must neither end the inquiry nor count
    // as a failure; the reader goes on listening.
    QTest::newRow("udp, replies that do not parse first")
        << udp << "127.0.0.1" << 1
        << Replies{{cameraInfoHex("90 41 FF")}, {cameraInfoHex("90 50 0001")}, {srgX400}}
        << udpInquiry << "SRG-X400"
        << "012A";
    // Over TCP the address goes into the first byte: 80 hex plus 3 gives 83.
    QTest::newRow("tcp, address 3") << tcp << "127.0.0.1" << 3 << Replies{{srgX400}}
                                    << cameraInfoHex("83 09 00 02 FF") << "SRG-X400"
                                    << "012A";
    // Addresses are clamped to 1 to 7, so 0 sends 81, and 9 in the next row sends 87.
    QTest::newRow("tcp, address 0 taken as 1") << tcp << "127.0.0.1" << 0 << Replies{{srgX400}}
                                               << cameraInfoHex("81 09 00 02 FF") << "SRG-X400"
                                               << "012A";
    QTest::newRow("tcp, address 9 taken as 7") << tcp << "127.0.0.1" << 9 << Replies{{srgX400}}
                                               << cameraInfoHex("87 09 00 02 FF") << "SRG-X400"
                                               << "012A";
    QTest::newRow("tcp, host name") << tcp << "localhost" << 1 << Replies{{brcX400}}
                                    << cameraInfoHex("81 09 00 02 FF") << "BRC-X400"
                                    << "0300";
    // The first chunk is 90 41 FF 90 50 00 01, the second 06 17 01 2A 02 FF. The reader has to
    // drop the acknowledge, keep the unfinished rest and join it with the next chunk.
    QTest::newRow("tcp, reply split and after another message")
        << tcp << "127.0.0.1" << 1
        << Replies{{cameraInfoHex("90 41 FF") + srgX400.left(4)}, {srgX400.mid(4)}}
        << cameraInfoHex("81 09 00 02 FF") << "SRG-X400"
        << "012A";
}

void TestCameraInfoReader::visca()
{
    QFETCH(int, protocol);
    QFETCH(QString, host);
    QFETCH(int, address);
    QFETCH(Replies, replies);
    QFETCH(QByteArray, inquiry);
    QFETCH(QString, model);
    QFETCH(QString, firmware);

    KR_REQUIRE_LOCALHOST_NAME(host);
    kr::test::CameraInfoUdpCamera udp;
    kr::test::CameraInfoTcpCamera tcp;
    // Both fakes run in every row, so the one not addressed can show that nothing was sent to it.
    // UDP sends each reply as a datagram; TCP gets the same bytes as pieces of one stream.
    udp.replies = replies;
    for (const CameraInfoReply &r : replies)
        tcp.chunks << r.data;
    const quint16 port = protocol == kr::Protocol::ViscaUdp ? udp.port() : tcp.port();

    auto *reader = new CameraInfoReader(camera(protocol, host, port, address), false);
    const CameraInfo info = awaitDone(reader);
    QVERIFY(info.identified);
    QCOMPARE(info.model, model);
    QCOMPARE(info.firmware, firmware);
    QCOMPARE(info.mac, QString()); // loopback has no MAC address
    if (protocol == kr::Protocol::ViscaUdp) {
        // Answered at once: no resends.
        QCOMPARE(udp.received, QList<QByteArray>{inquiry});
        QVERIFY(tcp.received.isEmpty());
    } else {
        // Compares everything that arrived on the stream, so a repeated inquiry would fail here
        // too.
        QCOMPARE(tcp.received, inquiry);
        QVERIFY(udp.received.isEmpty());
    }
}

void TestCameraInfoReader::udpResends()
{
    // Answered on the second resend. The lookup keeps the reader alive past 1200 ms, so the last
    // resend still goes out; neither it nor the other answers change what was read.
    kr::testing::setMacLookup(slowLookup);
    kr::test::CameraInfoUdpCamera udp;
    // One answered inquiry draws the whole list, so BRC-X400 arrives after SRG-X400 and must not
    // replace it.
    udp.replies = {{srgX400}, {brcX400}};
    // Counts the first send: datagrams 1 and 2 stay unanswered, and 3 is the second resend.
    udp.answerFrom = 3;
    QElapsedTimer clock;
    clock.start();
    auto *reader =
        new CameraInfoReader(camera(kr::Protocol::ViscaUdp, "127.0.0.1", udp.port()), false);
    const CameraInfo info = awaitDone(reader);
    // The identity is known well before this, but done waits for the lookup's 1500 ms as well; 100
    // ms are left for timer tolerance.
    QVERIFY(clock.elapsed() >= 1400);
    QVERIFY(info.identified);
    QCOMPARE(info.model, QStringLiteral("SRG-X400"));
    // The first send plus three resends: an answer does not cancel the last one.
    QCOMPARE(udp.received.size(), 4);
    // Times are in seconds. Index 2 is the second resend and index 3 the last, due at 1200 ms;
    // only lower bounds are checked, since a busy machine can be late.
    QVERIFY(udp.receivedAt[2] - udp.receivedAt[0] > 0.7);
    QVERIFY(udp.receivedAt[3] - udp.receivedAt[0] > 1.1);
}

void TestCameraInfoReader::panasonic_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("ptz") << int(kr::Protocol::PanasonicPtz) << "127.0.0.1"
                         << QByteArray("OSV:1.20.00") << "1.20.00";
    QTest::newRow("ue4") << int(kr::Protocol::PanasonicUe4) << "127.0.0.1" << QByteArray("OSV:2.1")
                         << "2.1";
    QTest::newRow("host name") << int(kr::Protocol::PanasonicPtz) << "localhost"
                               << QByteArray("OSV:1.20.00") << "1.20.00";
    // The model answer is enough to be identified; a version answer without the OSV: prefix just
    // leaves the firmware empty.
    QTest::newRow("version answer of another kind")
        << int(kr::Protocol::PanasonicPtz) << "127.0.0.1" << QByteArray("ER1:QSV") << "";
}

void TestCameraInfoReader::panasonic()
{
    QFETCH(int, protocol);
    QFETCH(QString, host);
    QFETCH(QByteArray, version);
    QFETCH(QString, firmware);
    KR_REQUIRE_LOCALHOST_NAME(host);

    kr::test::PanasonicFakeCamera cam;
    kr::test::PanasonicFakeCamera::Answer id;
    // The line end must not become part of the model name, which is compared exactly below.
    id.body = "OID:AW-UE150\r\n";
    cam.always("cmd=QID", id);
    kr::test::PanasonicFakeCamera::Answer sv;
    sv.body = version;
    cam.always("cmd=QSV", sv);

    QElapsedTimer clock;
    clock.start();
    auto *reader = new CameraInfoReader(camera(protocol, host, cam.port()), false);
    const CameraInfo info = awaitDone(reader);
    QVERIFY(clock.elapsed() < 2000); // the answer, not the time-out, ended it
    QVERIFY(info.identified);
    QCOMPARE(info.model, QStringLiteral("AW-UE150"));
    QCOMPARE(info.firmware, firmware);
    // The order matters: the model is asked for first, then the version.
    QCOMPARE(cam.commands(), (QStringList{"QID", "QSV"}));
    QCOMPARE(cam.requests.at(0).path, QByteArray("/cgi-bin/aw_cam?cmd=QID&res=1"));
    QCOMPARE(cam.requests.at(1).path, QByteArray("/cgi-bin/aw_cam?cmd=QSV&res=1"));
    // The Host header carries the host as configured, a name staying a name, and without the port.
    QVERIFY(cam.requests.at(0).raw.contains("\r\nHost: " + host.toLatin1() + "\r\n"));
}

// An identity answer longer than any camera's is none: not taken as a model name, and not kept.
void TestCameraInfoReader::panasonicAnswerTooLong()
{
    kr::test::PanasonicFakeCamera cam;
    kr::test::PanasonicFakeCamera::Answer id;
    // The prefix is valid, so only the length can be the reason for refusing it.
    id.body = "OID:" + QByteArray(3 << 19, 'A'); // 1.5 MiB
    cam.always("cmd=QID", id);
    auto *reader = new CameraInfoReader(camera(kr::Protocol::PanasonicPtz, "127.0.0.1", cam.port()),
                                        false);
    const CameraInfo info = awaitDone(reader);
    QVERIFY(!info.identified);
    QVERIFY(info.model.isEmpty());
    // Without an accepted identity the version is not asked for.
    QCOMPARE(cam.commands(), QStringList{"QID"});
}

void TestCameraInfoReader::macOnly_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("macOnly");
    QTest::newRow("mac only, visca udp") << int(kr::Protocol::ViscaUdp) << true;
    QTest::newRow("mac only, visca tcp") << int(kr::Protocol::ViscaTcp) << true;
    QTest::newRow("mac only, panasonic") << int(kr::Protocol::PanasonicPtz) << true;
    // macOnly is false here: the simulator protocol by itself must keep the reader from sending an
    // inquiry.
    QTest::newRow("simulator") << int(kr::Protocol::Simulator) << false;
}

void TestCameraInfoReader::macOnly()
{
    QFETCH(int, protocol);
    QFETCH(bool, macOnly);
    kr::testing::setMacLookup(fixedLookup);

    kr::test::CameraInfoUdpCamera udp;
    // The VISCA fakes hold valid replies, so an inquiry sent by mistake would identify a camera
    // and fail the checks below.
    udp.replies = {{srgX400}};
    kr::test::CameraInfoTcpCamera tcp;
    tcp.chunks = {srgX400};
    kr::test::PanasonicFakeCamera http;
    const quint16 port = protocol == kr::Protocol::ViscaUdp   ? udp.port()
                         : protocol == kr::Protocol::ViscaTcp ? tcp.port()
                                                              : http.port();

    auto *reader = new CameraInfoReader(camera(protocol, "127.0.0.1", port), macOnly);
    // Well before any inquiry time-out.
    const CameraInfo info = awaitDone(reader, 1500);
    // Also proves that done arrived, because awaitDone returns an empty MAC when it did not.
    QCOMPARE(info.mac, QStringLiteral("02:00:5E:10:20:30"));
    QVERIFY(!info.identified);
    QVERIFY(info.model.isEmpty());
    QVERIFY(udp.received.isEmpty());
    QVERIFY(tcp.received.isEmpty());
    QVERIFY(http.requests.isEmpty());
}

void TestCameraInfoReader::ownerDeleted_data()
{
    QTest::addColumn<int>("protocol");
    // Whether the lookup has returned (its thread ending) when the owner goes.
    QTest::addColumn<bool>("returned");
    QTest::newRow("visca udp, during the lookup") << int(kr::Protocol::ViscaUdp) << false;
    QTest::newRow("visca tcp, during the lookup") << int(kr::Protocol::ViscaTcp) << false;
    QTest::newRow("panasonic, during the lookup") << int(kr::Protocol::PanasonicPtz) << false;
    QTest::newRow("visca udp, lookup just returned") << int(kr::Protocol::ViscaUdp) << true;
}

void TestCameraInfoReader::ownerDeleted()
{
    QFETCH(int, protocol);
    QFETCH(bool, returned);
    kr::testing::setMacLookup(blockingLookup);
    // Clears the pointer left by the previous row, whose thread is gone.
    lookupThread.store(nullptr);

    // Cameras that never answer keep the inquiry open as well.
    kr::test::CameraInfoUdpCamera udp;
    kr::test::CameraInfoTcpCamera tcp;
    kr::test::PanasonicFakeCamera http;
    kr::test::PanasonicFakeCamera::Answer silent;
    silent.silent = true;
    // The pattern fits each Panasonic command, so whatever is asked stays unanswered.
    http.always("cmd=", silent);
    const quint16 port = protocol == kr::Protocol::ViscaUdp   ? udp.port()
                         : protocol == kr::Protocol::ViscaTcp ? tcp.port()
                                                              : http.port();

    auto *owner = new QObject;
    auto *reader = new CameraInfoReader(camera(protocol, "127.0.0.1", port), false, owner);
    QSignalSpy done(reader, &CameraInfoReader::done);
    QVERIFY(lookupEntered.tryAcquire(1, 5000));
    // Taken while the worker is still blocked in the lookup, when the thread object is sure to
    // exist. Once released, it may delete itself at any moment.
    QPointer<QThread> thread(lookupThread.load());
    QVERIFY(thread);
    // Wait until the inquiry has reached the camera, so that the lookup and the network side are
    // both in progress when the owner goes.
    if (protocol == kr::Protocol::ViscaUdp)
        QTRY_VERIFY(!udp.received.isEmpty());
    else if (protocol == kr::Protocol::ViscaTcp)
        QTRY_VERIFY(!tcp.received.isEmpty());
    else
        QTRY_VERIFY(!http.requests.isEmpty());

    if (returned) {
        lookupRelease.release();
        // Blocks without running the event loop, so a result already posted to the reader is still
        // undelivered when the owner is deleted.
        QVERIFY(lookupReturned.tryAcquire(1, 5000));
        delete owner;
    } else {
        // The lookup can only go on after the next line, so deleting the reader must not wait for
        // its thread: that would hang here for good.
        delete owner;
        lookupRelease.release();
        QVERIFY(lookupReturned.tryAcquire(1, 5000));
    }
    // The thread ends and cleans itself up; nobody hears of the result.
    QTRY_VERIFY(thread.isNull());
    // The spy outlives the reader and keeps its count, so it can still be asked after the
    // deletion.
    QCOMPARE(done.count(), 0);
}

QTEST_GUILESS_MAIN(TestCameraInfoReader)
#include "tst_camerainforeader.moc"
