/*
 * Checks that a calibration cut short by cancel(), by its own destruction or by the loss of the
 * camera reports failure exactly once. Each row names a camera call to wait for; the calibration
 * is broken off as soon as that call is in the log. Another 60 simulated seconds then pass, so
 * that a timer left over from the calibration would show itself.
 */
#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "drivers/clock.h"
#include "drivers/manualtime.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using kr::Calibrator;
using kr::test::CalibCamera;

class TestCalibratorCancel : public QObject
{
    Q_OBJECT

private slots:
    // The language is global and cleanup() runs after every row, failed ones included, so a
    // Japanese row cannot affect the next.
    void cleanup() { kr::setLanguage(kr::English); }

    void cancelRestoresTheCamera_data();
    void cancelRestoresTheCamera();
    void driverGoneEndsTheCalibration_data();
    void driverGoneEndsTheCalibration();
};

void TestCalibratorCancel::cancelRestoresTheCamera_data()
{
    // Has to be the full text of a logged call, because the list's contains() compares whole
    // entries.
    QTest::addColumn<QString>("waitFor");
    QTest::addColumn<bool>("destroy");
    QTest::addColumn<int>("language");
    QTest::newRow("while probing") << "probe(5)" << false << int(kr::English);
    QTest::newRow("while measuring") << "drivePanTilt(-1, 0)" << false << int(kr::English);
    QTest::newRow("by destruction") << "drivePanTilt(-1, 0)" << true << int(kr::English);
    QTest::newRow("in Japanese") << "probe(5)" << false << int(kr::Japanese);
}

void TestCalibratorCancel::cancelRestoresTheCamera()
{
    QFETCH(QString, waitFor);
    QFETCH(bool, destroy);
    QFETCH(int, language);
    kr::setLanguage(language);

    // Declared first, so simulated time is in force before the camera and calibrator exist and
    // until both are gone.
    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    kr::test::calibSetUpPan(camera);
    auto cal = std::make_unique<Calibrator>(&camera);
    // The spy keeps its own record, so the signal sent during destruction can still be read after
    // the calibrator is gone.
    QSignalSpy finished(cal.get(), &Calibrator::finished);
    cal->start({0});
    QVERIFY(time.advanceUntil([&] { return camera.calls.contains(waitFor); }, 30));

    // While it runs the camera is driven raw and every channel is tried.
    QVERIFY(!camera.config.calibration[kr::Pan].inverted);
    // The starting configuration has pan inverted and WDR off. Seeing both undone here is what
    // makes the later comparison a real test of restoring.
    QVERIFY(!camera.config.unsupported[kr::Wdr]);

    if (destroy)
        cal.reset();
    else
        cal->cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(),
             language == kr::English ? QString("Cancelled") : QString::fromUtf8("中止しました"));
    QCOMPARE(camera.calls.last(), QString("stopAll()"));
    QCOMPARE(kr::test::calibDifferenceFromPanCamera(camera.config), QString());

    // Nothing that was scheduled may act afterwards: give the chain's timers time to fire.
    const int calls = int(camera.calls.size());
    time.advance(60);
    QCOMPARE(camera.calls.size(), calls);
    QCOMPARE(finished.count(), 1);
    // Cancelling a second time must not emit `finished` again.
    if (cal)
        cal->cancel();
    QCOMPARE(finished.count(), 1);
}

void TestCalibratorCancel::driverGoneEndsTheCalibration_data()
{
    // Only the beginning of a call, since find() matches prefixes; the target position of the move
    // need not be known.
    QTest::addColumn<QString>("waitFor");
    QTest::addColumn<int>("language");
    QTest::newRow("while probing") << "probe(5)" << int(kr::English);
    // The settle after the move has no time-out of its own.
    QTest::newRow("while settling") << "gotoPanTilt(" << int(kr::English);
    QTest::newRow("in Japanese") << "gotoPanTilt(" << int(kr::Japanese);
}

void TestCalibratorCancel::driverGoneEndsTheCalibration()
{
    QFETCH(QString, waitFor);
    QFETCH(int, language);
    kr::setLanguage(language);

    kr::testing::ManualTime time;
    auto camera = std::make_unique<CalibCamera>(kr::test::calibPanCamera());
    kr::test::calibSetUpPan(*camera);
    Calibrator cal(camera.get());
    QSignalSpy finished(&cal, &Calibrator::finished);
    cal.start({0});
    QVERIFY(time.advanceUntil([&] { return camera->find(waitFor) >= 0; }, 30));
    // No time passes between this and the check below, so the end has to come from the camera's
    // destruction itself and not from a timer.
    camera.reset();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), language == kr::English
                                            ? QString("No camera")
                                            : QString::fromUtf8("カメラがありません"));
    QVERIFY(!cal.isRunning());
    time.advance(60);
    QCOMPARE(finished.count(), 1);
}

QTEST_GUILESS_MAIN(TestCalibratorCancel)
#include "tst_calibratorcancel.moc"
