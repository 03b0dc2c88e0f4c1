/*
 * Plays the operator at a main window outside preset run mode and checks what the window does
 * while the cameras move. A test hands a project to onSimulators, whose body gets the window and a
 * clock moved by hand; the body triggers actions, then advances the clock until the executor
 * reaches a state such as Ready, Running, Settling or Idle. Where messages matter, the log count
 * is taken first, so that only lines added by the step under test are compared. RunRecorder keeps
 * the states passed through and has to exist before the action, because the first change happens
 * inside the trigger.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "model/bilingual.h"
#include "support/appfixture.h"
#include "support/runkit.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// The project that the tests here start from, except shortTracks. Its first preset, "Opening", has
// keys at 0 and at the 2.0 given here. Playhead checks further down repeat that 2.0, so they have
// to change along with it.
Project openingProject()
{
    return openingMove(2.0);
}

// Reads a dynamic property by name. A property that was never set gives an invalid QVariant, which
// converts to false, so a negated check holds both for "set to false" and for "not set at all".
bool flag(const QWidget *widget, const char *name)
{
    return widget->property(name).toBool();
}

} // namespace

// Qt Test calls the private slots one by one in the order of declaration. Each test slot builds
// its own AppFixture, so none depends on the window or project of another. A slot ending in _data
// is no test but supplies the rows for the slot of the same name.
class TestRun : public QObject
{
    Q_OBJECT

private slots:
    // Run and Reverse outside preset run mode: what the window shows at every change, the log,
    // and the flags of the moving states.
    void forwardAndReverse()
    {
        AppFixture app;
        onSimulators(app, openingProject(), [&](MainWindow *w, testing::ManualTime &time) {
            const QString id = w->project.presets[0].id;
            const auto state = [w] { return w->executor->state(); };
            RunRecorder recorder(w);
            const int from = logCount(w);

            w->runAction->trigger();
            // No time has been advanced since the trigger, so the cue has to begin within the
            // action itself.
            QCOMPARE(state(), Executor::Cueing);
            QVERIFY(flag(w->goToStartButton, "active"));
            QVERIFY(!w->presetList->isEnabled());
            QVERIFY(!w->livePanel->isManualEnabled());
            QVERIFY(!w->reverseButton->isEnabled());

            // The second argument limits the wait, so a state that is not reached fails the check
            // instead of hanging the test. Cueing gets a wide limit of 30, the steps of the 2.0
            // long run get less.
            QVERIFY(time.advanceUntil([&] { return state() == Executor::Running; }, 30));
            QVERIFY(flag(w->timelineTag, "live"));
            QVERIFY(flag(w->runButton, "live"));
            QVERIFY(flag(w->elapsedClock, "live"));
            QVERIFY(!flag(w->goToStartButton, "active"));
            QVERIFY(!w->reverseAction->isEnabled());
            // Stops halfway through the preset, where a playhead left at either end would show.
            QVERIFY(time.advanceUntil([&] { return w->executor->time() >= 1.0; }, 5));
            QCOMPARE(w->timeline->playhead(), w->executor->time());

            QVERIFY(time.advanceUntil([&] { return state() == Executor::Settling; }, 5));
            // Settling at the end of a forward run may already be reversed.
            QCOMPARE(w->lastRunPresetId, id);
            QVERIFY(w->reverseButton->isEnabled());
            QVERIFY(!flag(w->timelineTag, "live"));
            QVERIFY(time.advanceUntil([&] { return state() == Executor::Idle; }, 10));
            QVERIFY(w->livePanel->isManualEnabled());
            QVERIFY(w->presetList->isEnabled());
            QVERIFY(w->reverseButton->isEnabled());
            QVERIFY(!w->reverseNextButton->isEnabled());
            // The list is compared as a whole, so an extra or repeated state change fails too.
            // Idle is reported before "finished"; code that reacts to Idle therefore runs before
            // the end of the run has been handled.
            QCOMPARE(recorder.lines, QStringList({
                                         "Cueing: Moving to start [busy] | Run (on) []",
                                         "Running: Running [live] | Run (on) []",
                                         "Settling: Settling at end [busy] | Run (on) []",
                                         "Idle: Standby [] | Run (on) []",
                                         "finished: Standby [] | Run (on) []",
                                     }));
            QCOMPARE(logSince(w, from),
                     QStringList({"Running \"Opening\"", "The preset has finished"}));

            // The recorder goes on collecting, so the forward lines have to go before the reverse
            // run is compared.
            recorder.lines.clear();
            const int reverseFrom = logCount(w);
            w->reverseAction->trigger();
            // The playhead jumps to the end as soon as Reverse is triggered, before the cameras
            // have moved, because the reversed run begins there.
            QCOMPARE(w->timeline->playhead(), 2.0);
            QVERIFY(time.advanceUntil([&] { return state() == Executor::Running; }, 30));
            QVERIFY(flag(w->reverseButton, "live"));
            QVERIFY(!flag(w->reverseNextButton, "live"));
            QVERIFY(!flag(w->runButton, "live"));
            // The executor counts its time upwards in both directions and the playhead is
            // mirrored: at executor time 0.5 it stands at 2.0 - 0.5 = 1.5.
            QVERIFY(time.advanceUntil([&] { return w->executor->time() >= 0.5; }, 5));
            // The playhead runs back over the preset as it is stored.
            QCOMPARE(w->timeline->playhead(), 2.0 - w->executor->time());
            QVERIFY(time.advanceUntil([&] { return state() == Executor::Idle; }, 10));
            QVERIFY(!flag(w->reverseButton, "live"));
            QCOMPARE(recorder.lines, QStringList({
                                         "Cueing: Moving to end [busy] | Run (on) []",
                                         "Running: Reversing [live] | Run (on) []",
                                         "Settling: Settling at start [busy] | Run (on) []",
                                         "Idle: Standby [] | Run (on) []",
                                         "finished: Standby [] | Run (on) []",
                                     }));
            QCOMPARE(logSince(w, reverseFrom),
                     QStringList({"Reversing \"Opening\"", "The cameras are back at the start"}));
            // Reverse next belongs to preset run mode.
            w->reverseNext();
            // The method was called directly, past the disabled button, so it has to refuse by
            // itself.
            QCOMPARE(state(), Executor::Idle);
        });
    }

    // Go to start waits at the start; Run from there goes on without asking twice.
    void goToStartThenRun()
    {
        AppFixture app;
        onSimulators(app, openingProject(), [&](MainWindow *w, testing::ManualTime &time) {
            RunRecorder recorder(w);
            const int from = logCount(w);
            w->goToStartAction->trigger();
            // Unlike a run, which leaves Cueing for Running by itself, Go to start ends in Ready
            // and stays there until the next command.
            QVERIFY(time.advanceUntil([&] { return w->executor->state() == Executor::Ready; }, 30));
            QVERIFY(flag(w->goToStartButton, "active"));
            QVERIFY(w->livePanel->isManualEnabled());
            QVERIFY(w->presetList->isEnabled());
            // The entry point shared with preset run mode; outside that mode it has to act as a
            // plain run.
            w->runOrNextStep();
            QVERIFY(time.advanceUntil([&] { return w->executor->state() == Executor::Idle; }, 30));
            // Run passes through Cueing once more although the cameras already stand at the start,
            // so two Cueing lines are right here. The log below still names the move to the start
            // just once, as the second cue belongs to the run.
            QCOMPARE(recorder.lines, QStringList({
                                         "Cueing: Moving to start [busy] | Run (on) []",
                                         "Ready: Ready at start [ready] | Run (on) []",
                                         "Cueing: Moving to start [busy] | Run (on) []",
                                         "Running: Running [live] | Run (on) []",
                                         "Settling: Settling at end [busy] | Run (on) []",
                                         "Idle: Standby [] | Run (on) []",
                                         "finished: Standby [] | Run (on) []",
                                     }));
            QCOMPARE(logSince(w, from),
                     QStringList({"Moving to the start of \"Opening\"", "Running \"Opening\"",
                                  "The preset has finished"}));
        });
    }

    // Tracks short of two points are named before the run, each as what it will do.
    void shortTracks_data()
    {
        // Column names and types have to match the QFETCH calls in shortTracks, which look them up
        // by name at run time.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("log");
        // The lines follow the order of the tracks. The third begins with a space because its
        // track points to a camera that is not in the project, which leaves the name in front of
        // the text empty.
        QTest::newRow("English") << "en"
                                 << QStringList(
                                        {"One has only one point, so it goes there and stays",
                                         "None has fewer than 2 points, so it will not move",
                                         " has fewer than 2 points, so it will not move",
                                         "Running \"Mixed\""});
        QTest::newRow("Japanese") << "ja"
                                  << QStringList(
                                         {"One は点が 1 つだけなので、その位置へ動いて止まります",
                                          "None は点が 2 つ未満なので動きません",
                                          " は点が 2 つ未満なので動きません",
                                          "「Mixed」を実行します"});
    }

    void shortTracks()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, log);
        // The language goes in with the fixture, before the window is made, so that the log is
        // written in it from the start.
        AppFixture app(language);
        Project project;
        const CameraConfig two = simCamera("Two");
        const CameraConfig one = simCamera("One");
        const CameraConfig none = simCamera("None");
        project.cameras = {two, one, none};
        Preset preset = movePreset("Mixed", two.id, 2.0);
        // Copies the complete two-point track, then leaves it one key and another camera. The
        // preset still has its length of 2.0 from the first track, so it can run although the
        // other three are short.
        Track single = preset.tracks[0];
        single.cameraId = one.id;
        single.removeKey(1);
        Track empty;
        empty.cameraId = none.id;
        Track missing;
        // An id that none of the three cameras has.
        missing.cameraId = QStringLiteral("gone");
        preset.tracks << single << empty << missing;
        project.presets = {preset};
        onSimulators(app, project, [&](MainWindow *w, testing::ManualTime &) {
            const int from = logCount(w);
            w->run();
            // Compared right after run(), with no time advanced: the warnings and the "Running"
            // line are written before the cameras get anywhere.
            QCOMPARE(logSince(w, from), log);
            QCOMPARE(w->executor->state(), Executor::Cueing);
        });
    }

    // Armed recording needs a preset with a length: the box explains, nothing runs.
    void armedZeroLength()
    {
        AppFixture app;
        // Registered before the window exists, because the box opens and is answered inside run().
        app.answers.on("Record automation", DialogAnswerer::press(QMessageBox::Ok));
        Project project = openingProject();
        // With one key left the preset has no length, which is the case to be refused.
        project.presets[0].tracks[0].removeKey(1);
        onSimulators(app, project, [&](MainWindow *w, testing::ManualTime &) {
            w->recordingArmed = true;
            const int from = logCount(w);
            w->run();
            QCOMPARE(app.answers.count("Record automation"), 1);
            QCOMPARE(app.answers.last("Record automation").text,
                     QStringLiteral("Add two or more points first: they set the length of the "
                                    "recording. For a still camera, use two points at the same "
                                    "position."));
            QCOMPARE(w->executor->state(), Executor::Idle);
            // The short track is named, but no "Running" line follows, which shows that the run
            // was given up.
            QCOMPARE(logSince(w, from),
                     QStringList({"Stage left has only one point, so it goes there and stays"}));
        });
        // Stands outside the body on purpose: a failed check in there returns from the lambda
        // alone, and this one is still made.
        QVERIFY(app.answers.unexpected.isEmpty());
    }

    // Stop reaches every online camera and no other; a simulated camera halts.
    void stopAll()
    {
        AppFixture app;
        Project project = openingProject();
        CameraConfig on = CameraConfig::defaults(Protocol::ViscaUdp);
        on.name = "On";
        on.host = "10.0.0.1";
        CameraConfig off = on;
        // The copy took over the id as well. Without a new one driverFor could not tell the two
        // cameras apart.
        off.id = newId();
        off.name = "Off";
        off.host = "10.0.0.2";
        project.cameras << on << off;
        onSimulators(app, project, [&](MainWindow *w, testing::ManualTime &time) {
            // The cast gives null for a driver of another type, so the check that follows also
            // proves that these cameras are played by fakes.
            auto *onDriver = qobject_cast<FakeDriver *>(w->driverFor(on.id));
            auto *offDriver = qobject_cast<FakeDriver *>(w->driverFor(off.id));
            QVERIFY(onDriver && offDriver);
            offDriver->goOnline(false);
            auto *sim = qobject_cast<SimDriver *>(w->driverFor(w->project.cameras[0].id));
            QVERIFY(sim);

            w->run();
            // Well inside the 2.0 long move, so that there is motion to stop.
            QVERIFY(time.advanceUntil([&] { return w->executor->time() >= 0.8; }, 30));
            QVERIFY(sim->simulatedVelocity(Pan) > 0);
            // Connecting and running may have left calls behind. Cleared here, the lists hold just
            // what Stop causes.
            onDriver->calls.clear();
            offDriver->calls.clear();
            w->stopAction->trigger();
            QCOMPARE(w->executor->state(), Executor::Idle);
            QCOMPARE(lastLogText(w), QStringLiteral("Stopped"));
            QCOMPARE(onDriver->calls, QStringList({"stopAll"}));
            QCOMPARE(offDriver->calls, QStringList());
            // The executor is Idle at once, but the simulated camera is given a second to come to
            // rest. QCOMPARE uses a relative tolerance for doubles, so against 0.0 nothing but an
            // exact zero passes.
            time.advance(1.0);
            QCOMPARE(sim->simulatedVelocity(Pan), 0.0);
            QCOMPARE(w->stateLabel->text(), QStringLiteral("Standby"));
        });
    }

    // Touch to move follows the timeline; a touch the executor refuses ends the drag.
    void touchToMove()
    {
        AppFixture app;
        onSimulators(app, openingProject(), [&](MainWindow *w, testing::ManualTime &time) {
            w->touchAction->trigger();
            QVERIFY(w->touchMode);
            QVERIFY(w->touchButton->isChecked());
            QVERIFY(w->timeline->touchMode());
            QVERIFY(w->timeline->touchAllowed());

            // A point in the first row, 40 pixels below its top, at the time 1.0, halfway through
            // the preset. The same point serves both touches, so the camera being offline is what
            // makes the second one differ.
            const QPoint at(int(w->timeline->xForTime(1.0)), int(TimelineWidget::rowTop(0)) + 40);
            QTest::mousePress(w->timeline, Qt::LeftButton, {}, at);
            QCOMPARE(w->executor->state(), Executor::Following);
            QCOMPARE(w->stateLabel->text(), QStringLiteral("Following the timeline"));
            QCOMPARE(w->stateLabel->property("tone").toString(), QStringLiteral("busy"));
            QCOMPARE(w->timeline->dragMode(), TimelineWidget::DragMode::Touch);
            // Following must not withdraw the permission to touch, or the drag would end itself,
            // while moving by hand is locked.
            QVERIFY(w->timeline->touchAllowed());
            QVERIFY(!w->livePanel->isManualEnabled());
            QTest::mouseRelease(w->timeline, Qt::LeftButton, {}, at);
            // Letting go does not stop the camera on the spot: the executor may still be catching
            // up, so the test waits for Idle.
            QVERIFY(time.advanceUntil([&] { return w->executor->state() == Executor::Idle; }, 30));

            // No camera to follow with: the drag does not wait for the executor.
            w->toggleConnection();
            QVERIFY(!w->driverFor(w->project.cameras[0].id)->online);
            QTest::mousePress(w->timeline, Qt::LeftButton, {}, at);
            QCOMPARE(w->executor->state(), Executor::Idle);
            // The press was refused within the event itself, so no drag may be left over, even
            // though the button is still down.
            QCOMPARE(w->timeline->dragMode(), TimelineWidget::DragMode::None);
            QTest::mouseRelease(w->timeline, Qt::LeftButton, {}, at);

            w->touchAction->trigger();
            QVERIFY(!w->touchMode);
            QVERIFY(!w->touchButton->isChecked());
            QVERIFY(!w->timeline->touchMode());
        });
    }

    // Point jumps move the playhead from key to key, only while the cameras may be moved by hand.
    void pointJumps()
    {
        AppFixture app;
        onSimulators(app, openingProject(), [&](MainWindow *w, testing::ManualTime &time) {
            QAction *next = findAction(w, "Next point");
            QAction *previous = findAction(w, "Previous point");
            QVERIFY(next && previous);
            // With keys at 0.0 and 2.0 one jump in either direction crosses the whole preset.
            next->trigger();
            QCOMPARE(w->timeline->playhead(), 2.0);
            previous->trigger();
            QCOMPARE(w->timeline->playhead(), 0.0);
            w->goToStart();
            QCOMPARE(w->executor->state(), Executor::Cueing);
            // Ignored while cueing: the playhead stays at 0.0. In Ready the same action works
            // again.
            next->trigger();
            QCOMPARE(w->timeline->playhead(), 0.0);
            QVERIFY(time.advanceUntil([&] { return w->executor->state() == Executor::Ready; }, 30));
            next->trigger();
            QCOMPARE(w->timeline->playhead(), 2.0);
        });
    }

    // Which preset Reverse would take back, by state and length.
    void reverseOffer()
    {
        AppFixture app;
        Project project = openingProject();
        Preset still = movePreset("Still", project.cameras[0].id, 2.0);
        // One key means no length, so there is nothing to run backwards.
        still.tracks[0].removeKey(1);
        project.presets << still;
        onSimulators(app, project, [&](MainWindow *w, testing::ManualTime &time) {
            // The result is an index into the presets, or -1 for none. Followed through here: Idle
            // gives the selected preset, 0, or -1 if it has no length; Cueing and Running give -1;
            // Ready gives 0; Settling depends on the direction of the run.
            QCOMPARE(w->presetToReverse(), 0);
            w->selectPresetRow(1);
            QCOMPARE(w->presetToReverse(), -1);
            QVERIFY(!w->reverseButton->isEnabled());
            w->selectPresetRow(0);
            QVERIFY(w->reverseButton->isEnabled());
            w->goToStart();
            QCOMPARE(w->presetToReverse(), -1);
            QVERIFY(time.advanceUntil([&] { return w->executor->state() == Executor::Ready; }, 30));
            QCOMPARE(w->presetToReverse(), 0);
            w->run();
            QVERIFY(
                time.advanceUntil([&] { return w->executor->state() == Executor::Running; }, 30));
            QCOMPARE(w->presetToReverse(), -1);
            QVERIFY(
                time.advanceUntil([&] { return w->executor->state() == Executor::Settling; }, 5));
            QCOMPARE(w->presetToReverse(), 0);
            QVERIFY(time.advanceUntil([&] { return w->executor->state() == Executor::Idle; }, 10));
            w->reverse();
            // The wait covers the cue to the end and the complete run back, hence the wider limit
            // than for Settling above.
            QVERIFY(
                time.advanceUntil([&] { return w->executor->state() == Executor::Settling; }, 30));
            // Settling at the start after a reverse is no end of a forward run.
            QCOMPARE(w->presetToReverse(), -1);
        });
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRun)
#include "tst_run.moc"
