#include "drivers/clocktimer.h"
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

// A short calibration of pan on the simulated camera, whose steps run at irregular speeds that
// differ from the tables the camera starts with. In simulated time.
class TestCalibratorSim : public QObject
{
    Q_OBJECT

private slots:
    void panFindsTheSimulatedSpeeds();
};

void TestCalibratorSim::panFindsTheSimulatedSpeeds()
{
    kr::CameraConfig config = kr::CameraConfig::defaults(kr::Protocol::Simulator);
    const QList<double> table = config.calibration[kr::Pan].speeds.mid(0, 4);
    config.calibration[kr::Pan].speeds = table;
    kr::testing::ManualTime time;
    SimDriver sim(config);
    sim.open();

    // Pan away from the middle and tilt at 0, both known to the driver: the move to the
    // middle must not carry tilt along.
    sim.gotoPanTilt(60, 0, 24, 1);
    QVERIFY(time.advanceUntil([&] { return sim.simulatedPosition(kr::Pan) == 60.0; }, 5));
    sim.requestPosition(kr::Pan);
    QVERIFY(time.advanceUntil([&] { return sim.value[kr::Pan] == 60.0; }, 1));

    double tiltTravel = 0;
    kr::ClockTimer watch;
    connect(&watch, &kr::ClockTimer::timeout, this,
            [&] { tiltTravel = std::max(tiltTravel, std::abs(sim.simulatedPosition(kr::Tilt))); });
    watch.start(5);

    Calibrator cal(&sim);
    QSignalSpy finished(&cal, &Calibrator::finished);
    const double startedAt = time.now();
    cal.start({kr::Pan});
    QVERIFY(time.advanceUntil([&] { return finished.count() == 1; }, 120));
    qInfo("calibration took %.3f s of simulated time", time.now() - startedAt);
    QVERIFY2(finished[0][0].toBool(), qPrintable(finished[0][1].toString()));

    const QStringList lines = finished[0][1].toString().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("The camera takes all functions"));
    const QRegularExpression line(
        "^Pan: slowest \\d+\\.\\d / fastest \\d+\\.\\d \\(units/s\\), starts after \\d+ ms$");
    QVERIFY2(line.match(lines[1]).hasMatch(), qPrintable(lines[1]));

    const kr::ChannelCalibration &pan = cal.result().calibration[kr::Pan];
    QCOMPARE(pan.speeds.size(), table.size());
    bool differsFromTable = false;
    for (int i = 0; i < pan.speeds.size(); ++i) {
        const double truth = SimDriver::speed(kr::Pan, i + 1);
        QVERIFY2(
            std::abs(pan.speeds[i] - truth) < 0.02 * truth,
            qPrintable(QString("step %1: %2 for %3").arg(i + 1).arg(pan.speeds[i]).arg(truth)));
        if (std::abs(pan.speeds[i] - table[i]) > 0.05 * table[i])
            differsFromTable = true;
    }
    QVERIFY(differsFromTable);
    QVERIFY(pan.measured);
    QVERIFY(!pan.inverted);
    // The simulator's command latency plus the time to cover the first unit, measured between
    // reports 20 ms apart.
    QVERIFY2(std::abs(pan.delay - 0.06) < 1e-9, qPrintable(QString::number(pan.delay)));

    QCOMPARE(sim.config.calibration[kr::Pan], pan);
    QCOMPARE(sim.config.calibration[kr::Tilt], config.calibration[kr::Tilt]);
    QVERIFY2(tiltTravel < 0.5, qPrintable(QString::number(tiltTravel)));
}

QTEST_GUILESS_MAIN(TestCalibratorSim)
#include "tst_calibratorsim.moc"
