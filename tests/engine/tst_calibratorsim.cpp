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
// differ from the tables the camera starts with.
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
    SimDriver sim(config);
    sim.open();

    // Pan away from the middle and tilt at 0, both known to the driver: the move to the
    // middle must not carry tilt along.
    sim.gotoPanTilt(60, 0, 24, 1);
    QTRY_COMPARE_WITH_TIMEOUT(sim.simulatedPosition(kr::Pan), 60.0, 5000);
    sim.requestPosition(kr::Pan);
    QTRY_VERIFY_WITH_TIMEOUT(sim.value[kr::Pan] == 60.0 && sim.sampleTime[kr::Pan] > 0, 5000);

    double tiltTravel = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this,
            [&] { tiltTravel = std::max(tiltTravel, std::abs(sim.simulatedPosition(kr::Tilt))); });
    watch.start(5);

    Calibrator cal(&sim);
    QSignalSpy finished(&cal, &Calibrator::finished);
    cal.start({kr::Pan});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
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
            std::abs(pan.speeds[i] - truth) < 0.05 * truth,
            qPrintable(QString("step %1: %2 for %3").arg(i + 1).arg(pan.speeds[i]).arg(truth)));
        if (std::abs(pan.speeds[i] - table[i]) > 0.05 * table[i])
            differsFromTable = true;
    }
    QVERIFY(differsFromTable);
    QVERIFY(pan.measured);
    QVERIFY(!pan.inverted);
    // The simulator's command latency plus the time to cover the first unit.
    QVERIFY2(pan.delay > 0.02 && pan.delay < 0.2, qPrintable(QString::number(pan.delay)));

    QCOMPARE(sim.config.calibration[kr::Pan], pan);
    QCOMPARE(sim.config.calibration[kr::Tilt], config.calibration[kr::Tilt]);
    QVERIFY2(tiltTravel < 0.5, qPrintable(QString::number(tiltTravel)));
}

QTEST_GUILESS_MAIN(TestCalibratorSim)
#include "tst_calibratorsim.moc"
