// The simulated camera's physics step by step, in simulated time: the simulator ticks on its
// own 5 ms timer as the test moves time on, or late, as a busy event loop would deliver it.

#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "support/simdrive.h"

#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using kr::SimDriver;
using kr::test::drive;

namespace {

// The simulator's tick.
constexpr double tick = 0.005;

class Stepper
{
public:
    explicit Stepper(SimDriver &sim) : sim(sim) {}

    // Moves time on; true when the simulator has ticked within the last tick of it.
    bool advance(double dt)
    {
        time.advance(dt);
        return ticked();
    }
    // Time passes with the thread busy: the simulator's timer fires once, late, at the end.
    bool late(double dt)
    {
        time.stall(dt);
        return ticked();
    }

    kr::testing::ManualTime time;
    SimDriver &sim;

private:
    bool ticked() const { return time.now() - sim.simulatedClock() < tick - 1e-9; }
};

} // namespace

class TestSimPhysics : public QObject
{
    Q_OBJECT

private slots:
    void commandsWaitForTheLatency_data();
    void commandsWaitForTheLatency();
    void rampRespectsAcceleration_data();
    void rampRespectsAcceleration();
    void gotoBrakesOntoTarget_data();
    void gotoBrakesOntoTarget();
    void gotoTooCloseToBrakeTurnsBack_data();
    void gotoTooCloseToBrakeTurnsBack();
    void driveCancelsOnlyItsAxisGoto();
    void limitsStopTheAxis_data();
    void limitsStopTheAxis();
    void answerCarriesTheValueOfItsSampleTime();
    void lateTickRunsTheMissedSteps();
};

void TestSimPhysics::commandsWaitForTheLatency_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("ch");

    QTest::newRow("drive pan") << "drivePan" << int(kr::Pan);
    QTest::newRow("drive tilt") << "driveTilt" << int(kr::Tilt);
    QTest::newRow("drive zoom") << "driveZoom" << int(kr::Zoom);
    QTest::newRow("drive focus") << "driveFocus" << int(kr::Focus);
    QTest::newRow("goto pan/tilt") << "gotoPanTilt" << int(kr::Tilt);
    QTest::newRow("goto zoom") << "gotoZoom" << int(kr::Zoom);
    QTest::newRow("goto focus") << "gotoFocus" << int(kr::Focus);
    QTest::newRow("iris") << "setIris" << int(kr::Iris);
    QTest::newRow("look") << "setLook" << int(kr::Sharpness);
}

void TestSimPhysics::commandsWaitForTheLatency()
{
    QFETCH(QString, command);
    QFETCH(int, ch);

    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    QVERIFY(steps.advance(tick));
    const double before = sim.simulatedPosition(ch);

    if (command == "drivePan")
        sim.drivePanTilt(5, 0);
    else if (command == "driveTilt")
        sim.drivePanTilt(0, -5);
    else if (command == "driveZoom")
        sim.driveZoom(3);
    else if (command == "driveFocus")
        sim.driveFocus(-3);
    else if (command == "gotoPanTilt")
        sim.gotoPanTilt(0, 100, 1, 1);
    else if (command == "gotoZoom")
        sim.gotoZoom(100);
    else if (command == "gotoFocus")
        sim.gotoFocus(100);
    else if (command == "setIris")
        sim.setIris(3);
    else
        sim.setLook(ch, 9);

    // Due 0.03 s later: five ticks (0.025 s) change nothing, the sixth (0.030 s) does.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(steps.advance(tick));
        QCOMPARE(sim.simulatedPosition(ch), before);
    }
    QVERIFY(steps.advance(tick));
    QVERIFY(sim.simulatedPosition(ch) != before);
}

void TestSimPhysics::rampRespectsAcceleration_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");

    QTest::newRow("pan top") << int(kr::Pan) << 24;
    QTest::newRow("pan down 7") << int(kr::Pan) << -7;
    QTest::newRow("tilt top") << int(kr::Tilt) << 20;
    QTest::newRow("zoom out top") << int(kr::Zoom) << -8;
    QTest::newRow("focus 12") << int(kr::Focus) << 12;
}

void TestSimPhysics::rampRespectsAcceleration()
{
    QFETCH(int, row);
    QFETCH(int, step);

    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    const double a = SimDriver::acceleration[row];
    const double v = (step > 0 ? 1 : -1) * SimDriver::speed(row, std::abs(step));
    drive(sim, row, step);

    double last = 0;
    int rampSteps = 0;
    bool moving = false;
    for (int i = 0; i < 400 && sim.simulatedVelocity(row) != v; ++i) {
        const double p0 = sim.simulatedPosition(row);
        QVERIFY(steps.advance(tick));
        const double now = sim.simulatedVelocity(row);
        QVERIFY2(std::abs(now - last) <= a * tick + 1e-9,
                 qPrintable(QString("speed jumped from %1 to %2").arg(last).arg(now)));
        // Velocity first, then position: the axis moves by its new speed over the step.
        QVERIFY(std::abs(sim.simulatedPosition(row) - p0 - now * tick) < 1e-6);
        moving = moving || now != 0;
        if (moving)
            ++rampSteps;
        last = now;
    }
    QCOMPARE(sim.simulatedVelocity(row), v);
    QCOMPARE(rampSteps, int(std::ceil(std::abs(v) / (a * tick))));
    // And it stays there.
    QVERIFY(steps.advance(tick));
    QCOMPARE(sim.simulatedVelocity(row), v);
}

void TestSimPhysics::gotoBrakesOntoTarget_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("speedStep");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("uneven");

    const double pan1 = SimDriver::speed(0, 1), panTop = SimDriver::speed(0, 24);
    const double tiltTop = SimDriver::speed(1, 20), zoomTop = SimDriver::speed(2, 8);
    const double focusTop = SimDriver::speed(3, 16);
    QTest::newRow("pan at step 1") << int(kr::Pan) << 10.0 << 1 << pan1 << false;
    QTest::newRow("pan at top") << int(kr::Pan) << 400.0 << 24 << panTop << false;
    QTest::newRow("pan below step 1") << int(kr::Pan) << -5.0 << 0 << pan1 << false;
    QTest::newRow("tilt short") << int(kr::Tilt) << -60.0 << 20 << tiltTop << false;
    QTest::newRow("zoom") << int(kr::Zoom) << 9000.0 << 1 << zoomTop << false;
    QTest::newRow("zoom to its end") << int(kr::Zoom) << 0.0 << 1 << zoomTop << false;
    QTest::newRow("focus") << int(kr::Focus) << 1000.0 << 1 << focusTop << false;
    // Ticks of uneven length, as a busy event loop delivers them: 7.5 and 12.5 ms.
    QTest::newRow("zoom, uneven ticks") << int(kr::Zoom) << 9000.0 << 1 << zoomTop << true;
    QTest::newRow("focus, uneven ticks") << int(kr::Focus) << 1000.0 << 1 << focusTop << true;
}

void TestSimPhysics::gotoBrakesOntoTarget()
{
    QFETCH(int, row);
    QFETCH(double, target);
    QFETCH(int, speedStep);
    QFETCH(double, speed);
    QFETCH(bool, uneven);

    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    const double start = sim.simulatedPosition(row);
    const double dir = target > start ? 1 : -1;
    const double a = SimDriver::acceleration[row];
    if (row == kr::Pan)
        sim.gotoPanTilt(target, 0, speedStep, speedStep);
    else if (row == kr::Tilt)
        sim.gotoPanTilt(0, target, speedStep, speedStep);
    else if (row == kr::Zoom)
        sim.gotoZoom(target, speedStep);
    else
        sim.gotoFocus(target);

    double last = 0;
    double fastest = 0;
    bool started = false;
    int i = 0;
    for (; i < 2000; ++i) {
        const double dt = uneven ? (i % 2 == 0 ? 1.5 * tick : 2.5 * tick) : tick;
        QVERIFY(uneven ? steps.late(dt) : steps.advance(dt));
        started = started || sim.gotoActive(row);
        if (started && !sim.gotoActive(row))
            break;
        const double p = sim.simulatedPosition(row);
        const double v = sim.simulatedVelocity(row);
        QVERIFY2((p - target) * dir <= 1e-9,
                 qPrintable(QString("passed the target: %1 for %2").arg(p).arg(target)));
        QVERIFY2(v * dir >= 0, "moved away from the target");
        QVERIFY(std::abs(v - last) <= a * dt + 1e-9);
        fastest = std::max(fastest, std::abs(v));
        last = v;
    }
    QVERIFY2(i < 2000, "never arrived");
    QCOMPARE(sim.simulatedPosition(row), target);
    QCOMPARE(sim.simulatedVelocity(row), 0.0);
    QVERIFY(fastest <= speed + 1e-9);
    // Arrival stops the axis for good: no drive is left behind.
    QVERIFY(steps.advance(0.25));
    QCOMPARE(sim.simulatedPosition(row), target);
    QCOMPARE(sim.simulatedVelocity(row), 0.0);
}

void TestSimPhysics::gotoTooCloseToBrakeTurnsBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("ahead");

    // Targets closer than the braking distance at the drive's speed, once the goto runs.
    QTest::newRow("zoom in") << int(kr::Zoom) << 8 << 100.0;
    QTest::newRow("focus out") << int(kr::Focus) << -16 << 60.0;
}

void TestSimPhysics::gotoTooCloseToBrakeTurnsBack()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(double, ahead);

    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    const double a = SimDriver::acceleration[row];
    const double dir = step > 0 ? 1 : -1;
    const double v = dir * SimDriver::speed(row, std::abs(step));
    drive(sim, row, step);
    QVERIFY(steps.advance(SimDriver::latency + std::abs(v) / a + 0.065));
    QCOMPARE(sim.simulatedVelocity(row), v);

    // The goto runs a latency later, by when the axis has come on that far.
    const double target = sim.simulatedPosition(row) + v * SimDriver::latency + dir * ahead;
    if (row == kr::Pan)
        sim.gotoPanTilt(target, sim.simulatedPosition(kr::Tilt), 24, 20);
    else if (row == kr::Zoom)
        sim.gotoZoom(target);
    else
        sim.gotoFocus(target);

    double last = v;
    double past = 0;
    bool started = false;
    int i = 0;
    for (; i < 2000; ++i) {
        QVERIFY(steps.advance(tick));
        started = started || sim.gotoActive(row);
        const double now = sim.simulatedVelocity(row);
        if (started && !sim.gotoActive(row)) {
            // It arrives no faster than it brakes over the last half unit.
            QVERIFY2(std::abs(last) <= std::sqrt(a) + a * tick,
                     qPrintable(QString("stopped from %1 u/s").arg(last)));
            break;
        }
        QVERIFY2(std::abs(now - last) <= a * tick + 1e-9,
                 qPrintable(QString("speed jumped from %1 to %2").arg(last).arg(now)));
        past = std::max(past, (sim.simulatedPosition(row) - target) * dir);
        last = now;
    }
    QVERIFY2(i < 2000, "never arrived");
    // Too fast to brake in time: it passes the target and comes back onto it.
    QVERIFY(past > 0.5);
    QCOMPARE(sim.simulatedPosition(row), target);
    QCOMPARE(sim.simulatedVelocity(row), 0.0);
}

void TestSimPhysics::driveCancelsOnlyItsAxisGoto()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    sim.gotoPanTilt(2000, 1000, 24, 20);
    sim.gotoZoom(15000);
    sim.gotoFocus(100);
    QVERIFY(steps.advance(0.125));
    for (int ch = 0; ch < 4; ++ch)
        QVERIFY(sim.gotoActive(ch));

    sim.driveZoom(0);
    QVERIFY(steps.advance(0.0625));
    QVERIFY(!sim.gotoActive(kr::Zoom));
    QVERIFY(sim.gotoActive(kr::Pan) && sim.gotoActive(kr::Tilt) && sim.gotoActive(kr::Focus));

    sim.stopAll();
    QVERIFY(steps.advance(0.0625));
    for (int ch = 0; ch < 4; ++ch)
        QVERIFY(!sim.gotoActive(ch));
    // Stopping brakes at the acceleration limit, it does not halt at once.
    QVERIFY(sim.simulatedVelocity(kr::Pan) > 0);
    QVERIFY(steps.advance(1.0));
    for (int ch = 0; ch < 4; ++ch)
        QCOMPARE(sim.simulatedVelocity(ch), 0.0);
}

void TestSimPhysics::limitsStopTheAxis_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("limit");

    QTest::newRow("pan right") << int(kr::Pan) << 24 << 2448.0;
    QTest::newRow("pan left") << int(kr::Pan) << -24 << -2448.0;
    QTest::newRow("tilt up") << int(kr::Tilt) << 20 << 1296.0;
    QTest::newRow("zoom in") << int(kr::Zoom) << 8 << 16384.0;
    QTest::newRow("focus far") << int(kr::Focus) << 16 << 16384.0;
}

void TestSimPhysics::limitsStopTheAxis()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(double, limit);

    // The driver's own ranges do not bound the simulator.
    kr::CameraConfig config = kr::CameraConfig::defaults(2);
    config.rangeMin[row] = -10;
    config.rangeMax[row] = 10;
    SimDriver sim(config);
    Stepper steps(sim);
    sim.open();
    drive(sim, row, step);
    for (int i = 0; i < 200 && sim.simulatedPosition(row) != limit; ++i) {
        QVERIFY(steps.advance(1.0 / 16));
        QVERIFY(std::abs(sim.simulatedPosition(row)) <= std::abs(limit));
    }
    QCOMPARE(sim.simulatedPosition(row), limit);
    QCOMPARE(sim.simulatedVelocity(row), 0.0);
    QVERIFY(steps.advance(1.0 / 16));
    QCOMPARE(sim.simulatedPosition(row), limit);
    QCOMPARE(sim.simulatedVelocity(row), 0.0);
}

void TestSimPhysics::answerCarriesTheValueOfItsSampleTime()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    sim.driveZoom(8);
    QVERIFY(steps.advance(0.25));
    QSignalSpy spy(&sim, &kr::CameraDriver::positionReceived);

    const double asked = sim.simulatedClock();
    sim.requestPosition(kr::Zoom);
    QList<QPair<double, double>> history; // (clock, position) after each step
    while (spy.isEmpty() && history.size() < 20) {
        QVERIFY(steps.advance(tick));
        history.append({sim.simulatedClock(), sim.simulatedPosition(kr::Zoom)});
    }
    QCOMPARE(spy.count(), 1);
    // Answered at the tick 0.02 s after the request, naming a time 0.01 s before that.
    QCOMPARE(history.size(), 4);
    const double sampleTime = spy.at(0).at(2).toDouble();
    QCOMPARE(sampleTime, history.last().first - 0.01);
    // The value is the one taken at the tick 0.01 s after the request, the time it names, not
    // the one of the moment the answer left.
    QCOMPARE(history[1].first, asked + 2 * tick);
    QCOMPARE(spy.at(0).at(1).toDouble(), std::round(history[1].second));
    QVERIFY(std::round(history.last().second) != std::round(history[1].second));
    QVERIFY(std::abs(sampleTime - history[1].first) < 1e-9);
}

void TestSimPhysics::lateTickRunsTheMissedSteps()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    Stepper steps(sim);
    sim.open();
    QSignalSpy spy(&sim, &kr::CameraDriver::positionReceived);
    const double asked = sim.simulatedClock();
    sim.gotoPanTilt(400, -60, 24, 20);
    sim.gotoZoom(9000);
    sim.gotoFocus(1000);
    sim.requestPosition(kr::Zoom);

    // Two seconds in one tick, as after a stalled GUI thread.
    QVERIFY(steps.late(2.0));
    const double target[4] = {400, -60, 9000, 1000};
    for (int ch = 0; ch < 4; ++ch) {
        QCOMPARE(sim.simulatedPosition(ch), target[ch]);
        QCOMPARE(sim.simulatedVelocity(ch), 0.0);
        QVERIFY(!sim.gotoActive(ch));
    }
    // The answer left at its own time within the stall, naming the time its value held.
    QCOMPARE(spy.count(), 1);
    const double sampleTime = spy.at(0).at(2).toDouble();
    QVERIFY2(std::abs(sampleTime - asked - 0.01) < 1e-9,
             qPrintable(QString::number(sampleTime - asked)));
    QCOMPARE(spy.at(0).at(1).toDouble(), 2000.0);
}

QTEST_GUILESS_MAIN(TestSimPhysics)
#include "tst_simphysics.moc"
