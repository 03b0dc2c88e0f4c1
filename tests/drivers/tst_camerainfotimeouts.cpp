/*
 * Runs CameraInfoReader against fake cameras on the loopback address that stay silent or send
 * nothing useful, and checks when it gives up and what it reports. The data functions supply the
 * replies. Each test points a configuration at the fake's port, starts a clock, creates the reader
 * and hands it to awaitDone, which runs the event loop until the reader is gone. The time must
 * then fall in the window that near allows around 2.0 s for VISCA and 2.5 s for Panasonic.
 */
#include "drivers/camerainfo.h"

#include "support/camerainfofakes.h"
#include "support/panasonicfakecamera.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using kr::CameraInfo;
using kr::CameraInfoReader;
using kr::test::cameraInfoHex;
using kr::test::CameraInfoReply;
using Replies = QList<CameraInfoReply>;

// A camera that does not answer the inquiry, or answers only in ways that do not count, ends the
// reading after the time-out of its protocol with nothing identified.
class TestCameraInfoTimeouts : public QObject
{
    Q_OBJECT
private slots:
    void visca_data();
    void visca();
    void panasonic_data();
    void panasonic();
};

namespace {

// A well-formed version answer, so in the row that uses it the sender's address is the only ground
// for ignoring it.
const QByteArray srgX400 = cameraInfoHex("90 50 0001 0617 012A 02 FF");

// Waits for done and the reader's end; returns the seconds from construction to done.
double awaitDone(CameraInfoReader *reader, const QElapsedTimer &clock, CameraInfo *info)
{
    // Both spies are connected before the event loop runs, so what the reader signals from the
    // loop is counted.
    QSignalSpy done(reader, &CameraInfoReader::done);
    QSignalSpy destroyed(reader, &QObject::destroyed);
    double at = -1;
    // The time is taken inside the slot, because the wait below ends only with the reader's
    // destruction, which may come later than done.
    QObject::connect(reader, &CameraInfoReader::done, [&] { at = clock.elapsed() / 1000.0; });
    // Nobody here deletes the reader, so destroyed shows that it ends itself. The failure value -1
    // lies below any window of near and fails the caller's check.
    if (!destroyed.wait(6000) || done.count() != 1)
        return -1;
    *info = done.at(0).at(0).value<CameraInfo>();
    return at;
}

// Qt may fire a coarse timer up to 5 % early.
bool near(double seconds, double expected)
{
    // For 2.0 s this accepts 1.88 to 3.0 s, for 2.5 s 2.35 to 3.5 s. The wide upper side allows
    // for a busy machine.
    return seconds >= expected * 0.94 && seconds <= expected + 1.0;
}

} // namespace

void TestCameraInfoTimeouts::visca_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<Replies>("replies");
    // QTest checks the type of a streamed value against its column, so the protocol is held as a
    // plain int.
    const int udp = kr::Protocol::ViscaUdp;
    const int tcp = kr::Protocol::ViscaTcp;
    // Seven bytes with the terminator; a completion that is not the version answer.
    const Replies bad{{cameraInfoHex("90 50 0001 0617 FF")},
                      {cameraInfoHex("90 51 0001 0617 0102 02 FF")}};
    QTest::newRow("udp, silent") << udp << Replies{};
    QTest::newRow("udp, answered from another address only") << udp << Replies{{srgX400, true}};
    QTest::newRow("udp, short or wrong replies") << udp << bad;
    QTest::newRow("tcp, silent") << tcp << Replies{};
    QTest::newRow("tcp, short or wrong replies") << tcp << bad;
}

void TestCameraInfoTimeouts::visca()
{
    QFETCH(int, protocol);
    QFETCH(Replies, replies);
    kr::test::CameraInfoUdpCamera udp;
    kr::test::CameraInfoTcpCamera tcp;
    // Both fakes get the replies in every row, but only the one whose port goes into the
    // configuration is contacted.
    udp.replies = replies;
    for (const CameraInfoReply &r : replies)
        tcp.chunks << r.data;
    kr::CameraConfig config = kr::CameraConfig::defaults(protocol);
    config.host = QStringLiteral("127.0.0.1");
    config.port = protocol == kr::Protocol::ViscaUdp ? udp.port() : tcp.port();

    QElapsedTimer clock;
    clock.start();
    CameraInfo info;
    // The clock starts before the construction, so a slow constructor can only lengthen the
    // measured time.
    const double at = awaitDone(new CameraInfoReader(config, false), clock, &info);
    QVERIFY2(near(at, 2.0), qPrintable(QString::number(at)));
    QVERIFY(!info.identified);
    QVERIFY(info.model.isEmpty());
    QVERIFY(info.firmware.isEmpty());
    if (protocol == kr::Protocol::ViscaUdp) {
        // Sent at once and again after 400, 800 and 1200 ms.
        const QByteArray inquiry = cameraInfoHex("01 10 00 05 00 00 00 01 81 09 00 02 FF");
        // The four datagrams are identical down to the sequence number 1: a repeat does not count
        // on.
        QCOMPARE(udp.received, QList<QByteArray>(4, inquiry));
        // The nominal span is 1.2 s. Timers 5 % early would still give 1.14 s, above the lower
        // bound.
        const double span = udp.receivedAt.last() - udp.receivedAt.first();
        QVERIFY2(span > 1.1 && span < 1.9, qPrintable(QString::number(span)));
    } else {
        // The inquiry goes out bare and once only, since TCP itself repeats lost data.
        QCOMPARE(tcp.received, cameraInfoHex("81 09 00 02 FF"));
    }
}

void TestCameraInfoTimeouts::panasonic_data()
{
    using Answer = kr::test::PanasonicFakeCamera::Answer;
    QTest::addColumn<Answer>("idAnswer");
    QTest::addColumn<Answer>("versionAnswer");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QStringList>("commands");
    Answer silent;
    silent.silent = true;
    Answer notId;
    notId.body = "ER1:QID";
    Answer id;
    id.body = "OID:AW-HE40";
    // QSV is expected only after an accepted identity, so the rows without one list QID alone.
    QTest::newRow("silent") << silent << silent << false << QStringList{"QID"};
    QTest::newRow("identity answer of another kind")
        << notId << silent << false << QStringList{"QID"};
    // Identified, but the version request is never answered.
    QTest::newRow("version silent") << id << silent << true << QStringList{"QID", "QSV"};
}

void TestCameraInfoTimeouts::panasonic()
{
    using Answer = kr::test::PanasonicFakeCamera::Answer;
    QFETCH(Answer, idAnswer);
    QFETCH(Answer, versionAnswer);
    QFETCH(bool, identified);
    QFETCH(QStringList, commands);
    kr::test::PanasonicFakeCamera cam;
    cam.always("cmd=QID", idAnswer);
    cam.always("cmd=QSV", versionAnswer);
    kr::CameraConfig config = kr::CameraConfig::defaults(kr::Protocol::PanasonicPtz);
    config.host = QStringLiteral("127.0.0.1");
    config.port = cam.port();

    QElapsedTimer clock;
    clock.start();
    CameraInfo info;
    const double at = awaitDone(new CameraInfoReader(config, false), clock, &info);
    // One limit serves all rows: an identity answer of the wrong kind comes early but must not end
    // the reading early.
    QVERIFY2(near(at, 2.5), qPrintable(QString::number(at)));
    QCOMPARE(info.identified, identified);
    // The model learnt from QID survives the missing version answer, while the firmware stays
    // empty.
    QCOMPARE(info.model, identified ? QStringLiteral("AW-HE40") : QString());
    QVERIFY(info.firmware.isEmpty());
    QCOMPARE(cam.commands(), commands);
}

QTEST_GUILESS_MAIN(TestCameraInfoTimeouts)
#include "tst_camerainfotimeouts.moc"
