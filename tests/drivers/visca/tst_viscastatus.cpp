/*
 * Runs the real driver against a fake camera and checks what it asks, what it reports and when it
 * gives up. ViscaRig holds both ends: a test changes the camera's answers or installs a script,
 * opens the driver, then reads the camera's log of received packets and the driver's fields and
 * signals. Answers that matter during opening must be set before open() or openAs(), because the
 * first questions go out then. Most checks wait with QTRY macros, which keep the event loop
 * running so that packets and timers can do their work.
 */
#include "drivers/visca/viscadriver.h"
#include "model/bilingual.h"
#include "model/channels.h"
#include "support/viscarig.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

namespace {

// Program clock that a test can push forward.
double clockOffset = 0;
// Starts near 1000 at the first call and runs on with real time, plus whatever a test has added to
// clockOffset. It is a plain function without captures, which is why the offset lives at file
// level.
double shiftedClock()
{
    // Built on the first call only. The timer is started inside the lambda because the elapsed
    // time of a QElapsedTimer that was never started is undefined.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return 1000.0 + double(timer.nsecsElapsed()) * 1e-9 + clockOffset;
}

} // namespace

// The status tick, the version question, error reports and probes.
class TestViscaStatus : public QObject
{
    Q_OBJECT

private slots:
    // The rigs are locals of the tests and are gone by now, so no driver sees the clock source
    // change or the offset fall back to 0.
    void cleanup()
    {
        setLanguage(English);
        kr::testing::setClockSource(nullptr);
        clockOffset = 0;
    }

    // A camera that never gives its version: asked once per tick five times; from the
    // third tick on the picture values are asked and positions decoded.
    void versionNeverAnswered()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        rig.camera.answers.remove(hexBytes("00 02"));
        // Pan is the first four nibbles after 90 50: 0, 0, 1, 0 give 0x0010 = 16, the value
        // expected below. Tilt is 2.
        rig.camera.answers[hexBytes("06 12")] = hexBytes("90 50 00 00 01 00 00 00 00 02 FF");
        const QByteArray version = hexBytes("00 02");
        const QByteArray saturation = hexBytes("04 49");
        rig.driver->open();
        QTRY_VERIFY(rig.driver->online);
        // Any answer makes the driver online, but while the version is still open the position in
        // that answer isn't decoded.
        QVERIFY(!rig.driver->known[Pan]);
        QCOMPARE(rig.camera.inquiryCount(saturation), 0);
        QTRY_VERIFY_WITH_TIMEOUT(rig.camera.inquiryCount(saturation) > 0, 5000);
        QTRY_VERIFY(rig.driver->known[Pan]);
        QCOMPARE(rig.driver->value[Pan], 16.0);
        QTRY_COMPARE_WITH_TIMEOUT(rig.camera.inquiryCount(version), 6, 5000);
        // Then no more: two further polls without another version question.
        const int polls = rig.camera.inquiryCount(hexBytes("06 12"));
        // The position question serves as a tick counter here. Two more of them prove that polling
        // goes on, so an unchanged version count means the driver has given up asking.
        QTRY_VERIFY_WITH_TIMEOUT(rig.camera.inquiryCount(hexBytes("06 12")) >= polls + 2, 4000);
        QCOMPARE(rig.camera.inquiryCount(version), 6);
        QCOMPARE(rig.driver->kind, int(ViscaDriver::Generic));
    }

    // Two replies that end the question without naming a model: a syntax error, and an answer of
    // four bytes that passes as a version answer but is too short to use.
    void versionSettledWithoutAnswer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("error reply") << hexBytes("90 60 02 FF");
        QTest::newRow("short answer") << hexBytes("90 50 00 FF");
    }

    void versionSettledWithoutAnswer()
    {
        QFETCH(QByteArray, reply);
        ViscaRig rig(ViscaFakeCamera::Memory);
        rig.camera.answers[hexBytes("00 02")] = reply;
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        QSignalSpy identified(rig.driver.get(), &CameraDriver::identified);
        rig.driver->open();
        // -1 marks the question as settled, whereas the driver that gets no reply at all keeps
        // asking for some ticks.
        QTRY_COMPARE(rig.driver->versionAsks, -1);
        // Everything is asked at once, long before the third status tick.
        QTRY_VERIFY_WITH_TIMEOUT(rig.camera.inquiryCount(hexBytes("04 49")) > 0, 900);
        QCOMPARE(rig.driver->kind, int(ViscaDriver::Generic));
        // Settling on the generic kind this way is silent: no model is announced, and the error
        // reply isn't shown to the user.
        QCOMPARE(identified.count(), 0);
        QCOMPARE(messages.count(), 0);
    }

    void onlineFollowsReplies()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        QSignalSpy online(rig.driver.get(), &CameraDriver::onlineChanged);
        rig.driver->open();
        QTRY_COMPARE(online.count(), 1);
        QCOMPARE(online[0][0].toBool(), true);
        bool silent = true;
        // A script that returns true has dealt with the packet, so true without a reply makes the
        // camera mute; false hands the packet to the normal answers. The flag is captured by
        // reference, so changing it below takes effect at once.
        rig.camera.script = [&silent](const ViscaFakeCamera::Received &) { return silent; };
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 2, 5500);
        QCOMPARE(online[1][0].toBool(), false);
        // The driver keeps polling; the first answer brings it back.
        silent = false;
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 3, 3000);
        QCOMPARE(online[2][0].toBool(), true);
    }

    void errorMessagesRateLimited_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("English")
            << 0
            << "Cam A: the camera returned an error (too many commands (buffer full), count: 1)"
            << "Cam A: the camera returned an error (too many commands (buffer full), count: 5)";
        QTest::newRow("Japanese")
            << 1
            << QString::fromUtf8(
                   "Cam A: カメラがエラーを返しました（コマンドが多すぎる（バッファー満杯）、1 "
                   "件）")
            << QString::fromUtf8(
                   "Cam A: カメラがエラーを返しました（コマンドが多すぎる（バッファー満杯）、5 "
                   "件）");
    }

    void errorMessagesRateLimited()
    {
        QFETCH(int, language);
        QFETCH(QString, first);
        QFETCH(QString, second);
        setLanguage(language);
        // Set before the rig exists, so that all times the driver stores come from the same clock.
        kr::testing::setClockSource(&shiftedClock);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.commandReply = ViscaFakeCamera::ErrorReply;
        rig.camera.errorCode = 0x03;
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        QSignalSpy positions(rig.driver.get(), &CameraDriver::positionReceived);
        for (int i = 0; i < 5; ++i)
            rig.driver->home();
        // An answer asked after the errors arrives after them; an error reply ends the
        // inquiry in flight, so the question may need asking again.
        QTRY_VERIFY((rig.driver->requestPosition(Zoom), !reports(positions, Zoom).isEmpty()));
        // All five errors have arrived by now. The first was shown at once with count 1 and the
        // other four were only counted.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), first);
        // Moves past the quiet period without waiting. The next error is then shown together with
        // the four held back, 4 + 1 = 5.
        clockOffset += 2.5;
        rig.driver->home();
        QTRY_COMPARE(messages.count(), 2);
        QCOMPARE(messages[1][0].toString(), second);
    }

    // Replies to picture-value inquiries that fail are counted quietly; after three in a row
    // the value is no longer asked.
    void failingPictureInquiriesStop_data()
    {
        QTest::addColumn<QString>("replies"); // E error, S silence, A answer; one per question
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("failures");
        QTest::newRow("error replies") << "EEEEE" << 3 << 3;
        QTest::newRow("no answers") << "SSSSS" << 3 << 3;
        // Two errors, then an answer that sets the count back to 0, then two more errors: the
        // count ends at 2, below the limit of three, so all five questions go out.
        QTest::newRow("a good answer clears the count") << "EEAEE" << 5 << 2;
    }
    void failingPictureInquiriesStop()
    {
        QFETCH(QString, replies);
        QFETCH(int, asked);
        QFETCH(int, failures);
        ViscaRig rig(ViscaFakeCamera::Memory);
        const QByteArray contrast = hexBytes("04 A2");
        int n = 0;
        rig.camera.script = [&](const ViscaFakeCamera::Received &r) {
            if (!r.isInquiry() || r.inquiry() != contrast)
                return false;
            // The last letter is repeated if more questions come than there are letters. For S
            // neither branch replies, yet the script returns true, so the driver has to time out
            // by itself.
            const QChar c = replies.at(std::min(n++, int(replies.size()) - 1));
            if (c == 'E')
                rig.camera.reply(hexBytes("90 60 02 FF"), r.seq);
            else if (c == 'A')
                rig.camera.reply(hexBytes("90 50 00 00 00 07 FF"), r.seq);
            return true;
        };
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        QVERIFY(rig.openAs(genericVersion()));
        // Opening asks for the contrast once and this loop up to four times more, which makes the
        // five in the last row. Waiting for idle lets each question end before the next one is
        // put.
        for (int i = 0; i < 4; ++i) {
            rig.driver->requestPosition(Contrast);
            QVERIFY(rig.waitIdle());
        }
        QCOMPARE(rig.camera.inquiryCount(contrast), asked);
        QCOMPARE(rig.driver->inquiryFailures[9], failures);
        // Failures of picture-value questions are counted quietly.
        QCOMPARE(messages.count(), 0);
    }

    // The last column lists the commands the probe may send, with a bar between them; an empty
    // text means that none may go out.
    void probe_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("reply"); // to the probe command
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("sent");
        QTest::newRow("unsupported by the model") << "sony" << int(ColorTemp) << "" << false << "";
        QTest::newRow("acknowledged")
            << "generic" << int(Saturation) << "90 41 FF" << true << "01 04 49 00 00 00 04";
        QTest::newRow("completed")
            << "generic" << int(Hue) << "90 51 FF" << true << "01 04 4F 00 00 00 07";
        // A syntax error means the camera doesn't know the command. The next row differs: not
        // executable means it knows the command but refuses it now, so the channel counts as
        // supported.
        QTest::newRow("syntax error")
            << "generic" << int(Wdr) << "90 60 02 FF" << false << "01 04 51 00 00 00 01";
        QTest::newRow("not executable")
            << "generic" << int(Gain) << "90 60 41 FF" << true << "01 04 4C 00 00 00 00";
        // 0x27 is the byte for 5600 K. Trying it changes the white balance mode, so a second
        // command has to put the mode back.
        QTest::newRow("colour temperature restores white balance")
            << "generic" << int(ColorTemp) << "90 41 FF 90 51 FF" << true
            << "01 04 35 27 | 01 04 35 00";
        QTest::newRow("motion channel by inquiry") << "generic" << int(Zoom) << "" << true << "";
    }

    void probe()
    {
        QFETCH(QString, kind);
        QFETCH(int, channel);
        QFETCH(QString, reply);
        QFETCH(bool, supported);
        QFETCH(QString, sent);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(kindVersion(kind)));
        const QList<QByteArray> replies = hexList(reply.toLatin1().constData());
        // The home command 01 06 04 is left to the normal answers, as are inquiries; other
        // commands get the replies of the row.
        rig.camera.script = [&](const ViscaFakeCamera::Received &r) {
            if (!r.isCommand() || r.payload() == hexBytes("01 06 04"))
                return false;
            for (const QByteArray &b : replies)
                rig.camera.reply(b, r.seq);
            return true;
        };
        // Taken after opening, so commands sent while opening aren't counted as part of the probe.
        const int mark = int(rig.camera.received.size());
        QSignalSpy spy(rig.driver.get(), &CameraDriver::probed);
        rig.driver->probe(channel);
        // wait() sees only signals emitted after it starts. The driver must therefore report from
        // the event loop and not from inside probe(), even when the model rules the channel out.
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy[0][0].toInt(), channel);
        QCOMPARE(spy[0][1].toBool(), supported);
        QCOMPARE(rig.commandsUntilMarker(mark), hexList(sent.toLatin1().constData()));
    }

    // Silence isn't taken as support, unlike a refusal with code 41. Four commands go out before
    // the driver gives up, hence the longer wait than in probe().
    void probeWithoutAnyReplyFails()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.commandReply = ViscaFakeCamera::Silent;
        const int mark = int(rig.camera.received.size());
        QSignalSpy spy(rig.driver.get(), &CameraDriver::probed);
        rig.driver->probe(Sharpness);
        QVERIFY(spy.wait(4000));
        QCOMPARE(spy[0][1].toBool(), false);
        QCOMPARE(rig.camera.commands(mark).size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestViscaStatus)
#include "tst_viscastatus.moc"
