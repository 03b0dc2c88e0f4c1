/*
 * Drives an Executor tick by tick on a clock the tests move themselves, with drivers that record
 * their commands as text, and checks the states, messages and commands that come out. A test
 * builds a Rig, adds cameras, makes a preset out of tracks, starts it with run, cue, follow or
 * assumeReady, then steps the clock and feeds in position reports. Those reports carry a cue on to
 * Ready or Running and a settle on to Idle, and they must be newer than the wait they end; without
 * them a time-out decides. Signal spies are attached before the call under test, because states
 * and messages are emitted inside it.
 */
#include "model/bilingual.h"
#include "support/enginekit.h"

#include <QSignalSpy>
#include <QTest>

using namespace kr;
using namespace kr::test;

// QSignalSpy keeps signal arguments as QVariant, so the enum must be a known metatype before
// statesOf can take it out with value(). The macro has to stand at global scope, ahead of that
// first use.
Q_DECLARE_METATYPE(kr::Executor::State)

namespace {

using States = QList<int>;

// Turns the recorded stateChanged signals into a plain list in the order they were emitted, so
// that a test compares the whole path at once and an extra or missing step shows up. The enum
// values become int to fit States.
States statesOf(const QSignalSpy &spy)
{
    States out;
    for (const auto &args : spy)
        out.append(args.at(0).value<Executor::State>());
    return out;
}

// The tilt is the same at both ends while pan and zoom change, so a tilt of -20 in a command says
// nothing about which end was meant; 100 against 140 and 500 against 700 do.
const ValueList startValues = {{Pan, 100}, {Tilt, -20}, {Zoom, 500}};
const ValueList endValues = {{Pan, 140}, {Tilt, -20}, {Zoom, 700}};

Track panZoomTrack(const QString &cam)
{
    return makeTrack(cam, {makeKey(0, startValues), makeKey(2, endValues)}, {Pan, Tilt, Zoom});
}

// Continuous moves are recorded under names that begin with "drive", such as drivePanTilt and
// driveZoom, while moves to a fixed position begin with "goto". The prefix is thus enough to tell
// a running preset from a cue.
bool anyDrive(const QStringList &calls)
{
    for (const QString &c : calls)
        if (c.startsWith("drive"))
            return true;
    return false;
}

} // namespace

// Qt Test runs the private slots one by one and pairs a slot with the function of the same name
// ending in _data, calling it once for each row that function adds.
class ExecutorStatesTest : public QObject
{
    Q_OBJECT
private slots:
    // The language is global state. Setting it before and after a test, and between its data rows,
    // keeps a Japanese row from changing the texts the next one expects.
    void init() { setLanguage(English); }
    void cleanup() { setLanguage(English); }

    void preparationMessages_data();
    void preparationMessages();
    void firstCommandsOfACue();
    void runToTheEnd_data();
    void runToTheEnd();
    void settleTimesOut_data();
    void settleTimesOut();
    void axisNeverReportedHolds_data();
    void axisNeverReportedHolds();
    void removingACameraStopsOnlyIt_data();
    void removingACameraStopsOnlyIt();
    void cueThenRun_data();
    void cueThenRun();
    void runTwiceWhileCueing();
    void runAgainDuringAPlainCue();
    void reCueByAnotherPreset();
    void stopInEachState();
    void oldReportsDoNotCount();
    void cueTimesOut();
    void focusWaitsForTheZoom();
    void pictureValuesTwoPerTick();
    void assumeReadyMovesNothing();
    void releaseChannel();
};

// The setup column is a keyword that the test turns into a camera and tracks. Rows that end in
// Idle have no camera left to move; the others show that a warning alone does not stop the cue.
void ExecutorStatesTest::preparationMessages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("endState");

    QTest::newRow("missing camera, English")
        << int(English) << "missing"
        << QStringList{"A camera used in \"Shot\" was not found", "There is no camera to move"}
        << int(Executor::Idle);
    QTest::newRow("missing camera, Japanese")
        << int(Japanese) << "missing"
        << QStringList{"「Shot」のカメラが見つかりません", "動かせるカメラがありません"}
        << int(Executor::Idle);
    QTest::newRow("offline camera, English")
        << int(English) << "offline"
        << QStringList{"Cam A is not connected, so it will not move in this preset",
                       "There is no camera to move"}
        << int(Executor::Idle);
    QTest::newRow("offline camera, Japanese")
        << int(Japanese) << "offline"
        << QStringList{"Cam A につながっていないので、このプリセットでは動かしません",
                       "動かせるカメラがありません"}
        << int(Executor::Idle);
    QTest::newRow("tracks without keys")
        << int(English) << "nokeys" << QStringList{"There is no camera to move"}
        << int(Executor::Idle);
    QTest::newRow("one camera missing, one there")
        << int(English) << "onemissing" << QStringList{"A camera used in \"Shot\" was not found"}
        << int(Executor::Cueing);
    QTest::newRow("zoom and focus at once, English")
        << int(English) << "zoomfocus"
        << QStringList{"Cam A cannot zoom and focus at the same time. It keeps the picture in "
                       "focus while zooming; the focus of the points follows when the zoom "
                       "stops"}
        << int(Executor::Cueing);
    QTest::newRow("zoom and focus at once, Japanese")
        << int(Japanese) << "zoomfocus"
        << QStringList{"Cam A はズームとフォーカスを同時に動かせません。ズーム中はカメラがピントを"
                       "保ち、点のフォーカスはズームが止まってから合わせます"}
        << int(Executor::Cueing);
}

void ExecutorStatesTest::preparationMessages()
{
    QFETCH(int, language);
    QFETCH(QString, setup);
    QFETCH(QStringList, expected);
    QFETCH(int, endState);
    setLanguage(language);

    Rig rig;
    CameraConfig cfg = handCamera("a", "Cam A");
    // Position-based focus calibration is what sets this camera apart from the plain one: with it,
    // a track that changes zoom and focus together brings up the warning expected in the two
    // zoomfocus rows.
    if (setup == "zoomfocus")
        cfg.calibration[Focus].byPosition = 480;
    // The camera is added in every setup. For "missing" it is there but no track names it, which
    // proves that a camera outside the preset gets no commands.
    RecordingDriver *cam = rig.add(cfg, setup != "offline");
    QList<Track> tracks;
    // For "onemissing" this track comes first and the one for camera a second, so the unknown
    // camera is reported and then passed over without ending the preparation.
    if (setup == "missing" || setup == "onemissing")
        tracks.append(panZoomTrack("ghost"));
    if (setup == "nokeys")
        tracks.append(makeTrack("a", {}, {Pan, Tilt, Zoom}));
    if (setup == "offline" || setup == "onemissing")
        tracks.append(panZoomTrack("a"));
    if (setup == "zoomfocus")
        tracks.append(makeTrack(
            "a", {makeKey(0, {{Zoom, 500}, {Focus, 100}}), makeKey(2, {{Zoom, 900}, {Focus, 300}})},
            {Zoom, Focus}));

    QSignalSpy messages(&rig.ex, &Executor::message);
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    rig.ex.run(makePreset("p", tracks));
    QStringList got;
    for (const auto &args : messages)
        got.append(args.at(0).toString());
    QCOMPARE(got, expected);
    QCOMPARE(int(rig.ex.state()), endState);
    // A refused run must leave no trace: no state signal, not even a short Cueing, no command to
    // the camera, and no run left pending that could start later.
    if (endState == Executor::Idle) {
        QCOMPARE(states.count(), 0);
        QVERIFY(cam->calls.isEmpty());
        QVERIFY(!rig.ex.runPending());
    }
}

// Checks the order of commands at the start of a cue, and that no continuous move goes out before
// the run begins. The values are the same at both keys except for pan and zoom.
void ExecutorStatesTest::firstCommandsOfACue()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    Track track = makeTrack("a",
                            {makeKey(0, {{Pan, 100},
                                         {Tilt, -20},
                                         {Zoom, 500},
                                         {Focus, 300},
                                         {Saturation, 120},
                                         {Brightness, 9},
                                         {Hue, 10}}),
                             makeKey(2, {{Pan, 140},
                                         {Tilt, -20},
                                         {Zoom, 700},
                                         {Focus, 300},
                                         {Saturation, 120},
                                         {Brightness, 9},
                                         {Hue, 10}})},
                            {Pan, Tilt, Zoom, Focus, Saturation, Brightness, Hue});
    // The index is taken inside the stateChanged handler, at the very moment Running is announced,
    // and splits the recorded calls into those of the cue and those of the run. It stays -1 if
    // Running never comes, which the later check for more than 0 catches.
    int callsAtRunning = -1;
    connect(&rig.ex, &Executor::stateChanged, &rig.ex, [&](Executor::State s) {
        if (s == Executor::Running)
            callsAtRunning = cam->calls.size();
    });
    rig.ex.run(makePreset("p", {track}));
    QCOMPARE(rig.ex.state(), Executor::Cueing);
    QVERIFY(rig.ex.runPending());
    // Modes, the moves at two thirds of each speed table, then two picture values.
    QCOMPARE(cam->calls, (QStringList{"setManualFocus 1", "gotoPanTilt 100 -20 3 3", "gotoZoom 500",
                                      "gotoFocus 300", "setLook 8 120", "setLook 9 9"}));
    rig.step();
    // Six commands went out within run() itself, so mid(6) is what the first tick added: the hue,
    // the third picture value, which did not fit into the first pair.
    QCOMPARE(cam->calls.mid(6), QStringList{"setLook 14 10"});
    // Only pan, tilt, zoom and focus are reported. The run starts all the same, so the cue does
    // not wait for reports of saturation, brightness or hue.
    rig.arriveAtStart(cam, {{Pan, 100}, {Tilt, -20}, {Zoom, 500}, {Focus, 300}});
    QCOMPARE(rig.ex.state(), Executor::Running);
    QVERIFY(callsAtRunning > 0);
    QVERIFY(!anyDrive(cam->calls.mid(0, callsAtRunning)));
    // The drive commands need some ticks after the change of state, so the run gets 0.3 seconds
    // before they are looked for.
    rig.stepFor(0.3);
    QVERIFY(anyDrive(cam->calls.mid(callsAtRunning)));
}

void ExecutorStatesTest::runToTheEnd_data()
{
    QTest::addColumn<bool>("finalSettle");
    QTest::addColumn<States>("expected");
    QTest::newRow("without final settle")
        << false << States{Executor::Cueing, Executor::Running, Executor::Idle};
    QTest::newRow("with final settle")
        << true << States{Executor::Cueing, Executor::Running, Executor::Settling, Executor::Idle};
}

// Follows one run from the cue to Idle. With the final settle, the end of the timeline leads to
// Settling and finished is held back until the camera has reported the end values; without it,
// Idle and finished follow at once.
void ExecutorStatesTest::runToTheEnd()
{
    QFETCH(bool, finalSettle);
    QFETCH(States, expected);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    QSignalSpy finished(&rig.ex, &Executor::finished);
    QSignalSpy times(&rig.ex, &Executor::timeChanged);
    rig.ex.run(makePreset("p", {panZoomTrack("a")}, finalSettle));
    rig.arriveAtStart(cam, startValues);
    QCOMPARE(rig.ex.state(), Executor::Running);
    // Stepping for the length of the preset may leave the run a tick short of its end, so the loop
    // below takes the remaining steps until the state changes.
    rig.stepFor(2.0);
    while (rig.ex.state() == Executor::Running)
        rig.step();
    if (finalSettle) {
        QCOMPARE(rig.ex.state(), Executor::Settling);
        QCOMPARE(finished.count(), 0);
        // The moves to the end values are sent on entering Settling, before this mark. No further
        // goto may follow it: the settle waits for reports and does not repeat its moves.
        const int at = cam->calls.size();
        rig.step();
        // End values reported: the settle ends on the next tick with fresh reports.
        rig.arriveAtStart(cam, endValues);
        QVERIFY(cam->calls.mid(at).filter("goto").isEmpty());
    }
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QCOMPARE(statesOf(states), expected);
    QCOMPARE(finished.count(), 1);
    QVERIFY(times.count() > 10);
    // The emitted time must stay inside the preset even when the last tick lands past the end: it
    // is held at 2.0, and time() keeps that value after the return to Idle.
    for (const auto &args : times) {
        const double t = args.at(0).toDouble();
        QVERIFY2(t >= 0.0 && t <= 2.0, qPrintable(QString::number(t)));
    }
    QCOMPARE(times.last().at(0).toDouble(), 2.0);
    QCOMPARE(rig.ex.time(), 2.0);
    // The end stops the camera; with final settle it is also sent to the end values.
    const QStringList tail = cam->calls.filter(QRegularExpression("^(stopAll|goto)"));
    QVERIFY(tail.contains("stopAll"));
    // The cue's own goto commands are in this list too, so the test looks for the end values: pan
    // 140 and zoom 700 can come only from the settle, as the cue sent 100 and 500.
    QCOMPARE(tail.contains("gotoPanTilt 140 -20 3 3"), finalSettle);
    QCOMPARE(tail.contains("gotoZoom 700"), finalSettle);
}

// The waiting time depends on the camera: 3 seconds for a plain one, 10 for one that has to finish
// its zoom before the focus can follow. The message is the same for both.
void ExecutorStatesTest::settleTimesOut_data()
{
    QTest::addColumn<bool>("zoomBeforeFocus");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const QString plain =
        "Cam A did not reach the end of the preset (timed out): Zoom 100 away, Focus not reported";
    QTest::newRow("plain camera") << false << 3.0 << int(English) << "Cam A" << plain;
    QTest::newRow("zoom before focus") << true << 10.0 << int(English) << "Cam A" << plain;
    QTest::newRow("Japanese")
        << false << 3.0 << int(Japanese) << "Cam A"
        << "Cam A はプリセットの終わりの位置に届きませんでした（時間切れ）：ズーム あと 100、"
           "フォーカス は位置の返事なし";
    // A name is the user's text: a placeholder in it stays as it is.
    QTest::newRow("name holding a placeholder")
        << false << 3.0 << int(English) << "Cam %2"
        << "Cam %2 did not reach the end of the preset (timed out): Zoom 100 away, Focus not "
           "reported";
}

void ExecutorStatesTest::settleTimesOut()
{
    QFETCH(bool, zoomBeforeFocus);
    QFETCH(double, timeout);
    QFETCH(int, language);
    QFETCH(QString, name);
    QFETCH(QString, text);
    setLanguage(language);
    Rig rig;
    CameraConfig cfg = handCamera("a", name);
    if (zoomBeforeFocus)
        cfg.calibration[Focus].byPosition = 480;
    RecordingDriver *cam = rig.add(cfg);
    const ValueList start = {{Zoom, 500}, {Focus, 100}};
    // The preset ends at zoom 600 while the last report was 500, hence "Zoom 100 away". The focus
    // stands at 100 throughout, but without a report made during the settle it counts as not
    // reported rather than as arrived.
    Track track = makeTrack("a", {makeKey(0, start), makeKey(0.3, {{Zoom, 600}, {Focus, 100}})},
                            {Zoom, Focus});
    QSignalSpy finished(&rig.ex, &Executor::finished);
    QSignalSpy messages(&rig.ex, &Executor::message);
    // The preset is made without the settle argument, so the default of makePreset has to ask for
    // a final settle; the check for Settling below depends on it.
    rig.ex.run(makePreset("p", {track}));
    rig.arriveAtStart(cam, start);
    QCOMPARE(rig.ex.state(), Executor::Running);
    while (rig.ex.state() == Executor::Running)
        rig.step();
    QCOMPARE(rig.ex.state(), Executor::Settling);
    const double since = rig.now;
    // The camera never reports the end: the settle gives up after its time-out and says which
    // camera is short of the end values, and by how much.
    while (rig.ex.state() == Executor::Settling && rig.now < since + 20)
        rig.step();
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QVERIFY(rig.now - since > timeout);
    // The settle may not give up early, and has 0.031 seconds after the time-out to notice that it
    // has passed, since it looks at the clock only on a tick.
    QVERIFY(rig.now - since <= timeout + 0.031);
    QCOMPARE(finished.count(), 1);
    // The time-out text has to be the only message. The camera with zoom before focus adds no
    // warning here, as its focus value does not change while the zoom moves.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), text);
}

void ExecutorStatesTest::axisNeverReportedHolds_data()
{
    QTest::addColumn<QList<int>>("channels");
    QTest::addColumn<ValueList>("start");
    QTest::addColumn<ValueList>("reports");
    QTest::addColumn<QStringList>("moves");

    // Pan and tilt go out together: the pan waits for a tilt to hold rather than sending the
    // tilt to 0.
    QTest::newRow("pan only, tilt not yet reported")
        << QList<int>{Pan} << ValueList{{Pan, 100}} << ValueList{{Pan, 100}, {Tilt, -20}}
        << QStringList{"gotoPanTilt 100 -20 3 3"};
    // Neither axis has a value anywhere: both hold, and neither keeps the cue waiting.
    QTest::newRow("no pan or tilt value at all")
        << QList<int>{Pan, Tilt, Zoom} << ValueList{{Zoom, 500}} << ValueList{{Zoom, 500}}
        << QStringList{"gotoZoom 500"};
}

// One command carries both pan and tilt, so an axis outside the track needs a value to hold. Until
// one is known the command is held back, and it is left out for good if neither axis ever gets a
// value.
void ExecutorStatesTest::axisNeverReportedHolds()
{
    QFETCH(QList<int>, channels);
    QFETCH(ValueList, start);
    QFETCH(ValueList, reports);
    QFETCH(QStringList, moves);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    ValueList end = start;
    // Only the first value of the row changes: pan goes from 100 to 150 in the first row, zoom
    // from 500 to 550 in the second. The track thus has something to run after the cue.
    end[0].second += 50;
    Track track = makeTrack("a", {makeKey(0, start), makeKey(2, end)}, channels);
    rig.ex.run(makePreset("p", {track}));
    QVERIFY(cam->callsOf({"gotoPanTilt"}).isEmpty());
    rig.step();
    QVERIFY(cam->callsOf({"gotoPanTilt"}).isEmpty());

    const double since = rig.now;
    rig.arriveAtStart(cam, reports);
    QCOMPARE(rig.ex.state(), Executor::Running);
    // The run must start soon after the reports come in. A cue that waited for the axes without a
    // value would go on to its time-out and fail here.
    QVERIFY2(rig.now - since < 0.2, qPrintable(QString::number(rig.now - since)));
    // In the first row the tilt of -20 comes from the camera's report, not from the preset, and
    // the held move goes out with it. In the second row the zoom is the only move.
    QCOMPARE(cam->callsOf({"gotoPanTilt", "gotoZoom"}), moves);
}

void ExecutorStatesTest::removingACameraStopsOnlyIt_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stops");
    QTest::newRow("cueing") << int(Executor::Cueing) << true;
    QTest::newRow("running") << int(Executor::Running) << true;
    QTest::newRow("settling") << int(Executor::Settling) << true;
    QTest::newRow("following") << int(Executor::Following) << true;
    QTest::newRow("ready: nothing moves") << int(Executor::Ready) << false;
}

// Brings two cameras into the state of the row, removes one, and checks that the other and the
// state itself are untouched. In Ready nothing is moving, so the removed camera gets no stop
// either.
void ExecutorStatesTest::removingACameraStopsOnlyIt()
{
    QFETCH(int, state);
    QFETCH(bool, stops);
    Rig rig;
    RecordingDriver *a = rig.add(handCamera("a", "Cam A"));
    RecordingDriver *b = rig.add(handCamera("b", "Cam B"));
    const Preset p = makePreset("p", {panZoomTrack("a"), panZoomTrack("b")});
    const auto reportBoth = [&](const ValueList &values) {
        rig.report(a, values);
        rig.report(b, values);
    };
    const auto stepUntil = [&](Executor::State s) {
        // The cap of 200 steps lets a state that is never reached fail in the comparison below
        // instead of hanging. Reports are given again after each step, because those from before
        // the wait do not count.
        for (int i = 0; i < 200 && rig.ex.state() != s; ++i) {
            rig.step();
            reportBoth(rig.ex.state() == Executor::Settling ? endValues : startValues);
        }
    };
    if (state == Executor::Following) {
        // Both cameras have reported their positions before follow is called, and its return value
        // is checked as it can refuse.
        reportBoth(startValues);
        QVERIFY(rig.ex.follow(p, 1.0));
    } else if (state == Executor::Ready) {
        rig.ex.assumeReady(p);
    } else {
        rig.ex.run(p);
        if (state != Executor::Cueing)
            stepUntil(Executor::Running);
        if (state == Executor::Running)
            rig.stepFor(0.5);
        // No end values are reported on this path, so the settle stays open through the 0.3
        // seconds stepped after the removal, well within its time-out.
        if (state == Executor::Settling)
            while (rig.ex.state() == Executor::Running)
                rig.step();
    }
    QCOMPARE(int(rig.ex.state()), state);
    QCOMPARE(rig.ex.runs().size(), 2);

    // Clearing both records here makes the comparisons below exact: whatever is recorded from now
    // on was caused by the removal or came after it.
    a->clearCalls();
    b->clearCalls();
    rig.ex.removeDriver("a");
    QVERIFY(!rig.ex.drivers().contains("a"));
    QVERIFY(rig.ex.drivers().contains("b"));
    QCOMPARE(a->calls, stops ? QStringList{"stopAll"} : QStringList{});
    QVERIFY(b->calls.isEmpty());
    QCOMPARE(int(rig.ex.state()), state);
    QCOMPARE(rig.ex.runs().size(), 1);
    QCOMPARE(rig.ex.runs()[0].driver.data(), b);

    // The other camera goes on; the removed one gets nothing more.
    const int requestsA = a->requests;
    const int requestsB = b->requests;
    rig.stepFor(0.3);
    QCOMPARE(a->calls, stops ? QStringList{"stopAll"} : QStringList{});
    QCOMPARE(a->requests, requestsA);
    QVERIFY(b->requests > requestsB);
    if (state == Executor::Running)
        QVERIFY(!b->callsOf({"drivePanTilt", "driveZoom"}).isEmpty());
}

void ExecutorStatesTest::cueThenRun_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("cameras at the start") << true;
    QTest::newRow("cameras moved away") << false;
}

// Running a preset that is already cued goes back through Cueing, even with the cameras in place,
// so that the start positions are confirmed by new reports before anything runs.
void ExecutorStatesTest::cueThenRun()
{
    QFETCH(bool, atStart);
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    const Preset p = makePreset("p", {panZoomTrack("a")});
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    rig.ex.cue(p);
    QVERIFY(!rig.ex.runPending());
    rig.arriveAtStart(cam, startValues);
    QCOMPARE(rig.ex.state(), Executor::Ready);
    rig.stepFor(0.3); // Ready holds
    QCOMPARE(rig.ex.state(), Executor::Ready);
    // Only the pan is reported away from the start, 300 instead of 100. The zoom move is sent
    // again along with it all the same, so the choice is made for the whole camera and not for one
    // axis.
    if (!atStart)
        rig.report(cam, {{Pan, 300}});
    cam->clearCalls();
    rig.ex.run(p);
    QCOMPARE(rig.ex.state(), Executor::Cueing);
    QVERIFY(rig.ex.runPending());
    if (atStart)
        QVERIFY(cam->calls.isEmpty());
    else
        QCOMPARE(cam->calls, (QStringList{"gotoPanTilt 100 -20 3 3", "gotoZoom 500"}));
    // Reports older than the new wait do not count; a fresh one starts the run.
    rig.step();
    QCOMPARE(rig.ex.state(), Executor::Cueing);
    rig.arriveAtStart(cam, startValues);
    QCOMPARE(rig.ex.state(), Executor::Running);
    QCOMPARE(statesOf(states),
             (States{Executor::Cueing, Executor::Ready, Executor::Cueing, Executor::Running}));
}

void ExecutorStatesTest::runTwiceWhileCueing()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    const Preset p = makePreset("p", {panZoomTrack("a")});
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    rig.ex.run(p);
    rig.step();
    const QStringList before = cam->calls;
    // A second run of the same preset while its run is already pending changes nothing: no command
    // is repeated and no state is emitted, so a double press does no harm.
    rig.ex.run(p);
    QCOMPARE(cam->calls, before);
    QCOMPARE(states.count(), 1);

    // The reversed copy is another preset: stop, then cue its own start anew.
    Preset back = p;
    back.reversed = true;
    back.tracks[0] = panZoomTrack("a");
    // Times and keys are swapped in turn so that the times still ascend. The keys (0, start), (2,
    // end) become (2, start), (0, end) and then (0, end), (2, start), which gives a start of 140,
    // -20 and 700.
    std::swap(back.tracks[0].keys[0].t, back.tracks[0].keys[1].t);
    std::swap(back.tracks[0].keys[0], back.tracks[0].keys[1]);
    cam->clearCalls();
    // The id is still "p", so the reversed flag has to count when two presets are compared; by the
    // id alone this call would be taken for a repeat and ignored.
    rig.ex.run(back);
    QCOMPARE(cam->calls, (QStringList{"stopAll", "gotoPanTilt 140 -20 3 3", "gotoZoom 700"}));
    QCOMPARE(statesOf(states), (States{Executor::Cueing, Executor::Idle, Executor::Cueing}));
    QVERIFY(rig.ex.preset().reversed);
}

void ExecutorStatesTest::runAgainDuringAPlainCue()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    const Preset p = makePreset("p", {panZoomTrack("a")});
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    rig.ex.cue(p);
    rig.step();
    cam->clearCalls();
    // Unlike a second run, a run after a plain cue does send the moves again. What it changes is
    // the pending flag, which makes the arrival lead to Running instead of Ready.
    rig.ex.run(p);
    // The cue carries on, now with the run pending: moves again, no stop before.
    QCOMPARE(cam->calls, (QStringList{"gotoPanTilt 100 -20 3 3", "gotoZoom 500"}));
    QVERIFY(rig.ex.runPending());
    // The count stays at the one Cueing signal from cue(): the state is already right and is not
    // announced a second time.
    QCOMPARE(states.count(), 1);
    rig.arriveAtStart(cam, startValues);
    QCOMPARE(rig.ex.state(), Executor::Running);
}

void ExecutorStatesTest::reCueByAnotherPreset()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    rig.ex.cue(makePreset("p", {panZoomTrack("a")}));
    rig.step();
    cam->clearCalls();
    Track other =
        makeTrack("a", {makeKey(0, {{Pan, -50}, {Tilt, 10}}), makeKey(1, {{Pan, 0}, {Tilt, 10}})},
                  {Pan, Tilt});
    // The new preset has no zoom channel, so the zoom gets only the stop and no new target. The
    // way leads through Idle, which tells listeners that the first cue has ended.
    rig.ex.cue(makePreset("q", {other}, true, "Other"));
    QCOMPARE(cam->calls, (QStringList{"stopAll", "gotoPanTilt -50 10 3 3"}));
    QCOMPARE(statesOf(states), (States{Executor::Cueing, Executor::Idle, Executor::Cueing}));
    QCOMPARE(rig.ex.preset().id, QString("q"));
    QCOMPARE(rig.ex.preset().name, QString("Other"));
}

// The stops share one rig and follow each other, as each leaves the executor in Idle, ready for
// the next start. Only a state in which cameras move sends stopAll.
void ExecutorStatesTest::stopInEachState()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    const Preset p = makePreset("p", {panZoomTrack("a")});
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    QSignalSpy finished(&rig.ex, &Executor::finished);

    rig.ex.stop(); // Idle: nothing at all
    QCOMPARE(states.count(), 0);
    QVERIFY(cam->calls.isEmpty());

    rig.ex.cue(p);
    rig.arriveAtStart(cam, startValues);
    QCOMPARE(rig.ex.state(), Executor::Ready);
    cam->clearCalls();
    rig.ex.stop(); // Ready: no stop command
    QVERIFY(cam->calls.isEmpty());
    QCOMPARE(rig.ex.state(), Executor::Idle);

    rig.ex.run(p);
    rig.arriveAtStart(cam, startValues);
    rig.stepFor(0.5);
    QCOMPARE(rig.ex.state(), Executor::Running);
    cam->clearCalls();
    rig.ex.stop();
    QCOMPARE(cam->calls, QStringList{"stopAll"});
    QCOMPARE(rig.ex.state(), Executor::Idle);
    QVERIFY(!rig.ex.runPending());
    rig.stepFor(0.3); // the timer is stopped: further ticks do nothing
    QCOMPARE(cam->calls, QStringList{"stopAll"});
    // finished stands for a preset that came to its end; a stop by hand must not emit it.
    QCOMPARE(finished.count(), 0);
}

// Each block has its own rig, so that clock and reports start afresh and one rule is tested at a
// time: the age of a report first, then its distance from the start.
void ExecutorStatesTest::oldReportsDoNotCount()
{
    {
        Rig rig;
        RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
        rig.report(cam, startValues); // already there, but reported before the cue
        rig.ex.cue(makePreset("p", {panZoomTrack("a")}));
        rig.stepFor(1.0);
        QCOMPARE(rig.ex.state(), Executor::Cueing);
        // A fresh report within the tolerance counts.
        rig.report(cam, {{Pan, 102}, {Tilt, -17}, {Zoom, 530}});
        rig.step();
        QCOMPARE(rig.ex.state(), Executor::Ready);
    }
    {
        // A report only 0.03 s after the start moves is still too early.
        Rig rig;
        RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
        rig.ex.cue(makePreset("p", {panZoomTrack("a")}));
        // Moving the clock by hand lets time pass without a tick, so the report gets an exact age
        // of 0.03 seconds after the moves. The same values count once they are reported later.
        rig.now += 0.03;
        rig.report(cam, startValues);
        rig.step();
        rig.step();
        QCOMPARE(rig.ex.state(), Executor::Cueing);
        rig.report(cam, startValues);
        rig.step();
        QCOMPARE(rig.ex.state(), Executor::Ready);
    }
    {
        // One channel outside its tolerance keeps the cue waiting.
        Rig rig;
        RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
        rig.ex.cue(makePreset("p", {panZoomTrack("a")}));
        // The wait of 0.1 seconds makes the report that follows new enough, so that the pan of 105
        // is the only thing left to hold the cue.
        rig.stepFor(0.1);
        rig.report(cam, {{Pan, 105}, {Tilt, -20}, {Zoom, 500}});
        rig.stepFor(0.2);
        QCOMPARE(rig.ex.state(), Executor::Cueing);
    }
}

// With no report at all the cue gives up after 20 seconds, says so once, and still starts the
// pending run: a camera that is stuck or silent does not block the others.
void ExecutorStatesTest::cueTimesOut()
{
    for (int language : {int(English), int(Japanese)}) {
        setLanguage(language);
        Rig rig;
        rig.add(handCamera("a", "Cam A"));
        QSignalSpy messages(&rig.ex, &Executor::message);
        rig.ex.run(makePreset("p", {panZoomTrack("a")}));
        const double since = rig.now;
        while (rig.ex.state() == Executor::Cueing && rig.now < since + 30)
            rig.step();
        QVERIFY(rig.now - since >= 20.0 && rig.now - since < 20.04);
        QCOMPARE(rig.ex.state(), Executor::Running);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 language == English
                     ? QString("A camera did not reach its start position "
                               "(timed out)")
                     : QString("スタート位置に届かないカメラがあります（時間切れ）"));
    }
}

// On this camera a zoom move upsets the focus, so the cue holds gotoFocus back until the reported
// zoom is near its target and has stood still for some ticks. Only then is the focus sent, once.
void ExecutorStatesTest::focusWaitsForTheZoom()
{
    Rig rig;
    CameraConfig cfg = handCamera("a", "Cam A");
    cfg.calibration[Focus].byPosition = 480;
    RecordingDriver *cam = rig.add(cfg);
    const ValueList start = {{Zoom, 500}, {Focus, 100}};
    Track track = makeTrack("a", {makeKey(0, start), makeKey(1, start)}, {Zoom, Focus});
    rig.ex.cue(makePreset("p", {track}));
    QCOMPARE(cam->callsOf({"gotoFocus"}).size(), 0);
    // The zoom is still far from its target, then it settles within 40 of it.
    rig.report(cam, {{Zoom, 300}, {Focus, 100}});
    rig.stepFor(0.3);
    QCOMPARE(cam->callsOf({"gotoFocus"}).size(), 0);
    // A zoom of 470 is 30 from the target of 500 and so near enough, while the 300 before was not.
    // Four ticks are still too few to take it as standing still.
    rig.report(cam, {{Zoom, 470}});
    for (int i = 0; i < 4; ++i) {
        rig.step();
        QCOMPARE(cam->callsOf({"gotoFocus"}).size(), 0);
    }
    // A zoom that moves again restarts the count. Meanwhile the camera reports the start
    // freshly, yet the cue waits for its focus move.
    rig.report(cam, {{Zoom, 480}});
    // Reports that repeat 480 do not restart the count. Had it run on from the 470 before, the
    // wait would have ended within these five steps; instead the focus goes out on the sixth.
    for (int i = 0; i < 5; ++i) {
        rig.step();
        rig.report(cam, {{Zoom, 480}, {Focus, 100}});
        QCOMPARE(cam->callsOf({"gotoFocus"}).size(), 0);
        QCOMPARE(rig.ex.state(), Executor::Cueing);
    }
    rig.step();
    QCOMPARE(cam->callsOf({"gotoFocus"}), QStringList{"gotoFocus 100"});
    // The zoom rests at 480, 20 short of its target, and the cue still becomes Ready: the arrival
    // allows the same kind of gap as the wait for the focus.
    rig.arriveAtStart(cam, {{Zoom, 480}, {Focus, 100}});
    QCOMPARE(rig.ex.state(), Executor::Ready);
    QCOMPARE(cam->callsOf({"gotoFocus"}).size(), 1);
}

// Picture values are sent at most two at a time, taking turns among the channels that have
// something new. Three rigs show the order, where the turn resumes, and that no channel is left
// out under load.
void ExecutorStatesTest::pictureValuesTwoPerTick()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    // Twelve picture values (colour temperature left out: it rules out R and B gain).
    ValueList v = {{Pan, 0}, {Tilt, 0}};
    QList<int> channels = {Pan, Tilt};
    for (int ch = Iris; ch <= Wdr; ++ch) {
        if (ch == ColorTemp)
            continue;
        // One above the default gives a value that differs from it, so none of the twelve can be
        // passed over as already set.
        v.append({ch, channelDefault(ch) + 1});
        channels.append(ch);
    }
    Track track = makeTrack("a", {makeKey(0, v)}, channels);
    rig.ex.cue(makePreset("p", {track}));
    QList<QStringList> perTick;
    // cue() sends the first pair itself, so index 0 is taken before any step. Twelve values in
    // pairs fill indexes 0 to 5, and the last step finds nothing to send because unchanged values
    // are not repeated. The iris has its own command but shares the limit.
    QStringList looks = cam->callsOf({"setLook", "setIris"});
    perTick.append(looks);
    for (int i = 0; i < 6; ++i) {
        cam->clearCalls();
        rig.step();
        perTick.append(cam->callsOf({"setLook", "setIris"}));
    }
    QCOMPARE(perTick[0], (QStringList{"setIris 9", "setLook 6 129"}));
    QCOMPARE(perTick[1], (QStringList{"setLook 7 129", "setLook 8 100"}));
    QCOMPARE(perTick[2], (QStringList{"setLook 9 8", "setLook 10 8"}));
    QCOMPARE(perTick[3], (QStringList{"setLook 11 1", "setLook 12 6"}));
    QCOMPARE(perTick[4], (QStringList{"setLook 13 4", "setLook 14 8"}));
    QCOMPARE(perTick[5], (QStringList{"setLook 15 6", "setLook 16 2"}));
    QCOMPARE(perTick[6], QStringList{});

    // A changed value goes out next, and the rotation starts after the channel sent last.
    Rig again;
    RecordingDriver *c2 = again.add(handCamera("a", "Cam A"));
    Track changing = makeTrack("a",
                               {makeKey(0, {{Pan, 0}, {Brightness, 3}, {Hue, 5}, {Wdr, 1}}),
                                makeKey(1, {{Pan, 0}, {Brightness, 3}, {Hue, 5}, {Wdr, 1}})},
                               {Pan, Brightness, Hue, Wdr});
    again.ex.cue(makePreset("p", {changing}));
    // Brightness and hue use up the first pair, so the third value goes out alone on the next
    // tick.
    QCOMPARE(c2->callsOf({"setLook"}), (QStringList{"setLook 9 3", "setLook 14 5"}));
    c2->clearCalls();
    again.step();
    QCOMPARE(c2->callsOf({"setLook"}), QStringList{"setLook 16 1"});

    // Values that change on every tick do not starve the channels after them.
    Rig busy;
    RecordingDriver *c3 = busy.add(handCamera("a", "Cam A"));
    Track ramps = makeTrack("a",
                            {makeKey(0, {{Iris, 0}, {RGain, 0}, {BGain, 0}}),
                             makeKey(1, {{Iris, 100}, {RGain, 250}, {BGain, 250}})},
                            {Iris, RGain, BGain});
    // All three values keep changing, so there are three candidates for two places on each tick.
    // Starting from the first channel every time would send iris and R gain three times and B gain
    // never.
    busy.ex.run(makePreset("p", {ramps}));
    busy.arriveAtStart(c3, {{Iris, 0}});
    QCOMPARE(busy.ex.state(), Executor::Running);
    c3->clearCalls();
    busy.step();
    busy.step();
    busy.step();
    const QStringList sent = c3->callsOf({"setLook", "setIris"});
    // Three ticks with two places give six commands, and a fair turn gives each channel two of
    // them, for example iris and R gain, B gain and iris, R gain and B gain. The blank after the
    // number keeps the filter from matching a longer one.
    QCOMPARE(sent.size(), 6);
    QCOMPARE(sent.filter("setIris ").size(), 2);
    QCOMPARE(sent.filter("setLook 6 ").size(), 2);
    QCOMPARE(sent.filter("setLook 7 ").size(), 2);
}

// assumeReady takes the cameras to be in place already: it goes straight to Ready without passing
// Cueing and sends no command, but still asks the cameras for their positions.
void ExecutorStatesTest::assumeReadyMovesNothing()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    QSignalSpy states(&rig.ex, &Executor::stateChanged);
    rig.ex.assumeReady(makePreset("p", {panZoomTrack("a")}));
    QCOMPARE(rig.ex.state(), Executor::Ready);
    rig.stepFor(0.5);
    QVERIFY(cam->calls.isEmpty());
    QVERIFY(cam->requests > 0);
    QCOMPARE(statesOf(states), States{Executor::Ready});
}

// Releasing takes one picture channel out of a running preset while the others go on. It clears
// the enabled flag in the run's own track, which is why the checks read runs() and not the preset.
void ExecutorStatesTest::releaseChannel()
{
    Rig rig;
    RecordingDriver *cam = rig.add(handCamera("a", "Cam A"));
    Track track = makeTrack("a",
                            {makeKey(0, {{Pan, 0}, {Brightness, 3}, {Hue, 5}}),
                             makeKey(2, {{Pan, 20}, {Brightness, 9}, {Hue, 9}})},
                            {Pan, Brightness, Hue});
    rig.ex.run(makePreset("p", {track}));
    rig.ex.releaseChannel(cam, Brightness); // not running yet: no effect
    rig.ex.releaseChannel(cam, Pan);
    // Reporting the pan is enough to start the run, which the next calls need: a release has an
    // effect only while the preset is running.
    rig.arriveAtStart(cam, {{Pan, 0}});
    rig.ex.releaseChannel(cam, Pan); // motion channels stay
    rig.ex.releaseChannel(cam, Brightness);
    QVERIFY(rig.ex.runs()[0].track.enabled[Pan]);
    QVERIFY(!rig.ex.runs()[0].track.enabled[Brightness]);
    // The cue has already sent brightness 3, so the record is cleared before looking for more.
    // Brightness would climb from 3 towards 9 if it were still enabled, while hue goes on from 5
    // towards 9.
    cam->clearCalls();
    rig.stepFor(1.0);
    QVERIFY(cam->callsOf({"setLook"}).filter("setLook 9 ").isEmpty());
    QVERIFY(!cam->callsOf({"setLook"}).filter("setLook 14 ").isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// afterwards because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ExecutorStatesTest)
#include "tst_executorstates.moc"
