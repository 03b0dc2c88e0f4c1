#include "drivers/visca/viscadriver.h"
#include "model/bilingual.h"
#include "model/channels.h"
#include "support/viscarig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kr;
using namespace kr::testing;

// The paced line: one message in flight, coalescing, pacing, completion waits, and the decoding of
// answers, stale or late ones included.
class TestViscaLine : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setLanguage(English); }

    // One paced message at a time; commands and inquiries take turns while both wait.
    void oneMessageInFlightAlternating()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.replyDelayMs = 20;
        rig.camera.maxInFlight = 0;
        const int mark = int(rig.camera.received.size());
        ViscaDriver &d = *rig.driver;
        d.setLook(Saturation, 80);
        d.setLook(Hue, 3);
        d.setLook(Sharpness, 4);
        d.setLook(BGain, 100);
        d.requestPosition(Zoom);
        d.requestPosition(Brightness);
        d.requestPosition(Contrast);
        d.requestPosition(Wdr);
        QVERIFY(rig.waitIdle());
        QString order;
        for (int i = mark; i < rig.camera.received.size(); ++i)
            order += rig.camera.received[i].isInquiry() ? 'I' : 'C';
        QVERIFY2(order.startsWith("CICICICI"), qPrintable(order));
        QCOMPARE(rig.camera.maxInFlight, 1);
    }

    void pacingAfterSlowCommands_data()
    {
        QTest::addColumn<Op>("first");
        QTest::addColumn<bool>("paced");
        QTest::newRow("gain") << Op([](ViscaDriver &d) { d.setLook(Gain, 3); }) << true;
        QTest::newRow("shutter") << Op([](ViscaDriver &d) { d.setLook(Shutter, 3); }) << true;
        QTest::newRow("gain limit") << Op([](ViscaDriver &d) { d.setLook(GainLimit, 3); }) << true;
        QTest::newRow("WDR") << Op([](ViscaDriver &d) { d.setLook(Wdr, 3); }) << true;
        QTest::newRow("iris") << Op([](ViscaDriver &d) { d.setIris(3); }) << true;
        QTest::newRow("exposure mode") << Op([](ViscaDriver &d) { d.setExposureMode(4); }) << true;
        QTest::newRow("saturation")
            << Op([](ViscaDriver &d) { d.setLook(Saturation, 80); }) << false;
        QTest::newRow("white balance")
            << Op([](ViscaDriver &d) { d.setWhiteBalanceMode(4); }) << false;
    }

    void pacingAfterSlowCommands()
    {
        QFETCH(Op, first);
        QFETCH(bool, paced);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        const int mark = int(rig.camera.received.size());
        qint64 firstSeq = -1;
        rig.camera.script = [&firstSeq](const ViscaFakeCamera::Received &r) {
            if (!r.isCommand() || firstSeq >= 0)
                return false;
            firstSeq = r.seq; // completed by the test below
            return true;
        };
        first(*rig.driver);
        rig.driver->setLook(Hue, 2);
        QTRY_VERIFY(firstSeq >= 0);
        rig.camera.reply(hexBytes("90 51 FF"), firstSeq);
        if (!paced) {
            // The next command goes out as the camera completes the first, not a moment later.
            QCOMPARE(rig.camera.commands(mark).size(), 2);
            return;
        }
        QCOMPARE(rig.camera.commands(mark).size(), 1);
        QTRY_COMPARE(rig.camera.commands(mark).size(), 2);
        QList<double> at;
        for (int i = mark; i < rig.camera.received.size(); ++i)
            if (rig.camera.received[i].isCommand())
                at.append(rig.camera.received[i].at);
        QVERIFY2(at[1] - at[0] >= 0.099, qPrintable(QString::number(at[1] - at[0])));
    }

    void coalescing_data()
    {
        QTest::addColumn<Op>("ops");
        QTest::addColumn<QString>("queue");
        QTest::newRow("newest saturation wins") << Op([](ViscaDriver &d) {
            d.setLook(Saturation, 80);
            d.setLook(Saturation, 90);
            d.setLook(Saturation, 100);
        }) << "01 04 49 00 00 00 04";
        QTest::newRow("a replaced value keeps its turn") << Op([](ViscaDriver &d) {
            d.setLook(Saturation, 80);
            d.setLook(Hue, 3);
            d.setLook(Saturation, 100);
        }) << "01 04 49 00 00 00 04 | 01 04 4F 00 00 00 03";
        QTest::newRow("white-balance mode moves to the end") << Op([](ViscaDriver &d) {
            d.setWhiteBalanceMode(1);
            d.setLook(Hue, 3);
            d.setWhiteBalanceMode(4);
        }) << "01 04 4F 00 00 00 03 | 01 04 35 05";
        QTest::newRow("exposure mode moves to the end") << Op([](ViscaDriver &d) {
            d.setExposureMode(1);
            d.setLook(Saturation, 80);
            d.setExposureMode(4);
        }) << "01 04 49 00 00 00 02 | 01 04 39 03";
        QTest::newRow("different keys all stay") << Op([](ViscaDriver &d) {
            d.setLook(RGain, 1);
            d.setLook(BGain, 2);
        }) << "01 04 43 00 00 00 01 | 01 04 44 00 00 00 02";
    }

    void coalescing()
    {
        QFETCH(Op, ops);
        QFETCH(QString, queue);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.replyDelayMs = 150;
        const int mark = int(rig.camera.received.size());
        rig.driver->setLook(Brightness, 1); // in flight while the others queue
        ops(*rig.driver);
        const QList<QByteArray> expected = hexList(queue.toLatin1().constData());
        QList<QByteArray> queued = rig.driver->commandQueue;
        if (!queued.isEmpty() && queued.first() == hexBytes("01 04 A1 00 00 00 01"))
            queued.removeFirst(); // a status poll held the line when the first one came
        QCOMPARE(queued, expected);
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.commandsUntilMarker(mark), hexList("01 04 A1 00 00 00 01") + expected);
    }

    // How long a queued command holds the line, by what the camera says to it.
    void completionWaits_data()
    {
        QTest::addColumn<QString>("replies"); // to the first command
        QTest::addColumn<int>("delayMs");     // of the replies, from the camera's clock
        QTest::addColumn<bool>("atOnce");     // the next command goes out with the last reply
        QTest::addColumn<double>("low");      // else at least this long after the first
        QTest::addColumn<double>("high");     // and before this (0: no bound)
        QTest::newRow("acknowledged and completed")
            << "90 41 FF | 90 51 FF" << 0 << true << 0.0 << 0.0;
        QTest::newRow("completed") << "90 51 FF" << 0 << true << 0.0 << 0.0;
        // An error ends the command on the next turn of the event loop, not at its time-out.
        QTest::newRow("error") << "90 60 02 FF" << 0 << false << 0.0 << 0.45;
        // After a late acknowledgement the command has 250 ms more: past its own 500 ms. Coarse
        // timers may fire up to 5 % early (0.285 + 0.2375), and the two times are read a
        // little apart, so the bounds leave some room below that.
        QTest::newRow("acknowledged only") << "90 41 FF" << 300 << false << 0.51 << 0.0;
        QTest::newRow("no reply") << "" << 0 << false << 0.465 << 0.0;
    }

    void completionWaits()
    {
        QFETCH(QString, replies);
        QFETCH(int, delayMs);
        QFETCH(bool, atOnce);
        QFETCH(double, low);
        QFETCH(double, high);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        const QList<QByteArray> answer = hexList(replies.toLatin1().constData());
        const int mark = int(rig.camera.received.size());
        qint64 firstSeq = -1;
        rig.camera.script = [&](const ViscaFakeCamera::Received &r) {
            if (!r.isCommand() || firstSeq >= 0)
                return false;
            firstSeq = r.seq;
            // A late reply on the camera's own timer, which runs out before the driver's.
            if (delayMs > 0) {
                for (const QByteArray &b : answer)
                    rig.camera.reply(b, r.seq, delayMs);
            }
            return true;
        };
        rig.driver->setLook(Saturation, 80);
        rig.driver->setLook(Hue, 2);
        QTRY_VERIFY(firstSeq >= 0);
        if (delayMs == 0) {
            for (const QByteArray &r : answer)
                rig.camera.reply(r, firstSeq);
        }
        if (atOnce) {
            QCOMPARE(rig.camera.commands(mark).size(), 2);
            return;
        }
        QTRY_COMPARE(rig.camera.commands(mark).size(), 2);
        QList<double> at;
        for (int i = mark; i < rig.camera.received.size(); ++i)
            if (rig.camera.received[i].isCommand())
                at.append(rig.camera.received[i].at);
        const double gap = at[1] - at[0];
        QVERIFY2(gap >= low, qPrintable(QString::number(gap)));
        QVERIFY2(high == 0 || gap < high, qPrintable(QString::number(gap)));
    }

    // An unanswered question frees the line after 300 ms.
    void inquiryTimeOut()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.answers.remove(hexBytes("04 47"));
        const int mark = int(rig.camera.received.size());
        rig.driver->requestPosition(Zoom);
        rig.driver->requestPosition(Iris);
        QTRY_COMPARE(rig.camera.inquiryCount(hexBytes("04 4B")), 2);
        double zoomAt = -1;
        double irisAt = -1;
        for (int i = mark; i < rig.camera.received.size(); ++i) {
            const auto &r = rig.camera.received[i];
            if (r.isInquiry() && r.inquiry() == hexBytes("04 47"))
                zoomAt = r.at;
            if (r.isInquiry() && r.inquiry() == hexBytes("04 4B"))
                irisAt = r.at;
        }
        QVERIFY(zoomAt > 0);
        // The question's own time-out (a coarse timer may fire up to 5 % early, and the two
        // times are read a little apart), not a later event.
        const double gap = irisAt - zoomAt;
        QVERIFY2(gap >= 0.28, qPrintable(QString::number(gap)));
        // Motion questions never count as failures.
        QCOMPARE(rig.driver->inquiryFailures[1], 0);
    }

    void answerDecoding_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("inquiry");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("channel"); // -1 exposure mode, -2 white-balance mode
        QTest::addColumn<double>("value");
        auto row = [](const char *name, const char *kind, const char *inquiry, const char *answer,
                      int channel, double value) {
            QTest::newRow(name) << QString(kind) << hexBytes(inquiry) << hexBytes(answer) << channel
                                << value;
        };
        row("pan 4 nibbles negative", "generic", "06 12", "90 50 0F 0F 0F 0F 00 00 01 00 FF", Pan,
            -1);
        row("tilt 4 nibbles", "generic", "06 12", "90 50 0F 0F 0F 0F 00 00 01 00 FF", Tilt, 16);
        row("pan 5 nibbles", "generic", "06 12", "90 50 0F 0F 0F 0C 0D 00 00 00 05 FF", Pan, -51);
        row("tilt after 5-nibble pan", "generic", "06 12", "90 50 0F 0F 0F 0C 0D 0F 0F 0F 0B FF",
            Tilt, -5);
        row("pan scaled BRC-X400", "sony", "06 12", "90 50 00 00 03 03 03 0F 0F 0F 0C 0D FF", Pan,
            819 / (51.2 / 14.4));
        row("tilt 5 nibbles scaled", "sony", "06 12", "90 50 00 00 03 03 03 0F 0F 0F 0C 0D FF",
            Tilt, -51 / (51.2 / 14.4));
        row("zoom", "generic", "04 47", "90 50 01 02 03 04 FF", Zoom, 0x1234);
        row("focus Sony scale", "sony", "04 48", "90 50 03 0E 08 00 FF", Focus, 1000);
        row("focus generic", "generic", "04 48", "90 50 00 04 00 00 FF", Focus, 1024);
        row("iris", "generic", "04 4B", "90 50 00 00 00 0B FF", Iris, 11);
        row("R gain", "generic", "04 43", "90 50 00 00 0C 08 FF", RGain, 200);
        row("B gain", "sony", "04 44", "90 50 00 00 01 02 FF", BGain, 18);
        row("R gain extended", "extended", "7E 04 46 02", "90 50 00 06 00 0B FF", RGain, 200);
        row("B gain extended clamps", "extended", "7E 04 56 02", "90 50 0F 0F 0F 0F FF", BGain,
            255);
        row("saturation", "generic", "04 49", "90 50 00 00 00 06 FF", Saturation, 120);
        row("saturation capped", "generic", "04 49", "90 50 00 00 00 0F FF", Saturation, 200);
        row("brightness", "generic", "04 A1", "90 50 00 00 01 03 FF", Brightness, 19);
        row("contrast", "generic", "04 A2", "90 50 00 00 00 09 FF", Contrast, 9);
        row("gain", "sony", "04 4C", "90 50 00 00 00 0C FF", Gain, 12);
        row("shutter", "generic", "04 4A", "90 50 00 00 01 01 FF", Shutter, 17);
        row("gain limit", "generic", "04 2C", "90 50 09 FF", GainLimit, 9);
        row("hue", "generic", "04 4F", "90 50 00 00 00 05 FF", Hue, 5);
        row("sharpness", "extended", "04 42", "90 50 00 00 00 0B FF", Sharpness, 11);
        row("WDR", "generic", "04 51", "90 50 03 FF", Wdr, 3);
        row("colour temperature by preset", "generic", "04 35", "90 50 27 FF", ColorTemp, 5600);
        row("white balance preset is mode 3", "generic", "04 35", "90 50 01 FF", -2, 3);
        row("white balance one push", "generic", "04 35", "90 50 03 FF", -2, 2);
        row("white balance manual Sony", "sony", "04 35", "90 50 05 FF", -2, 4);
        row("white balance auto Sony", "sony", "04 35", "90 50 04 FF", -2, 1);
        row("white balance 0A on Sony", "sony", "04 35", "90 50 0A FF", -2, 0);
        row("white balance 0A on extended", "extended", "04 35", "90 50 0A FF", -2, 3);
        row("colour temperature needs mode 3", "extended", "04 35", "90 50 0A FF", ColorTemp, 5600);
        row("exposure shutter priority", "generic", "04 39", "90 50 0A FF", -1, 2);
        row("exposure iris priority", "sony", "04 39", "90 50 0B FF", -1, 3);
        row("exposure manual", "generic", "04 39", "90 50 03 FF", -1, 4);
        row("exposure other mode", "generic", "04 39", "90 50 0D FF", -1, 5);
        row("extended shutter manual", "extended", "05 35", "90 50 03 FF", -1, 2);
        row("extended iris manual", "extended", "05 34", "90 50 03 FF", -1, 3);
        row("extended gain manual", "extended", "7E 01 75", "90 50 03 FF", -1, 5);
    }

    void answerDecoding()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, inquiry);
        QFETCH(QByteArray, answer);
        QFETCH(int, channel);
        QFETCH(double, value);
        ViscaRig rig(ViscaFakeCamera::Memory);
        rig.camera.answers[inquiry] = answer;
        QVERIFY(rig.openAs(kindVersion(kind)));
        ViscaDriver &d = *rig.driver;
        if (channel == -1)
            QTRY_COMPARE(d.exposureMode, int(value));
        else if (channel == -2)
            QTRY_COMPARE(d.whiteBalanceMode, int(value));
        else
            QTRY_VERIFY2(d.known[channel] && qAbs(d.value[channel] - value) < 1e-9,
                         qPrintable(QString::number(d.value[channel])));
    }

    void sampleTimeIsMidway()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.answerDelay[hexBytes("04 47")] = 200;
        rig.camera.answers[hexBytes("04 47")] = hexBytes("90 50 00 00 01 00 FF");
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        const double asked = now();
        rig.driver->requestPosition(Zoom);
        QTRY_VERIFY(!reports(spy, Zoom).isEmpty());
        const double answered = now();
        const double t = rig.driver->sampleTime[Zoom];
        QVERIFY(t > asked + 0.08);
        QVERIFY(t < answered - 0.08);
    }

    // A value answer whose question went out before a command for the same value was
    // queued describes the old value and must not overwrite the new one.
    void staleAnswers_data()
    {
        QTest::addColumn<bool>("commandInBetween");
        QTest::newRow("command after the question") << true;
        QTest::newRow("no command") << false;
    }

    void staleAnswers()
    {
        QFETCH(bool, commandInBetween);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.answers[hexBytes("04 4C")] = hexBytes("90 50 00 00 00 09 FF");
        rig.camera.answerDelay[hexBytes("04 4C")] = 150;
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        const int asked = rig.camera.inquiryCount(hexBytes("04 4C"));
        rig.driver->requestPosition(Gain);
        QTRY_COMPARE(rig.camera.inquiryCount(hexBytes("04 4C")), asked + 1);
        if (commandInBetween) {
            const int mark = int(rig.camera.received.size());
            rig.driver->setLook(Gain, 5);
            // The command goes out only once the answer has been dealt with.
            QTRY_COMPARE(rig.camera.commands(mark), hexList("01 04 4C 00 00 00 05"));
            QCOMPARE(reports(spy, Gain), QList<double>{5});
            QCOMPARE(rig.driver->value[Gain], 5.0);
        } else {
            QTRY_COMPARE(reports(spy, Gain), QList<double>{9});
        }
    }

    // An answer that comes after its time-out must not be read as the answer to the next
    // question: here a pan/tilt answer arriving while zoom is asked.
    void lateAnswerNotTakenForTheNext_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("TCP") << int(ViscaFakeCamera::Tcp);
        QTest::newRow("UDP without sequence echo") << int(ViscaFakeCamera::Udp);
    }

    void lateAnswerNotTakenForTheNext()
    {
        QFETCH(int, transport);
        ViscaRig rig{ViscaFakeCamera::Transport(transport)};
        rig.camera.echoSequence = false;
        QVERIFY(rig.openAs(genericVersion()));
        QVERIFY(!rig.driver->sequenceEchoed);
        rig.camera.answers[hexBytes("06 12")] = hexBytes("90 50 00 01 00 02 00 00 00 03 FF");
        rig.camera.answerDelay[hexBytes("06 12")] = 400;
        rig.camera.answers[hexBytes("04 47")] = hexBytes("90 50 01 02 03 04 FF");
        rig.camera.answerDelay[hexBytes("04 47")] = 250;
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        rig.driver->requestPosition(Pan);
        rig.driver->requestPosition(Zoom);
        QTRY_VERIFY_WITH_TIMEOUT(!reports(spy, Zoom).isEmpty(), 3000);
        QCOMPARE(reports(spy, Zoom).first(), double(0x1234));
        QVERIFY(reports(spy, Pan).isEmpty());
    }

    // Once the camera echoes sequence numbers, a reply with another number is not the answer.
    void sequenceEcho()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        QVERIFY(rig.driver->sequenceEchoed);
        rig.camera.script = [&rig](const ViscaFakeCamera::Received &r) {
            if (!r.isInquiry() || r.inquiry() != hexBytes("04 47"))
                return false;
            rig.camera.reply(hexBytes("90 50 00 01 01 01 FF"), r.seq + 50);
            rig.camera.reply(hexBytes("90 50 01 02 03 04 FF"), r.seq);
            return true;
        };
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        rig.driver->requestPosition(Zoom);
        QTRY_VERIFY(!reports(spy, Zoom).isEmpty());
        QCOMPARE(reports(spy, Zoom), QList<double>{double(0x1234)});
    }

    // A refused direct command and an inquiry in flight share socket 0. Once the camera echoes
    // sequence numbers, the error numbered for the command is the command's: the inquiry stays
    // in flight and its answer is read. An error numbered for the inquiry still ends it.
    void errorReplyGoesToTheDatagramItNumbers_data()
    {
        QTest::addColumn<bool>("errorForInquiry");
        QTest::addColumn<bool>("positionArrives");
        QTest::newRow("error for the direct command") << false << true;
        QTest::newRow("error for the inquiry") << true << false;
    }

    void errorReplyGoesToTheDatagramItNumbers()
    {
        QFETCH(bool, errorForInquiry);
        QFETCH(bool, positionArrives);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(genericVersion()));
        QVERIFY(rig.driver->sequenceEchoed);
        qint64 gotoSeq = -1;
        qint64 inquirySeq = -1;
        rig.camera.script = [&](const ViscaFakeCamera::Received &r) {
            if (r.isCommand() && r.payload().startsWith(hexBytes("01 04 47")))
                gotoSeq = r.seq;
            else if (r.isInquiry() && r.inquiry() == hexBytes("04 47"))
                inquirySeq = r.seq;
            else
                return false;
            return true; // answered below, in the order the fault needs
        };
        QSignalSpy positions(rig.driver.get(), &CameraDriver::positionReceived);
        QSignalSpy messages(rig.driver.get(), &CameraDriver::message);
        // Both leave in one turn of the event loop: the command first, then the question.
        rig.driver->gotoZoom(5000);
        rig.driver->requestPosition(Zoom);
        QTRY_VERIFY(gotoSeq >= 0 && inquirySeq >= 0);
        QCOMPARE(inquirySeq, gotoSeq + 1);
        rig.camera.reply(hexBytes("90 60 41 FF"), errorForInquiry ? inquirySeq : gotoSeq);
        rig.camera.reply(hexBytes("90 50 01 02 03 04 FF"), inquirySeq);
        QCOMPARE(reports(positions, Zoom).isEmpty(), !positionArrives);
        if (positionArrives)
            QCOMPARE(reports(positions, Zoom), QList<double>{double(0x1234)});
        QCOMPARE(messages.count(), 1); // the error is reported either way
        QVERIFY(rig.waitIdle());      // and the line goes on
    }

    void tcpRepliesSplitAcrossReads()
    {
        ViscaRig rig(ViscaFakeCamera::Tcp);
        QVERIFY(rig.openAs(genericVersion()));
        rig.camera.script = [&rig](const ViscaFakeCamera::Received &r) {
            if (!r.isInquiry() || r.inquiry() != hexBytes("04 47"))
                return false;
            rig.camera.sendRaw(hexBytes("90 50 00"));
            QTimer::singleShot(30, &rig.camera,
                               [&rig] { rig.camera.sendRaw(hexBytes("00 01 00 FF")); });
            return true;
        };
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        rig.driver->requestPosition(Zoom);
        QTRY_COMPARE(reports(spy, Zoom), QList<double>{16});
    }
};

QTEST_GUILESS_MAIN(TestViscaLine)
#include "tst_viscaline.moc"
