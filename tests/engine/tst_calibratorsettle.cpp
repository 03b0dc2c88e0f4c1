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

class TestCalibratorSettle : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kr::setLanguage(kr::English); }

    void settling_data();
    void settling();
    void settlingGivesUpAfterTenSeconds();
};

void TestCalibratorSettle::settling_data()
{
    QTest::addColumn<QList<double>>("reports");
    QTest::addColumn<int>("polls");
    QTest::newRow("three small differences in a row")
        << QList<double>{100.0, 100.4, 100.7, 100.9} << 4;
    QTest::newRow("a jump starts the count again")
        << QList<double>{100.0, 100.5, 102.0, 102.5, 102.7, 102.9} << 6;
    QTest::newRow("a difference of exactly 1 is movement")
        << QList<double>{100.0, 101.0, 102.0, 102.5, 102.9, 103.3} << 6;
}

void TestCalibratorSettle::settling()
{
    QFETCH(QList<double>, reports);
    QFETCH(int, polls);

    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    kr::test::calibSetUpPan(camera);
    camera.place(kr::Pan, 500);
    camera.place(kr::Tilt, -100);
    // After the script the head reports where the move took it: far from every scripted value.
    camera.script[kr::Pan] = reports;
    Calibrator cal(&camera);
    cal.start({0});
    QVERIFY(time.advanceUntil([&] { return camera.find("drivePanTilt(") >= 0; }, 60));
    cal.cancel();

    // Pan goes to the middle at its fastest step; tilt is told to stay where it was.
    const int move = int(camera.calls.indexOf("gotoPanTilt(0, -100, 3, 1)"));
    QVERIFY2(move >= 0, qPrintable(camera.calls.filter("goto").join("; ")));
    const int drive = camera.find("drivePanTilt(", move);
    // The polls of the settle, then the reading that starts the first speed step.
    QCOMPARE(int(camera.calls.mid(move, drive - move).count("requestPosition(0)")), polls + 1);
    QCOMPARE(camera.calls[drive - 1], QString("requestPosition(0)"));
    // The first poll comes 150 ms after the move, the others 100 ms after each report (which
    // this camera gives at once).
    const int first = camera.find("requestPosition(0)", move);
    const double firstMs = (camera.callTimes[first] - camera.callTimes[move]) * 1000;
    QVERIFY2(std::abs(firstMs - 150) < 1e-6, qPrintable(QString::number(firstMs)));
    const int second = camera.find("requestPosition(0)", first + 1);
    const double nextMs = (camera.callTimes[second] - camera.callTimes[first]) * 1000;
    QVERIFY2(std::abs(nextMs - 100) < 1e-6, qPrintable(QString::number(nextMs)));
}

void TestCalibratorSettle::settlingGivesUpAfterTenSeconds()
{
    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    kr::test::calibSetUpPan(camera);
    // A head that keeps creeping 5 units between reports never counts as settled.
    for (int i = 0; i < 400; ++i)
        camera.script[kr::Pan] << 100.0 + 5 * i;
    Calibrator cal(&camera);
    cal.start({0});
    QVERIFY(time.advanceUntil([&] { return camera.find("drivePanTilt(") >= 0; }, 60));
    cal.cancel();

    const int move = camera.find("gotoPanTilt(");
    const int drive = camera.find("drivePanTilt(");
    // Polls at 0.15 s and every 0.1 s after: the last is the first one answered more than 10 s
    // after the start of the wait, at 10.05 s; the reading of the first speed step follows at
    // once.
    const double waitedMs = (camera.callTimes[drive] - camera.callTimes[move]) * 1000;
    QVERIFY2(std::abs(waitedMs - 10050) < 1e-6, qPrintable(QString::number(waitedMs)));
    const int polls = int(camera.calls.mid(move, drive - move).count("requestPosition(0)")) - 1;
    QCOMPARE(polls, 100);
}

QTEST_GUILESS_MAIN(TestCalibratorSettle)
#include "tst_calibratorsettle.moc"
