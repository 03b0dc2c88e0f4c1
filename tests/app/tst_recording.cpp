/*
 * Drives a real main window through recording: arming, starting a run, changing values by hand
 * while it runs, and the hand-over of those changes to the preset's tracks when the run ends. Some
 * tests play whole runs on a manual clock against simulated cameras; others call the window's own
 * recording functions or plant samples to reach one rule without a run. In a full run the order is
 * fixed: show the camera, arm, trigger the run, wait for Running, touch values, wait for the end.
 * The helpers at the top supply the moving track, the operator's touch and the wait for a moment
 * in the run.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/pointkit.h"
#include "support/recordkit.h"
#include "support/runkit.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

namespace {

// Reads a dynamic property, so a widget on which it was never set counts as not live: an invalid
// QVariant converts to false.
bool live(const QWidget *widget)
{
    return widget->property("live").toBool();
}

// Takes the first stacked widget found below the live panel and does not check the pointer, so the
// panel must hold one. A second stack in the panel could change which page index this returns.
int livePage(MainWindow *window)
{
    return window->livePanel->findChild<QStackedWidget *>()->currentIndex();
}

// A 4 s move of the camera from pan 0 to 200, its saturation eased from 100 to 140.
Track movingTrack(const QString &cameraId)
{
    Track track =
        trackOf(cameraId, {keyAt(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 0}, {Saturation, 100}}),
                           keyAt(4, {{Pan, 200}, {Tilt, 0}, {Zoom, 0}, {Saturation, 140}})});
    // Makes saturation part of the move. fullRun needs the move to send this channel before the
    // touch, or it could not show that the touch takes it over.
    track.enabled[Saturation] = true;
    return track;
}

// What the live panel does when the operator sets a value: the camera takes it, the window
// hears of it.
void touch(MainWindow *window, int ch, double value)
{
    // The value goes to whichever camera the panel shows at this moment, so tests call showCamera
    // first. No widget is involved, which lets a test set an exact value.
    window->livePanel->driver()->applyLook(ch, value);
    emit window->livePanel->valueTouched(ch, value);
}

// Compares t with the executor's own time, not with the manual clock. Returns false when the limit
// of 30 runs out first, so callers wrap it in QVERIFY.
bool runUntil(testing::ManualTime &time, MainWindow *window, double t)
{
    return time.advanceUntil([&] { return window->executor->time() >= t; }, 30);
}

} // namespace

// Each test builds its own AppFixture and window, so nothing carries over between tests or data
// rows. The checks sit inside lambdas, where a failed QVERIFY or QCOMPARE returns from the lambda
// only; code placed after runWindow would still run.
class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    // Arming shows the picture page and says what to do; disarming goes back quietly.
    void arm_data()
    {
        // The column names and types must match the QFETCH lines of the test. The log text is
        // compared as a whole, so a change of wording in the window needs the same change here.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("log");
        QTest::newRow("English") << "en"
                                 << "Ready to record. Choose the white balance mode, then press "
                                    "Run and change the values on the right";
        QTest::newRow("Japanese")
            << "ja"
            << QString::fromUtf8("記録の準備ができました。ホワイトバランスのモードを選んでから"
                                 "「実行」を押し、右の値を変えてください");
    }

    void arm()
    {
        QFETCH(QString, language);
        QFETCH(QString, log);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            QCOMPARE(livePage(window), 0);
            window->recButton->click();
            QVERIFY(window->recordingArmed);
            QVERIFY(live(window->recButton));
            QCOMPARE(livePage(window), 1);
            QCOMPARE(lastLogText(window), log);
            // Counted after arming has written its line, so an equal count further down proves
            // that disarming logged nothing.
            const int lines = int(logLines(window).size());
            window->toggleRecording();
            QVERIFY(!window->recordingArmed);
            QVERIFY(!live(window->recButton));
            QCOMPARE(int(logLines(window).size()), lines);
            QVERIFY(!window->recording);
        });
    }

    // Arming waits for the cameras to stand still and is not for preset run mode; disarming
    // too needs them still, but works in preset run mode.
    void armingRules()
    {
        // Nothing in this test advances the clock, so the cue cannot finish by itself and the
        // executor stays in Cueing for the checks. Declared before the app, it is also destroyed
        // after it.
        testing::ManualTime time;
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPointProject());
            Executor *executor = window->executor;

            executor->cue(window->project.presets[0]);
            QCOMPARE(executor->state(), Executor::Cueing);
            window->armRecording(true);
            QVERIFY(!window->recordingArmed);
            executor->stop();
            window->armRecording(true);
            QVERIFY(window->recordingArmed);
            // The window is armed when this cue begins, so the refused disarming must leave both
            // the flag and the button as they were.
            executor->cue(window->project.presets[0]);
            window->armRecording(false);
            QVERIFY(window->recordingArmed);
            QVERIFY(live(window->recButton));

            // Reaches a standing state without playing the cue. Arming and disarming must both
            // work here, not only after a stop.
            executor->assumeReady(window->project.presets[0]);
            window->armRecording(false);
            QVERIFY(!window->recordingArmed);
            window->armRecording(true);
            QVERIFY(window->recordingArmed);
            executor->stop();

            // Recording is still armed at this point, which is what allows disarming to be tried
            // first; the arming after it must then be refused.
            window->presetRunMode = true;
            window->armRecording(false);
            QVERIFY(!window->recordingArmed);
            window->armRecording(true);
            QVERIFY(!window->recordingArmed);
            QVERIFY(!live(window->recButton));
            window->presetRunMode = false;
        });
    }

    // The start values are every camera's reported values, online or not.
    void startValues()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            Project project = twoPointProject();
            project.cameras.append(namedCamera(Protocol::ViscaUdp, QStringLiteral("Off")));
            showProject(window, project);
            FakeDriver *stage = driverOf(window, project.cameras[0].id);
            FakeDriver *off = driverOf(window, project.cameras[1].id);
            // Tilt is left out on purpose: a channel the camera never reported must come out as
            // NaN, not as 0.
            report(stage, {{Pan, 12}, {Saturation, 110}});
            report(off, {{Hue, 9}});
            // Goes offline only after reporting, so the start values must come from what was last
            // reported.
            off->goOnline(false);
            // A leftover sample from an earlier recording; starting a new one must clear it, or
            // old points would mix with the new ones.
            window->recordedSamples[project.cameras[0].id][Saturation] = {QPointF(1, 2)};

            window->startRecording();
            QVERIFY(window->recording);
            QVERIFY(window->livePanel->isRecording());
            QVERIFY(window->recordedSamples.isEmpty());
            QCOMPARE(window->recordingStartValues.size(), 2);
            const auto first = window->recordingStartValues.value(project.cameras[0].id);
            QCOMPARE(first[Pan], 12.0);
            QCOMPARE(first[Saturation], 110.0);
            // NaN is not equal even to itself, hence isnan instead of a comparison.
            QVERIFY(std::isnan(first[Tilt]));
            QCOMPARE(window->recordingStartValues.value(project.cameras[1].id)[Hue], 9.0);
        });
    }

    // A whole run: the touched channel is the operator's from the touch on, its changes become
    // the preset's automation, and the run's end (however it ends) finishes the recording.
    void fullRun_data()
    {
        // Both "settle" and "stop" keep the final settle switched on; only "idle" turns it off.
        // "stop" ends the run at about 2.5 s of the 4 s move.
        QTest::addColumn<QString>("ending");
        QTest::newRow("settle at the end") << "settle";
        QTest::newRow("no final settle") << "idle";
        QTest::newRow("stopped halfway") << "stop";
    }

    void fullRun()
    {
        QFETCH(QString, ending);
        testing::ManualTime time;
        AppFixture app;
        LookSimCameras sims(app);
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(Protocol::Simulator, QStringLiteral("Stage"));
            Preset preset = presetOf(QStringLiteral("Opening"), {movingTrack(camera.id)});
            preset.finalSettle = ending != "idle";
            showProject(window, {{camera}, {preset}});
            // touch() works on the panel's driver, so this camera has to be the one shown.
            window->showCamera(camera.id);
            LookSim *sim = sims.made.last();
            QVERIFY(sim->online);
            // Cleared after loading the project, so that the check at the end can only be met by
            // the run and its recording.
            window->modified = false;

            window->armRecording(true);
            window->runAction->trigger();
            // The run passes through other states before Running, and recording is expected to be
            // on once Running is reached.
            QVERIFY(time.advanceUntil(
                [&] { return window->executor->state() == Executor::Running; }, 30));
            QVERIFY(window->recording);
            QCOMPARE(window->stateLabel->text(), QStringLiteral("● Recording"));
            QVERIFY(window->livePanel->isRecording());

            QVERIFY(runUntil(time, window, 1.0));
            // The move itself was sending the channel until now.
            QVERIFY(!sim->looksOf(Saturation).isEmpty());
            touch(window, Saturation, 180);
            // Taken after the touch, so the 180 it sent lies before this index. Taken earlier, the
            // list below would be 180, 160.
            const int touched = int(sim->looks.size());
            QVERIFY(runUntil(time, window, 2.0));
            touch(window, Saturation, 160);
            if (ending == "stop") {
                QVERIFY(runUntil(time, window, 2.5));
                window->stopAction->trigger();
            }
            // Waits for the recording first and for Idle second, because with a final settle the
            // recording already ends at Settling while the cameras are still busy.
            QVERIFY(time.advanceUntil([&] { return !window->recording; }, 30));
            QVERIFY(
                time.advanceUntil([&] { return window->executor->state() == Executor::Idle; }, 30));

            // No saturation from the move after the touch: only the operator's second value.
            QList<double> after;
            // Reads up to Idle, so the rest of the move and any settling are covered too: neither
            // may send saturation.
            for (int i = touched; i < sim->looks.size(); ++i) {
                if (sim->looks[i].first == Saturation)
                    after.append(sim->looks[i].second);
            }
            QCOMPARE(after, QList<double>{160});

            const Track &track = window->project.presets[0].tracks[0];
            const QList<QPointF> &automation = track.automation[Saturation];
            QVERIFY(!automation.isEmpty());
            // In each point x is the time in the run and y the value. The last one has to hold the
            // operator's second value, 160.
            QVERIFY(std::abs(automation.last().y() - 160) < 0.5);
            // Smoothed and thinned out, so within a couple of steps.
            QVERIFY(std::abs(track.valueAt(1.6)[Saturation] - 180) < 2);
            QVERIFY(track.enabled[Saturation]);
            QVERIFY(logLines(window).join('\n').contains(
                QStringLiteral("Recorded: Saturation. Run the preset to repeat it")));
            QVERIFY(window->modified);
            QVERIFY(!window->recordingArmed);
            QVERIFY(!live(window->recButton));
            QVERIFY(!window->livePanel->isRecording());
            QVERIFY(window->recordedSamples.isEmpty());
        });
    }

    // Only the states that end a run (Idle, Settling) finish a recording; the others leave it
    // collecting.
    void finishingStates_data()
    {
        // The state travels as a plain int and is cast back in the test, which spares registering
        // the enum as a meta type.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("finished");
        QTest::newRow("Idle") << int(Executor::Idle) << true;
        QTest::newRow("Settling") << int(Executor::Settling) << true;
        QTest::newRow("Cueing") << int(Executor::Cueing) << false;
        QTest::newRow("Ready") << int(Executor::Ready) << false;
        QTest::newRow("Following") << int(Executor::Following) << false;
    }

    void finishingStates()
    {
        QFETCH(int, state);
        QFETCH(bool, finished);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPointProject());
            const QString id = window->project.cameras[0].id;
            window->armRecording(true);
            window->startRecording();
            // Planted by hand, since no run takes place. Without a sample the automation would
            // stay empty in every row and the last check could not tell the states apart.
            window->recordedSamples[id][Saturation] = {QPointF(1, 120)};
            // Hands the state straight to the window while the executor itself stays where it is,
            // so each state is tested alone.
            window->showExecutorState(Executor::State(state));
            QCOMPARE(window->recording, !finished);
            QCOMPARE(window->recordingArmed, !finished);
            QCOMPARE(window->livePanel->isRecording(), !finished);
            QCOMPARE(window->project.presets[0].tracks[0].automation[Saturation].isEmpty(),
                     !finished);
        });
    }

    // Samples of a camera whose driver went away during the run are kept in its track.
    void driverRemovedDuringRun()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            showProject(window, twoPointProject());
            const QString id = window->project.cameras[0].id;
            window->armRecording(true);
            window->startRecording();
            // Samples are keyed by camera id, not by driver, which is how they can outlast the
            // driver removed on the next line.
            window->recordedSamples[id][Hue] = {QPointF(1, 3), QPointF(2, 9)};
            window->removeDriver(id);
            // Taken after the removal, so only lines logged by finishing the recording are
            // searched.
            const int from = int(logLines(window).size());
            window->finishRecording();
            QVERIFY(!window->project.presets[0].tracks[0].automation[Hue].isEmpty());
            QVERIFY(logSince(window, from)
                        .contains(QStringLiteral("Recorded: Hue. Run the preset to repeat it")));
            QVERIFY(window->modified);
        });
    }

    // A run without a touch records nothing and changes nothing.
    void nothingRecorded()
    {
        // The track's own move changes saturation throughout this run. That must not count as a
        // recording, since only touches do.
        testing::ManualTime time;
        AppFixture app;
        LookSimCameras sims(app);
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(Protocol::Simulator, QStringLiteral("Stage"));
            showProject(window, {{camera},
                                 {presetOf(QStringLiteral("Opening"), {movingTrack(camera.id)})}});
            const Project before = window->project;
            window->modified = false;
            window->armRecording(true);
            const int from = int(logLines(window).size());
            window->runAction->trigger();
            // Waiting for Running first matters: the executor may be Idle before the run gets
            // going, and the wait for Idle below could then succeed at once.
            QVERIFY(time.advanceUntil(
                [&] { return window->executor->state() == Executor::Running; }, 30));
            QVERIFY(
                time.advanceUntil([&] { return window->executor->state() == Executor::Idle; }, 30));
            QVERIFY(logSince(window, from)
                        .contains(QStringLiteral("Nothing was changed, so nothing was recorded")));
            QVERIFY(!window->modified);
            QVERIFY(!window->recordingArmed);
            QVERIFY(!live(window->recButton));
            QVERIFY(window->project.presets[0].tracks[0].automation[Saturation].isEmpty());
            QCOMPARE(window->stateLabel->text(), QStringLiteral("Standby"));
        });
    }

    // Each camera's touches go to its own track, in the order of the tracks; a camera without a
    // track in the preset loses them.
    void twoCameras_data()
    {
        // The expected text lists Brightness before Saturation although saturation is touched
        // first, because the names follow the order of the tracks.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("log");
        QTest::newRow("English") << "en"
                                 << "Recorded: Brightness, Saturation. Run the preset to repeat it";
        QTest::newRow("Japanese")
            << "ja"
            << QString::fromUtf8("記録しました：明るさ・彩度。プリセットを実行すると同じように"
                                 "変わります");
    }

    void twoCameras()
    {
        QFETCH(QString, language);
        QFETCH(QString, log);
        testing::ManualTime time;
        AppFixture app(language);
        LookSimCameras sims(app);
        app.runWindow([&](MainWindow *window) {
            const CameraConfig a = namedCamera(Protocol::Simulator, QStringLiteral("A"));
            const CameraConfig b = namedCamera(Protocol::Simulator, QStringLiteral("B"));
            const CameraConfig c = namedCamera(Protocol::Simulator, QStringLiteral("C"));
            // B comes first in the preset, A's touch comes first in time.
            Track trackB = movingTrack(b.id);
            trackB.enabled[Saturation] = false;
            // B's track is index 0 and A's is index 1, the reverse of the camera list. C is in the
            // project but gets no track.
            showProject(
                window,
                {{a, b, c}, {presetOf(QStringLiteral("Opening"), {trackB, movingTrack(a.id)})}});
            window->showCamera(a.id);
            window->armRecording(true);
            window->runAction->trigger();
            QVERIFY(time.advanceUntil(
                [&] { return window->executor->state() == Executor::Running; }, 30));
            QVERIFY(runUntil(time, window, 1.0));
            touch(window, Saturation, 170);
            // Switches the panel in the middle of the run. Samples already taken for A must stay
            // with A, and the next touch must reach B.
            window->showCamera(b.id);
            QCOMPARE(window->livePanel->driver(), window->drivers.value(b.id));
            QVERIFY(runUntil(time, window, 1.5));
            touch(window, Brightness, 40);
            // C's hue has nowhere to go. The expected log also proves it was dropped, as Hue in
            // the list would break the match.
            window->showCamera(c.id);
            touch(window, Hue, 20);
            const int from = int(logLines(window).size());
            QVERIFY(
                time.advanceUntil([&] { return window->executor->state() == Executor::Idle; }, 30));

            const Preset &preset = window->project.presets[0];
            // Checks both directions: each track has its own camera's channel and nothing of the
            // other's, so a mix-up of cameras cannot pass.
            QVERIFY(preset.tracks[1].automation[Saturation].size() > 0);
            QVERIFY(preset.tracks[1].automation[Brightness].isEmpty());
            QVERIFY(preset.tracks[0].automation[Brightness].size() > 0);
            QVERIFY(preset.tracks[0].automation[Saturation].isEmpty());
            // Brightness was not part of B's move; the recording brought it in.
            QVERIFY(preset.tracks[0].enabled[Brightness]);
            QVERIFY(logSince(window, from).contains(log));
            QVERIFY(window->modified);
        });
    }
};

// Supplies main() with the Qt application the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
