// ctest-timeout: 120
#include "widgets/cameradialog.h"

#include "drivers/camerainfo.h"
#include "model/project.h"

#include "support/cameradialogfakes.h"
#include "support/framingkit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace kr;
using kr::test::cameraDialogHex;
using kr::test::cameraDialogPart;

namespace {

// The fake lookups return this same address, while storedMac stands for what the configuration
// held before the read. As the two differ, a test can tell a MAC that was replaced from one that
// was kept.
const QString mac = QStringLiteral("02:00:5E:10:20:30");
const QString storedMac = QStringLiteral("02:00:5E:AA:BB:CC");
// The bytes 00 0A give the payload length, 10, which is the size of both srgX400 and brcX400. A
// version reply of another length would need a header of its own.
const QByteArray udpHeader = cameraDialogHex("01 11 00 0A 00 00 00 01");
// Expected texts in the tests below show where these bytes end up: 0617 is reported as SRG-X400
// and 012A as the version.
const QByteArray srgX400 = cameraDialogHex("90 50 0001 0617 012A 02 FF");
const QByteArray brcX400 = cameraDialogHex("90 50 0001 051C 0300 02 FF");
constexpr int readTimeout = 6000; // ms; the reader gives up after 2 or 2.5 s

// Lookups are plain functions because setMacLookup() is given their address. They therefore cannot
// capture anything from a test.
QString macFound(const QString &)
{
    return QStringLiteral("02:00:5E:10:20:30");
}

// An empty string is how a lookup says that it found no address.
QString macNone(const QString &)
{
    return QString();
}

// A lookup that holds until the test lets it go.
QSemaphore lookupEntered;
// These have to be globals, since heldLookup() has no other way to share state with the test that
// waits for it.
QSemaphore lookupRelease;
QSemaphore lookupReturned;

// It must not run on the test's thread: acquire() blocks until closedWhileReading() calls
// release(), which it does only after the click has returned.
QString heldLookup(const QString &)
{
    lookupEntered.release();
    lookupRelease.acquire();
    lookupReturned.release();
    return QStringLiteral("02:00:5E:10:20:30");
}

// The loopback host and the port of a fake device make the dialog talk to that fake. MAC, model
// and firmware keep their defaults, so tests that need stored values set them afterwards.
CameraConfig cameraAt(int protocol, quint16 port)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.name = QStringLiteral("Stage");
    c.host = QStringLiteral("127.0.0.1");
    c.port = port;
    return c;
}

QString infoText(const CameraDialog &dialog)
{
    return cameraDialogPart<QLabel>(dialog, "info")->text();
}

// Clicks "Read camera information again" and waits for the answer.
bool readAndWait(CameraDialog &dialog)
{
    // The click has to put up "Reading…" before it returns. Otherwise the wait below would end at
    // once on the text of an earlier state and report a read that never began.
    cameraDialogPart<QPushButton>(dialog, "read")->click();
    if (infoText(dialog) != QStringLiteral("Reading…"))
        return false;
    // True means only that some answer arrived, be it a result or a failure message; callers check
    // which. Waiting runs the event loop, which the reader needs to deliver its answer.
    return QTest::qWaitFor([&] { return infoText(dialog) != QStringLiteral("Reading…"); },
                           readTimeout);
}

} // namespace

// Each test installs a MAC lookup, starts a fake device on a local port, opens a dialog on that
// port and clicks "read". The outcome is then checked twice: in the info label the user sees and
// in the configuration returned by camera().
class TestCameraDialogRead : public QObject
{
    Q_OBJECT

private slots:
    // The lookup is shared by the whole process. QtTest calls this after each row, even a failed
    // one, so no row inherits the lookup of the one before.
    void cleanup() { testing::setMacLookup(nullptr); }

    // Only what was read replaces what is stored: the MAC when one was found, model and
    // firmware when the camera answered the inquiry.
    void udp_data()
    {
        // The four rows are all combinations of answers and macKnown, as the two sources of
        // information succeed or fail independently.
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("macKnown");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("model");
        QTest::newRow("identified with MAC")
            << true << true
            << QStringLiteral("MAC address: 02:00:5E:10:20:30\nModel: SRG-X400 (version 012A)")
            << mac << "SRG-X400";
        QTest::newRow("identified, no MAC keeps the stored one")
            << true << false
            << QStringLiteral("MAC address: 02:00:5E:AA:BB:CC\nModel: SRG-X400 (version 012A)")
            << storedMac << "SRG-X400";
        // A known MAC proves that a device is there although it stays silent, so the message
        // differs from the one in the last row, where neither source gave anything.
        QTest::newRow("MAC only keeps model and firmware")
            << false << true
            << QStringLiteral("The device is there, but does not answer. Check protocol and "
                              "port\nMAC address: 02:00:5E:10:20:30\nModel: FMK20SDI (version "
                              "0110)")
            << mac << "FMK20SDI";
        QTest::newRow("nothing changes nothing")
            << false << false
            << QStringLiteral("No answer from 127.0.0.1. Nothing was changed\nMAC address: "
                              "02:00:5E:AA:BB:CC\nModel: FMK20SDI (version 0110)")
            << storedMac << "FMK20SDI";
    }

    void udp()
    {
        QFETCH(bool, answers);
        QFETCH(bool, macKnown);
        QFETCH(QString, expected);
        QFETCH(QString, mac);
        QFETCH(QString, model);
        testing::setMacLookup(macKnown ? &macFound : &macNone);
        kr::test::CameraDialogUdpCamera device;
        if (answers)
            device.reply = udpHeader + srgX400;
        // The stored MAC, model and firmware all differ from what the device and the lookup
        // deliver. A value that was wrongly kept or wrongly replaced therefore shows up in the
        // comparisons.
        CameraConfig c = cameraAt(Protocol::ViscaUdp, device.port());
        c.mac = storedMac;
        c.model = QStringLiteral("FMK20SDI");
        c.firmware = QStringLiteral("0110");
        CameraDialog dialog(c, nullptr, nullptr);

        QPushButton *read = cameraDialogPart<QPushButton>(dialog, "read");
        read->click();
        QCOMPARE(infoText(dialog), QStringLiteral("Reading…"));
        QVERIFY(!read->isEnabled());
        // Choosing another protocol meanwhile does not give the button back.
        QComboBox *protocol = cameraDialogPart<QComboBox>(dialog, "protocol");
        // The choice goes there and back so that the form matches the request again when the
        // answer arrives. Left on the other protocol, the answer would be dropped, as
        // formChangedWhileReading() checks.
        protocol->setCurrentIndex(protocol->findData(Protocol::ViscaTcp));
        protocol->setCurrentIndex(protocol->findData(Protocol::ViscaUdp));
        QVERIFY(!read->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(infoText(dialog) != QStringLiteral("Reading…"), readTimeout);
        QCOMPARE(infoText(dialog), expected);
        QVERIFY(read->isEnabled());
        // Holds for the silent rows too: the camera was asked and did not reply, which is
        // different from not being asked.
        QVERIFY(device.received > 0);
        const CameraConfig got = dialog.camera();
        QCOMPARE(got.mac, mac);
        QCOMPARE(got.model, model);
    }

    // The model and firmware of a running VISCA driver come from the version reply it kept;
    // the reader then only looks up the MAC address and asks the camera nothing.
    void runningDriver_data()
    {
        // The model tells where the answer came from: the driver keeps an SRG-X400 reply, while
        // the device itself would answer BRC-X400.
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("portOffset");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("asked");
        QTest::newRow("same device") << true << 0 << "SRG-X400" << false;
        QTest::newRow("offline driver") << false << 0 << "BRC-X400" << true;
        QTest::newRow("driver on another port") << true << 1 << "BRC-X400" << true;
    }

    void runningDriver()
    {
        QFETCH(bool, online);
        QFETCH(int, portOffset);
        QFETCH(QString, model);
        QFETCH(bool, asked);
        testing::setMacLookup(&macFound);
        kr::test::CameraDialogUdpCamera device;
        device.reply = udpHeader + brcX400;
        const CameraConfig c = cameraAt(Protocol::ViscaUdp, device.port());
        CameraConfig running = c;
        // Only the driver's configuration moves to the other port. The dialog keeps the port of
        // the fake device, so with offset 1 the driver belongs to a different camera and its reply
        // must not be used.
        running.port = c.port + portOffset;
        kr::test::CameraDialogDriver driver(running);
        driver.setOnline(online);
        // The driver keeps the bare VISCA reply, so the UDP header that device.reply needs is
        // absent here.
        driver.versionReply = srgX400;
        CameraDialog dialog(c, nullptr, &driver);
        QVERIFY(readAndWait(dialog));
        QCOMPARE(dialog.camera().model, model);
        QCOMPARE(dialog.camera().mac, mac);
        QCOMPARE(device.received > 0, asked);
    }

    // Panasonic cameras answer over HTTP; the AW-UE4 choice follows the model, but only for a
    // camera that was opened with a Panasonic protocol.
    void http_data()
    {
        // opened is the protocol in the stored configuration, chosen the one picked in the form
        // before reading. Only the first decides whether the choice may follow the model, hence
        // the row with 0 and 4.
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QByteArray>("modelBody");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PTZ camera that is an AW-UE4")
            << 4 << 4 << QByteArray("OID:AW-UE4") << 3 << "Model: AW-UE4 (version 4.10)";
        QTest::newRow("AW-UE4 camera that is a PTZ head")
            << 3 << 3 << QByteArray("OID:AW-UE150") << 4 << "Model: AW-UE150 (version 4.10)";
        QTest::newRow("a VISCA camera keeps the choice")
            << 0 << 4 << QByteArray("OID:AW-UE4") << 4 << "Model: AW-UE4 (version 4.10)";
        QTest::newRow("markup from the device stays text")
            << 4 << 4 << QByteArray("OID:<b>AW-HE40</b>") << 4
            << "Model: <b>AW-HE40</b> (version 4.10)";
    }

    void http()
    {
        QFETCH(int, opened);
        QFETCH(int, chosen);
        QFETCH(QByteArray, modelBody);
        QFETCH(int, protocol);
        QFETCH(QString, expected);
        testing::setMacLookup(&macNone);
        kr::test::CameraDialogHttpCamera device;
        // The fake finds its answers by the full path with the query. The prefixes OID: and OSV:
        // are not part of the values, so "OSV:4.10" has to end up as firmware 4.10.
        device.bodies.insert("/cgi-bin/aw_cam?cmd=QID&res=1", modelBody);
        device.bodies.insert("/cgi-bin/aw_cam?cmd=QSV&res=1", "OSV:4.10");
        CameraDialog dialog(cameraAt(opened, device.port()), nullptr, nullptr);
        QComboBox *box = cameraDialogPart<QComboBox>(dialog, "protocol");
        box->setCurrentIndex(box->findData(chosen));
        // Set after the protocol, so that the read reaches the fake whatever the choice did to the
        // port field.
        cameraDialogPart<QSpinBox>(dialog, "port")->setValue(device.port());
        QVERIFY(readAndWait(dialog));
        QCOMPARE(infoText(dialog), expected);
        // text() returns the same string however the label renders it, so the comparison above
        // would pass even if the tags were interpreted. Only the format shows that they are
        // displayed literally.
        QCOMPARE(cameraDialogPart<QLabel>(dialog, "info")->textFormat(), Qt::PlainText);
        QCOMPARE(box->currentData().toInt(), protocol);
        QCOMPARE(dialog.camera().protocol, protocol);
        QCOMPARE(dialog.camera().firmware, QStringLiteral("4.10"));
    }

    // An answer for an address, port or protocol the form no longer shows is not taken.
    void formChangedWhileReading_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("host") << "host";
        QTest::newRow("port") << "port";
        QTest::newRow("protocol") << "protocol";
    }

    void formChangedWhileReading()
    {
        QFETCH(QString, change);
        testing::setMacLookup(&macFound);
        kr::test::CameraDialogUdpCamera device;
        device.reply = udpHeader + srgX400;
        CameraDialog dialog(cameraAt(Protocol::ViscaUdp, device.port()), nullptr, nullptr);
        // No event loop runs between this click and the change below, so the answer cannot be
        // taken before the form differs.
        cameraDialogPart<QPushButton>(dialog, "read")->click();
        if (change == QLatin1String("host"))
            cameraDialogPart<QLineEdit>(dialog, "host")->setText(QStringLiteral("127.0.0.2"));
        else if (change == QLatin1String("port"))
            cameraDialogPart<QSpinBox>(dialog, "port")->setValue(device.port() + 1);
        else
            cameraDialogPart<QComboBox>(dialog, "protocol")->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(infoText(dialog) != QStringLiteral("Reading…"), readTimeout);
        QCOMPARE(infoText(dialog),
                 QStringLiteral("The address, port or protocol changed while reading. Read the "
                                "camera information again"));
        // The lookup did find an address, yet it is dropped along with the model: an outdated
        // answer is refused as a whole.
        QVERIFY(dialog.camera().mac.isEmpty());
        QVERIFY(dialog.camera().model.isEmpty());
        QVERIFY(cameraDialogPart<QPushButton>(dialog, "read")->isEnabled());
    }

    // The reader goes with the dialog; the MAC lookup still running ends on its own.
    void closedWhileReading()
    {
        testing::setMacLookup(&heldLookup);
        kr::test::CameraDialogUdpCamera device;
        auto dialog = std::make_unique<CameraDialog>(cameraAt(Protocol::ViscaUdp, device.port()),
                                                     nullptr, nullptr);
        dialog->show();
        cameraDialogPart<QPushButton>(*dialog, "read")->click();
        // Makes sure the lookup is really under way before the dialog closes; otherwise the test
        // could pass without covering that case.
        QVERIFY(lookupEntered.tryAcquire(1, 5000));
        QPointer<CameraInfoReader> reader = dialog->findChild<CameraInfoReader *>();
        QVERIFY(reader);
        // Both steps come while the lookup is still held. If destroying the reader waited for the
        // lookup, reset() would hang here, because the release follows only later.
        dialog->reject();
        dialog.reset();
        QVERIFY(reader.isNull());
        lookupRelease.release();
        // Waits until the lookup has run on after the reader's end, so the test does not finish
        // with it still blocked.
        QVERIFY(lookupReturned.tryAcquire(1, 5000));
    }
};

QTEST_MAIN(TestCameraDialogRead)
#include "tst_cameradialogread.moc"
