/*
 * Checks when a calibration may start, what a refused start or an idle cancel does, and how the
 * run of probes ends when no channel can be used. The calibrator works on a CalibCamera, whose
 * call log with its times is the evidence. Where time matters a ManualTime replaces the clock, so
 * waits of many seconds pass at once and can be measured exactly.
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

namespace {

// Counts whole entries, so "probe(1)" would not also count "probe(16)".
int count(const QStringList &calls, const QString &call)
{
    return int(calls.count(call));
}

} // namespace

class TestCalibratorChain : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kr::setLanguage(kr::English); }

    void startNeedsADriverAndNoRunningCalibration();
    void cancelWithoutCalibrationDoesNothing();
    void probeTimeouts_data();
    void probeTimeouts();
};

void TestCalibratorChain::startNeedsADriverAndNoRunningCalibration()
{
    kr::testing::ManualTime time;
    Calibrator none(nullptr);
    QSignalSpy noneFinished(&none, &Calibrator::finished);
    none.start({0});
    QVERIFY(!none.isRunning());

    auto cam = std::make_unique<CalibCamera>(kr::test::calibPanCamera());
    Calibrator gone(cam.get());
    // The calibrator was given a live camera and has to notice by itself that it is gone before
    // start() is called.
    cam.reset();
    QSignalSpy goneFinished(&gone, &Calibrator::finished);
    gone.start({0});
    QVERIFY(!gone.isRunning());

    CalibCamera camera(kr::test::calibPanCamera());
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    cal.start({0});
    QVERIFY(cal.isRunning());
    QVERIFY(time.advanceUntil([&] { return count(camera.calls, "probe(0)") == 1; }, 10));
    // A start during a running calibration must be ignored. Waiting on until probe(2) gives a
    // restarted chain the time to show up as a second requestLook() or probe(0).
    cal.start({0});
    QVERIFY(time.advanceUntil([&] { return count(camera.calls, "probe(2)") == 1; }, 10));
    QCOMPARE(count(camera.calls, "requestLook()"), 1);
    QCOMPARE(count(camera.calls, "probe(0)"), 1);
    QCOMPARE(finished.count(), 0);
    cal.cancel();
    QCOMPARE(finished.count(), 1);
    // A refused start is silent: it emits no `finished`, not even one that reports failure.
    QCOMPARE(noneFinished.count(), 0);
    QCOMPARE(goneFinished.count(), 0);
}

void TestCalibratorChain::cancelWithoutCalibrationDoesNothing()
{
    CalibCamera camera(kr::test::calibPanCamera());
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    cal.cancel();
    QCOMPARE(finished.count(), 0);
    // Not even a stopAll() may go out, as that would halt a camera the calibrator is not using.
    QVERIFY(camera.calls.isEmpty());
}

void TestCalibratorChain::probeTimeouts_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("language");
    // The end is timed from this call: `afterMs` is the simulated time between it and `finished`.
    QTest::addColumn<QString>("measureFrom");
    QTest::addColumn<double>("afterMs");
    QTest::addColumn<QString>("text");
    // One unanswered probe is enough: the calibration gives up 5000 ms after probe(0) and does not
    // go on to channel 1.
    QTest::newRow("no answer") << false << int(kr::English) << "probe(0)" << 5000.0
                               << "The camera does not answer";
    QTest::newRow("no answer, Japanese") << false << int(kr::Japanese) << "probe(0)" << 5000.0
                                         << QString::fromUtf8("カメラから返事がありません");
    // The last answer ends the probes; the calibration fails on the same moment.
    QTest::newRow("nothing supported")
        << true << int(kr::English) << "probe(16)" << 0.0 << "The camera does not answer";
}

void TestCalibratorChain::probeTimeouts()
{
    QFETCH(bool, answers);
    QFETCH(int, language);
    QFETCH(QString, measureFrom);
    QFETCH(double, afterMs);
    QFETCH(QString, text);
    kr::setLanguage(language);

    kr::testing::ManualTime time;
    CalibCamera camera(kr::test::calibPanCamera());
    camera.answerProbes = answers;
    camera.supported.fill(false);
    Calibrator cal(&camera);
    QSignalSpy finished(&cal, &Calibrator::finished);
    // Taken inside the signal, so the measured time does not depend on where the clock stands once
    // advanceUntil() returns.
    double endedAt = 0;
    connect(&cal, &Calibrator::finished, this, [&endedAt] { endedAt = kr::now(); });
    cal.start({0, 1, 2, 3});
    QVERIFY(time.advanceUntil([&] { return finished.count() == 1; }, 60));

    QCOMPARE(finished[0][0].toBool(), false);
    QCOMPARE(finished[0][1].toString(), text);
    // The same index serves `calls` and `callTimes`, so it gives both the time of the probe and
    // the place to search on from.
    const int at = int(camera.calls.indexOf(measureFrom));
    QVERIFY(at >= 0);
    const double elapsedMs = (endedAt - camera.callTimes[at]) * 1000;
    // Clock times are doubles in seconds, so the difference is allowed a rounding error of a
    // millionth of a millisecond.
    QVERIFY2(std::abs(elapsedMs - afterMs) < 1e-6, qPrintable(QString::number(elapsedMs)));
    // No probe after the one that was not answered, and no motion at all.
    QCOMPARE(camera.find("probe(", at + 1), -1);
    // The prefix covers drivePanTilt, driveZoom and driveFocus, though all four motion channels
    // were asked for.
    QCOMPARE(camera.find("drive"), -1);
    QCOMPARE(camera.calls.last(), QString("stopAll()"));
    QCOMPARE(kr::test::calibDifferenceFromPanCamera(camera.config), QString());
}

QTEST_GUILESS_MAIN(TestCalibratorChain)
#include "tst_calibratorchain.moc"
