// The simulated camera on its own timers, in simulated time: every time it names is exact, so
// latency, ramps and sample times are checked to the tick.

#include "drivers/clocktimer.h"
#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "support/simdrive.h"

#include "model/channels.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>

using kr::SimDriver;
using kr::test::drive;

namespace {

// Lets simulated time pass until `done` holds, at most `seconds` of it.
bool waitFor(const std::function<bool()> &done, double seconds)
{
    // This works only while a ManualTime exists, which init() provides for each test. No real time
    // passes, and false means that the simulated seconds ran out, so callers wrap it in QVERIFY.
    return kr::testing::ManualTime::current()->advanceUntil(done, seconds);
}

// For clock times built up from many small steps: a sum such as 0.005 + 0.005 + ... may differ
// from the literal in its last bits, so the difference is held against 1e-9 instead of compared
// for equality.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// One positionReceived signal. sampleTime is the moment the driver says the value held, arrival
// the moment the signal came, so their difference is the age of the value.
struct Report
{
    int ch;
    double value;
    double sampleTime;
    double arrival;
};

// Every report of a driver, with the program-clock time at which it arrived.
class ReportLog
{
public:
    // Only reports sent after construction are recorded. Most tests therefore build the log after
    // open(), to leave out the burst of first reports, while the tests of open() itself build it
    // before.
    explicit ReportLog(SimDriver &sim)
    {
        QObject::connect(&sim, &kr::CameraDriver::positionReceived, &context,
                         [this](int ch, double value, double sampleTime) {
                             // The report is stored before the callback runs, so a callback that
                             // looks at the log or sends a new request already finds this report
                             // in it.
                             reports.append({ch, value, sampleTime, kr::now()});
                             if (onReport)
                                 onReport(ch);
                         });
    }

    QList<Report> of(int ch) const
    {
        QList<Report> out;
        for (const Report &r : reports) {
            if (r.ch == ch)
                out << r;
        }
        return out;
    }
    // Keeps arrival order and duplicates, so one comparison with an expected list checks which
    // channels reported, how often and in what order.
    QList<int> channels() const
    {
        QList<int> out;
        for (const Report &r : reports)
            out << r.ch;
        return out;
    }

    QList<Report> reports;
    // Optional hook, called inside the driver's signal emission. While it is empty, reports are
    // only stored.
    std::function<void(int)> onReport;

private:
    // Receiver of the connection: when it is destroyed the lambda, which holds `this`, is
    // disconnected. It is declared last so that it goes first, before the list and the callback
    // the lambda uses.
    QObject context;
};

// The simulated head's state every millisecond, read from outside like a scope on the axes.
struct TracePoint
{
    // The arrays are indexed by channel number, 0 to 3 for pan, tilt, zoom and focus, the four
    // axes that have a velocity to follow.
    double t;
    double position[4];
    double velocity[4];
};

// Samples through a timer of its own, so tracing sends the driver no requests and cannot disturb
// its answers. It holds a reference to the driver and must be destroyed first; tests declare it
// after the driver for that reason.
class Trace
{
public:
    explicit Trace(SimDriver &sim)
    {
        // The simulator moves in 5 ms ticks, so a 1 ms trace sees about five equal points per tick
        // and dates a change to within a millisecond.
        timer.setInterval(1);
        QObject::connect(&timer, &kr::ClockTimer::timeout, [this, &sim] {
            TracePoint p{kr::now(), {}, {}};
            for (int ch = 0; ch < 4; ++ch) {
                p.position[ch] = sim.simulatedPosition(ch);
                p.velocity[ch] = sim.simulatedVelocity(ch);
            }
            points.append(p);
        });
        timer.start();
    }

    QList<TracePoint> points;

private:
    // Declared after the points, so it is destroyed before them and no timeout can append to a
    // list that is gone.
    kr::ClockTimer timer;
};

// Waits until the driver answers a zoom request: every answer requested before it has been
// given by then, since answers leave in request order.
bool answersSettled(SimDriver &sim, ReportLog &log)
{
    // Zoom reports already in the log must not count as the answer, hence the count taken first.
    // The answer awaited here stays in the log, so callers that check the whole list have to
    // expect one extra zoom report.
    const qsizetype before = log.of(kr::Zoom).size();
    sim.requestPosition(kr::Zoom);
    return waitFor([&] { return log.of(kr::Zoom).size() > before; }, 2);
}

// Waits for n probe answers: a wait measured by the driver's own single shots.
bool probesAnswered(SimDriver &sim, int n)
{
    // The probes run one after another, each sent once the last was answered, so their delays add
    // up: at 0.01 s each, four take 0.04 s. Unlike a position request this also works on a closed
    // driver.
    QSignalSpy spy(&sim, &kr::CameraDriver::probed);
    for (int i = 0; i < n; ++i) {
        sim.probe(kr::Pan);
        if (!waitFor([&] { return spy.count() > i; }, 2))
            return false;
    }
    return true;
}

// A camera whose own configuration differs from the simulated one in every way that matters.
kr::CameraConfig misleadingConfig()
{
    // With speeds of 1 and 2 and a range of 900 to 1000, a simulator that read the driver's
    // configuration would miss the expected speeds and limits by far. The loop relies on Pan to
    // Focus being consecutive channel numbers.
    kr::CameraConfig c = kr::CameraConfig::defaults(2);
    for (int ch = kr::Pan; ch <= kr::Focus; ++ch) {
        c.calibration[ch].speeds = {1, 2};
        c.rangeMin[ch] = 900;
        c.rangeMax[ch] = 1000;
    }
    return c;
}

} // namespace

class TestSimDriver : public QObject
{
    Q_OBJECT

    std::optional<kr::testing::ManualTime> time;

private slots:
    // Qt Test calls init() and cleanup() around each test function and each of its data rows, so
    // every row starts on a fresh clock. A failed check returns from the test function, so drivers
    // and timers local to it are gone before cleanup() removes the clock they run on.
    void init() { time.emplace(); }
    void cleanup() { time.reset(); }

    void speedOfStep_data();
    void speedOfStep();
    void constructedState();

    void openReportsEveryChannel();
    void commandsBeforeOpenWaitForTheClock();
    void closeFreezesAndReopenReports();

    void driveReachesStepSpeed_data();
    void driveReachesStepSpeed();
    void gotoArrivesAndBrakes();
    void homeReturnsToCentre();
    void limitsStopTheAxis_data();
    void limitsStopTheAxis();

    void panTiltRequestsMerge();
    void setLook_data();
    void setLook();
    void setLookValueHoldsOverAnOlderSample();
    void setIris_data();
    void setIris();
    void colourTemperatureOnlyInTemperatureMode();

    void probeAnswersAfterItsDelay();
    void onePushFinishesAfterASecond();
};

// The last rows fix the edges: a step past the end of the table gets the top speed (pan 30 equals
// pan 24), while step 0, a negative step and a row without a table give 0. Callers with a signed
// step must pass its magnitude and apply the sign themselves.
void TestSimDriver::speedOfStep_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("expected");

    QTest::newRow("pan 1") << 0 << 1 << 21.60978282873911;
    QTest::newRow("pan 3") << 0 << 3 << 31.020530590690644;
    QTest::newRow("pan top") << 0 << 24 << 529.6400998847624;
    QTest::newRow("pan beyond the table") << 0 << 30 << 529.6400998847624;
    QTest::newRow("tilt 1") << 1 << 1 << 48.0083085960878;
    QTest::newRow("tilt top") << 1 << 20 << 367.20063461551445;
    QTest::newRow("zoom 5") << 2 << 5 << 1908.6110706665213;
    QTest::newRow("zoom top") << 2 << 8 << 5748.526051620966;
    QTest::newRow("focus 10") << 3 << 10 << 1235.2847941724692;
    QTest::newRow("stop") << 0 << 0 << 0.0;
    QTest::newRow("negative magnitude") << 1 << -2 << 0.0;
    QTest::newRow("iris has no table") << 4 << 1 << 0.0;
}

void TestSimDriver::speedOfStep()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(double, expected);

    // On failure the speed is printed with 17 significant digits, enough to identify the double
    // exactly.
    QVERIFY2(std::abs(SimDriver::speed(row, step) - expected) < 1e-9,
             qPrintable(QString::number(SimDriver::speed(row, step), 'g', 17)));
}

void TestSimDriver::constructedState()
{
    SimDriver sim(misleadingConfig());
    QVERIFY(!sim.running());
    QVERIFY(!sim.online);
    QCOMPARE(sim.whiteBalanceMode, 1);
    QCOMPARE(sim.exposureMode, 3);
    QCOMPARE(sim.gainMax, 20);
    QCOMPARE(sim.irisMax, 17);
    QCOMPARE(sim.maximum(kr::Gain), 20.0);
    // Indexed by channel number, so it needs one entry per channel in channel order. A new channel
    // needs its start value here, or the loop reads past the end.
    const double start[17] = {0, 0, 2000, 6000, 8, 5600, 128, 128, 100, 7, 7, 0, 5, 3, 7, 5, 1};
    for (int ch = 0; ch < kr::ChannelCount; ++ch)
        QCOMPARE(sim.simulatedPosition(ch), start[ch]);
    // The driver's copy is its own; the simulator plays the fixed camera.
    QCOMPARE(sim.config.rangeMin[kr::Pan], 900.0);
    QCOMPARE(SimDriver::simulatedCamera().rangeMin[kr::Pan], -2448.0);
    QCOMPARE(SimDriver::simulatedCamera().rangeMax[kr::Focus], 16384.0);
    // The number of steps offered to callers follows the driver's own configuration, which lists
    // two speeds, although the simulated pan axis has 24.
    QCOMPARE(sim.speedSteps(kr::Pan), 2);
}

void TestSimDriver::openReportsEveryChannel()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    // The spy and the log have to be connected before open(): no time is advanced in this test, so
    // everything checked afterwards was sent from within that call.
    QSignalSpy online(&sim, &kr::CameraDriver::onlineChanged);
    ReportLog log(sim);

    sim.open();

    QVERIFY(sim.running());
    QCOMPARE(online.count(), 1);
    QVERIFY(sim.online);
    // Every channel at once except the colour temperature, which auto white balance hides.
    QList<int> expected;
    for (int ch = 0; ch < kr::ChannelCount; ++ch) {
        if (ch != kr::ColorTemp)
            expected << ch;
    }
    QCOMPARE(log.channels(), expected);
    for (const Report &r : log.reports) {
        // The first reports carry the position as it stands and are dated now. Later answers to
        // requests are rounded to whole units and are 0.01 s old when they arrive.
        QCOMPARE(r.value, sim.simulatedPosition(r.ch));
        QCOMPARE(r.sampleTime, log.reports.first().sampleTime);
        QCOMPARE(r.arrival, r.sampleTime);
    }
    QVERIFY(!sim.known[kr::ColorTemp]);
    QCOMPARE(sim.value[kr::Zoom], 2000.0);
    sim.close();

    // In colour-temperature mode the temperature is part of the first report.
    SimDriver warm(kr::CameraConfig::defaults(2));
    // Set before open(), since the mode in force at that moment decides whether the temperature
    // belongs to the first reports: 16 channels without it, 17 with it.
    warm.rememberWhiteBalanceMode(3);
    ReportLog warmLog(warm);
    warm.open();
    QCOMPARE(warmLog.reports.size(), 17);
    QCOMPARE(warmLog.of(kr::ColorTemp).size(), 1);
    QCOMPARE(warmLog.of(kr::ColorTemp).first().value, 5600.0);
    warm.close();
}

void TestSimDriver::commandsBeforeOpenWaitForTheClock()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.driveZoom(-3);
    sim.gotoFocus(7000);
    QVERIFY(!sim.running());
    // A full second is far more than the 0.03 s latency, so a zoom still at 2000 shows that
    // commands wait for open() and not just for their delay.
    time->advance(1.0);
    QCOMPARE(sim.simulatedPosition(kr::Zoom), 2000.0);

    sim.open();
    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Zoom) < 1990; }, 2));
    // The exact comparison is sound because a goto ends by setting the axis on its target, not
    // merely near it.
    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Focus) == 7000.0; }, 3));
    sim.close();
}

void TestSimDriver::closeFreezesAndReopenReports()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    QSignalSpy online(&sim, &kr::CameraDriver::onlineChanged);
    sim.open();
    sim.driveZoom(8);
    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Zoom) > 2500; }, 2));

    sim.close();
    QVERIFY(!sim.running());
    QVERIFY(!sim.online);
    // One change from open() and one from close().
    QCOMPARE(online.count(), 2);
    const double frozen = sim.simulatedPosition(kr::Zoom);
    // The cache stays after close.
    QVERIFY(sim.known[kr::Zoom]);
    // Lets 0.03 s pass without the simulator's clock. At the full speed of step 8, about 5749
    // units/s, a zoom still running would cover some 170 units in that time.
    QVERIFY(probesAnswered(sim, 3));
    QCOMPARE(sim.simulatedPosition(kr::Zoom), frozen);

    ReportLog log(sim);
    sim.open();
    QVERIFY(sim.online);
    QCOMPARE(log.of(kr::Zoom).size(), 1);
    QCOMPARE(log.of(kr::Zoom).first().value, frozen);
    // The drive that was running goes on from where it stopped.
    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Zoom) > frozen + 100; }, 2));
    sim.close();
}

void TestSimDriver::driveReachesStepSpeed_data()
{
    // The sign of a step gives the direction, its magnitude the entry in the speed table.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");

    QTest::newRow("pan top step") << int(kr::Pan) << 24;
    QTest::newRow("tilt down, top step") << int(kr::Tilt) << -20;
    QTest::newRow("tilt 12") << int(kr::Tilt) << 12;
    QTest::newRow("zoom 5") << int(kr::Zoom) << 5;
    QTest::newRow("focus near, top step") << int(kr::Focus) << -16;
    QTest::newRow("focus 10") << int(kr::Focus) << 10;
}

void TestSimDriver::driveReachesStepSpeed()
{
    QFETCH(int, row);
    QFETCH(int, step);

    SimDriver sim(misleadingConfig());
    sim.open();
    ReportLog log(sim);
    // Pan and tilt are answered together, pan first. A request for either brings both, and the
    // answer is complete only with the tilt report.
    const int request = row <= kr::Tilt ? kr::Pan : row;
    const int lastOfAnswer = row <= kr::Tilt ? kr::Tilt : row;
    bool polling = true;
    // Each complete answer triggers the next request, which gives a steady stream of samples about
    // 0.02 s apart. Reacting to pan as well would send two requests per answer.
    log.onReport = [&](int ch) {
        if (polling && ch == lastOfAnswer)
            sim.requestPosition(request);
    };

    const double start = sim.simulatedPosition(row);
    const double v = (step > 0 ? 1 : -1) * SimDriver::speed(row, std::abs(step));
    const double a = SimDriver::acceleration[row];
    // The table speed itself would be a simulator without the per-step deviation.
    const double table = SimDriver::simulatedCamera().calibration[row].speeds[std::abs(step) - 1];
    // Guards the test itself: the fit below accepts 0.5 % error, so the step's speed must differ
    // from its table entry by clearly more for a match to mean anything.
    QVERIFY(std::abs(std::abs(v) - table) > 0.08 * table);

    Trace trace(sim);
    // Commands are timed on the simulated clock, which stands at the last tick.
    const double t0 = sim.simulatedClock();
    drive(sim, row, step);
    sim.requestPosition(request);
    // The ramp is over once the latency and the time to reach full speed, v / a, have passed. The
    // 0.45 s after it are the stretch used for the fit, some twenty samples at one per 0.02 s.
    const double steady = t0 + SimDriver::latency + std::abs(v) / a;
    const double end = steady + 0.45;
    QVERIFY(
        waitFor([&] { return !log.reports.isEmpty() && log.reports.last().sampleTime > end; }, 5));
    // Breaks the chain of requests, so the last answer does not start another.
    polling = false;

    const QList<Report> reports = log.of(row);
    QVERIFY(reports.size() > 15);
    // Running sums for a least-squares line through (time, distance), both counted from the
    // command: the count, then the sums of t, d, t * t and t * d.
    double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
    for (const Report &r : reports) {
        // Reports tell when the value held: 0.01 s before they arrive.
        QVERIFY2(near(r.arrival - r.sampleTime, 0.01),
                 qPrintable(QString::number(r.arrival - r.sampleTime)));
        QCOMPARE(r.value, std::round(r.value));
        // Samples from the ramp lie on a curve and would tilt the line, so only those well after
        // its end are taken, with 0.02 s to spare.
        if (r.sampleTime > steady + 0.02) {
            n += 1;
            st += r.sampleTime - t0;
            sv += r.value - start;
            stt += (r.sampleTime - t0) * (r.sampleTime - t0);
            stv += (r.sampleTime - t0) * (r.value - start);
        }
    }
    QVERIFY(n > 10);

    // Nothing moves before the latency has passed.
    double moved = 0;
    // Finds the first point at which the axis has left its start. If it never moves, `moved` stays
    // 0 and the check below fails, since the latency is not zero.
    for (const TracePoint &p : trace.points) {
        if (p.position[row] != start) {
            moved = p.t - t0;
            break;
        }
    }
    QVERIFY2(near(moved, SimDriver::latency),
             qPrintable(QString("moved %1 s after the command").arg(moved)));

    // Slope and offset of the fitted line d = slope * t + offset. The slope is the cruising speed,
    // with its sign; the line crosses d = 0 at -offset / slope, the moment from which motion at
    // constant speed would have had to start.
    const double slope = (n * stv - st * sv) / (n * stt - st * st);
    const double offset = (sv - slope * st) / n;
    // Reports are whole units: the fitted speed is the step's within 0.5 %.
    QVERIFY2(std::abs(slope - v) < 0.005 * std::abs(v),
             qPrintable(QString("speed %1, expected %2").arg(slope).arg(v)));

    // Extended back, the steady motion starts where latency and a constant-acceleration ramp
    // put it: later than the command by the latency plus half the ramp time, less a tick and a
    // half. The tick that runs the command moves the axis over the whole 5 ms before it, and
    // each tick takes its new speed before it moves, so the stepped ramp runs 7.5 ms ahead.
    const double intercept = -offset / slope;
    const double expected = SimDriver::latency + std::abs(v) / (2 * a) - 0.0075;
    QVERIFY2(std::abs(intercept - expected) < 0.001,
             qPrintable(QString("motion starts %1 s after the command, expected %2 s")
                            .arg(intercept)
                            .arg(expected)));
    // Velocity ends exactly on the step's speed and does not hover around it, because the last
    // step of the ramp is cut to fit.
    QCOMPARE(sim.simulatedVelocity(row), v);
    sim.close();
}

void TestSimDriver::gotoArrivesAndBrakes()
{
    SimDriver sim(misleadingConfig());
    sim.open();
    // The pan, tilt and zoom targets lie outside the driver's own range of 900 to 1000, so they
    // are reached only if that range does not bound a goto.
    const double target[4] = {400, -60, 9000, 1000};
    const double start[4] = {0, 0, 2000, 6000};
    Trace trace(sim);
    const double t0 = kr::now();
    sim.gotoPanTilt(target[0], target[1], 24, 20);
    sim.gotoZoom(target[2], 1);
    sim.gotoFocus(target[3]);

    QVERIFY(waitFor(
        [&] {
            return sim.simulatedPosition(0) == target[0] && sim.simulatedPosition(1) == target[1] &&
                   sim.simulatedPosition(2) == target[2] && sim.simulatedPosition(3) == target[3];
        },
        5));
    for (int ch = 0; ch < 4; ++ch) {
        QVERIFY(!sim.gotoActive(ch));
        QCOMPARE(sim.simulatedVelocity(ch), 0.0);
    }

    // Goto speeds: pan and tilt at their given steps, zoom at its top step, focus at 16.
    const double top[4] = {SimDriver::speed(0, 24), SimDriver::speed(1, 20), SimDriver::speed(2, 8),
                           SimDriver::speed(3, 16)};
    const double overshoot[4] = {1e-6, 1e-6, 1e-6, 1e-6};
    double fastest[4] = {};
    double arrival[4] = {};
    for (const TracePoint &p : trace.points) {
        for (int ch = 0; ch < 4; ++ch) {
            // Makes one check serve both directions. Tilt runs from 0 to -60, so dir is -1 and at
            // -59 `past` is (-59 + 60) * -1 = -1: one unit left, nothing overshot.
            const double dir = target[ch] > start[ch] ? 1 : -1;
            const double past = (p.position[ch] - target[ch]) * dir;
            QVERIFY2(past <= overshoot[ch],
                     qPrintable(QString("axis %1 passed its target by %2").arg(ch).arg(past)));
            const double left = -past;
            const double a = SimDriver::acceleration[ch];
            // The last half unit is covered in one step, whatever the braking curve says, so the
            // curve is checked only outside it. From speed v an axis needs v * v / (2 * a) to
            // stop, which gives the limit sqrt(2 * a * left); the added a * 0.01 is the speed
            // change of two ticks.
            if (left >= 0.5) {
                // Braking: never faster than the speed from which the axis can still stop.
                // Within a step or two of the braking curve.
                const double allowed = std::sqrt(2 * a * left) + a * 0.01;
                QVERIFY2(std::abs(p.velocity[ch]) <= allowed,
                         qPrintable(QString("axis %1 at %2 u/s with %3 left")
                                        .arg(ch)
                                        .arg(p.velocity[ch])
                                        .arg(left)));
            }
            QVERIFY(std::abs(p.velocity[ch]) <= top[ch] + 1e-9);
            fastest[ch] = std::max(fastest[ch], std::abs(p.velocity[ch]));
            // Zero stands for not yet arrived, so only the first point on the target is kept.
            if (arrival[ch] == 0 && p.position[ch] == target[ch])
                arrival[ch] = p.t - t0;
        }
    }
    // Pan, zoom and focus are long enough to reach their goto speed; tilt brakes before.
    for (int ch : {0, 2, 3})
        QVERIFY2(fastest[ch] > 0.999 * top[ch], qPrintable(QString::number(ch)));
    // Sixty units are too short for tilt to reach its 367 units/s and still stop, so this axis
    // covers the case of a ramp up that turns straight into braking.
    QVERIFY(fastest[1] < top[1]);

    // Pan: latency, ramp up, cruise, ramp down.
    const double v = top[0], a = SimDriver::acceleration[0];
    // Ramping up and down takes v / a each and covers v * v / a in all; the rest is cruised in (d
    // - v * v / a) / v. Together that is v / a + d / v, with d / v = 400 / 529.64, about 0.755 s.
    // The formula holds only if the axis reaches full speed, as checked above for pan.
    const double expected = SimDriver::latency + v / a + (target[0] - start[0]) / v;
    // The stepped ramps run ahead of the continuous ones, and the last half unit is covered at
    // once: never late, and early by no more than 30 ms.
    QVERIFY2(
        arrival[0] > expected - 0.03 && arrival[0] <= expected,
        qPrintable(QString("arrived after %1 s, expected %2 s").arg(arrival[0]).arg(expected)));

    ReportLog log(sim);
    sim.requestPosition(kr::Tilt);
    QVERIFY(waitFor([&] { return log.reports.size() == 2; }, 2));
    QCOMPARE(log.reports[0].ch, int(kr::Pan));
    QCOMPARE(log.reports[0].value, 400.0);
    QCOMPARE(log.reports[1].ch, int(kr::Tilt));
    QCOMPARE(log.reports[1].value, -60.0);
    sim.close();
}

void TestSimDriver::homeReturnsToCentre()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    sim.drivePanTilt(12, -12);
    // Gives the way back a known minimum length. At the speed of step 12, 30 units take at least
    // 30 / speed(0, 12); latency, turning round and ramps only add to that, so the bound below is
    // a safe one.
    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Pan) > 30; }, 3));
    const double t0 = kr::now();
    sim.home();
    QVERIFY(waitFor(
        [&] { return sim.simulatedPosition(kr::Pan) == 0 && sim.simulatedPosition(kr::Tilt) == 0; },
        5));
    // Home runs at step 12, not at the top speed.
    QVERIFY(kr::now() - t0 > 30 / SimDriver::speed(0, 12));
    QVERIFY(!sim.gotoActive(kr::Pan) && !sim.gotoActive(kr::Tilt));
    sim.close();
}

void TestSimDriver::limitsStopTheAxis_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("limit");

    // The limits are those of the simulated camera; the driver under test is configured with 900
    // to 1000 instead.
    QTest::newRow("zoom wide end") << int(kr::Zoom) << -8 << 0.0;
    QTest::newRow("tilt lower end") << int(kr::Tilt) << -20 << -432.0;
    QTest::newRow("focus near end") << int(kr::Focus) << -16 << 0.0;
}

void TestSimDriver::limitsStopTheAxis()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(double, limit);

    SimDriver sim(misleadingConfig());
    sim.open();
    drive(sim, row, step);
    // No stop is ever sent: the drive is still in force when the axis stands on its limit with
    // zero velocity. The request afterwards lets more ticks pass, to show that it stays there.
    QVERIFY(waitFor([&] { return sim.simulatedPosition(row) == limit; }, 5));
    QCOMPARE(sim.simulatedVelocity(row), 0.0);

    ReportLog log(sim);
    sim.requestPosition(row);
    QVERIFY(waitFor([&] { return !log.of(row).isEmpty(); }, 2));
    QCOMPARE(log.of(row).first().value, limit);
    QCOMPARE(sim.simulatedPosition(row), limit);
    sim.close();
}

void TestSimDriver::panTiltRequestsMerge()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    ReportLog log(sim);
    const double asked = kr::now();
    sim.requestPosition(kr::Pan);
    sim.requestPosition(kr::Tilt);
    sim.requestPosition(kr::Pan);
    QVERIFY(answersSettled(sim, log));

    // Three requests before the first answer bring a single pan and tilt pair. The zoom report at
    // the end comes from answersSettled(), and its arrival proves that no second pair was still on
    // its way.
    QCOMPARE(log.channels(), (QList<int>{kr::Pan, kr::Tilt, kr::Zoom}));
    const Report pan = log.reports[0];
    QCOMPARE(log.reports[1].sampleTime, pan.sampleTime);
    // A request is sampled after 0.01 s and answered after another 0.01 s. The pair shares one
    // sample, so both values belong to the same moment.
    QVERIFY(near(pan.sampleTime, asked + 0.01));
    QVERIFY(near(pan.arrival, asked + 0.02));

    // Once answered, a new request is taken again.
    sim.requestPosition(kr::Tilt);
    // Three earlier reports plus a new pair. Asking for tilt alone still brings pan first.
    QVERIFY(waitFor([&] { return log.reports.size() == 5; }, 2));
    QCOMPARE(log.reports[3].ch, int(kr::Pan));
    QCOMPARE(log.reports[4].ch, int(kr::Tilt));
    sim.close();
}

void TestSimDriver::setLook_data()
{
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("whiteBalance");
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("whiteBalanceAfter");

    // For a row that is not taken the expected value is not read; its 0.0 only fills the column.
    // Accepted values are put on what the channel can hold: 10.4 becomes 10, 6004 becomes 6000,
    // and 125 becomes 130.
    QTest::newRow("gain outside manual") << 3 << 1 << int(kr::Gain) << 10.0 << false << 0.0 << 1;
    QTest::newRow("gain in manual") << 4 << 1 << int(kr::Gain) << 10.4 << true << 10.0 << 1;
    QTest::newRow("shutter in shutter priority")
        << 2 << 1 << int(kr::Shutter) << 12.0 << false << 0.0 << 1;
    QTest::newRow("shutter in manual") << 4 << 1 << int(kr::Shutter) << 12.0 << true << 12.0 << 1;
    QTest::newRow("R gain under auto") << 3 << 1 << int(kr::RGain) << 200.0 << false << 0.0 << 1;
    QTest::newRow("R gain under manual gains")
        << 3 << 4 << int(kr::RGain) << 200.6 << true << 201.0 << 4;
    QTest::newRow("B gain under temperature")
        << 3 << 3 << int(kr::BGain) << 90.0 << false << 0.0 << 3;
    QTest::newRow("temperature switches the mode")
        << 3 << 1 << int(kr::ColorTemp) << 6004.0 << true << 6000.0 << 3;
    QTest::newRow("saturation to its step")
        << 1 << 2 << int(kr::Saturation) << 125.0 << true << 130.0 << 2;
    QTest::newRow("brightness to the table")
        << 3 << 1 << int(kr::Brightness) << 150.0 << true << 100.0 << 1;
    QTest::newRow("gain limit in manual")
        << 4 << 1 << int(kr::GainLimit) << 9.0 << true << 9.0 << 1;
    QTest::newRow("iris is not a look") << 4 << 1 << int(kr::Iris) << 3.0 << false << 0.0 << 1;
    // Channels run from 0 to 16, so 17 is the first number past the end. The test reads
    // simulatedPosition() with it too, so that call has to accept it as well as setLook().
    QTest::newRow("no such channel") << 4 << 4 << 17 << 3.0 << false << 0.0 << 4;
}

void TestSimDriver::setLook()
{
    QFETCH(int, exposure);
    QFETCH(int, whiteBalance);
    QFETCH(int, ch);
    QFETCH(double, value);
    QFETCH(bool, taken);
    QFETCH(double, expected);
    QFETCH(int, whiteBalanceAfter);

    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    // Both modes are set before the log exists, so whatever they report does not count towards the
    // single report expected from setLook().
    sim.setExposureMode(exposure);
    sim.rememberWhiteBalanceMode(whiteBalance);
    const double before = sim.simulatedPosition(ch);
    ReportLog log(sim);

    sim.setLook(ch, value);
    QCOMPARE(sim.whiteBalanceMode, whiteBalanceAfter);

    if (!taken) {
        QVERIFY(log.reports.isEmpty());
        // Four probes take 0.04 s, longer than the 0.03 s latency, so a command that had been
        // queued in spite of the refusal would have shown by now.
        QVERIFY(probesAnswered(sim, 4));
        QCOMPARE(sim.simulatedPosition(ch), before);
        sim.close();
        return;
    }
    // Reported at once, taking effect only after the latency.
    QCOMPARE(log.reports.size(), 1);
    QCOMPARE(log.reports[0].ch, ch);
    QCOMPARE(log.reports[0].value, expected);
    // The report is dated with the simulator's clock, the time of its last tick, although the
    // simulated value itself has not changed yet.
    QCOMPARE(log.reports[0].sampleTime, sim.simulatedClock());
    QCOMPARE(sim.simulatedPosition(ch), before);
    const double sent = kr::now();
    QVERIFY(waitFor([&] { return sim.simulatedPosition(ch) == expected; }, 2));
    QVERIFY(near(kr::now() - sent, SimDriver::latency));

    log.reports.clear();
    sim.requestPosition(ch);
    QVERIFY(waitFor([&] { return log.reports.size() == 1; }, 2));
    QCOMPARE(log.reports[0].value, expected);
    sim.close();
}

void TestSimDriver::setLookValueHoldsOverAnOlderSample()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    ReportLog log(sim);

    // The value takes effect after 0.03 s, but the request below is sampled after 0.01 s and
    // answered after 0.02 s, so its answer still holds the old saturation. It is dropped, which
    // leaves one report in the log.
    sim.setLook(kr::Saturation, 150);
    // This sample is taken before the new value has taken effect; its old value must not
    // replace the one just reported.
    sim.requestPosition(kr::Saturation);
    QVERIFY(answersSettled(sim, log));
    QCOMPARE(log.of(kr::Saturation).size(), 1);
    QCOMPARE(sim.value[kr::Saturation], 150.0);

    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Saturation) == 150.0; }, 2));
    sim.requestPosition(kr::Saturation);
    QVERIFY(waitFor([&] { return log.of(kr::Saturation).size() == 2; }, 2));
    QCOMPARE(log.of(kr::Saturation).last().value, 150.0);
    sim.close();
}

void TestSimDriver::setIris_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("expected");

    // Values are limited to 0 to 17, the simulator's irisMax: 25 becomes 17 and -3 becomes 0.
    QTest::newRow("above the top") << 25 << 17.0;
    QTest::newRow("below zero") << -3 << 0.0;
    QTest::newRow("inside") << 11 << 11.0;
    QTest::newRow("top") << 17 << 17.0;
}

void TestSimDriver::setIris()
{
    QFETCH(int, value);
    QFETCH(double, expected);

    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    ReportLog log(sim);
    sim.setIris(value);
    QCOMPARE(log.reports.size(), 1);
    QCOMPARE(log.reports[0].ch, int(kr::Iris));
    QCOMPARE(log.reports[0].value, expected);
    // The iris starts at 8 and stays there until the latency has passed, although the new value
    // has already been reported.
    QCOMPARE(sim.simulatedPosition(kr::Iris), 8.0);
    QVERIFY(waitFor([&] { return sim.simulatedPosition(kr::Iris) == expected; }, 2));
    sim.close();
}

void TestSimDriver::colourTemperatureOnlyInTemperatureMode()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    ReportLog log(sim);

    sim.requestPosition(kr::ColorTemp);
    // The zoom answer was requested later, so once it is there a missing temperature report means
    // none was sent, not that it is late.
    QVERIFY(answersSettled(sim, log));
    QVERIFY(log.of(kr::ColorTemp).isEmpty());

    // Entering the mode is enough to bring a temperature report; the test sends no request for it.
    sim.setWhiteBalanceMode(3);
    QCOMPARE(sim.whiteBalanceMode, 3);
    QVERIFY(waitFor([&] { return log.of(kr::ColorTemp).size() == 1; }, 2));
    QCOMPARE(log.of(kr::ColorTemp).first().value, 5600.0);
    QVERIFY(sim.known[kr::ColorTemp]);

    // A temperature answer that arrives after leaving the mode is dropped.
    sim.requestPosition(kr::ColorTemp);
    sim.setWhiteBalanceMode(1);
    // Leaving the mode forgets the temperature at once. The request made just before is still
    // open, and its answer must not bring the value back, so the count stays at the one report
    // from entering the mode.
    QVERIFY(!sim.known[kr::ColorTemp]);
    QVERIFY(answersSettled(sim, log));
    QCOMPARE(log.of(kr::ColorTemp).size(), 1);
    sim.close();
}

void TestSimDriver::probeAnswersAfterItsDelay()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    QList<QPair<int, double>> answers;
    QList<bool> supported;
    connect(&sim, &kr::CameraDriver::probed, this, [&](int ch, bool yes) {
        answers.append({ch, kr::now()});
        supported.append(yes);
    });
    // The simulator needs no clock for this: it answers even before open.
    const double t0 = kr::now();
    // All probes are sent at the same moment and each answer is due 0.01 s later. They neither
    // queue behind one another nor merge, and still arrive in channel order.
    for (int ch = 0; ch < kr::ChannelCount; ++ch)
        sim.probe(ch);
    QVERIFY(waitFor([&] { return answers.size() == 17; }, 2));
    for (int i = 0; i < answers.size(); ++i) {
        QCOMPARE(answers[i].first, i);
        QVERIFY(supported[i]);
        QVERIFY2(near(answers[i].second - t0, 0.01),
                 qPrintable(QString::number(answers[i].second - t0)));
    }
}

void TestSimDriver::onePushFinishesAfterASecond()
{
    SimDriver sim(kr::CameraConfig::defaults(2));
    sim.open();
    // Under auto white balance the temperature is unknown after open(). Reporting one first makes
    // it known, so that the check below shows that starting the one-push clears it.
    sim.reportPosition(kr::ColorTemp, 5600, kr::now());
    QSignalSpy done(&sim, &kr::CameraDriver::onePushFinished);
    const double t0 = kr::now();
    sim.setWhiteBalanceMode(2);
    QCOMPARE(sim.whiteBalanceMode, 2);
    QVERIFY(!sim.known[kr::ColorTemp]);
    QVERIFY(waitFor([&] { return done.count() == 1; }, 3));
    const double elapsed = kr::now() - t0;
    QVERIFY2(near(elapsed, 1.0), qPrintable(QString::number(elapsed)));
    // Runs well past a second interval, to show that the signal comes once and does not repeat.
    time->advance(3.0);
    QCOMPARE(done.count(), 1);
    sim.close();
}

// Builds a main() without a GUI application, so the test runs without a display; timers need only
// the core application. The moc file is included because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestSimDriver)
#include "tst_simdriver.moc"
