#include "engine/calibrator.h"
#include "support/calibcamera.h"

#include "drivers/manualtime.h"
#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

using kr::Calibrator;
using kr::test::CalibCamera;

// Each speed step runs toward the middle of the measuring span; an axis that ends up too far
// from it is brought back before the next step.
class TestCalibratorRecentre : public QObject
{
    Q_OBJECT

private slots:
    void recentring_data();
    void recentring();
};

void TestCalibratorRecentre::recentring_data()
{
    QTest::addColumn<QList<double>>("speeds");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QList<int>>("movesAfterStep");
    // 0.75 s at 10..30 units/s stays well inside 30 % of the 2937.6-unit span.
    QTest::newRow("slow steps stay near the middle")
        << QList<double>{10, 20, 30} << true << QList<int>{0, 0, 0};
    // 0.75 s at 2000 units/s overshoots the middle by 1500 units.
    QTest::newRow("fast steps overshoot")
        << QList<double>{2000, 2000, 2000} << false << QList<int>{1, 1, 1};
    // Running against the command carries the axis away from the middle.
    QTest::newRow("reversed axis drifts away")
        << QList<double>{10, 1300, 1300} << true << QList<int>{0, 1, 1};
}

void TestCalibratorRecentre::recentring()
{
    QFETCH(QList<double>, speeds);
    QFETCH(bool, reversed);
    QFETCH(QList<int>, movesAfterStep);

    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    camera.axes[kr::Pan].speeds = speeds;
    camera.axes[kr::Pan].reversed = reversed;
    Calibrator cal(&camera);
    cal.start({0});
    // The first start-delay drive comes after the speed steps and the move to the middle.
    QVERIFY(time.advanceUntil([&] { return camera.calls.contains("drivePanTilt(2, 0)"); }, 120));
    cal.cancel();

    QList<int> stepAt;
    for (int i = 1; i <= 3; ++i) {
        int at = camera.find(QString("drivePanTilt(%1, 0)").arg(i));
        const int other = camera.find(QString("drivePanTilt(-%1, 0)").arg(i));
        if (at < 0 || (other >= 0 && other < at))
            at = other;
        QVERIFY(at >= 0);
        stepAt << at;
    }
    stepAt << int(camera.calls.indexOf("drivePanTilt(2, 0)"));
    for (int i = 0; i < 3; ++i) {
        int moves = 0;
        for (int k = stepAt[i]; k < stepAt[i + 1]; ++k) {
            if (camera.calls[k] == "gotoPanTilt(0, 0, 3, 1)")
                ++moves;
        }
        // After the last step the plan's own move to the middle comes as well.
        QCOMPARE(moves, movesAfterStep[i] + (i == 2 ? 1 : 0));
    }
}

QTEST_GUILESS_MAIN(TestCalibratorRecentre)
#include "tst_calibratorrecentre.moc"
