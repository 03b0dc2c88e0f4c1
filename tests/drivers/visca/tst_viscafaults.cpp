#include "drivers/visca/viscadriver.h"
#include "model/bilingual.h"
#include "model/channels.h"
#include "support/localhostname.h"
#include "support/viscarig.h"

#include <QHostInfo>
#include <QSignalSpy>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace kr;
using namespace kr::testing;

// Opening, closing and trust: who may answer, stopping on close, host addresses and the one-push
// report.
class TestViscaFaults : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setLanguage(English); }

    // A stray or spoofed datagram from another address, or from another port of the camera's
    // address, must not bring the camera online, identify it or report positions.
    void repliesFromOtherAddressesIgnored_data()
    {
        QTest::addColumn<bool>("otherPort");
        QTest::newRow("other address") << false;
        QTest::newRow("camera's address, other port") << true;
    }

    void repliesFromOtherAddressesIgnored()
    {
        QFETCH(bool, otherPort);
        ViscaRig rig(ViscaFakeCamera::Udp);
        rig.camera.script = [](const ViscaFakeCamera::Received &) { return true; };
        QSignalSpy online(rig.driver.get(), &CameraDriver::onlineChanged);
        QSignalSpy identified(rig.driver.get(), &CameraDriver::identified);
        QSignalSpy positions(rig.driver.get(), &CameraDriver::positionReceived);
        rig.driver->open();
        QTRY_VERIFY(rig.camera.connected());
        // The version question is in flight: a forged answer would identify the camera.
        const QByteArray header = hexBytes("01 11 00 0A 00 00 00 01");
        auto stray = [&](const QByteArray &datagram) {
            if (otherPort)
                rig.camera.sendFromOtherPort(datagram);
            else
                rig.camera.sendFromOtherAddress(datagram);
        };
        stray(header + sonyVersion());
        stray(hexBytes("90 50 00 00 01 00 00 00 00 02 FF"));
        stray(hexBytes("90 41 FF"));
        rig.camera.reply(hexBytes("90 41 FF"), 0);
        QTRY_COMPARE(online.count(), 1);
        QCOMPARE(identified.count(), 0);
        QCOMPARE(positions.count(), 0);
        QCOMPARE(rig.driver->kind, int(ViscaDriver::Generic));
    }

    // Closing a moving camera stops it before the line goes down.
    void closeStopsMotion_data()
    {
        QTest::addColumn<int>("transport");
        QTest::addColumn<bool>("focusMoving");
        QTest::newRow("UDP") << int(ViscaFakeCamera::Udp) << false;
        QTest::newRow("UDP, focus moving") << int(ViscaFakeCamera::Udp) << true;
        QTest::newRow("TCP") << int(ViscaFakeCamera::Tcp) << false;
        QTest::newRow("TCP, focus moving") << int(ViscaFakeCamera::Tcp) << true;
    }

    void closeStopsMotion()
    {
        QFETCH(int, transport);
        QFETCH(bool, focusMoving);
        ViscaRig rig{ViscaFakeCamera::Transport(transport)};
        QVERIFY(rig.openAs(genericVersion()));
        rig.driver->drivePanTilt(4, 4);
        rig.driver->driveZoom(2);
        rig.driver->driveFocus(focusMoving ? 2 : 0);
        QTRY_COMPARE(rig.camera.commands(0).size(), 3);
        const int mark = int(rig.camera.received.size());
        rig.driver->close();
        QVERIFY(!rig.driver->online);
        QList<QByteArray> expected = hexList("01 06 01 01 01 03 03 | 01 04 07 00");
        if (focusMoving)
            expected += hexBytes("01 04 08 00");
        if (transport == ViscaFakeCamera::Tcp) {
            // Everything the driver wrote is read before the connection's end.
            QTRY_COMPARE(rig.camera.disconnections, 1);
        } else {
            // The next open's reset datagram follows whatever close sent.
            rig.driver->open();
            QTRY_VERIFY(std::any_of(rig.camera.received.begin() + mark, rig.camera.received.end(),
                                    [](const auto &m) { return m.type == 0x0200; }));
        }
        QCOMPARE(rig.camera.commands(mark), expected);
    }

    void closeWithoutConnectionSendsNothing()
    {
        ViscaRig rig(ViscaFakeCamera::Udp);
        rig.driver->close(); // never opened
        QVERIFY(rig.camera.received.isEmpty());
        QVERIFY(!rig.driver->online);
    }

    void addressNotFound_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown name") << 0 << "no-such-camera.invalid" << 0
                                      << "Cam A: address \"no-such-camera.invalid\" was not found";
        QTest::newRow("unknown name, TCP")
            << 1 << "no-such-camera.invalid" << 0
            << "Cam A: address \"no-such-camera.invalid\" was not found";
        QTest::newRow("IPv6 only on UDP")
            << 0 << "::1" << 0 << "Cam A: address \"::1\" was not found";
        QTest::newRow("empty host") << 0 << "" << 0 << "Cam A: address \"\" was not found";
        QTest::newRow("Japanese")
            << 0 << "no-such-camera.invalid" << 1
            << QString::fromUtf8("Cam A: アドレス「no-such-camera.invalid」が見つかりません");
    }

    void addressNotFound()
    {
        QFETCH(int, protocol);
        QFETCH(QString, host);
        QFETCH(int, language);
        QFETCH(QString, text);
        setLanguage(language);
        CameraConfig c = CameraConfig::defaults(protocol);
        c.name = "Cam A";
        c.host = host;
        ViscaDriver d(c);
        QSignalSpy messages(&d, &CameraDriver::message);
        d.open();
        // A name is looked up without holding the event loop; the message comes with the answer.
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), text);
        QVERIFY(!d.online);
        QVERIFY(d.hostAddress.isNull());
    }

    void hostNameResolvesToIPv4()
    {
        KR_REQUIRE_LOCALHOST_NAME(QStringLiteral("localhost"));
        ViscaRig rig(ViscaFakeCamera::Udp);
        rig.driver->config.host = "localhost";
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        rig.driver->open();
        QTRY_VERIFY(rig.driver->online);
        QCOMPARE(rig.driver->hostAddress.protocol(), QAbstractSocket::IPv4Protocol);
        QCOMPARE(messages.count(), 0);
    }

    // A name lookup may take seconds, and every camera's loop shares the GUI thread: open
    // returns at once and the line starts when the answer comes.
    void hostNameLookedUpWithoutWaiting()
    {
        KR_REQUIRE_LOCALHOST_NAME(QStringLiteral("localhost"));
        ViscaRig rig(ViscaFakeCamera::Memory);
        rig.driver->config.host = "localhost";
        rig.driver->open();
        QVERIFY(rig.driver->hostAddress.isNull());
        QCOMPARE(rig.camera.memoryLink()->opens, 0);
        QTRY_VERIFY(rig.driver->online);
        QCOMPARE(rig.driver->hostAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(rig.camera.memoryLink()->opens, 1);
    }

    // An answer that comes after close must not open the line again.
    void closeDuringTheLookupStartsNothing()
    {
        KR_REQUIRE_LOCALHOST_NAME(QStringLiteral("localhost"));
        ViscaRig rig(ViscaFakeCamera::Memory);
        rig.driver->config.host = "localhost";
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        rig.driver->open();
        rig.driver->close();
        // A lookup of the same name asked later answers after the dropped one would have.
        bool answered = false;
        QHostInfo::lookupHost(QStringLiteral("localhost"), this,
                              [&answered](const QHostInfo &) { answered = true; });
        QTRY_VERIFY(answered);
        QCoreApplication::processEvents();
        QCOMPARE(rig.camera.memoryLink()->opens, 0);
        QVERIFY(!rig.driver->online);
        QCOMPARE(messages.count(), 0);
    }

    // A line that cannot be opened is said so, and the driver stays offline without sending.
    void lineThatCannotOpenIsReported_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << 0
                                 << "Cam A: the connection could not be opened (no port left)";
        QTest::newRow("Japanese") << 1
                                  << QString::fromUtf8(
                                         "Cam A: 接続を開けませんでした（no port left）");
    }

    void lineThatCannotOpenIsReported()
    {
        QFETCH(int, language);
        QFETCH(QString, text);
        setLanguage(language);
        ViscaRig rig(ViscaFakeCamera::Memory);
        rig.camera.memoryLink()->openSucceeds = false;
        rig.camera.memoryLink()->openError = "no port left";
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        rig.driver->open();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), text);
        rig.driver->requestPosition(Zoom);
        rig.driver->drivePanTilt(1, 0);
        QVERIFY(rig.camera.memoryLink()->sent.isEmpty());
        QVERIFY(!rig.driver->online);
    }

    // The real UDP line when the system has no socket left for it.
    void udpBindFailureIsReported()
    {
#ifdef Q_OS_LINUX
        ViscaRig rig(ViscaFakeCamera::Udp);
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
        // No new descriptor at all: the socket cannot be made; those open now stay open.
        rlimit tight = saved;
        tight.rlim_cur = 0;
        QVERIFY(setrlimit(RLIMIT_NOFILE, &tight) == 0);
        rig.driver->open();
        setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages[0][0].toString().startsWith(
                     "Cam A: the connection could not be opened ("),
                 qPrintable(messages[0][0].toString()));
        QVERIFY(!rig.driver->online);
        // With sockets to spare again, the next open works.
        rig.driver->open();
        QTRY_VERIFY(rig.driver->online);
#else
        QSKIP("needs a limit on open files");
#endif
    }

    void tcpErrorReported()
    {
        ViscaRig rig(ViscaFakeCamera::Tcp);
        rig.driver->config.port = 1; // nothing listens there
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        rig.driver->open();
        QTRY_COMPARE(messages.count(), 1);
        QVERIFY(messages[0][0].toString().startsWith("Cam A: "));
        QVERIFY(!rig.driver->online);
    }

    // A one-push measurement is finished only when the camera says so.
    void onePushFinishedOnlyAfterCompletion_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("finished");
        QTest::newRow("completed") << "90 41 FF | 90 51 FF" << true;
        QTest::newRow("refused") << "90 60 41 FF" << false;
        QTest::newRow("acknowledged, never completed") << "90 41 FF" << false;
        QTest::newRow("no reply") << "" << false;
    }

    void onePushFinishedOnlyAfterCompletion()
    {
        QFETCH(QString, reply);
        QFETCH(bool, finished);
        ViscaRig rig(ViscaFakeCamera::Udp);
        QVERIFY(rig.openAs(genericVersion()));
        double triggerAt = -1;
        const QList<QByteArray> replies = hexList(reply.toLatin1().constData());
        rig.camera.script = [&](const ViscaFakeCamera::Received &r) {
            if (r.payload() != hexBytes("01 04 10 05"))
                return false;
            triggerAt = now();
            for (const QByteArray &b : replies)
                rig.camera.reply(b, r.seq);
            return true;
        };
        QSignalSpy spy(rig.driver.get(), &CameraDriver::onePushFinished);
        rig.driver->setWhiteBalanceMode(2);
        QTRY_VERIFY(triggerAt > 0);
        if (finished) {
            QVERIFY(spy.wait(2500));
            QVERIFY(now() - triggerAt >= 0.94); // coarse timers may fire 5 % early
        } else {
            QVERIFY(!spy.wait(2000));
        }
        QCOMPARE(rig.driver->whiteBalanceMode, 2);
    }
};

QTEST_GUILESS_MAIN(TestViscaFaults)
#include "tst_viscafaults.moc"
