#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "engine/calibrator.h"

#include "model/channels.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using kr::Calibrator;
using kr::SimDriver;

// The calibration the main window runs, all four motion channels of the simulated camera with
// its full tables, in simulated time (about three and a half minutes of it).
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
    kr::testing::ManualTime time;
    SimDriver sim(config);
    sim.open();

    Calibrator cal(&sim);
    QSignalSpy finished(&cal, &Calibrator::finished);
    const double startedAt = time.now();
    cal.start({kr::Pan, kr::Tilt, kr::Zoom, kr::Focus});
    QVERIFY(time.advanceUntil([&] { return finished.count() == 1; }, 900));
    qInfo("calibration took %.3f s of simulated time", time.now() - startedAt);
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
            // Reports are whole units, sampled on 5 ms ticks: every step within 2 %.
            QVERIFY2(std::abs(c.speeds[i] - truth) < 0.02 * truth,
                     qPrintable(QString("%1 step %2: %3 for %4")
                                    .arg(names[ch])
                                    .arg(i + 1)
                                    .arg(c.speeds[i])
                                    .arg(truth)));
        }
        QVERIFY(c.measured);
        QVERIFY(!c.inverted);
        QCOMPARE(c.byPosition, 0.0);
        // The latency of 30 ms, then the first whole unit of motion: it shows in the report
        // sampled 30 ms (zoom and focus, which accelerate fast) or 70 ms (pan and tilt) after
        // the drive, the last still one 20 ms before it; the delay is taken between the two.
        const double delay[4] = {0.06, 0.06, 0.02, 0.02};
        QVERIFY2(std::abs(c.delay - delay[ch]) < 1e-9,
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
