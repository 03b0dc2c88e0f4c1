/*
 * Checks the control loop that moves cameras along a preset while it runs, from the lead before
 * time 0 to the settle or stop at the end. The tests bring a rig into Running by reporting the
 * start values, then step its clock in ticks of 0.03 s and compare the recorded commands, their
 * times and the executor's own run data with worked values. Since the recording camera reports
 * nothing by itself, the loop steers by its estimate, which a test can shift with a report.
 */
#include "support/enginekit.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

namespace {

// Runs the preset on the rig's camera from a cue that arrives at once; returns the clock
// time at which the state became Running.
double startRunning(Rig &rig, RecordingDriver *cam, const Preset &preset, const ValueList &start)
{
    // Stays -1 if Running is never reached.
    double runningAt = -1;
    // The clock is read inside the signal, which gives the moment of the change itself even if the
    // rig is stepped on before the helper returns.
    QMetaObject::Connection c =
        QObject::connect(&rig.ex, &Executor::stateChanged, [&](Executor::State s) {
            if (s == Executor::Running)
                runningAt = rig.now;
        });
    rig.ex.run(preset);
    rig.arriveAtStart(cam, start);
    // The lambda refers to runningAt, a local of this function, so the connection must be gone
    // before returning.
    QObject::disconnect(c);
    return runningAt;
}

// Index 0 is the first word after the command name: for "drivePanTilt 5 0" index 0 gives 5 and
// index 1 gives 0. A word that is missing or not a whole number reads as 0.
int stepOf(const QString &call, int index)
{
    return call.section(' ', index + 1, index + 1).toInt();
}

} // namespace

// Tests with a _data slot run once per row. They build their own rigs, so their order does not
// matter.
class ExecutorLoopTest : public QObject
{
    Q_OBJECT
private slots:
    void saturatesWithTheIntegralFrozen();
    void deadBandOnAFlatSegment_data();
    void deadBandOnAFlatSegment();
    void unchangedStepResentAfterHalfASecond();
    void byPositionFocusSpacing();
    void byPositionFocusWaitsForTheZoom();
    void keyToKeyOneMovePerSegment_data();
    void keyToKeyOneMovePerSegment();
    void unsetTargetsHold_data();
    void unsetTargetsHold();
    void zeroDuration_data();
    void zeroDuration();
    void leadHoldsTimeAtZero();
    void reportsCorrectOnlyWhileRunning();
    void endSendsAllPictureValuesWithoutSettle();
    void driverTable();
    void stopFromATimeReceiver();
};

// While the command is at its limit the integral must not grow, or the camera would overshoot once
// it has caught up. The first half checks this while running behind, the second also checks where
// the freezing ends.
void ExecutorLoopTest::saturatesWithTheIntegralFrozen()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    // 500 units/s against a top speed of 160.
    Track track = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(2, {{Pan, 1000}})}, {Pan});
    startRunning(rig, cam, makePreset("p", {track}), {{Pan, 0}});
    rig.step();
    cam->clearCalls();
    // 40 ticks are 1.2 s, long enough for the unchanged full step to be sent again and still
    // inside the 2 s track.
    for (int i = 0; i < 40; ++i) {
        rig.step();
        QCOMPARE(rig.ex.runs()[0].integral[Pan], 0.0);
    }
    const QStringList drives = cam->callsOf({"drivePanTilt"});
    QVERIFY(!drives.isEmpty());
    for (const QString &d : drives)
        QCOMPARE(d, QString("drivePanTilt 5 0"));

    // Far behind a flat target the command saturates the other way; the integral starts
    // to move only once the command has come out of saturation.
    Rig back;
    RecordingDriver *c2 = back.add(handCamera("a", "Cam A"));
    Track flat = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(5, {{Pan, 0}})}, {Pan});
    startRunning(back, c2, makePreset("p", {flat}), {{Pan, 0}});
    back.report(c2, {{Pan, 300}});
    back.step();
    bool leftSaturation = false;
    // 150 ticks are 4.5 s, which stays within the 5 s of the flat track.
    for (int i = 0; i < 150 && !leftSaturation; ++i) {
        // The error the coming tick will work with: the target 0 minus the estimate at that tick,
        // 0.03 s on, looked at 0.05 s ahead for the pan's latency.
        const double e = -back.ex.runs()[0].estimates[Pan].valueAt(back.now + 0.03 + 0.05);
        const double before = back.ex.runs()[0].integral[Pan];
        back.step();
        const double after = back.ex.runs()[0].integral[Pan];
        // The command is 4 times the error plus the integral, limited to 160. With the integral at
        // 0 the limit is met from 40 units away, so at 50 units the integral must stay put and the
        // pan runs at step -5.
        if (std::abs(4.0 * e + before) >= 160) {
            QCOMPARE(after, before);
            QCOMPARE(stepOf(c2->callsOf({"drivePanTilt"}).last(), 0), -5);
        } else {
            leftSaturation = true;
        }
    }
    // Without this the test would also pass if the command stayed saturated through all 150 ticks.
    QVERIFY(leftSaturation);
}

// The target is 100 throughout, so the errors are 0.5 and 3 units, one on either side of the dead
// band.
void ExecutorLoopTest::deadBandOnAFlatSegment_data()
{
    QTest::addColumn<double>("reported");
    QTest::addColumn<bool>("drives");
    QTest::newRow("error below the dead band") << 100.5 << false;
    QTest::newRow("error above the dead band") << 103.0 << true;
}

void ExecutorLoopTest::deadBandOnAFlatSegment()
{
    QFETCH(double, reported);
    QFETCH(bool, drives);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    Track flat = makeTrack("a", {makeKey(0, {{Pan, 100}}), makeKey(3, {{Pan, 100}})}, {Pan});
    // The reported value is close enough to 100 to pass as the start, so the run begins with the
    // small error still there.
    startRunning(rig, cam, makePreset("p", {flat}), {{Pan, reported}});
    // Stops short of the 3 s track, so nothing sent at the end of the preset gets into the list.
    rig.stepFor(2.5);
    const QStringList d = cam->callsOf({"drivePanTilt"});
    if (!drives) {
        QCOMPARE(d, QStringList{});
        return;
    }
    // Driven back toward the target, then stopped once, and left alone after that.
    QVERIFY(d.size() >= 2);
    // The camera stands at 103 and has to come back to 100, which is a negative pan step.
    QVERIFY(stepOf(d.first(), 0) < 0);
    QCOMPARE(d.last(), QString("drivePanTilt 0 0"));
    // 1.5 s of silence is longer than the half second after which a moving step is sent again, so
    // a stop is not repeated like that.
    QVERIFY(cam->timesOf({"drivePanTilt"}).last() < rig.now - 1.5);
    QVERIFY(std::abs(rig.ex.runs()[0].estimates[Pan].position - 100.0) < 1.0);
}

void ExecutorLoopTest::unchangedStepResentAfterHalfASecond()
{
    Rig rig;
    // Dithering may change the step from tick to tick, and commands sent for a change would hide
    // the timed repeats.
    rig.ex.dither = false;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    // Exactly the speed of step 3.
    Track ramp = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(3, {{Pan, 120}})}, {Pan});
    startRunning(rig, cam, makePreset("p", {ramp}), {{Pan, 0}});
    rig.stepFor(2.5);
    const QStringList d = cam->callsOf({"drivePanTilt"});
    const QList<double> at = cam->timesOf({"drivePanTilt"});
    QVERIFY(d.size() >= 4);
    for (const QString &c : d)
        QCOMPARE(c, QString("drivePanTilt 3 0"));
    // Repeats fall on ticks: 16 ticks are 0.48 s and too early, 17 are 0.51 s. The upper bound
    // allows one tick of delay, and 1e-9 covers rounding of the summed clock.
    for (int i = 1; i < at.size(); ++i) {
        const double gap = at[i] - at[i - 1];
        QVERIFY2(gap > 0.5 && gap <= 0.5 + 0.03 + 1e-9, qPrintable(QString::number(gap)));
    }
}

// With byPosition set, the focus is led by absolute positions instead of speeds, so the test
// checks when the moves go out and which values they carry.
void ExecutorLoopTest::byPositionFocusSpacing()
{
    Rig rig;
    CameraConfig cfg = handCamera("a", "Cam A");
    cfg.calibration[Focus].byPosition = 480;
    RecordingDriver *cam = rig.add(cfg);
    Track track =
        makeTrack("a", {makeKey(0, {{Focus, 1000}}), makeKey(2, {{Focus, 3000}})}, {Focus});
    const double runningAt = startRunning(rig, cam, makePreset("p", {track}), {{Focus, 1000}});
    const double runStart = runningAt + 0.1; // the look-ahead is the lead of such a channel
    // Everything before this index belongs to the cue. calls and callTimes run in parallel, so the
    // same cut fits both.
    const int before = cam->calls.size();
    while (rig.ex.state() == Executor::Running)
        rig.step();
    const QStringList calls = cam->calls.mid(before);
    const QList<double> times = cam->callTimes.mid(before);
    QVERIFY(calls.filter("driveFocus").isEmpty());
    QList<double> at;
    QList<double> value;
    for (int i = 0; i < calls.size(); ++i) {
        // Moves stamped with the final tick are left out, since the end of the run sends a focus
        // move of its own that does not follow the spacing.
        if (calls[i].startsWith("gotoFocus ") && times[i] < rig.now) {
            at.append(times[i]);
            value.append(calls[i].section(' ', 1, 1).toDouble());
        }
    }
    QVERIFY(at.size() >= 10);
    for (int i = 0; i < at.size(); ++i) {
        if (i > 0) {
            // Three ticks are 0.09 s and too close together, so in practice moves are at least
            // four ticks, 0.12 s, apart.
            QVERIFY(at[i] - at[i - 1] >= 0.095);
            // Strictly rising: a value that has already been sent is not sent again.
            QVERIFY(value[i] > value[i - 1]);
        }
        // 0.1 s ahead of the preset time, as a whole number.
        const double t = at[i] - runStart + 0.1;
        const double expected = std::round(std::clamp(1000 + 1000 * t, 1000.0, 3000.0));
        QCOMPARE(value[i], expected);
    }
    QCOMPARE(value.last(), 3000.0);
}

// A focus move during a zoom move has to be held back, so the track keeps changing the focus after
// the zoom has reached its last value.
void ExecutorLoopTest::byPositionFocusWaitsForTheZoom()
{
    Rig rig;
    CameraConfig cfg = handCamera("a", "Cam A");
    cfg.calibration[Focus].byPosition = 480;
    RecordingDriver *cam = rig.add(cfg);
    // The focus changes while the zoom moves (0 to 1 s) and after it (1 to 2 s).
    Track track = makeTrack("a",
                            {makeKey(0, {{Zoom, 500}, {Focus, 1000}}),
                             makeKey(1, {{Zoom, 1100}, {Focus, 1500}}),
                             makeKey(2, {{Zoom, 1100}, {Focus, 2000}})},
                            {Zoom, Focus});
    const double runningAt =
        startRunning(rig, cam, makePreset("p", {track}), {{Zoom, 500}, {Focus, 1000}});
    QCOMPARE(rig.ex.state(), Executor::Running);
    const double runStart = runningAt + 0.1;
    const int before = cam->calls.size();
    while (rig.ex.state() == Executor::Running)
        rig.step();
    // Carries the latest zoom command along the list, so a focus move can be checked against what
    // the zoom was doing at that moment. It starts at 0 because no zoom drive has been seen yet.
    int lastZoomStep = 0;
    int focusMoves = 0;
    for (int i = before; i < cam->calls.size(); ++i) {
        const QString &c = cam->calls[i];
        if (c.startsWith("driveZoom "))
            lastZoomStep = stepOf(c, 0);
        if (c.startsWith("gotoFocus ") && cam->callTimes[i] < rig.now) {
            ++focusMoves;
            // The zoom moves until preset time 1 s, so no focus move may come before that.
            QVERIFY2(cam->callTimes[i] - runStart > 1.0, qPrintable(c));
            QCOMPARE(lastZoomStep, 0);
        }
    }
    // Guards against passing with no focus moves at all.
    QVERIFY(focusMoves >= 3);
}

void ExecutorLoopTest::keyToKeyOneMovePerSegment_data()
{
    QTest::addColumn<bool>("finalSettle");
    QTest::newRow("final settle") << true;
    QTest::newRow("no final settle") << false;
}

// Such a camera gets one absolute move per segment, sent as the segment begins, and finds its own
// way to the next key.
void ExecutorLoopTest::keyToKeyOneMovePerSegment()
{
    QFETCH(bool, finalSettle);
    Rig rig;
    CameraConfig cfg = CameraConfig::defaults(3);
    cfg.id = "k";
    cfg.name = "Cam K";
    RecordingDriver *cam = rig.add(cfg);
    Track track = makeTrack("k",
                            {makeKey(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 100}}),
                             makeKey(1, {{Pan, 100}, {Tilt, 50}, {Zoom, 400}}),
                             makeKey(3, {{Pan, -100}, {Tilt, 50}, {Zoom, 400}})},
                            {Pan, Tilt, Zoom});
    QSignalSpy finished(&rig.ex, &Executor::finished);
    startRunning(rig, cam, makePreset("p", {track}, finalSettle),
                 {{Pan, 0}, {Tilt, 0}, {Zoom, 100}});
    QCOMPARE(rig.ex.state(), Executor::Running);
    // The two latest calls are the zoom and the pan/tilt move of the first segment, so the slice
    // starts there and leaves the cue out.
    const int runFrom = cam->calls.size() - 2;
    // The first move went out with the start of the run, timed to reach key 1 in 1 s.
    QCOMPARE(cam->calls.mid(runFrom), (QStringList{"gotoZoom 400 1", "gotoPanTilt 100 50 2 1"}));
    while (rig.ex.state() == Executor::Running)
        rig.step();
    const QStringList run = cam->calls.mid(runFrom);
    // Two segments give two zoom moves, even though the zoom target stays at 400 in the second.
    QCOMPARE(run.filter("gotoZoom").size(), 2);
    QCOMPARE(run.filter("gotoPanTilt").size(), 2);
    // The pan turns back from 100 to -100 here. The speed steps are left open.
    QVERIFY(run.filter("gotoPanTilt")[1].startsWith("gotoPanTilt -100 50 "));
    QVERIFY(run.filter("drive").isEmpty());
    if (finalSettle) {
        // Its last move is left to complete: no stop, no settle moves, and the wait for the
        // end values still holds.
        QCOMPARE(rig.ex.state(), Executor::Settling);
        QVERIFY(!run.contains("stopAll"));
        // No report has come in, so the executor goes on waiting.
        rig.stepFor(0.5);
        QCOMPARE(rig.ex.state(), Executor::Settling);
        rig.arriveAtStart(cam, {{Pan, -100}, {Tilt, 50}, {Zoom, 400}});
        QCOMPARE(rig.ex.state(), Executor::Idle);
        // Two zoom and two pan/tilt moves in all, so the settle has added none.
        QCOMPARE(cam->calls.mid(runFrom).filter("goto").size(), 4);
    } else {
        QCOMPARE(rig.ex.state(), Executor::Idle);
        QCOMPARE(run.last(), QString("stopAll"));
    }
    // The preset counts as finished once, with or without the settle.
    QCOMPARE(finished.count(), 1);
}

// One row for each motion channel, because pan and tilt share a command while zoom and focus have
// their own.
void ExecutorLoopTest::unsetTargetsHold_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("pan") << int(Pan);
    QTest::newRow("tilt") << int(Tilt);
    QTest::newRow("zoom") << int(Zoom);
    QTest::newRow("focus") << int(Focus);
}

// A channel that is switched on but has no value in any key has a target of NaN. It must stay
// where the camera stands, and the NaN must not reach a command, the estimate, the integral or the
// quantizer.
void ExecutorLoopTest::unsetTargetsHold()
{
    QFETCH(int, channel);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    // Every motion channel is on; the one under test has no value at any key.
    ValueList a = {{Pan, 0}, {Tilt, 0}, {Zoom, 500}, {Focus, 800}};
    ValueList b = {{Pan, 60}, {Tilt, 30}, {Zoom, 900}, {Focus, 900}};
    // Taken out of both keys, so there is no value the track could carry over from one to the
    // other.
    a.removeIf([&](const auto &p) { return p.first == channel; });
    b.removeIf([&](const auto &p) { return p.first == channel; });
    Track track = makeTrack("a", {makeKey(0, a), makeKey(1.5, b)}, {Pan, Tilt, Zoom, Focus});
    // Where the camera stands on the unset channel: the start moves keep it there.
    const ValueList here = {{Pan, 37}, {Tilt, -12}, {Zoom, 450}, {Focus, 820}};
    rig.report(cam, here);
    rig.ex.run(makePreset("p", {track}));
    // Pan and tilt travel in one command, so the missing half is filled with the reported
    // position: 37 for pan or -12 for tilt. Zoom and focus have separate commands, which are
    // simply not sent.
    const QStringList cue = cam->calls;
    if (channel == Pan)
        QVERIFY(cue.contains("gotoPanTilt 37 0 3 3"));
    if (channel == Tilt)
        QVERIFY(cue.contains("gotoPanTilt 0 -12 3 3"));
    if (channel == Zoom)
        QVERIFY(cue.filter("gotoZoom").isEmpty());
    if (channel == Focus)
        QVERIFY(cue.filter("gotoFocus").isEmpty());
    ValueList start = a;
    // The values in here are listed in channel order, so the channel number serves as the index.
    start.append(here[channel]);
    rig.arriveAtStart(cam, start);
    QCOMPARE(rig.ex.state(), Executor::Running);
    while (rig.ex.state() == Executor::Running)
        rig.step();
    QCOMPARE(rig.ex.state(), Executor::Settling);
    // These end values lack the unset channel, so reaching Idle shows that the settle does not
    // wait for it.
    rig.arriveAtStart(cam, b);
    QCOMPARE(rig.ex.state(), Executor::Idle);

    for (const QString &c : cam->calls)
        QVERIFY2(!c.contains("nan", Qt::CaseInsensitive), qPrintable(c));
    // Indexed by channel as well. Pan and tilt share an entry, so the last loop skips the partner
    // of the channel under test, whose commands are already covered by the zero check.
    const char *drive[] = {"drivePanTilt", "drivePanTilt", "driveZoom", "driveFocus"};
    // Tilt is the second number of the shared command, hence index 1.
    for (const QString &c : cam->callsOf({drive[channel]}))
        QCOMPARE(stepOf(c, channel == Tilt ? 1 : 0), 0);
    const Executor::CameraRun &r = rig.ex.runs()[0];
    QVERIFY(std::isfinite(r.estimates[channel].position));
    QCOMPARE(r.integral[channel], 0.0);
    QCOMPARE(r.quantizers[channel].error, 0.0);
    // The other channels did move.
    for (int ch : {Pan, Tilt, Zoom, Focus})
        if (ch != channel && ch != (channel == Pan ? Tilt : channel == Tilt ? Pan : -1))
            QVERIFY(!cam->callsOf({drive[ch]}).isEmpty());
}

// The run ends on the first tick at or past the lead. For pan that is the second tick, at 0.06 s,
// as 0.03 s is still below 0.05. Picture values have no lead and end on the first.
void ExecutorLoopTest::zeroDuration_data()
{
    QTest::addColumn<bool>("motion");
    QTest::addColumn<int>("runTicks");
    QTest::newRow("pan: one lead of 0.05 s") << true << 2;
    QTest::newRow("picture only: no lead") << false << 1;
}

// A single key at 0 makes a preset of no length, which still has to start, report its time and
// finish properly.
void ExecutorLoopTest::zeroDuration()
{
    QFETCH(bool, motion);
    QFETCH(int, runTicks);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    Track track = motion ? makeTrack("a", {makeKey(0, {{Pan, 10}})}, {Pan})
                         : makeTrack("a", {makeKey(0, {{Brightness, 4}})}, {Brightness});
    QSignalSpy times(&rig.ex, &Executor::timeChanged);
    QSignalSpy finished(&rig.ex, &Executor::finished);
    startRunning(rig, cam, makePreset("p", {track}, false),
                 motion ? ValueList{{Pan, 10}} : ValueList{});
    QCOMPARE(rig.ex.state(), Executor::Running);
    int ticks = 0;
    // The cap of 10 ticks ends the loop if the run never finishes.
    while (rig.ex.state() == Executor::Running && ticks < 10) {
        rig.step();
        ++ticks;
    }
    QCOMPARE(ticks, runTicks);
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QCOMPARE(finished.count(), 1);
    // One emission more than there are ticks, and the loop below requires time 0 in each of them.
    QCOMPARE(times.count(), runTicks + 1);
    for (const auto &args : times)
        QCOMPARE(args.at(0).toDouble(), 0.0);
}

// The preset time waits at 0 for the lead, so a slow channel can be commanded early enough to be
// on the track when the time starts to move.
void ExecutorLoopTest::leadHoldsTimeAtZero()
{
    Rig rig;
    CameraConfig cfg = handCamera("a", "Cam A");
    cfg.calibration[Focus].byPosition = 480;
    cfg.calibration[Pan].delay = 0.2; // a measured delay longer than the focus look-ahead
    RecordingDriver *cam = rig.add(cfg);
    Track track = makeTrack(
        "a", {makeKey(0, {{Pan, 0}, {Focus, 100}}), makeKey(2, {{Pan, 100}, {Focus, 200}})},
        {Pan, Focus});
    QSignalSpy times(&rig.ex, &Executor::timeChanged);
    const double runningAt =
        startRunning(rig, cam, makePreset("p", {track}), {{Pan, 0}, {Focus, 100}});
    rig.stepFor(0.3);
    QList<double> got;
    for (const auto &args : times)
        got.append(args.at(0).toDouble());
    // The lead is the larger of the channels' latencies: 0.2 s, six ticks at time 0.
    QCOMPARE(got.mid(0, 6), QList<double>(6, 0.0));
    // The seventh tick is at 0.21 s, 0.01 s after the lead has passed.
    QVERIFY(got[6] > 0.0 && got[6] < 0.03);
    // Once it moves, the preset time is the clock since the start of Running minus the lead, with
    // no drift added by the ticks.
    QVERIFY(std::abs(got.last() - (rig.now - runningAt - 0.2)) < 1e-9);
    // Already while the preset time is held at 0 the pan is sent on its way, one delay early.
    QVERIFY(!cam->callsOf({"drivePanTilt"}).isEmpty());
    QVERIFY(cam->timesOf({"drivePanTilt"}).first() < runningAt + 0.2);
}

void ExecutorLoopTest::reportsCorrectOnlyWhileRunning()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    Track flat = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(4, {{Pan, 0}})}, {Pan});
    rig.ex.run(makePreset("p", {flat}));
    rig.report(cam, {{Pan, 50}}); // while cueing: read by the arrival test only
    // The estimate is not set up before the run, so the 50 has no way into it.
    QVERIFY(!rig.ex.runs()[0].estimates[Pan].valid);
    rig.arriveAtStart(cam, {{Pan, 0}});
    QCOMPARE(rig.ex.state(), Executor::Running);
    const double before = rig.ex.runs()[0].estimates[Pan].position;
    // The run starts from the position reported on arrival, not from the earlier 50.
    QCOMPARE(before, 0.0);
    rig.report(cam, {{Pan, 10}});
    // A report pulls the estimate seven tenths of the way: from 0 toward 10 gives 7. The flat
    // track adds no movement of its own.
    QCOMPARE(rig.ex.runs()[0].estimates[Pan].position, 7.0);
    // A report without a value is dropped, not taken in.
    cam->report(Pan, std::nan(""), rig.now);
    QCOMPARE(rig.ex.runs()[0].estimates[Pan].position, 7.0);
}

// Without a settle the last tick is the final chance to send the end values, so all five picture
// values must go out there.
void ExecutorLoopTest::endSendsAllPictureValuesWithoutSettle()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    ValueList a = {{Pan, 0}};
    ValueList b = {{Pan, 0}};
    QList<int> channels = {Pan};
    for (int ch : {Brightness, Contrast, Hue, Sharpness, Wdr}) {
        a.append({ch, 1});
        b.append({ch, 5});
        channels.append(ch);
    }
    // The picture values jump at the very end, so all five differ from the ones sent.
    Track track = makeTrack("a", {makeKey(0, a), makeKey(1, a), makeKey(1.0001, b)}, channels);
    QSignalSpy finished(&rig.ex, &Executor::finished);
    startRunning(rig, cam, makePreset("p", {track}, false), {{Pan, 0}});
    // Stops just before the jump. What is recorded from here on belongs to the end of the run.
    rig.stepFor(0.99);
    cam->clearCalls();
    // -1 cannot equal a list size, so a signal that never comes fails the comparison at the end.
    int finishedAt = -1;
    connect(&rig.ex, &Executor::finished, &rig.ex, [&] { finishedAt = cam->calls.size(); });
    while (rig.ex.state() == Executor::Running)
        rig.step();
    const QStringList looks = cam->callsOf({"setLook"});
    for (int ch : {Brightness, Contrast, Hue, Sharpness, Wdr})
        QVERIFY2(looks.contains(QString("setLook %1 5").arg(ch)), qPrintable(looks.join(", ")));
    QCOMPARE(finished.count(), 1);
    // The list has not grown since the signal, so finished comes after the last command.
    QCOMPARE(finishedAt, cam->calls.size());
}

void ExecutorLoopTest::driverTable()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    rig.ex.addDriver("a", cam); // the same driver again: still one connection
    Track flat = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(4, {{Pan, 0}})}, {Pan});
    startRunning(rig, cam, makePreset("p", {flat}), {{Pan, 0}});
    rig.report(cam, {{Pan, 10}});
    // With two connections the report would count twice: first 7, then seven tenths of the
    // remaining 3 on top, which is 9.1.
    QCOMPARE(rig.ex.runs()[0].estimates[Pan].position, 7.0);

    // A driver that goes away during a run is skipped.
    std::unique_ptr<RecordingDriver> gone = std::move(rig.cams.back());
    rig.cams.pop_back();
    gone.reset();
    rig.stepFor(0.2);
    QCOMPARE(rig.ex.state(), Executor::Running);
    // The run's reference to the driver turns null when the driver is destroyed, which is what the
    // loop can test before sending.
    QVERIFY(!rig.ex.runs()[0].driver);
    QSignalSpy messages(&rig.ex, &Executor::message);
    rig.ex.run(makePreset("q", {flat}));
    QCOMPARE(messages.count(), 2); // not found, and nothing to move
    QCOMPARE(rig.ex.state(), Executor::Idle);
}

// timeChanged is emitted from within a tick, so a receiver can stop the executor halfway through
// it. The tick has to notice that before it goes on to send commands or finish the preset.
void ExecutorLoopTest::stopFromATimeReceiver()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    Track ramp = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(1, {{Pan, 100}})}, {Pan});
    startRunning(rig, cam, makePreset("p", {ramp}), {{Pan, 0}});
    rig.stepFor(0.3);
    QSignalSpy finished(&rig.ex, &Executor::finished);
    // Connected after 0.3 s of running, so the stop falls in the middle of the ramp, where the
    // tick would otherwise be driving the pan.
    connect(&rig.ex, &Executor::timeChanged, &rig.ex, [&] { rig.ex.stop(); });
    cam->clearCalls();
    rig.step();
    // The stop is the last word: no drive command after it, and no end of the preset.
    QCOMPARE(cam->calls, QStringList{"stopAll"});
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QCOMPARE(finished.count(), 0);
}

// Needs no GUI. The moc output is included below because the class with Q_OBJECT is defined in
// this source.
QTEST_GUILESS_MAIN(ExecutorLoopTest)
#include "tst_executorloop.moc"
