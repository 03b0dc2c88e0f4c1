/*
 * Feeds deck keys and dials into the window by name and checks what the live fake camera is told.
 * Move keys and motion dials start a jog that the window remembers by key name, and a release, a
 * pause of the dial or another command ends it. Picture and iris input counts on from a known
 * value, while selection input changes the preset or camera index. The tests share a project that
 * starts on preset 1 and camera 1, compare the drives sent since the last look, and use a manual
 * clock where pauses matter.
 */
#include "app/mainwindow.h"
#include "deck/controller.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/deckfakes.h"
#include "support/deckscene.h"
#include "widgets/livepanel.h"
#include "widgets/quickpanel.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace kr;
using namespace kr::test;

namespace {

// The drive and stop lines the driver got since the last call.
class DriveLog
{
public:
    // Taking once here skips whatever the driver got while the project was set up.
    explicit DriveLog(FakeDriver *driver) : driver(driver) { take(); }
    QStringList take()
    {
        // The driver's list is read whole and cut at the position reached before, so it may only
        // grow while a log is in use.
        const QStringList all = driver->drives();
        const QStringList fresh = all.mid(seen);
        seen = int(all.size());
        return fresh;
    }

private:
    FakeDriver *driver;
    int seen = 0;
};

QStringList lines(const char *a, const char *b = nullptr, const char *c = nullptr,
                  const char *d = nullptr)
{
    QStringList out;
    // Null arguments are skipped, so the unused defaults add no empty lines.
    for (const char *line : {a, b, c, d})
        if (line)
            out << QString::fromUtf8(line);
    return out;
}

// What every jog stop sends: each of the three manual drives of the live panel at rest.
const QStringList stopAfterPan = lines("drivePanTilt 0 0", "driveZoom 0", "driveFocus 0");

// Something that holds deck input back while it is open; null for nothing.
std::unique_ptr<QWidget> openBlocker(MainWindow *window, const QString &kind)
{
    // Shown without exec(), so the caller gets the open dialog back and can go on sending input.
    if (kind == QLatin1String("modal")) {
        auto dialog = std::make_unique<QDialog>(window);
        dialog->setModal(true);
        dialog->show();
        return dialog;
    }
    if (kind == QLatin1String("popup")) {
        auto menu = std::make_unique<QMenu>(window);
        menu->addAction(QStringLiteral("Delete this point"));
        menu->popup(window->mapToGlobal(QPoint(100, 100)));
        return menu;
    }
    // Only the flag is set here; no widget stands for it. The caller gets null and has to clear
    // the flag itself.
    if (kind == QLatin1String("calibrating"))
        window->calibrating = true;
    return nullptr;
}

} // namespace

class TestDeckInput : public QObject
{
    Q_OBJECT

private slots:
    void moveKeys_data()
    {
        // The speeds fit a squared law rounded up: 0.6 squared is 0.36, which gives 8.64 of 24 pan
        // steps, 7.2 of 20 tilt, 2.88 of 8 zoom and 5.76 of 16 focus, so 9, 8, 3 and 6.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("pressed");
        QTest::addColumn<QStringList>("released");
        // Simulated cameras: 24 pan, 20 tilt, 8 zoom and 16 focus steps; keys drive at 0.6.
        QTest::newRow("panLeft") << "panLeft" << lines("drivePanTilt -9 0") << stopAfterPan;
        QTest::newRow("panRight") << "panRight" << lines("drivePanTilt 9 0") << stopAfterPan;
        // Right, up, zooming in and focusing far are positive; their opposites have the same size
        // with a minus.
        QTest::newRow("tiltUp") << "tiltUp" << lines("drivePanTilt 0 8") << stopAfterPan;
        QTest::newRow("tiltDown") << "tiltDown" << lines("drivePanTilt 0 -8") << stopAfterPan;
        // The stop has no pan and tilt line here: that drive repeats nothing unchanged, and it was
        // at rest already. Zoom and focus send their 0 regardless.
        QTest::newRow("zoomIn") << "zoomIn" << lines("driveZoom 3")
                                << lines("driveZoom 0", "driveFocus 0");
        QTest::newRow("zoomOut") << "zoomOut" << lines("driveZoom -3")
                                 << lines("driveZoom 0", "driveFocus 0");
        QTest::newRow("focusFar") << "focusFar" << lines("driveFocus 6")
                                  << lines("driveZoom 0", "driveFocus 0");
        QTest::newRow("focusNear")
            << "focusNear" << lines("driveFocus -6") << lines("driveZoom 0", "driveFocus 0");
    }

    // The camera moves exactly as long as the key is held.
    void moveKeys()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, pressed);
        QFETCH(QStringList, released);
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            DriveLog drives(centre);
            window->deckKeyEvent(key, true);
            QCOMPARE(drives.take(), pressed);
            // The name of the held key is the window's record of the jog. A release is compared
            // with it, so it has to be empty again once the camera has stopped.
            QCOMPARE(window->jogKey, key);
            window->deckKeyEvent(key, false);
            QCOMPARE(drives.take(), released);
            QVERIFY(window->jogKey.isEmpty());
            // A second release, or the release of a key never pressed, sends nothing.
            window->deckKeyEvent(key, false);
            window->deckKeyEvent(QStringLiteral("panRight"), false);
            QCOMPARE(drives.take(), QStringList());
        });
    }

    void anotherMoveKeyStopsTheFirst()
    {
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            DriveLog drives(centre);
            window->deckKeyEvent(QStringLiteral("panLeft"), true);
            window->deckKeyEvent(QStringLiteral("tiltUp"), true);
            // The full stop of the first jog comes before the second one's drive. Without it the
            // camera would keep panning while it tilts.
            QCOMPARE(drives.take(),
                     lines("drivePanTilt -9 0") + stopAfterPan + lines("drivePanTilt 0 8"));
            // The overtaken key is released while the other is held. It no longer matches the
            // remembered jog, so it must not stop the tilt.
            window->deckKeyEvent(QStringLiteral("panLeft"), false);
            QCOMPARE(drives.take(), QStringList());
            QCOMPARE(window->jogKey, QStringLiteral("tiltUp"));
            window->deckKeyEvent(QStringLiteral("tiltUp"), false);
            QCOMPARE(drives.take(), stopAfterPan);
        });
    }

    void guards_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("modal window") << "modal";
        QTest::newRow("popup menu") << "popup";
        QTest::newRow("calibration") << "calibrating";
    }

    // Keys and dials wait while a modal window, a popup or a calibration is open; a held move
    // key still stops when released.
    void guards()
    {
        QFETCH(QString, blocker);
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            // Gives the picture dial a value to count from. Without one the dial might send
            // nothing anyway, and the check that it is held back would prove little.
            centre->report(Saturation, 100);
            DriveLog drives(centre);
            window->deckKeyEvent(QStringLiteral("panLeft"), true);
            QCOMPARE(drives.take(), lines("drivePanTilt -9 0"));

            // The jog has to start first, since no new one can begin once the blocker is open.
            std::unique_ptr<QWidget> open = openBlocker(window, blocker);
            if (open)
                QTRY_VERIFY(open->isVisible());
            // One input of each kind: a move key, selection keys, a picture dial, a motion dial
            // and the preset dial. Taking the move key would show as a stop of the running pan
            // followed by a tilt.
            window->deckKeyEvent(QStringLiteral("tiltUp"), true);
            window->deckKeyEvent(QStringLiteral("presetNext"), true);
            window->deckKeyEvent(QStringLiteral("camera1"), true);
            window->deckDialTurned(QStringLiteral("ch8"), 1);
            window->deckDialTurned(QStringLiteral("ch0"), 1);
            window->deckDialTurned(QStringLiteral("preset"), 1);
            QCOMPARE(drives.take(), QStringList());
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}), QStringList());
            // Index 1 is where the project starts for both, so neither selection has moved.
            QCOMPARE(window->presetIndex, 1);
            QCOMPARE(window->liveCameraIndex(), 1);

            // A release is let through where a press is not; otherwise the camera would go on
            // panning for as long as the dialog stays open.
            window->deckKeyEvent(QStringLiteral("panLeft"), false);
            QCOMPARE(drives.take(), stopAfterPan);
            // Needed for the calibration row, where the flag was set by hand and nothing else ends
            // it.
            window->calibrating = false;
        });
    }

    void pictureDialBase()
    {
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            QSignalSpy touched(window->livePanel, &LivePanel::valueTouched);
            centre->report(Saturation, 100);
            const QString dial = QStringLiteral("ch%1").arg(Saturation);
            // The camera's report lags behind a quick turn: each tick counts from the last one.
            for (int i = 0; i < 3; ++i) {
                // The fake camera goes on reporting 100. Counting from that, each tick would send
                // 110 again; the dial has to build on its own last value to reach 120 and 130.
                window->deckDialTurned(dial, 1);
                // Short enough to count as the same turn; the longer pause further down is not.
                time.advance(0.3);
            }
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}),
                     lines("setLook 8 110", "setLook 8 120", "setLook 8 130"));
            // Each change is also announced by the live panel, with the channel first and the new
            // value second.
            QCOMPARE(touched.size(), 3);
            QCOMPARE(touched.last().at(0).toInt(), int(Saturation));
            QCOMPARE(touched.last().at(1).toDouble(), 130.0);

            // After a pause the report counts again.
            time.advance(2.0);
            window->deckDialTurned(dial, 1);
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}).last(),
                     QStringLiteral("setLook 8 110"));
            // So it does after another channel was turned in between.
            window->deckDialTurned(QStringLiteral("ch%1").arg(Contrast), 1);
            // Two ticks down from the reported 100 give 80. Had the 110 sent before still counted,
            // the result would be 90.
            window->deckDialTurned(dial, -2);
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}).last(),
                     QStringLiteral("setLook 8 80"));

            // Clamped into the camera's range.
            centre->setRange(Saturation, 60, 125);
            // The pause makes the new report of 120 the base. Three ticks would lead to 150, which
            // the range cuts to 125.
            time.advance(2.0);
            centre->report(Saturation, 120);
            window->deckDialTurned(dial, 3);
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}).last(),
                     QStringLiteral("setLook 8 125"));

            // A channel the camera does not have is left alone.
            const int sent = int(centre->calls.size());
            centre->config.unsupported[Saturation] = true;
            window->deckDialTurned(dial, 1);
            // The whole call list is compared, so the tick may not send even a command of another
            // kind.
            QCOMPARE(centre->calls.size(), sent);
        });
    }

    void irisDial()
    {
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            QSignalSpy touched(window->livePanel, &LivePanel::valueTouched);
            // No iris to count from: nothing at all.
            window->deckDialTurned(QStringLiteral("ch4"), 1);
            window->deckKeyEvent(QStringLiteral("irisUp"), true);
            QCOMPARE(centre->callsOf({QStringLiteral("setIris")}), QStringList());
            // A value that was not sent must not be announced as touched either.
            QCOMPARE(touched.size(), 0);

            centre->report(Iris, 5);
            // From the reported 5 each press moves the iris by one and follows on from the press
            // before, without waiting for a new report: 6, 7 and back to 6.
            window->deckKeyEvent(QStringLiteral("irisUp"), true);
            window->deckKeyEvent(QStringLiteral("irisUp"), true);
            window->deckKeyEvent(QStringLiteral("irisDown"), true);
            QCOMPARE(centre->callsOf({QStringLiteral("setIris")}),
                     lines("setIris 6", "setIris 7", "setIris 6"));
            QCOMPARE(touched.size(), 3);
        });
    }

    // While a run records automation, picture dials still work; motion dials never do.
    void picturesWhileRunning()
    {
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            centre->report(Saturation, 100);
            window->executor->run(window->project.presets[1]);
            // Reports the camera at the preset's start, so that the executor leaves its cue and
            // really runs.
            reportStart(window);
            QCOMPARE(window->executor->state(), Executor::Running);
            DriveLog drives(centre);
            // Without recording, the run owns the camera, and both dials are ignored.
            window->deckDialTurned(QStringLiteral("ch8"), 1);
            window->deckDialTurned(QStringLiteral("ch0"), 1);
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}), QStringList());
            // The flag is set by hand, so that nothing but the recording state differs from the
            // two refused turns above.
            window->recording = true;
            window->deckDialTurned(QStringLiteral("ch8"), 1);
            window->deckDialTurned(QStringLiteral("ch0"), 1);
            // Just the picture dial gets through. The motion dial would fight the run for the same
            // axes.
            QCOMPARE(centre->callsOf({QStringLiteral("setLook")}), lines("setLook 8 110"));
            QVERIFY(window->jogKey.isEmpty());
            window->recording = false;
            window->executor->stop();
        });
    }

    void motionDial_data()
    {
        // The key column is the name the jog is remembered by. A dial uses the move key of the
        // same direction, which is how keys and dials take over from each other.
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("key");
        // Speed 0.25 + 0.15 per tick, at most 1; the live panel's law squares it.
        QTest::newRow("pan, 1 tick right") << 0 << 1 << "drivePanTilt 4 0"
                                           << "panRight";
        // 0.25 + 3 * 0.15 is 0.7, squared 0.49, and 0.49 * 24 is 11.76, sent as 12. One tick gives
        // 0.4, squared 0.16, so 3.84 is sent as 4.
        QTest::newRow("pan, 3 ticks") << 0 << 3 << "drivePanTilt 12 0"
                                      << "panRight";
        QTest::newRow("pan, 5 ticks: full speed") << 0 << 5 << "drivePanTilt 24 0"
                                                  << "panRight";
        // Nine ticks would come to 1.6 and are held at 1, the speed already reached with five. The
        // sign comes from the direction alone.
        QTest::newRow("pan, 9 ticks left") << 0 << -9 << "drivePanTilt -24 0"
                                           << "panLeft";
        // This row shows that steps are rounded up and not to the nearest: 0.55 squared is 0.3025,
        // and 6.05 of 20 steps are sent as 7.
        QTest::newRow("tilt, 2 ticks down") << 1 << -2 << "drivePanTilt 0 -7"
                                            << "tiltDown";
        QTest::newRow("tilt, 1 tick up") << 1 << 1 << "drivePanTilt 0 4"
                                         << "tiltUp";
        // The lever is the speed in hundredths: 0.7 is 70, and 0.49 * 8 is 3.92, sent as 4.
        QTest::newRow("zoom, 3 ticks: lever 70") << 2 << 3 << "driveZoom 4"
                                                 << "zoomIn";
        QTest::newRow("zoom, 5 ticks out: lever 100") << 2 << -5 << "driveZoom -8"
                                                      << "zoomOut";
        QTest::newRow("focus, 3 ticks far") << 3 << 3 << "driveFocus 8"
                                            << "focusFar";
        QTest::newRow("focus, 5 ticks near") << 3 << -5 << "driveFocus -16"
                                             << "focusNear";
    }

    // A motion dial drives while ticks keep coming and stops 180 ms after the last one.
    void motionDial()
    {
        QFETCH(int, ch);
        QFETCH(int, steps);
        QFETCH(QString, drive);
        QFETCH(QString, key);
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            DriveLog drives(centre);
            const QString dial = QStringLiteral("ch%1").arg(ch);
            window->deckDialTurned(dial, steps);
            QCOMPARE(drives.take(), QStringList{drive});
            QCOMPARE(window->jogKey, key);
            // Two more turns 0.1 s apart put the last one 0.2 s after the first. A stop time
            // counted from the first tick would already have passed, so this proves that each tick
            // moves it on.
            for (int i = 0; i < 2; ++i) {
                time.advance(0.1);
                window->deckDialTurned(dial, steps);
            }
            // Pan and tilt send a step only when it changes, zoom and focus every time.
            const QStringList repeated = ch <= Tilt ? QStringList() : QStringList({drive, drive});
            QCOMPARE(drives.take(), repeated);
            // One millisecond short of the stop time: the jog must still be held and nothing sent.
            time.advance(0.179);
            QCOMPARE(window->jogKey, key);
            QCOMPARE(drives.take(), QStringList());
            // Now 181 ms after the last tick, just past the limit.
            time.advance(0.002);
            QVERIFY(window->jogKey.isEmpty());
            // As with the keys, a stop after zoom or focus has no pan and tilt line, because that
            // drive never left rest.
            const QStringList stop =
                ch <= Tilt ? stopAfterPan : lines("driveZoom 0", "driveFocus 0");
            QCOMPARE(drives.take(), stop);
        });
    }

    void motionDialTurnsBack()
    {
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            DriveLog drives(centre);
            window->deckDialTurned(QStringLiteral("ch0"), 1);
            // A faster turn the same way changes the speed directly, with no stop in between that
            // would make the camera jerk.
            window->deckDialTurned(QStringLiteral("ch0"), 3);
            QCOMPARE(drives.take(), lines("drivePanTilt 4 0", "drivePanTilt 12 0"));
            // Turning back changes the jog from "panRight" to "panLeft", so the old one is stopped
            // in full before the new drive.
            window->deckDialTurned(QStringLiteral("ch0"), -1);
            QCOMPARE(drives.take(), stopAfterPan + lines("drivePanTilt -4 0"));
            // A move key takes over from the dial; the dial's stop time no longer applies.
            window->deckKeyEvent(QStringLiteral("panRight"), true);
            // Well past the dial's 180 ms. If its timer were still running, it would end the jog
            // of the held key.
            time.advance(1.0);
            QCOMPARE(window->jogKey, QStringLiteral("panRight"));
            QCOMPARE(drives.take(), stopAfterPan + lines("drivePanTilt 9 0"));
        });
    }

    void presetAndCameraDials_data()
    {
        QTest::addColumn<QString>("dial");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("camera");
        // A preset without a track of the live camera shows its own first camera.
        QTest::newRow("preset +1") << "preset" << 1 << 2 << 0;
        // The project starts on preset 1, and 2 is the highest index. A large turn ends at the
        // edge instead of being refused or wrapping round.
        QTest::newRow("preset +5, clamped") << "preset" << 5 << 2 << 0;
        QTest::newRow("preset -5, clamped") << "preset" << -5 << 0 << 0;
        // Turning to another camera leaves the preset alone, while a preset turn may change the
        // camera, as the rows above show.
        QTest::newRow("camera +1") << "camera" << 1 << 1 << 2;
        QTest::newRow("camera -7, clamped") << "camera" << -7 << 1 << 0;
        // Zero steps must leave both as they are, and not be taken for a step in either direction.
        QTest::newRow("no turn") << "camera" << 0 << 1 << 1;
    }

    void presetAndCameraDials()
    {
        QFETCH(QString, dial);
        QFETCH(int, steps);
        QFETCH(int, preset);
        QFETCH(int, camera);
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *) {
            window->deckDialTurned(dial, steps);
            QCOMPARE(window->presetIndex, preset);
            QCOMPARE(window->liveCameraIndex(), camera);
        });
    }

    // Bounds hold with nothing to choose from.
    void emptyProjectDials()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            window->project = Project();
            window->applyProject();
            // -1 stands for no camera. With an empty list it is also what size - 1 gives, so
            // clamping has no valid index to offer.
            QCOMPARE(window->liveCameraIndex(), -1);
            for (const char *dial : {"camera", "preset", "ch0", "ch8"}) {
                // Both directions are tried, as each runs into its own bound: a tick up must not
                // turn -1 into 0, and a tick down must not go below -1.
                window->deckDialTurned(QLatin1String(dial), 3);
                window->deckDialTurned(QLatin1String(dial), -3);
            }
            // These names cover stepping, direct selection, a jog and camera commands, which would
            // all need an entry or a driver that is not there.
            for (const char *key : {"cameraNext", "cameraPrev", "camera1", "presetNext",
                                    "presetPrev", "preset1", "panLeft", "home", "irisUp"})
                window->deckKeyEvent(QLatin1String(key), true);
            QCOMPARE(window->presetIndex, -1);
            QCOMPARE(window->liveCameraIndex(), -1);
            QVERIFY(window->jogKey.isEmpty());
        });
    }

    void selectionKeys()
    {
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *) {
            // Key names count from 1 and indices from 0, so "preset3" selects index 2.
            window->deckKeyEvent(QStringLiteral("preset3"), true);
            QCOMPARE(window->presetIndex, 2);
            // Already on the last preset: the key stays there and does not wrap to the first.
            window->deckKeyEvent(QStringLiteral("presetNext"), true);
            QCOMPARE(window->presetIndex, 2);
            window->deckKeyEvent(QStringLiteral("presetPrev"), true);
            QCOMPARE(window->presetIndex, 1);
            // A number without a preset is ignored, not clamped to the last one as a dial turn
            // would be.
            window->deckKeyEvent(QStringLiteral("preset9"), true);
            QCOMPARE(window->presetIndex, 1);

            window->deckKeyEvent(QStringLiteral("camera1"), true);
            QCOMPARE(window->liveCameraIndex(), 0);
            window->deckKeyEvent(QStringLiteral("cameraNext"), true);
            QCOMPARE(window->liveCameraIndex(), 1);
            // The list in the window has to show the same choice as the live camera index.
            QCOMPARE(window->cameraList->currentRow(), 1);
            // The highest camera index here is 2, so there is no fourth camera and the choice
            // stays.
            window->deckKeyEvent(QStringLiteral("camera4"), true);
            QCOMPARE(window->liveCameraIndex(), 1);

            // Another camera is refused while a jog runs, so its release still meets its camera.
            window->deckKeyEvent(QStringLiteral("panLeft"), true);
            window->deckKeyEvent(QStringLiteral("camera1"), true);
            window->deckKeyEvent(QStringLiteral("cameraPrev"), true);
            window->deckDialTurned(QStringLiteral("camera"), -1);
            QCOMPARE(window->liveCameraIndex(), 1);
            window->deckKeyEvent(QStringLiteral("panLeft"), false);
            // The same key that was refused above works as soon as the jog has ended.
            window->deckKeyEvent(QStringLiteral("cameraPrev"), true);
            QCOMPARE(window->liveCameraIndex(), 0);
        });
    }

    // No preset changes under a moving executor.
    void presetsWaitForTheExecutor()
    {
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *) {
            window->executor->run(window->project.presets[1]);
            // Brings the executor from cueing into a real run by reporting the start position.
            reportStart(window);
            QCOMPARE(window->executor->state(), Executor::Running);
            window->deckKeyEvent(QStringLiteral("preset1"), true);
            window->deckDialTurned(QStringLiteral("preset"), 1);
            QCOMPARE(window->presetIndex, 1);
            // Once stopped, the very key that was refused works again, so it was the state that
            // held it back.
            window->executor->stop();
            window->deckKeyEvent(QStringLiteral("preset1"), true);
            QCOMPARE(window->presetIndex, 0);
        });
    }

    void cameraFunctions()
    {
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            window->deckKeyEvent(QStringLiteral("home"), true);
            window->deckKeyEvent(QStringLiteral("mf"), true);
            window->deckKeyEvent(QStringLiteral("af"), true);
            // "mf" sends 1 and "af" sends 0 to the same command, in the order the keys were
            // pressed.
            QCOMPARE(centre->callsOf({QStringLiteral("home"), QStringLiteral("setManualFocus")}),
                     lines("home", "setManualFocus 1", "setManualFocus 0"));
            // An offline camera gets neither command. The count stays at the three calls made
            // before.
            centre->goOnline(false);
            window->deckKeyEvent(QStringLiteral("home"), true);
            window->deckKeyEvent(QStringLiteral("mf"), true);
            QCOMPARE(
                centre->callsOf({QStringLiteral("home"), QStringLiteral("setManualFocus")}).size(),
                3);

            // A jog still running when the home key goes ends first, or its stop would cancel
            // the home move.
            centre->goOnline(true);
            centre->calls.clear();
            window->deckKeyEvent(QStringLiteral("panLeft"), true);
            window->deckKeyEvent(QStringLiteral("home"), true);
            // The key comes up after the home command. The jog is closed by then, so no second
            // stop may follow and cancel the move.
            window->deckKeyEvent(QStringLiteral("panLeft"), false);
            // The filter leaves out the zoom and focus stops, so that the order of the pan stop
            // and the home move can be read directly.
            QCOMPARE(centre->callsOf({QStringLiteral("drivePanTilt"), QStringLiteral("home")}),
                     lines("drivePanTilt -9 0", "drivePanTilt 0 0", "home"));
        });
    }

    void quickKeys()
    {
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            QuickPanel *quick = window->livePanel->quickPanel();
            window->refreshQuickPanel();

            window->deckKeyEvent(QStringLiteral("quick2"), true);
            QCOMPARE(centre->callsOf({QStringLiteral("gotoPanTilt")}).size(), 1);

            // The store key is a switch: a second press disarms without storing anything.
            window->deckKeyEvent(QStringLiteral("quickStore"), true);
            QVERIFY(quick->isArmed());
            window->deckKeyEvent(QStringLiteral("quickStore"), true);
            QVERIFY(!quick->isArmed());

            // Armed, a number stores there and disarms, even one not used yet.
            window->deckKeyEvent(QStringLiteral("quickStore"), true);
            // The camera has not reported a position, so there is nothing to store. The press
            // still uses up the arming, or the next number pressed to recall a position would
            // overwrite it.
            window->deckKeyEvent(QStringLiteral("quick5"), true);
            QVERIFY(!quick->isArmed());
            QCOMPARE(lastLogText(window), QStringLiteral("Centre has not told its position yet"));
            // Pan, tilt and zoom are enough to store; no focus has been reported at this point.
            centre->report(Pan, 320);
            centre->report(Tilt, -40);
            centre->report(Zoom, 900);
            window->deckKeyEvent(QStringLiteral("quickStore"), true);
            window->deckKeyEvent(QStringLiteral("quick5"), true);
            QCOMPARE(lastLogText(window), QStringLiteral("Centre: quick position 5 stored"));
            // Quick positions are found by their own number, the 5 on the key, and not by an index
            // into the list.
            const QuickPosition *stored = window->project.cameras[1].findQuickPosition(5);
            QVERIFY(stored);
            QCOMPARE(stored->pan, 320.0);
            // Still the one move from "quick2": storing a position must not send the camera
            // anywhere.
            QCOMPARE(centre->callsOf({QStringLiteral("gotoPanTilt")}).size(), 1);
            // The look is asked from the window itself, so no deck has to be plugged in here.
            QCOMPARE(window->deckKeyLook(QStringLiteral("quick5")).background,
                     QColor(20, 133, 122));

            // Unarmed, an unused number goes nowhere.
            window->deckKeyEvent(QStringLiteral("quick7"), true);
            QCOMPARE(centre->callsOf({QStringLiteral("gotoPanTilt")}).size(), 1);
        });
    }

    void addPointKey()
    {
        AppFixture app;
        // The window's own refusals would open a box; none may appear.
        app.answers.patienceMs = 100;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            const auto points = [window] {
                // Counts the points on the live camera's track of the selected preset, read afresh
                // at each call.
                return window->project.presets[1].tracks[1].keys.size();
            };
            // Gives each motion channel from Pan to Focus a value, as a new point is made from
            // what the camera reports.
            for (int ch = Pan; ch <= Focus; ++ch)
                centre->report(ch, 10 * ch);
            QCOMPARE(points(), 2);
            window->deckKeyEvent(QStringLiteral("addPoint"), true);
            QCOMPARE(points(), 3);

            // Not while a point menu is open: its "Delete this point" must still mean its point.
            auto *menu = new QMenu(window);
            menu->addAction(QStringLiteral("Delete this point"));
            menu->popup(window->mapToGlobal(QPoint(50, 50)));
            QTRY_VERIFY(menu->isVisible());
            // Refused while the menu is open. A point added now could shift the others, so the
            // menu's entry might hit the wrong one.
            window->deckKeyEvent(QStringLiteral("addPoint"), true);
            QCOMPARE(points(), 3);
            // The menu has to go before the next checks, or it would be the reason for the
            // refusals there.
            menu->close();
            delete menu;

            // Nor without a camera to read: no box asks about it either.
            centre->goOnline(false);
            window->deckKeyEvent(QStringLiteral("addPoint"), true);
            QCOMPARE(points(), 3);
            // Run mode is switched on before the camera comes back online. That leaves the mode as
            // the one thing that can refuse the next press.
            window->setPresetRunMode(true);
            centre->goOnline(true);
            window->deckKeyEvent(QStringLiteral("addPoint"), true);
            QCOMPARE(points(), 3);
        });
        // Checked once the window has closed, so a box that opened late is caught as well.
        QCOMPARE(app.answers.unexpected, QStringList());
    }

    void settingsDialog()
    {
        AppFixture app;
        // The answer is set up before the action is triggered, since a dialog that waits inside
        // the trigger call could not be closed by code after it.
        app.answers.on(QStringLiteral("Stream Deck"), [&](QWidget *dialog) {
            QVERIFY(qobject_cast<QDialog *>(dialog));
            dialog->close();
        });
        app.runWindow([&](MainWindow *window) {
            findAction(window, QStringLiteral("Stream Deck…"))->trigger();
        });
        // The count proves that the dialog did open; without it a dead menu entry would pass as
        // well.
        QCOMPARE(app.answers.count(QStringLiteral("Stream Deck")), 1);
        QCOMPARE(app.answers.unexpected, QStringList());
    }
};

QTEST_MAIN(TestDeckInput)
#include "tst_deckinput.moc"
