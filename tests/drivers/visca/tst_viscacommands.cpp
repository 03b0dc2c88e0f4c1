/*
 * Compares what ViscaDriver sends, byte for byte, with tables of expected messages, using a fake
 * camera that records what it receives. Most rows carry an Op, a stored function that acts on the
 * driver. The test opens the rig with the version answer of a model kind, notes the length of the
 * received list as a mark, runs the Op and compares only what came after the mark. Opening must
 * come first, because the version answer selects the scales, limits and command forms. Most tests
 * use the in-memory line; those on headers, addresses and sockets use UDP or TCP.
 */
#include "drivers/visca/viscadriver.h"
#include "model/bilingual.h"
#include "model/channels.h"
#include "support/viscarig.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

using namespace kr;
using namespace kr::testing;
using kr::visca::fromNibbles;

namespace {

// The operations most rows of the tables below use: one iris, exposure or white balance
// setting, picture values set one after another on a channel, and positions asked for in turn.
Op iris(int value)
{
    // The value is captured by copy, since the Op is stored in a table row and runs long after
    // this function has returned.
    return [=](ViscaDriver &d) { d.setIris(value); };
}

Op exposure(int mode)
{
    return [=](ViscaDriver &d) { d.setExposureMode(mode); };
}

Op whiteBalance(int mode)
{
    return [=](ViscaDriver &d) { d.setWhiteBalanceMode(mode); };
}

Op look(int channel, double value)
{
    return [=](ViscaDriver &d) { d.setLook(channel, value); };
}

Op look(int channel, std::initializer_list<double> values)
{
    // An initializer_list does not own its elements, and they are gone once the row has been
    // built. The QList keeps a copy for the later call.
    return [channel, values = QList<double>(values)](ViscaDriver &d) {
        for (double v : values)
            d.setLook(channel, v);
    };
}

Op ask(std::initializer_list<int> channels)
{
    // Copied into a QList for the same reason as in look. The requests follow each other without a
    // return to the event loop, which is what the row on duplicates relies on.
    return [channels = QList<int>(channels)](ViscaDriver &d) {
        for (int ch : channels)
            d.requestPosition(ch);
    };
}

Op ask(int channel)
{
    // The braces pick the initializer_list overload. Without them this function would call itself
    // without end.
    return ask({channel});
}

} // namespace

// Bytes on the wire for every operation and model kind, the UDP header and the TCP address byte,
// and what the version answer makes of the model.
class TestViscaCommands : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after every test function and every data row, so a language set by one
    // cannot leak into the next.
    void cleanup() { setLanguage(English); }

    void factoryMakesViscaDrivers_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("UDP") << 0;
        QTest::newRow("TCP") << 1;
    }

    void factoryMakesViscaDrivers()
    {
        QFETCH(int, protocol);
        // No parent is given, so the unique_ptr is the driver's only owner.
        std::unique_ptr<CameraDriver> d(
            CameraDriver::create(CameraConfig::defaults(protocol), nullptr));
        QVERIFY(qobject_cast<ViscaDriver *>(d.get()));
    }

    // The UDP line starts with a reset of the camera's counter, then numbers every datagram.
    void udpHeaderAndSequence()
    {
        ViscaRig rig(ViscaFakeCamera::Udp);
        rig.driver->open();
        // Four datagrams give the numbering check below more to look at than the reset and the
        // version question.
        QTRY_VERIFY(rig.camera.received.size() >= 4);
        // A reference to the live list: it also shows what arrives later, so iterators must be
        // fetched again after each wait, as is done below.
        const auto &r = rig.camera.received;
        // The type field tells the datagrams apart: 0x0200 for control, 0x0110 for an inquiry and
        // 0x0100 for a command.
        QCOMPARE(r[0].type, quint16(0x0200));
        QCOMPARE(r[0].seq, qint64(0));
        QCOMPARE(r[0].message, hexBytes("01"));
        QCOMPARE(r[1].type, quint16(0x0110));
        // The reset itself carries 0, so the first message after it is number 1.
        QCOMPARE(r[1].seq, qint64(1));
        QCOMPARE(r[1].message, hexBytes("81 09 00 02 FF"));
        for (int i = 1; i < r.size(); ++i)
            QCOMPARE(r[i].seq, r[i - 1].seq + 1);

        const int mark = int(r.size());
        rig.driver->home();
        QTRY_COMPARE(rig.camera.commands(mark), hexList("01 06 04"));
        // Inquiries of the running status poll may lie between the mark and the command, so the
        // command is searched for and not taken from a fixed index.
        const auto home =
            std::find_if(r.begin() + mark, r.end(), [](const auto &m) { return m.isCommand(); });
        QCOMPARE(home->type, quint16(0x0100));

        // A reopen starts counting again with a new reset.
        rig.driver->close();
        // Counted after close, so that everything from this index on can be told from the first
        // session's traffic.
        const int reopened = int(rig.camera.received.size());
        rig.driver->open();
        // At least two datagrams, so the reset and something after it have arrived.
        QTRY_VERIFY(rig.camera.received.size() > reopened + 1);
        // Found by its type and then checked for number 0: a count carried over from the first
        // session would show here.
        const auto control = std::find_if(r.begin() + reopened, r.end(),
                                          [](const auto &m) { return m.type == 0x0200; });
        QVERIFY(control != r.end());
        QCOMPARE(control->seq, qint64(0));
    }

    void tcpAddressByte_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("first");
        // The first byte is 0x80 plus the address. Addresses run from 1 to 7, so 9 becomes 7 and
        // gives 0x87.
        QTest::newRow("address 1") << 1 << 0x81;
        QTest::newRow("address 3") << 3 << 0x83;
        QTest::newRow("address 0 clamps to 1") << 0 << 0x81;
        QTest::newRow("address 9 clamps to 7") << 9 << 0x87;
    }

    void tcpAddressByte()
    {
        QFETCH(int, address);
        QFETCH(int, first);
        ViscaRig rig(ViscaFakeCamera::Tcp, address);
        rig.driver->open();
        QTRY_VERIFY(!rig.camera.received.isEmpty());
        QByteArray version = hexBytes("81 09 00 02 FF");
        // The expected question is written for address 1 and only its first byte is exchanged, as
        // the rest does not depend on the address.
        version[0] = char(first);
        // Bare messages on TCP: no header, and the version question comes first.
        QCOMPARE(rig.camera.received[0].message, version);
        const int mark = int(rig.camera.received.size());
        rig.driver->home();
        QTRY_VERIFY(!rig.camera.commands(mark).isEmpty());
        const auto &r = rig.camera.received;
        const auto home =
            std::find_if(r.begin() + mark, r.end(), [](const auto &m) { return m.isCommand(); });
        // Both sides become quint8, because char may be signed: 0x83 would otherwise be read as
        // -125 and never equal 131.
        QCOMPARE(quint8(home->message[0]), quint8(first));
        QCOMPARE(home->message.mid(1), hexBytes("01 06 04 FF"));
    }

    // Small commands must not wait for the acknowledgement of the previous segment.
    void tcpLowDelay()
    {
        ViscaRig rig(ViscaFakeCamera::Tcp);
        rig.driver->open();
        QTRY_VERIFY(!rig.camera.received.isEmpty());
        // The socket is found through the QObject tree, so this test needs the driver to keep it
        // as a descendant.
        auto *socket = rig.driver->findChild<QTcpSocket *>();
        QVERIFY(socket);
        // Checked first, because the option is read from the system's socket and says nothing on
        // one that is not connected.
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }

    void commandBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("expected");

        // Converts each argument to the exact type of its column, which QTest insists on. Expected
        // commands leave out the address byte and the closing FF; a bar separates commands and an
        // empty text means that nothing is sent.
        auto row = [](const char *name, const char *kind, Op op, const char *expected) {
            QTest::newRow(name) << QString(kind) << op << QString(expected);
        };
        // Two speed bytes come first, then two directions: pan 3 gives 03 and 02 for right, tilt
        // -2 gives 02 and 02 for down. A resting axis has direction 03.
        row(
            "pan right, tilt down", "generic", [](ViscaDriver &d) { d.drivePanTilt(3, -2); },
            "01 06 01 03 02 02 02");
        row(
            "pan/tilt stop", "generic", [](ViscaDriver &d) { d.drivePanTilt(0, 0); },
            "01 06 01 01 01 03 03");
        // Step n is sent as minLevel + n - 1. With a tilt minLevel of 3, step 4 becomes 06, while
        // the resting pan carries its slowest code 02, not 0.
        row(
            "pan/tilt stop speed is the slowest code", "generic",
            [](ViscaDriver &d) {
                d.config.calibration[Pan].minLevel = 2;
                d.config.calibration[Tilt].minLevel = 3;
                d.drivePanTilt(0, 0);
                d.drivePanTilt(0, 4);
            },
            "01 06 01 02 03 03 03 | 01 06 01 02 06 03 01");
        // Inversion changes only the direction byte, from 02 to 01; the speed stays 03.
        row(
            "inverted pan turns left", "generic",
            [](ViscaDriver &d) {
                d.config.calibration[Pan].inverted = true;
                d.drivePanTilt(3, 0);
            },
            "01 06 01 03 01 01 03");
        // The step -99 is limited to 24, which is 18 in hex, and its sign still selects left.
        row(
            "pan above the top step", "generic", [](ViscaDriver &d) { d.drivePanTilt(-99, 5); },
            "01 06 01 18 05 01 01");
        // The high digit is the direction, 2 for tele and 3 for wide, and the low digit is the
        // speed: step 3 gives 2. It ends at 7, so -30 gives 37.
        row(
            "zoom tele", "generic", [](ViscaDriver &d) { d.driveZoom(3); }, "01 04 07 22");
        row(
            "zoom wide fastest", "generic", [](ViscaDriver &d) { d.driveZoom(-30); },
            "01 04 07 37");
        row(
            "zoom stop", "sony", [](ViscaDriver &d) { d.driveZoom(0); }, "01 04 07 00");
        // Extended models take the speed as four nibbles after the direction: 00 04 06 01 is
        // 0x0461, or 1121. The fastest step in the next row sends 0x7FFE.
        row(
            "extended zoom step 8", "extended", [](ViscaDriver &d) { d.driveZoom(8); },
            "01 7E 04 17 02 00 04 06 01");
        row(
            "extended zoom wide fastest", "extended", [](ViscaDriver &d) { d.driveZoom(-24); },
            "01 7E 04 17 03 07 0F 0F 0E");
        row(
            "extended zoom stop", "extended", [](ViscaDriver &d) { d.driveZoom(0); },
            "01 7E 04 17 00 00 00 00 00");
        row(
            "focus far", "generic", [](ViscaDriver &d) { d.driveFocus(2); }, "01 04 08 21");
        // The generic form uses the whole low digit, so step 16 gives F. Sony stops at 7, in line
        // with the 8 focus steps in modelTables.
        row(
            "focus near fastest generic", "generic", [](ViscaDriver &d) { d.driveFocus(-16); },
            "01 04 08 3F");
        row(
            "focus speed capped on Sony", "sony", [](ViscaDriver &d) { d.driveFocus(16); },
            "01 04 08 27");
        // The first command comes from driveFocus(0) itself. As focus was not moving, stopAll adds
        // only the pan/tilt and zoom stops.
        row(
            "stop all, focus idle", "generic",
            [](ViscaDriver &d) {
                d.driveFocus(0);
                d.stopAll();
            },
            "01 04 08 00 | 01 06 01 01 01 03 03 | 01 04 07 00");
        // After a focus drive stopAll must stop that axis too, and the stop comes last, behind
        // pan/tilt and zoom.
        row(
            "stop all, focus moving", "generic",
            [](ViscaDriver &d) {
                d.driveFocus(1);
                d.stopAll();
            },
            "01 04 08 20 | 01 06 01 01 01 03 03 | 01 04 07 00 | 01 04 08 00");
        // The speed 0 is raised to 01. Positions follow as four nibbles each in two's complement:
        // 100 is 0064 and -1 is FFFF.
        row(
            "goto generic", "generic", [](ViscaDriver &d) { d.gotoPanTilt(100, -1, 0, 2); },
            "01 06 02 01 02 00 00 06 04 0F 0F 0F 0F");
        // The position is scaled by 51.2 / 14.4: -14.4 becomes -51.2, is rounded to -51 and sent
        // as FFCD. This form has one speed, so the second byte is 00 although 3 was asked for.
        row(
            "goto BRC-X400", "sony", [](ViscaDriver &d) { d.gotoPanTilt(-14.4, 0, 5, 3); },
            "01 06 02 05 00 0F 0F 0C 0D 00 00 00 00");
        row(
            "home", "generic", [](ViscaDriver &d) { d.home(); }, "01 06 04");
        // Rounded to 1234, which is 04D2 in hex. The two rows below hold the value between 0 and
        // FFFF.
        row(
            "zoom to", "generic", [](ViscaDriver &d) { d.gotoZoom(1234.4); },
            "01 04 47 00 04 0D 02");
        row(
            "zoom to clamps high", "generic", [](ViscaDriver &d) { d.gotoZoom(70000, 3); },
            "01 04 47 0F 0F 0F 0F");
        row(
            "zoom to clamps low", "generic", [](ViscaDriver &d) { d.gotoZoom(-5); },
            "01 04 47 00 00 00 00");
        // Sony focus positions are multiplied by 16: 1000 becomes 16000, or 3E80.
        row(
            "focus to Sony", "sony", [](ViscaDriver &d) { d.gotoFocus(1000); },
            "01 04 48 03 0E 08 00");
        // 100 times 16 would be 0640, below the lowest position 1000 in hex, so both calls send
        // that end.
        row(
            "focus to Sony low end", "sony",
            [](ViscaDriver &d) {
                d.gotoFocus(0);
                d.gotoFocus(100);
            },
            "01 04 48 01 00 00 00 | 01 04 48 01 00 00 00");
        row(
            "focus to generic", "generic", [](ViscaDriver &d) { d.gotoFocus(100); },
            "01 04 48 00 00 06 04");
        // The Sony iris has no codes between closed and 5 that the driver sends for 3, so the
        // value is moved up; pictureReports checks that the cache follows.
        row("iris Sony raises 3 to 5", "sony", iris(3), "01 04 4B 00 00 00 05");
        // The limit follows the model's irisMax: 17, or 11 in hex, for a generic camera and 12, or
        // 0C, for the FMK20SDI below.
        row("iris clamps to its maximum", "generic", iris(30), "01 04 4B 00 00 01 01");
        row("iris FMK20SDI maximum", "fmk", iris(30), "01 04 4B 00 00 00 0C");
        row("iris extended sends nothing", "extended", iris(3), "");
        row(
            "manual focus", "generic", [](ViscaDriver &d) { d.setManualFocus(true); },
            "01 04 38 03");
        row(
            "auto focus", "generic", [](ViscaDriver &d) { d.setManualFocus(false); },
            "01 04 38 02");
        row("exposure shutter priority", "generic", exposure(2), "01 04 39 0A");
        row("exposure manual", "sony", exposure(4), "01 04 39 03");
        // Modes just outside 1 to 4 must not reach the camera as some neighbouring code.
        row(
            "exposure 0 and 5 send nothing", "generic",
            [](ViscaDriver &d) {
                d.setExposureMode(0);
                d.setExposureMode(5);
            },
            "");
        // Extended models need three commands for one mode. The comparison is of ordered lists, so
        // their order is part of what is checked.
        row("extended iris priority", "extended", exposure(3),
            "01 05 34 03 | 01 7E 01 75 02 | 01 05 35 02");
        row("extended manual", "extended", exposure(4),
            "01 05 34 03 | 01 7E 01 75 03 | 01 05 35 03");
        row("white balance auto", "generic", whiteBalance(1), "01 04 35 00");
        row("white balance auto extended", "extended", whiteBalance(1), "01 04 35 04");
        // Selecting the mode does not start the measurement; the second command triggers it, and
        // therefore has to come after the first.
        row("one push", "generic", whiteBalance(2), "01 04 35 03 | 01 04 10 05");
        row("one push extended", "extended", whiteBalance(2), "01 04 35 05 | 01 04 10 05");
        row("manual gains", "sony", whiteBalance(4), "01 04 35 05");
        row("white balance 0 sends nothing", "generic", whiteBalance(0), "");
        // Saturation travels as a step code, not as a percentage: 125 gives 6, and anything above
        // the range stops at 0E.
        row("saturation 125", "generic", look(Saturation, 125), "01 04 49 00 00 00 06");
        row("saturation 300 clamps", "generic", look(Saturation, 300), "01 04 49 00 00 00 0E");
        // Sent unscaled: 200 is C8 in hex. The extended row below sends 0x060B for the same 200,
        // with another command and another scale.
        row("R gain", "generic", look(RGain, 200), "01 04 43 00 00 0C 08");
        row("B gain", "sony", look(BGain, 128), "01 04 44 00 00 08 00");
        row("R gain extended", "extended", look(RGain, 200), "01 7E 04 46 02 00 06 00 0B");
        // A value below the range ends at zero and does not wrap to a large gain.
        row("B gain extended low end", "extended", look(BGain, -50), "01 7E 04 56 02 00 00 00 00");
        row("brightness", "generic", look(Brightness, 9), "01 04 A1 00 00 00 09");
        row("contrast", "generic", look(Contrast, 7), "01 04 A2 00 00 00 07");
        row("gain", "generic", look(Gain, 6), "01 04 4C 00 00 00 06");
        row("shutter", "sony", look(Shutter, 20), "01 04 4A 00 00 01 04");
        row("gain limit", "generic", look(GainLimit, 9), "01 04 2C 09");
        row("hue", "generic", look(Hue, 5), "01 04 4F 00 00 00 05");
        row("sharpness extended", "extended", look(Sharpness, 10), "01 04 42 00 00 00 0A");
        row("WDR", "generic", look(Wdr, 3), "01 04 51 00 00 00 03");
        row("brightness unsupported on Sony", "sony", look(Brightness, 9), "");
        row("saturation unsupported on extended", "extended", look(Saturation, 100), "");
        // Iris has its own setter and is not accepted by setLook, and 17 is no channel at all;
        // neither may send anything.
        row(
            "channels outside the picture set", "generic",
            [](ViscaDriver &d) {
                d.setLook(Iris, 3);
                d.setLook(17, 3);
            },
            "");
        // 5600 and 5640 fall on the same preset, so the second value sends nothing new.
        row("colour temperature preset", "generic", look(ColorTemp, {5600, 5640}), "01 04 35 27");
        // The value is sent in nibbles, 6500 being 1964 in hex, followed by the mode that makes it
        // count. The second value, 196E, goes alone because the mode is already set.
        row("colour temperature extended", "extended", look(ColorTemp, {6500, 6510}),
            "01 05 43 01 01 09 06 04 | 01 04 35 0A | 01 05 43 01 01 09 06 0E");
        // Here a colour temperature is made of an R gain, a B gain and the manual mode. Repeating
        // the same value sends nothing.
        row("colour temperature FMK20SDI gains", "fmk", look(ColorTemp, {5600, 5600}),
            "01 04 43 00 00 05 0C | 01 04 44 00 00 03 09 | 01 04 35 05");
        row("colour temperature FMK20SDI low preset", "fmk", look(ColorTemp, 2600), "01 04 35 0F");
        // The mode alone carries no temperature, so the channel's neutral value is used; it gives
        // the same preset code 27 as 5600 above.
        row("colour temperature mode uses the neutral", "generic", whiteBalance(3), "01 04 35 27");
        // Values beyond what their nibbles carry go to the end of the range, never to their low
        // bits, which would set something else entirely.
        row("value beyond a byte is clamped", "generic", look(Brightness, 300),
            "01 04 A1 00 00 0F 0F");
        row("negative value is clamped", "generic", look(Contrast, -5), "01 04 A2 00 00 00 00");
        // 20 is 14 in hex, so keeping the low nibble would set a limit of 4 instead of the
        // highest, 0F.
        row("gain limit beyond a nibble is clamped", "generic", look(GainLimit, 20), "01 04 2C 0F");
        row("hue beyond a nibble is clamped", "generic", look(Hue, 16), "01 04 4F 00 00 00 0F");
    }

    void commandBytes()
    {
        QFETCH(QString, kind);
        QFETCH(Op, op);
        QFETCH(QString, expected);
        ViscaRig rig(ViscaFakeCamera::Memory);
        // The kind must be known before the Op runs, as the same call gives other bytes, or none,
        // on another model.
        QVERIFY(rig.openAs(kindVersion(kind)));
        // Opening sends questions of its own; the mark leaves them out of the comparison.
        const int mark = int(rig.camera.received.size());
        op(*rig.driver);
        // Not every command leaves within the call, so the queue has to run empty before the bytes
        // are compared.
        QVERIFY(rig.waitIdle());
        QCOMPARE(rig.commandsUntilMarker(mark), hexList(expected.toLatin1().constData()));
    }

    // An absolute position travels in as many nibbles as the model takes, known from the version
    // answer before any position has come back, and is clamped to what they carry, never
    // wrapped to its low nibbles (which sent a 5-digit camera to a far other place).
    void positionsStayWithinTheirDigits_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("answered"); // a 4 + 4 nibble pan/tilt answer came
        QTest::addColumn<double>("pan");
        QTest::addColumn<double>("tilt");
        QTest::addColumn<QString>("expected");
        // 1000 times 1000 / 14.4 is 69444, or 10F44 in hex. It does not fit four nibbles, whose
        // low part 0F44 would mean 3908.
        QTest::newRow("BRC-AM7 takes five digits from the version")
            << extendedVersion() << false << 1000.0 << 0.0
            << "01 06 02 01 01 01 00 0F 04 04 00 00 00 00 00";
        // 2448 times 235.9 / 14.4 is 40103, or 09CA7. The tilt gives -7077, which is FE45B in
        // five-nibble two's complement.
        QTest::newRow("ILME-FR7 at its pan end")
            << versionAnswer(0x0001, 0x051E) << false << 2448.0 << -432.0
            << "01 06 02 01 01 00 09 0C 0A 07 0F 0E 04 05 0B";
        // Scaled, 1e9 is about 6.9e10, more than a 32-bit int can hold, so the limit has to be
        // applied before any conversion to int. The ends are 7FFFF and 80000.
        QTest::newRow("five digits clamp at their ends")
            << extendedVersion() << false << 1e9 << -1e9
            << "01 06 02 01 01 07 0F 0F 0F 0F 08 00 00 00 00";
        // 40000 is 9C40 in hex and would be read as -25536 in four nibbles, a move to the opposite
        // side.
        QTest::newRow("four digits clamp at their ends")
            << genericVersion() << true << 40000.0 << -40000.0
            << "01 06 02 01 01 07 0F 0F 0F 08 00 00 00";
        QTest::newRow("inside the range unchanged")
            << genericVersion() << true << 32767.0 << -32768.0
            << "01 06 02 01 01 07 0F 0F 0F 08 00 00 00";
    }

    void positionsStayWithinTheirDigits()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, answered);
        QFETCH(double, pan);
        QFETCH(double, tilt);
        QFETCH(QString, expected);
        ViscaRig rig(ViscaFakeCamera::Memory);
        // Without the pan/tilt answer the number of nibbles can only come from the version. The
        // entry is removed before openAs, because opening already asks for the position.
        if (!answered)
            rig.camera.answers.remove(hexBytes("06 12"));
        QVERIFY(rig.openAs(version));
        const int mark = int(rig.camera.received.size());
        rig.driver->gotoPanTilt(pan, tilt, 1, 1);
        QCOMPARE(rig.commandsUntilMarker(mark), hexList(expected.toLatin1().constData()));
    }

    // Every step that speedSteps promises sends a speed code of its own, whatever the length of
    // the configured speed table (a calibration may have measured fewer steps).
    void everyPromisedStepHasItsOwnCode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("tableEntries");
        QTest::addColumn<int>("steps");
        // For the Sony and extended rows the step count belongs to the model and exceeds the
        // shortened table. Only the generic row follows the table's length.
        QTest::newRow("Sony tilt, 20 measured") << "sony" << int(Tilt) << 20 << 23;
        QTest::newRow("Sony pan, 20 measured") << "sony" << int(Pan) << 20 << 24;
        QTest::newRow("Sony zoom, 5 measured") << "sony" << int(Zoom) << 5 << 8;
        QTest::newRow("extended zoom, 8 measured") << "extended" << int(Zoom) << 8 << 24;
        QTest::newRow("generic tilt follows its table") << "generic" << int(Tilt) << 20 << 20;
    }

    void everyPromisedStepHasItsOwnCode()
    {
        QFETCH(QString, kind);
        QFETCH(int, channel);
        QFETCH(int, tableEntries);
        QFETCH(int, steps);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(kindVersion(kind)));
        ViscaDriver &d = *rig.driver;
        // The table is changed after opening, and a longer size would be filled with 100.0, so no
        // entry is missing.
        d.config.calibration[channel].speeds.resize(tableEntries, 100.0);
        QCOMPARE(d.speedSteps(channel), steps);
        QList<qint64> codes;
        for (int s = 1; s <= steps; ++s) {
            if (channel == Pan)
                d.drivePanTilt(s, 0);
            else if (channel == Tilt)
                d.drivePanTilt(0, s);
            else
                d.driveZoom(s);
            // Read without returning to the event loop, so no poll can come in between and the
            // last message is the drive command just sent.
            const QByteArray sent = rig.camera.received.last().payload(); // direct: sent at once
            // The payload starts after the address byte: pan speed is at index 3 and tilt speed at
            // 4. The extended zoom speed fills four nibbles from index 5, and the plain zoom speed
            // is the low digit at index 3.
            if (channel == Pan)
                codes.append(quint8(sent[3]));
            else if (channel == Tilt)
                codes.append(quint8(sent[4]));
            else if (kind == QLatin1String("extended"))
                codes.append(fromNibbles(sent, 5, 4));
            else
                codes.append(quint8(sent[3]) & 0x0F);
        }
        // Strictly rising codes prove two things at once: no two steps share a code, and a higher
        // step is never slower.
        for (int i = 1; i < codes.size(); ++i)
            QVERIFY2(codes[i] > codes[i - 1], qPrintable(QString("step %1").arg(i + 1)));
        // And the first step is the slowest code.
        const int minLevel = d.config.calibration[channel].minLevel;
        // The extended zoom is left out because its code is a speed value of four nibbles and not
        // a level counted from minLevel.
        if (kind != QLatin1String("extended"))
            QCOMPARE(codes.first(), qint64(minLevel));
    }

    // What a picture command sends is what the cache holds at once.
    void pictureReports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<double>("value");
        // The cache must show the 5 that was sent, not the 3 that was asked for, or the display
        // would differ from the camera.
        QTest::newRow("Sony iris 3 reads 5") << "sony" << iris(3) << int(Iris) << true << 5.0;
        QTest::newRow("extended iris not reported")
            << "extended" << iris(3) << int(Iris) << false << 0.0;
        // 5640 is reported unchanged although the preset sent for it is the one for 5600 too.
        QTest::newRow("colour temperature as given")
            << "generic" << look(ColorTemp, 5640) << int(ColorTemp) << true << 5640.0;
        QTest::newRow("unsupported channel not reported")
            << "sony" << look(Wdr, 2) << int(Wdr) << false << 0.0;
    }

    void pictureReports()
    {
        QFETCH(QString, kind);
        QFETCH(Op, op);
        QFETCH(int, channel);
        QFETCH(bool, reported);
        QFETCH(double, value);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(kindVersion(kind)));
        // Attached after opening, so that positions reported by the start-up questions are not
        // mistaken for the effect of the Op.
        QSignalSpy spy(rig.driver.get(), &CameraDriver::positionReceived);
        op(*rig.driver);
        const QList<double> got = reports(spy, channel);
        if (reported)
            QCOMPARE(got, QList<double>{value});
        else
            QVERIFY(got.isEmpty());
    }

    // The questions each request sends, by model kind (the pan/tilt poll of the status tick
    // is left out).
    void inquiryBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("expected");
        // Unlike commandBytes, these rows hold the whole message, with the address byte 81 and the
        // closing FF.
        auto row = [](const char *name, const char *kind, Op op, const char *expected) {
            QTest::newRow(name) << QString(kind) << op << QString(expected);
        };
        row("zoom", "generic", ask(Zoom), "81 09 04 47 FF");
        row("focus", "sony", ask(Focus), "81 09 04 48 FF");
        row("R and B gain", "generic", ask({RGain, BGain}), "81 09 04 43 FF | 81 09 04 44 FF");
        row("R and B gain extended", "extended", ask({RGain, BGain}),
            "81 09 7E 04 46 02 FF | 81 09 7E 04 56 02 FF");
        // A Sony camera has no colour temperature channel, yet the request is not dropped: it asks
        // for the white balance mode.
        row("colour temperature asks the white balance", "sony", ask(ColorTemp), "81 09 04 35 FF");
        row("colour temperature extended", "extended", ask(ColorTemp),
            "81 09 04 35 FF | 81 09 05 43 01 FF");
        row(
            "look", "generic", [](ViscaDriver &d) { d.requestLook(); }, "81 09 04 39 FF");
        row(
            "look extended", "extended", [](ViscaDriver &d) { d.requestLook(); },
            "81 09 05 34 FF | 81 09 7E 01 75 FF | 81 09 05 35 FF");
        // A question still waiting to be sent is not queued again, so three requests in a row cost
        // one inquiry.
        row("duplicates are asked once", "generic", ask({Hue, Hue, Hue}), "81 09 04 4F FF");
        row("unsupported by the model", "sony", ask(Wdr), "");
        // The model supports sharpness here; the mark in this camera's configuration alone is
        // enough to suppress the question.
        row(
            "unsupported in the configuration", "generic",
            [](ViscaDriver &d) {
                d.config.unsupported[Sharpness] = true;
                d.requestPosition(Sharpness);
            },
            "");
        row("outside the channels", "generic", ask(17), "");
    }
    void inquiryBytes()
    {
        QFETCH(QString, kind);
        QFETCH(Op, op);
        QFETCH(QString, expected);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(kindVersion(kind)));
        const int mark = int(rig.camera.received.size());
        op(*rig.driver);
        // Questions are sent one after another from a queue, so the list is complete only once the
        // driver is idle.
        QVERIFY(rig.waitIdle());
        QList<QByteArray> got;
        for (int i = mark; i < rig.camera.received.size(); ++i) {
            const auto &r = rig.camera.received[i];
            // 06 12 is the pan/tilt poll, whose timing is independent of the Op; leaving it in
            // would make the result depend on chance.
            if (r.isInquiry() && r.inquiry() != hexBytes("06 12")) {
                QCOMPARE(r.type, quint16(0x0110));
                got.append(r.message);
            }
        }
        QCOMPARE(got, hexList(expected.toLatin1().constData()));
    }

    void fiveNibblePositionsAfterAnAnswer()
    {
        ViscaRig rig(ViscaFakeCamera::Memory);
        // Nine nibbles lie between the 90 50 and the FF: five for pan and four for tilt. The
        // answer is set before opening, which asks for it.
        rig.camera.answers[hexBytes("06 12")] = hexBytes("90 50 00 00 00 00 00 00 00 00 00 FF");
        QVERIFY(rig.openAs(sonyVersion()));
        // The position answer may come after the version answer, so the digits are waited for. The
        // tilt count is set by the same answer and can be compared directly.
        QTRY_COMPARE(rig.driver->panDigits, 5);
        QCOMPARE(rig.driver->tiltDigits, 4);
        const int mark = int(rig.camera.received.size());
        // Scaled, the values are -51 and 51: pan goes out as FFFCD in five nibbles and tilt as
        // 0033 in four.
        rig.driver->gotoPanTilt(-14.4, 14.4, 1, 1);
        QCOMPARE(rig.commandsUntilMarker(mark),
                 hexList("01 06 02 01 00 0F 0F 0F 0C 0D 00 00 03 03"));
    }

    void versionChoosesTheModel_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("focusScale");
        QTest::addColumn<int>("irisMax");
        QTest::addColumn<int>("gainMax");
        QTest::addColumn<bool>("fmk");
        QTest::newRow("BRC-X400") << 0x0001 << 0x051C << int(ViscaDriver::Sony) << 51.2 / 14.4
                                  << 16.0 << 25 << 17 << false;
        QTest::newRow("SRG-X402") << 0x0001 << 0x061C << int(ViscaDriver::Sony) << 51.2 / 14.4
                                  << 16.0 << 25 << 17 << false;
        QTest::newRow("ILME-FR7") << 0x0001 << 0x051E << int(ViscaDriver::Extended) << 235.9 / 14.4
                                  << 16.0 << 25 << 17 << false;
        QTest::newRow("BRC-AM7") << 0x0001 << 0x051F << int(ViscaDriver::Extended) << 1000.0 / 14.4
                                 << 16.0 << 25 << 17 << false;
        // An unlisted model of the vendor 0x0001 still gets the Sony commands and limits, but its
        // pan/tilt scale stays at 1.0.
        QTest::newRow("unknown Sony")
            << 0x0001 << 0x0999 << int(ViscaDriver::Sony) << 1.0 << 16.0 << 25 << 17 << false;
        // This camera is of the generic kind with its own iris and gain limits, so the fmk flag is
        // what tells it from other generic ones.
        QTest::newRow("FMK20SDI") << 0x0220 << 0x0950 << int(ViscaDriver::Generic) << 1.0 << 1.0
                                  << 12 << 20 << true;
        QTest::newRow("other vendor")
            << 0x0020 << 0x0001 << int(ViscaDriver::Generic) << 1.0 << 1.0 << 17 << 15 << false;
    }

    void versionChoosesTheModel()
    {
        QFETCH(int, vendor);
        QFETCH(int, model);
        QFETCH(int, kind);
        QFETCH(double, scale);
        QFETCH(double, focusScale);
        QFETCH(int, irisMax);
        QFETCH(int, gainMax);
        QFETCH(bool, fmk);
        ViscaRig rig(ViscaFakeCamera::Udp);
        const QByteArray version = versionAnswer(vendor, model);
        QVERIFY(rig.openAs(version));
        const ViscaDriver &d = *rig.driver;
        QCOMPARE(d.kind, kind);
        QCOMPARE(d.panTiltScale, scale);
        QCOMPARE(d.focusScale, focusScale);
        QCOMPARE(d.irisMax, irisMax);
        QCOMPARE(d.gainMax, gainMax);
        QCOMPARE(d.fmkModel, fmk);
        QCOMPARE(d.versionReply, version);
        // -1 stands for no more version questions, as the answer has been accepted.
        QCOMPARE(d.versionAsks, -1);
        // The FMK20SDI has no gain answer worth asking for; extended models have no gain.
        const bool extended = kind == ViscaDriver::Extended;
        // Compares two truth values, so it checks both directions: the gain question is absent for
        // these models and present for the others.
        QCOMPARE(rig.camera.inquiryCount(hexBytes("04 4C")) == 0, fmk || extended);
        // Extended models use their own R and B gain inquiries.
        QCOMPARE(rig.camera.inquiryCount(hexBytes("7E 04 46 02")) > 0, extended);
        QCOMPARE(rig.camera.inquiryCount(hexBytes("04 43")) > 0, !extended);
    }

    void modelTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("steps");       // pan, tilt, zoom, focus
        QTest::addColumn<QList<int>>("unsupported"); // channels
        QTest::addColumn<QList<double>>("limits");   // min, max of colour temp, gain, shutter
        // The limits are three pairs, for colour temperature, gain and shutter, in the order in
        // which modelTables reads them.
        QTest::newRow("generic") << "generic" << QList<int>{24, 24, 24, 16} << QList<int>{}
                                 << QList<double>{2400, 7100, 0, 15, 0, 16};
        QTest::newRow("Sony") << "sony" << QList<int>{24, 23, 8, 8}
                              << QList<int>{ColorTemp, Brightness, Contrast, Wdr}
                              << QList<double>{2400, 7100, 1, 17, 0, 32};
        QTest::newRow("extended") << "extended" << QList<int>{24, 24, 24, 8}
                                  << QList<int>{Iris,    Saturation, Brightness, Contrast, Gain,
                                                Shutter, GainLimit,  Hue,        Wdr}
                                  << QList<double>{2000, 15000, 0, 17, 0, 16};
    }

    void modelTables()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, unsupported);
        QFETCH(QList<double>, limits);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(kindVersion(kind)));
        ViscaDriver &d = *rig.driver;
        // Channels 0 to 3 are pan, tilt, zoom and focus, the order of the steps column.
        for (int ch = 0; ch < 4; ++ch)
            QCOMPARE(d.speedSteps(ch), steps[ch]);
        // Every channel is compared, so one that is wrongly refused fails as surely as one that is
        // wrongly offered.
        for (int ch = 0; ch < ChannelCount; ++ch)
            QCOMPARE(d.unsupported(ch), unsupported.contains(ch));
        QCOMPARE(d.minimum(ColorTemp), limits[0]);
        QCOMPARE(d.maximum(ColorTemp), limits[1]);
        // The limits hold even where the channel is unsupported: an extended model still gives 0
        // to 17 for gain.
        QCOMPARE(d.minimum(Gain), limits[2]);
        QCOMPARE(d.maximum(Gain), limits[3]);
        QCOMPARE(d.minimum(Shutter), limits[4]);
        QCOMPARE(d.maximum(Shutter), limits[5]);
        QCOMPARE(d.minimum(Saturation), 60.0);
    }

    void modelDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("generic keeps the configuration") << "generic";
        QTest::newRow("Sony") << "sony";
        QTest::newRow("extended") << "extended";
    }

    void modelDefaults()
    {
        QFETCH(QString, kind);
        ViscaRig rig(ViscaFakeCamera::Memory);
        QVERIFY(rig.openAs(kindVersion(kind)));
        // A separate configuration receives the defaults, and its copy keeps the state from before
        // for the generic case.
        CameraConfig c = CameraConfig::defaults(0);
        const CameraConfig before = c;
        rig.driver->applyModelDefaults(c);
        // A generic camera has no known speeds or ranges, so what the user has configured must
        // stay as it is.
        if (kind == "generic") {
            QCOMPARE(c.calibration[Pan].speeds, before.calibration[Pan].speeds);
            QCOMPARE(c.rangeMax[Tilt], before.rangeMax[Tilt]);
            return;
        }
        const bool sony = kind == "sony";
        QCOMPARE(c.calibration[Pan].speeds.size(), 24);
        QCOMPARE(c.calibration[Pan].minLevel, 1);
        // Speeds are multiples of 14.4: the slowest Sony step is 1.1 times 14.4, or 15.84, and the
        // slowest extended one half of 14.4, or 7.2.
        QCOMPARE(c.calibration[Pan].speeds.first(), sony ? 1.1 * 14.4 : 7.2);
        QCOMPARE(c.calibration[Pan].speeds.last(), sony ? 101 * 14.4 : 864.0);
        QCOMPARE(c.calibration[Tilt].speeds.size(), sony ? 23 : 24);
        // The Sony tilt has one step fewer than pan and a lower top speed: 1310.4 is 91 times
        // 14.4, against 101 for pan.
        QCOMPARE(c.calibration[Tilt].speeds.last(), sony ? 1310.4 : 864.0);
        QCOMPARE(c.calibration[Zoom].speeds.size(), sony ? 8 : 24);
        QCOMPARE(c.calibration[Zoom].minLevel, 0);
        QCOMPARE(c.calibration[Zoom].speeds.first(), sony ? 600.0 : 60.0);
        QCOMPARE(c.calibration[Focus].speeds.size(), 8);
        QVERIFY(c.calibration[Focus].inverted);
        QVERIFY(!c.calibration[Pan].inverted);
        // Ranges use the same unit: 2448 is 170 times 14.4. Pan is symmetric, while the tilt range
        // below reaches further up than down.
        QCOMPARE(c.rangeMin[Pan], -2448.0);
        QCOMPARE(c.rangeMax[Pan], 2448.0);
        QCOMPARE(c.rangeMin[Tilt], sony ? -288.0 : -432.0);
        QCOMPARE(c.rangeMax[Tilt], sony ? 1296.0 : 2808.0);
        QCOMPARE(c.rangeMax[Zoom], 16384.0);
        // Times the focus scale of 16, the Sony ends 256 and 3840 become 1000 and F000 in hex. The
        // lower one is the limit seen in the focus rows of commandBytes.
        QCOMPARE(c.rangeMin[Focus], sony ? 256.0 : 0.0);
        QCOMPARE(c.rangeMax[Focus], sony ? 3840.0 : 3967.0);
    }
};

QTEST_GUILESS_MAIN(TestViscaCommands)
#include "tst_viscacommands.moc"
