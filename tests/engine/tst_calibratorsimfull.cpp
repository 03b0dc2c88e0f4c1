// ctest-labels: slow
// ctest-timeout: 900
#include "drivers/sim/simdriver.h"
#include "engine/calibrator.h"

#include "model/channels.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using kr::Calibrator;
using kr::SimDriver;

// The calibration the main window runs, all four motion channels of the simulated camera with
// its full tables, in real time (about four minutes).
class TestCalibratorSimFull : public QObject
{
    Q_OBJECT

private slots:
    void allMotionChannels();
};

void TestCalibratorSimFull::allMotionChannels()
{
    kr::CameraConfig config = kr::CameraConfig::defaults(kr::Protocol::Simulator);
    // Ends that the camera does not have: the calibration must find the real ones.
    config.rangeMin[kr::Zoom] = 1000;
    config.rangeMax[kr::Zoom] = 12000;
    config.rangeMax[kr::Focus] = 9000;
    SimDriver sim(config);
    sim.open();

    Calibrator cal(&sim);
    QSignalSpy finished(&cal, &Calibrator::finished);
    QElapsedTimer clock;
    clock.start();
    cal.start({kr::Pan, kr::Tilt, kr::Zoom, kr::Focus});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 540000);
    qInfo("calibration took %.0f s", clock.elapsed() / 1000.0);
    QVERIFY2(finished[0][0].toBool(), qPrintable(finished[0][1].toString()));

    const QStringList lines = finished[0][1].toString().split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QString("The camera takes all functions"));
    const char *names[] = {"Pan", "Tilt", "Zoom", "Focus"};
    for (int ch = 0; ch < 4; ++ch) {
        const QRegularExpression line(QString("^%1: slowest \\d+\\.\\d / fastest \\d+\\.\\d "
                                              "\\(units/s\\), starts after \\d+ ms$")
                                          .arg(names[ch]));
        QVERIFY2(line.match(lines[ch + 1]).hasMatch(), qPrintable(lines[ch + 1]));
    }

    const kr::CameraConfig &r = cal.result();
    for (int ch = 0; ch < 4; ++ch) {
        const kr::ChannelCalibration &c = r.calibration[ch];
        QCOMPARE(c.speeds.size(), config.calibration[ch].speeds.size());
        for (int i = 0; i < c.speeds.size(); ++i) {
            const double truth = SimDriver::speed(ch, i + 1);
            QVERIFY2(std::abs(c.speeds[i] - truth) < 0.05 * truth,
                     qPrintable(QString("%1 step %2: %3 for %4")
                                    .arg(names[ch])
                                    .arg(i + 1)
                                    .arg(c.speeds[i])
                                    .arg(truth)));
        }
        QVERIFY(c.measured);
        QVERIFY(!c.inverted);
        QCOMPARE(c.byPosition, 0.0);
        QVERIFY2(c.delay > 0.02 && c.delay < 0.2,
                 qPrintable(QString("%1 delay %2").arg(names[ch]).arg(c.delay)));
        QCOMPARE(sim.config.calibration[ch], c);
    }
    // Zoom and focus were run to their ends; pan and tilt keep their configured ranges.
    const kr::CameraConfig &truth = SimDriver::simulatedCamera();
    for (int ch : {kr::Zoom, kr::Focus}) {
        QCOMPARE(r.rangeMin[ch], truth.rangeMin[ch]);
        QCOMPARE(r.rangeMax[ch], truth.rangeMax[ch]);
    }
    for (int ch : {kr::Pan, kr::Tilt}) {
        QCOMPARE(r.rangeMin[ch], config.rangeMin[ch]);
        QCOMPARE(r.rangeMax[ch], config.rangeMax[ch]);
    }
    QVERIFY(sim.manualFocus);
}

QTEST_GUILESS_MAIN(TestCalibratorSimFull)
#include "tst_calibratorsimfull.moc"
