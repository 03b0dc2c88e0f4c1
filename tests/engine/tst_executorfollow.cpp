/*
 * Checks how an Executor chases a touched time on a preset's timeline and how it lets go again. A
 * test puts recording cameras into a rig, usually reports a starting position, calls follow, and
 * steps the rig's clock by hand, so the outcome does not depend on real time. The phase goes from
 * Live through Approach to Arrived, and the tests compare it with the text of the commands the
 * camera received. Arrival needs a position report sent by the test after the approach move.
 */
#include "model/bilingual.h"
#include "support/enginekit.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

namespace {

// Pan climbs 50 units per second, so a touched time maps straight to a pan target: 0.4 s is 20,
// 1.0 s is 50, and 2.0 s, the end, is 100.
Track panTrack(const QString &cam)
{
    return makeTrack(cam, {makeKey(0, {{Pan, 0}}), makeKey(2, {{Pan, 100}})}, {Pan});
}

// Ticks until the follow phase is `phase` (at most the live limit and a bit).
bool stepUntilPhase(Rig &rig, int phase, double limit = 21.0)
{
    // The deadline is on the rig's clock, so a phase that never comes ends the loop instead of
    // hanging the test.
    const double end = rig.now + limit;
    while (rig.ex.followPhase() != phase && rig.now < end && rig.ex.state() == Executor::Following)
        rig.step();
    // Asked again after the loop, because the loop also ends at the deadline or when the executor
    // leaves Following.
    return rig.ex.followPhase() == phase;
}

// A camera of protocol 3, moved by absolute moves from key to key, filed as "k".
RecordingDriver *addKeyToKeyCamera(Rig &rig)
{
    CameraConfig cfg = CameraConfig::defaults(3);
    // The id has to match the camera id in the track, since that is how a track finds its driver.
    cfg.id = "k";
    cfg.name = "Cam K";
    return rig.add(cfg);
}

} // namespace

// Qt Test runs the slots in the order declared and calls a test once per row of the _data slot of
// the same name. The tests build their own rigs, so the language is the state that could leak from
// one to the next.
class ExecutorFollowTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test row. Without it the texts after the Japanese row of approachTimesOut
    // would stay Japanese.
    void cleanup() { setLanguage(English); }
    void touchHoldRelease();
    void targetIsClamped_data();
    void targetIsClamped();
    void newTargetAfterArrival();
    void refusedWhileBusy();
    void releaseWhileLiveFinishesFirst();
    void keyToKeyCameraGetsAMoveEveryTick();
    void keyToKeyMoveWaitsForATiltToHold();
    void approachTimesOut_data();
    void approachTimesOut();
    void unsetChannelHolds();
};

void ExecutorFollowTest::touchHoldRelease()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    rig.report(cam, {{Pan, 0}, {Tilt, 0}});
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    QSignalSpy finished(&rig.ex, &Executor::finished);
    QVERIFY(rig.ex.follow(makePreset("p", {panTrack("a")}), 1.0));
    QCOMPARE(rig.ex.state(), Executor::Following);
    QCOMPARE(rig.ex.followPhase(), int(Executor::Live));
    QCOMPARE(rig.ex.followTarget(), 1.0);

    // Live: chased by speed with a limited acceleration, never above step 3 (two thirds).
    QVERIFY(stepUntilPhase(rig, Executor::Approach));
    const QStringList live = cam->callsOf({"drivePanTilt"});
    QVERIFY(live.size() >= 3);
    // Step 1 although the target is 50 units away: the speed has to build up from rest.
    QCOMPARE(live.first(), QString("drivePanTilt 1 0"));
    for (const QString &c : live)
        QVERIFY2(c.section(' ', 1, 1).toInt() <= 3, qPrintable(c));
    // Read 0.05 s ahead, so travel the camera has yet to make from commands already sent counts
    // too.
    QVERIFY(std::abs(rig.ex.runs()[0].estimates[Pan].valueAt(rig.now + 0.05) - 50) <= 4);
    // The approach: stop, then one exact move.
    QCOMPARE(cam->calls.mid(cam->calls.size() - 2),
             (QStringList{"stopAll", "gotoPanTilt 50 0 3 3"}));

    // Held: arrived once a fresh report is in, and staying while the finger is down.
    rig.step();
    // No report has come in since the exact move was sent, so one tick is not enough to arrive.
    QCOMPARE(rig.ex.followPhase(), int(Executor::Approach));
    rig.stepFor(0.06);
    // One unit beside the target of 50 is still within the arrival tolerance.
    rig.report(cam, {{Pan, 51}});
    rig.step();
    QCOMPARE(rig.ex.followPhase(), int(Executor::Arrived));
    const int movesAtArrival = cam->calls.size();
    rig.stepFor(1.0);
    QCOMPARE(rig.ex.state(), Executor::Following);
    QCOMPARE(cam->calls.size(), movesAtArrival);

    // Released: Idle on the next tick, without `finished`.
    rig.ex.releaseFollow();
    rig.step();
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QCOMPARE(finished.count(), 0);
    // One change to Following and one to Idle. The phases in between do not emit stateChanged.
    QCOMPARE(states.count(), 2);
}

// The track covers 0 to 2 s: -3 and -1 become 0, 99 and 7 become 2, and 1.25 stays as it is.
void ExecutorFollowTest::targetIsClamped_data()
{
    QTest::addColumn<double>("touch");
    QTest::addColumn<double>("moveTo");
    QTest::addColumn<double>("firstTarget");
    QTest::addColumn<double>("secondTarget");
    QTest::newRow("before the start") << -3.0 << 0.5 << 0.0 << 0.5;
    QTest::newRow("after the end") << 99.0 << -1.0 << 2.0 << 0.0;
    QTest::newRow("inside") << 1.25 << 7.0 << 1.25 << 2.0;
}

// Both follow and setFollowTime get times outside the track, and the approach move then shows that
// the clamped time is what reaches the camera.
void ExecutorFollowTest::targetIsClamped()
{
    QFETCH(double, touch);
    QFETCH(double, moveTo);
    QFETCH(double, firstTarget);
    QFETCH(double, secondTarget);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    rig.report(cam, {{Pan, 0}, {Tilt, 0}});
    const Preset p = makePreset("p", {panTrack("a")});
    QVERIFY(rig.ex.follow(p, touch));
    QCOMPARE(rig.ex.followTarget(), firstTarget);
    rig.ex.setFollowTime(moveTo);
    QCOMPARE(rig.ex.followTarget(), secondTarget);
    // Touching again while following the same preset carries on.
    QVERIFY(rig.ex.follow(p, touch));
    QCOMPARE(rig.ex.followTarget(), firstTarget);
    QCOMPARE(rig.ex.state(), Executor::Following);
    QVERIFY(stepUntilPhase(rig, Executor::Approach));
    // At 50 units per second 1.25 s gives 62.5, which goes out with its fraction.
    const double pan = std::clamp(firstTarget, 0.0, 2.0) * 50;
    QCOMPARE(cam->calls.last(), QString("gotoPanTilt %1 0 3 3").arg(pan));
}

void ExecutorFollowTest::newTargetAfterArrival()
{
    Rig rig;
    CameraConfig cfg = handCamera("a", "Cam A");
    RecordingDriver *cam = rig.add(cfg);
    rig.report(cam, {{Pan, 0}, {Tilt, 0}});
    QVERIFY(rig.ex.follow(makePreset("p", {panTrack("a")}), 0.4));
    QVERIFY(stepUntilPhase(rig, Executor::Approach));
    rig.stepFor(0.09);
    // 0.4 s times 50 units per second, so the report is exactly on the target.
    rig.report(cam, {{Pan, 20}});
    rig.step();
    QCOMPARE(rig.ex.followPhase(), int(Executor::Arrived));

    // The same time again changes nothing.
    rig.ex.setFollowTime(0.4);
    QCOMPARE(rig.ex.followPhase(), int(Executor::Arrived));

    // A new time: live again, chasing from the current estimate with a fresh start.
    rig.ex.setFollowTime(1.6);
    QCOMPARE(rig.ex.followPhase(), int(Executor::Live));
    // Speed or rounding error kept from the first chase would distort the first commands of the
    // second.
    for (int ch = 0; ch < ChannelCount; ++ch) {
        QCOMPARE(rig.ex.runs()[0].followSpeed[ch], 0.0);
        QCOMPARE(rig.ex.runs()[0].quantizers[ch].error, 0.0);
    }
    // NaN marks that no focus value has been sent in this chase. It equals nothing, itself
    // included, so a plain comparison could not test for it.
    QVERIFY(std::isnan(rig.ex.runs()[0].focusValueSent));
    cam->clearCalls();
    rig.stepFor(0.09);
    // Three ticks give a single command at step 1: the ramp starts from rest, and an unchanged
    // step is not repeated on each tick.
    QCOMPARE(cam->callsOf({"drivePanTilt"}), QStringList{"drivePanTilt 1 0"});
    QVERIFY(stepUntilPhase(rig, Executor::Approach));
    QCOMPARE(cam->calls.last(), QString("gotoPanTilt 80 0 3 3"));
}

void ExecutorFollowTest::refusedWhileBusy()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    const Preset p = makePreset("p", {panTrack("a")});
    rig.ex.setFollowTime(1.0); // not following: nothing
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QVERIFY(cam->calls.isEmpty());

    rig.ex.run(p);
    const QStringList before = cam->calls;
    QVERIFY(!rig.ex.follow(p, 1.0));
    QCOMPARE(rig.ex.state(), Executor::Cueing);
    rig.arriveAtStart(cam, {{Pan, 0}});
    QCOMPARE(rig.ex.state(), Executor::Running);
    // A different preset is refused as well, and the running one must stay in place.
    QVERIFY(!rig.ex.follow(makePreset("q", {panTrack("a")}), 1.0));
    QCOMPARE(rig.ex.state(), Executor::Running);
    QCOMPARE(rig.ex.preset().id, QString("p"));

    // From Ready it starts (no stop command there) and a failed preparation says why.
    Rig ready;
    RecordingDriver *c2 = ready.add(handCamera("a", "Cam A"));
    ready.ex.assumeReady(p);
    QVERIFY(ready.ex.follow(p, 0.5));
    QVERIFY(!c2->calls.contains("stopAll"));
    ready.ex.stop();
    // Created after the stop, so both messages counted below come from the refused follow.
    QSignalSpy messages(&ready.ex, &Executor::message);
    QVERIFY(!ready.ex.follow(makePreset("q", {panTrack("ghost")}), 0.5));
    QCOMPARE(messages.count(), 2);
    QCOMPARE(ready.ex.state(), Executor::Idle);
}

void ExecutorFollowTest::releaseWhileLiveFinishesFirst()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    rig.report(cam, {{Pan, 0}, {Tilt, 0}});
    QVERIFY(rig.ex.follow(makePreset("p", {panTrack("a")}), 2.0));
    // Far too short to arrive: even at 160 units per second the pan would cover 48 of its 100
    // units.
    rig.stepFor(0.3);
    rig.ex.releaseFollow();
    rig.step();
    QCOMPARE(rig.ex.state(), Executor::Following);
    QVERIFY(stepUntilPhase(rig, Executor::Approach));
    QCOMPARE(rig.ex.state(), Executor::Following);
    rig.stepFor(0.06);
    rig.report(cam, {{Pan, 100}});
    // The release given while Live takes effect here, once the report of 100 completes the
    // arrival.
    rig.step();
    QCOMPARE(rig.ex.state(), Executor::Idle);
}

void ExecutorFollowTest::keyToKeyCameraGetsAMoveEveryTick()
{
    Rig rig;
    RecordingDriver *cam = addKeyToKeyCamera(rig);
    rig.report(cam, {{Pan, 0}, {Tilt, 0}, {Zoom, 100}});
    Track track = makeTrack("k",
                            {makeKey(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 100}}),
                             makeKey(2, {{Pan, 200}, {Tilt, 0}, {Zoom, 500}})},
                            {Pan, Tilt, Zoom});
    QVERIFY(rig.ex.follow(makePreset("p", {track}), 1.0));
    for (int i = 0; i < 5; ++i) {
        // Cleared before each tick, so the comparison sees the commands of exactly one tick,
        // repeated although the target has not changed.
        cam->clearCalls();
        rig.step();
        // 100 units in 0.5 s: step 2 of 75, 225, 375; the zoom target is inside its range.
        QCOMPARE(cam->callsOf({"gotoPanTilt", "gotoZoom"}),
                 (QStringList{"gotoZoom 300 1", "gotoPanTilt 100 0 2 1"}));
    }
    rig.ex.setFollowTime(1.2);
    cam->clearCalls();
    rig.step();
    // 1.2 s is pan 120, and 120 units in 0.5 s need 240 per second. Step 2 gives 225, so step 3 is
    // chosen.
    QCOMPARE(cam->callsOf({"gotoPanTilt"}), QStringList{"gotoPanTilt 120 0 3 1"});
    // Near once it reports the target; the approach sends no stop to such a camera.
    rig.report(cam, {{Pan, 120}, {Tilt, 0}, {Zoom, 340}});
    QVERIFY(stepUntilPhase(rig, Executor::Approach, 1.0));
    QVERIFY(!cam->calls.contains("stopAll"));
}

void ExecutorFollowTest::keyToKeyMoveWaitsForATiltToHold()
{
    Rig rig;
    RecordingDriver *cam = addKeyToKeyCamera(rig);
    rig.report(cam, {{Pan, 0}});
    // The track has pan alone, but the camera's move command takes pan and tilt together.
    QVERIFY(rig.ex.follow(makePreset("p", {panTrack("k")}), 1.0));
    // Tilt has never been reported: a pan/tilt move would send it somewhere nobody asked.
    rig.stepFor(0.3);
    QVERIFY(cam->callsOf({"gotoPanTilt"}).isEmpty());
    rig.report(cam, {{Pan, 0}, {Tilt, 12}});
    rig.step();
    const QStringList moves = cam->callsOf({"gotoPanTilt"});
    QCOMPARE(moves.size(), 1);
    // Pan 50 comes from the track and tilt 12 from the report. The speed steps are left open.
    QVERIFY2(moves[0].startsWith("gotoPanTilt 50 12 "), qPrintable(moves[0]));
}

void ExecutorFollowTest::approachTimesOut_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << int(English)
                             << "A camera did not reach this position of the timeline (timed out)";
    QTest::newRow("Japanese") << int(Japanese)
                              << "タイムラインの位置に届かないカメラがあります（時間切れ）";
}

void ExecutorFollowTest::approachTimesOut()
{
    QFETCH(int, language);
    QFETCH(QString, text);
    setLanguage(language);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    rig.report(cam, {{Pan, 0}, {Tilt, 0}});
    QSignalSpy messages(&rig.ex, &Executor::message);
    QVERIFY(rig.ex.follow(makePreset("p", {panTrack("a")}), 1.0));
    QVERIFY(stepUntilPhase(rig, Executor::Approach));
    const double since = rig.now;
    // Releasing does not cut the approach short: the executor still waits for the arrival or the
    // time limit.
    rig.ex.releaseFollow();
    // The camera never reports again.
    while (rig.ex.state() == Executor::Following && rig.now < since + 15)
        rig.step();
    QCOMPARE(rig.ex.state(), Executor::Idle);
    // The limit is 10 s and is noticed on a tick, so the end may come up to one tick of 0.03 s
    // late.
    QVERIFY(rig.now - since >= 10.0 && rig.now - since < 10.04);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), text);
}

void ExecutorFollowTest::unsetChannelHolds()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    rig.report(cam, {{Pan, 0}, {Tilt, 33}});
    // Tilt is on but has no value anywhere: it holds and does not keep the approach back.
    Track track = makeTrack("a", {makeKey(0, {{Pan, 0}}), makeKey(2, {{Pan, 100}})}, {Pan, Tilt});
    QVERIFY(rig.ex.follow(makePreset("p", {track}), 1.0));
    // 5 s is well below the helper's default limit, so an approach that starts just because the
    // live time ran out would fail here.
    QVERIFY(stepUntilPhase(rig, Executor::Approach, 5.0));
    for (const QString &c : cam->callsOf({"drivePanTilt"}))
        QCOMPARE(c.section(' ', 2, 2), QString("0"));
    QCOMPARE(rig.ex.runs()[0].followSpeed[Tilt], 0.0);
    // The held tilt is the reported 33, filled in because the exact move needs a number for both
    // axes.
    QCOMPARE(cam->calls.last(), QString("gotoPanTilt 50 33 3 3"));
    for (const QString &c : cam->calls)
        QVERIFY2(!c.contains("nan", Qt::CaseInsensitive), qPrintable(c));
}

// Runs without a GUI. The moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(ExecutorFollowTest)
#include "tst_executorfollow.moc"
