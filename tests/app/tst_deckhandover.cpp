/*
 * Checks how a jog from the deck gives way when something else takes the camera over, and how the
 * deck's run keys reach the window. One table pairs a way of starting a jog with a command that
 * ends it, and one test body plays each pair and reads the order of the fake camera's calls. A
 * second test walks the run keys through executor states and modes, returning to idle with "stop"
 * between moves. The third opens a blocker and checks that "stop" still acts while "go" and "cue"
 * do not.
 */
#include "app/mainwindow.h"
#include "drivers/clocktimer.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/deckscene.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QtTest>

#include <algorithm>

using namespace kr;
using namespace kr::test;

class TestDeckHandover : public QObject
{
    Q_OBJECT

private slots:
    void jogEndsFirst_data()
    {
        // The jog column holds the test's own words. In the command column "go", "cue", "reverse"
        // and "quick2" are sent as deck keys as they stand; the others select a branch in the test
        // body.
        QTest::addColumn<QString>("jog");
        QTest::addColumn<QString>("command");
        const auto row = [](const char *name, const char *jog, const char *command) {
            QTest::newRow(name) << QString::fromUtf8(jog) << QString::fromUtf8(command);
        };
        row("deck go", "key", "go");
        row("deck go during a dial jog", "dial", "go");
        row("deck cue", "key", "cue");
        row("deck reverse", "key", "reverse");
        row("next step of run mode", "key", "runModeStep");
        row("touch to move", "key", "touch");
        row("calibration", "key", "calibrate");
        row("another live camera", "key", "otherCamera");
        row("the live camera removed", "key", "removeCamera");
        row("quick position", "key", "quick2");
        row("go to point", "key", "goToKey");
        row("zoom jog, deck go", "zoom", "go");
    }

    // Hold a move key and hand the camera over: the stop reaches the camera before anything of
    // what it is handed to, and the key's release later sends nothing that could cancel that.
    void jogEndsFirst()
    {
        QFETCH(QString, jog);
        QFETCH(QString, command);
        // Only the axes the jog set moving get a stop.
        const QString stop = jog == QLatin1String("zoom") ? QStringLiteral("driveZoom 0")
                                                          : QStringLiteral("drivePanTilt 0 0");
        testing::ManualTime time;
        AppFixture app;
        // The question is answered with Yes so that the calibration starts. The "Calibrating"
        // window gets an answer that does nothing, so the test does not close it.
        app.answers.on("Calibrate", DialogAnswerer::press(QMessageBox::Yes));
        app.answers.on(
            "Calibrating", [](QWidget *) {}, -1);
        onDeckProject(app, [&](MainWindow *window, FakeDriver *centre) {
            // Kept for the release at the end. In the dial row this key was never pressed, and its
            // late release must be just as harmless.
            const QString key =
                jog == QLatin1String("zoom") ? QStringLiteral("zoomIn") : QStringLiteral("panLeft");
            if (jog == QLatin1String("dial"))
                window->deckDialTurned(QStringLiteral("ch0"), -1);
            else
                window->deckKeyEvent(key, true);
            // A jog in progress is known by its key name, for a dial too.
            QVERIFY(!window->jogKey.isEmpty());
            // Taken after the jog's own drive, so the first moving call after the mark is the one
            // the handover caused.
            const int mark = int(centre->calls.size());

            // Run mode is switched on directly, then "go" arrives as the mode's next step rather
            // than as a plain run.
            if (command == QLatin1String("runModeStep")) {
                window->setPresetRunMode(true);
                QVERIFY(window->presetRunMode);
                window->deckKeyEvent(QStringLiteral("go"), true);
            } else if (command == QLatin1String("touch")) {
                // Touch mode alone moves nothing; it is the touch on the timeline at 1.0 that
                // takes the camera over.
                window->setTouchMode(true);
                emit window->timeline->touchStarted(1.0);
            } else if (command == QLatin1String("calibrate")) {
                window->calibrate();
                QVERIFY(window->calibrating);
            } else if (command == QLatin1String("otherCamera")) {
                window->cameraList->setCurrentRow(0);
                QCOMPARE(window->liveCameraIndex(), 0);
            } else if (command == QLatin1String("removeCamera")) {
                window->removeDriver(window->project.cameras[1].id);
            } else if (command == QLatin1String("goToKey")) {
                window->goToKey(1, 1); // "Centre" in "Interview", its end point
            } else {
                window->deckKeyEvent(command, true);
            }

            // A follow and a calibration send their first commands on their own clocks.
            time.advance(0.2);
            // Questions to the camera (the window's 250 ms poll, which a busy machine can let
            // fire while the calibration's question box is open) move nothing.
            const QStringList after = centre->calls.mid(mark);
            const auto moving = std::find_if(after.begin(), after.end(), [](const QString &call) {
                return !call.startsWith(QLatin1String("request"));
            });
            QVERIFY2(moving != after.end(), "the camera got nothing");
            // The order matters: a stop that came after the new command would cancel the new move.
            QCOMPARE(*moving, stop);
            // In these two rows the camera is let go rather than given a new job, so nothing has
            // to follow the stop.
            if (command != QLatin1String("otherCamera") && command != QLatin1String("removeCamera"))
                QVERIFY2(after.size() > 1, "the camera was not handed over");
            QVERIFY(window->jogKey.isEmpty());
            // A timer left running could later send a stop into the movement that has taken over.
            QVERIFY(!window->jogTimer->isActive());

            const int handed = int(centre->calls.size());
            window->deckKeyEvent(key, false);
            // The hand lifts from the key after the handover. Since the jog is already closed,
            // this release must find nothing to stop.
            QCOMPARE(centre->calls.mid(handed), QStringList());
            // Nothing of the jog reached the camera that is live now, either.
            if (command == QLatin1String("otherCamera"))
                QCOMPARE(driverAt(window, 0)->drives(), QStringList());
            window->calibrating = false;
        });
    }

    // The run keys trigger the window's actions, which decide themselves.
    void runKeys()
    {
        testing::ManualTime time;
        AppFixture app;
        onDeckProject(app, [&](MainWindow *window, FakeDriver *) {
            window->deckKeyEvent(QStringLiteral("go"), true);
            QCOMPARE(lastLogText(window), QStringLiteral("Running \"Interview\""));
            // The log already says running, but the camera is not at the start of the preset yet,
            // so the executor cues first.
            QCOMPARE(window->executor->state(), Executor::Cueing);
            window->deckKeyEvent(QStringLiteral("stop"), true);
            QCOMPARE(lastLogText(window), QStringLiteral("Stopped"));
            QCOMPARE(window->executor->state(), Executor::Idle);

            window->deckKeyEvent(QStringLiteral("cue"), true);
            QCOMPARE(lastLogText(window), QStringLiteral("Moving to the start of \"Interview\""));
            // Each command is ended before the next, so that it is judged from an idle executor.
            window->deckKeyEvent(QStringLiteral("stop"), true);

            // Reverse next is for preset run mode only: its action is disabled.
            const int lines = int(logLines(window).size());
            // Triggering a disabled QAction does nothing, so the line count stays as it was.
            window->deckKeyEvent(QStringLiteral("reverseNext"), true);
            QCOMPARE(logLines(window).size(), lines);
            window->deckKeyEvent(QStringLiteral("reverse"), true);
            QCOMPARE(lastLogText(window), QStringLiteral("Reversing \"Interview\""));
            window->deckKeyEvent(QStringLiteral("stop"), true);

            window->deckKeyEvent(QStringLiteral("touch"), true);
            QVERIFY(window->touchMode);
            window->deckKeyEvent(QStringLiteral("touch"), true);
            QVERIFY(!window->touchMode);

            window->deckKeyEvent(QStringLiteral("runMode"), true);
            QVERIFY(window->presetRunMode);
            // In run mode "go" is the next step: the first one goes to the start.
            window->deckKeyEvent(QStringLiteral("go"), true);
            QCOMPARE(window->executor->state(), Executor::Cueing);
            // The state alone would look the same as for the plain "go" above. The flag tells that
            // this step ends at the start and no run follows by itself.
            QVERIFY(!window->executor->runPending());
            window->deckKeyEvent(QStringLiteral("stop"), true);
            window->deckKeyEvent(QStringLiteral("runMode"), true);
            QVERIFY(!window->presetRunMode);
        });
    }

    void stopAlwaysWorks_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("calibration") << "calibrating";
        QTest::newRow("modal window") << "modal";
        QTest::newRow("popup menu") << "popup";
    }

    // "stop" acts whatever is open; "go" waits.
    void stopAlwaysWorks()
    {
        QFETCH(QString, blocker);
        testing::ManualTime time;
        AppFixture app;
        app.answers.on("Calibrate", DialogAnswerer::press(QMessageBox::Yes));
        app.answers.on(
            "Calibrating", [](QWidget *) {}, -1);
        // Stopping the calibration brings up this box, which needs an answer for the test to go
        // on.
        app.answers.on("Calibration failed", DialogAnswerer::press(QMessageBox::Ok));
        onDeckProject(app, [&](MainWindow *window, FakeDriver *) {
            // Owns the dialog or menu until the end of this block. Both have the window as their
            // parent, and deleting a child first takes it off its parent, so it is not deleted
            // twice. It stays null for the calibration.
            std::unique_ptr<QWidget> open;
            if (blocker == QLatin1String("calibrating")) {
                window->calibrate();
                QVERIFY(window->calibrating);
            } else if (blocker == QLatin1String("modal")) {
                open = std::make_unique<QDialog>(window);
                open->setWindowModality(Qt::ApplicationModal);
                // show() returns at once where exec() would wait, so the deck keys below can be
                // sent while the dialog is open.
                open->show();
            } else {
                auto *menu = new QMenu(window);
                menu->addAction(QStringLiteral("Delete this point"));
                menu->popup(window->mapToGlobal(QPoint(50, 50)));
                open.reset(menu);
            }
            // Waits until the blocker is really on screen, since one not yet shown would hold
            // nothing back.
            if (open)
                QTRY_VERIFY(open->isVisible());
            const int lines = int(logLines(window).size());
            window->deckKeyEvent(QStringLiteral("go"), true);
            window->deckKeyEvent(QStringLiteral("cue"), true);
            QCOMPARE(window->executor->state(), Executor::Idle);
            // Refused keys leave no line in the log either, so nothing claims a run that did not
            // start.
            QCOMPARE(logLines(window).size(), lines);
            window->deckKeyEvent(QStringLiteral("stop"), true);
            QCOMPARE(lastLogText(window), QStringLiteral("Stopped"));
            // The calibration winds down through the event loop after the stop, so its end is
            // waited for.
            if (blocker == QLatin1String("calibrating"))
                QTRY_VERIFY(!window->calibrating);
        });
    }
};

QTEST_MAIN(TestDeckHandover)
#include "tst_deckhandover.moc"
