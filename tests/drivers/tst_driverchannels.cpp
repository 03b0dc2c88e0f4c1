// ctest-labels: sanitize
#include "drivers/panasonic/panasonicdriver.h"
#include "drivers/panasonic/panasonicptzdriver.h"
#include "drivers/visca/viscadriver.h"
#include "support/panasonictestutil.h"
#include "support/viscarig.h"

#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>

namespace {

// Covers the nearest number below zero, numbers above the table and both ends of int, where index
// arithmetic such as ch + 1 or ch - 1 would overflow.
const int badChannels[] = {-1, 17, 1000, INT_MIN, INT_MAX};

// Every public entry that takes a channel, with one that does not exist. Under the sanitizers a
// read before or after a per-channel array fails the test.
void callEveryEntry(kr::CameraDriver &d, int ch)
{
    // The one call here whose refusal the tests wait for: it must answer with probed(ch, false),
    // so that a caller waiting for a result gets one.
    d.probe(ch);
    d.requestPosition(ch);
    d.setLook(ch, 5);
    d.applyLook(ch, 5);
    (void)d.minimum(ch);
    (void)d.maximum(ch);
    (void)d.neutral(ch);
    (void)d.unsupported(ch);
    (void)d.speedSteps(ch);
    (void)d.direction(ch, 3);
    (void)d.viscaSpeed(ch, 3);
    // The value and time are ordinary, which leaves the channel as the only reason to refuse the
    // report.
    d.reportPosition(ch, 1.0, 0.0);
}

} // namespace

// Channel numbers come from the engine, the panels and the deck: one outside the channel table
// is refused at the door, by every driver.
class TestDriverChannels : public QObject
{
    Q_OBJECT
private slots:
    void viscaRefusesUnknownChannels();
    void panasonicRefusesUnknownChannels_data();
    void panasonicRefusesUnknownChannels();
};

void TestDriverChannels::viscaRefusesUnknownChannels()
{
    kr::testing::ViscaRig rig(kr::testing::ViscaFakeCamera::Memory);
    QVERIFY(rig.openAs(kr::testing::sonyVersion()));
    QSignalSpy probed(rig.driver.get(), &kr::CameraDriver::probed);
    for (int ch : badChannels) {
        callEveryEntry(*rig.driver, ch);
        QVERIFY(rig.driver->lookCommand(ch, 5).isEmpty());
        // QTRY_VERIFY accepts a signal sent during probe as well as a later one. takeFirst then
        // empties the spy, so the next channel cannot pass on an old result.
        QTRY_VERIFY(!probed.isEmpty());
        QCOMPARE(probed.takeFirst(), QVariantList({ch, false}));
    }
}

void TestDriverChannels::panasonicRefusesUnknownChannels_data()
{
    QTest::addColumn<int>("protocol");
    QTest::newRow("AW-UE4") << int(kr::Protocol::PanasonicUe4);
    QTest::newRow("PTZ") << int(kr::Protocol::PanasonicPtz);
}

void TestDriverChannels::panasonicRefusesUnknownChannels()
{
    QFETCH(int, protocol);
    const bool ptz = protocol == kr::Protocol::PanasonicPtz;
    kr::test::PanasonicFakeCamera camera;
    camera.statusPage =
        kr::test::panasonicFixture(ptz ? "panasonicfullset.txt" : "panasonicue4.txt");
    std::unique_ptr<kr::CameraDriver> driver(
        kr::CameraDriver::create(kr::test::panasonicConfig(protocol, camera.port())));
    driver->open();
    // The driver is online before the bad channels come, so the calls do not meet a driver that is
    // still connecting.
    QVERIFY(kr::test::panasonicWaitFor([&] { return driver->online; }, 3000));
    QSignalSpy probed(driver.get(), &kr::CameraDriver::probed);
    for (int ch : badChannels) {
        callEveryEntry(*driver, ch);
        // QSignalSpy::wait counts only signals that arrive while it waits. The refusal must
        // therefore come through the event loop: one emitted inside probe itself would let this
        // time out.
        QVERIFY(probed.wait(3000));
        QCOMPARE(probed.takeFirst(), QVariantList({ch, false}));
    }
    // The axis checks run only for a driver that casts to PanasonicDriver; for another the cast
    // gives null and they are skipped.
    if (auto *ue4 = qobject_cast<kr::PanasonicDriver *>(driver.get())) {
        // Axes are indexed apart from channels, so they get bad values of their own. The refusal
        // is an inactive goto and step 0.
        for (int axis : {-1, 3, INT_MIN}) {
            QVERIFY(!ue4->axisGoto(axis).active);
            QCOMPARE(ue4->step(axis), 0);
        }
    }
}

QTEST_GUILESS_MAIN(TestDriverChannels)
#include "tst_driverchannels.moc"
