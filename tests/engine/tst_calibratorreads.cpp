/*
 * Makes a fake camera stop giving usable position answers after a set number of moving drives, and
 * checks that the calibration gives up with the right message after the right wait. The wait runs
 * on the hand-moved clock from the last position request to the finished signal. The drive count,
 * the final stop and the restored configuration show where the run ended and what it left behind.
 */
#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "drivers/clock.h"
#include "drivers/manualtime.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using kr::Calibrator;
using kr::test::CalibCamera;

class TestCalibratorReads : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kr::setLanguage(kr::English); }

    void readTimeouts_data();
    void readTimeouts();
};

void TestCalibratorReads::readTimeouts_data()
{
    // Selects the phase that meets the silence: the timeout expected is 1500 ms in a speed step
    // but 2500 ms in the start-delay measurement.
    QTest::addColumn<int>("quietAfterDrives");
    QTest::addColumn<int>("quiet");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("text");
    const QString en = "The camera does not answer position requests";
    const QString ja = QString::fromUtf8("カメラから位置の返事がありません");
    // The first moving drive starts the first speed step: its next reading goes unanswered.
    QTest::newRow("read, no answer")
        << 1 << int(CalibCamera::Silent) << int(kr::English) << 1500 << en;
    // In this row and the next, reports that do not fit the request must not prolong the wait, so
    // the timeout is the same as for complete silence.
    QTest::newRow("read, only another channel answers")
        << 1 << int(CalibCamera::OtherChannelOnly) << int(kr::English) << 1500 << en;
    QTest::newRow("read, only old samples, Japanese")
        << 1 << int(CalibCamera::StaleOnly) << int(kr::Japanese) << 1500 << ja;
    // Three speed steps, then the first start-delay drive.
    QTest::newRow("start delay, no answer")
        << 4 << int(CalibCamera::Silent) << int(kr::English) << 2500 << en;
}

void TestCalibratorReads::readTimeouts()
{
    QFETCH(int, quietAfterDrives);
    QFETCH(int, quiet);
    QFETCH(int, language);
    QFETCH(int, timeoutMs);
    QFETCH(QString, text);
    kr::setLanguage(language);

    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    kr::test::calibSetUpPan(camera);
    camera.quietAfterDrives = quietAfterDrives;
    camera.quiet = CalibCamera::Quiet(quiet);
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    double endedAt = 0;
    // Takes the time inside the signal itself, so the result does not depend on where
    // advanceUntil() stops the clock afterwards.
    connect(&cal, &Calibrator::finished, this, [&endedAt] { endedAt = kr::now(); });
    cal.start({0});
    QVERIFY(time.advanceUntil([&] { return finished.count() == 1; }, 60));

    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), text);
    const int last = int(camera.calls.lastIndexOf("requestPosition(0)"));
    // lastIndexOf() gives -1 when nothing matches, which would be an invalid index into callTimes
    // below.
    QVERIFY(last >= 0);
    const double elapsedMs = (endedAt - camera.callTimes[last]) * 1000;
    QVERIFY2(std::abs(elapsedMs - timeoutMs) < 1e-6, qPrintable(QString::number(elapsedMs)));
    // Equal counts prove that the run ended in the intended phase and that no moving drive
    // followed the unanswered one.
    QCOMPARE(camera.movingDrives, quietAfterDrives);
    QCOMPARE(camera.calls.last(), QString("stopAll()"));
    QCOMPARE(kr::test::calibDifferenceFromPanCamera(camera.config), QString());
}

QTEST_GUILESS_MAIN(TestCalibratorReads)
#include "tst_calibratorreads.moc"
