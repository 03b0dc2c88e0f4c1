/*
 * Drives preset run mode, in which one key, Enter, alternates between going to the start of a
 * preset and running it. The tests share a list of four presets built by withPresets and a window
 * whose automatic choice of the next preset is on or off. With it on, the end of a run selects the
 * next preset that has points; with it off, the window waits until the operator picks one.
 * cueAndRun takes one preset through both presses, and runView turns what the window shows into
 * one string, so that whole sequences can be compared as text.
 */
#include "app/mainwindow.h"
#include "drivers/manualtime.h"
#include "support/appfixture.h"
#include "support/runkit.h"
#include "widgets/curveeditor.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace kr;
using namespace kr::test;

namespace {

// Presets A, "Empty" (no points), B and C of 1.5 s on one simulated camera, in a window whose
// automatic choice of the next preset is on or off.
void withPresets(AppFixture &app, bool automatic, const SimulatedBody &body)
{
    // Written before onSimulators brings up the window, so the window starts with it.
    app.setSetting("autoNextPreset", automatic);
    Project project;
    const CameraConfig camera = simCamera("Cam");
    project.cameras = {camera};
    Preset empty = movePreset("Empty", camera.id, 1);
    // The track stays, but without points. This is the preset that the automatic choice has to
    // pass over.
    empty.tracks[0].keys.clear();
    empty.tracks[0].segments.clear();
    // The order fixes the rows used by the tests: A is 0, Empty 1, B 2 and C 3. After A the index
    // therefore goes from 0 to 2.
    project.presets = {movePreset("A", camera.id, 1.5), empty, movePreset("B", camera.id, 1.5, 0),
                       movePreset("C", camera.id, 1.5)};
    onSimulators(app, project, body);
}

// Advances the clock until the executor is in the given state; false means that the limit ran out
// first. The state is looked at before anything else is assumed, so call it after the action that
// leaves the old state.
bool waitFor(testing::ManualTime &time, MainWindow *w, Executor::State state, double limit = 30)
{
    return time.advanceUntil([&] { return w->executor->state() == state; }, limit);
}

// Enter twice: to the start, then the run to its end.
bool cueAndRun(testing::ManualTime &time, MainWindow *w)
{
    w->nextStepAction->trigger();
    if (!waitFor(time, w, Executor::Ready))
        return false;
    // The wait starts from Ready, so Idle cannot be left over from before the run. When it
    // returns, the window has handled "finished" as well: chosenCycle finds the request for a
    // choice in place right afterwards.
    w->nextStepAction->trigger();
    return waitFor(time, w, Executor::Idle);
}

// Selects a preset the way an operator does, through a real click. Item views take mouse events on
// their viewport, and visualItemRect uses the same coordinates. The row has to exist, since item()
// gives null for others.
void clickPreset(MainWindow *w, int row)
{
    QListWidgetItem *item = w->presetList->item(row);
    QTest::mouseClick(w->presetList->viewport(), Qt::LeftButton, {},
                      w->presetList->visualItemRect(item).center());
}

} // namespace

// Each test sets up its own fixture and enters the mode itself, so the tests can run alone or in
// any order. Checks inside a body return from that lambda and not from the slot.
class TestRunMode : public QObject
{
    Q_OBJECT

private slots:
    // With automatic choice: Enter, Enter through every preset with points, then back to the
    // first one; the empty preset is passed over.
    void automaticCycle()
    {
        AppFixture app;
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &time) {
            RunRecorder recorder(w);
            // Puts the test's own snapshots into the recorder's list, so that their place among
            // the state changes is compared too.
            const auto step = [&](const char *what) {
                recorder.lines.append(QStringLiteral("%1 -> %2").arg(what, runView(w)));
            };
            const int from = logCount(w);
            w->runModeAction->trigger();
            step("mode");
            // Three rounds for the three presets with points; Empty takes no press of its own.
            for (int i = 0; i < 3; ++i)
                QVERIFY(cueAndRun(time, w));
            // After the last preset Enter just selects the first one again. Going to its start
            // takes another press.
            w->nextStepAction->trigger();
            step("enter");
            QCOMPARE(w->presetIndex, 0);

            // One line for entering the mode, seven for each of the three presets and one for the
            // last Enter. The line for Idle still names the preset that ran; the selection moves
            // on with "finished", as in Idle with A and finished with B. Neighbouring literals
            // without a comma between them form one entry, so the commas decide where a line ends.
            const QStringList expected = {
                "mode -> Standby [] | Standby (on) [] | Enter: go to the start of A / Next: B",
                "Cueing: Moving to start [busy] | Standby (on) [busy] | Moving to the start: A / "
                "Next: B",
                "Ready: Ready at start [ready] | Run (on) [ready] | Enter: run A / Next: B",
                "Cueing: Moving to start [busy] | Running (on) [] | Moving to the start: A / Next: "
                "B",
                "Running: Running [live] | Running (on) [] | Running: A / Next: B",
                "Settling: Settling at end [busy] | Next standby (on) [] | Running: A / Next: B",
                "Idle: Standby [] | Standby (on) [] | Enter: go to the start of A / Next: B",
                "finished: Standby [] | Next standby (on) [] | Enter: go to the start of B / Next: "
                "C  |  ◀ Reverse: A",
                "Cueing: Moving to start [busy] | Next standby (on) [busy] | Moving to the start: "
                "B / Next: C",
                "Ready: Ready at start [ready] | Next run (on) [ready] | Enter: run B / Next: C",
                "Cueing: Moving to start [busy] | Running (on) [] | Moving to the start: B / Next: "
                "C",
                "Running: Running [live] | Running (on) [] | Running: B / Next: C",
                "Settling: Settling at end [busy] | Next standby (on) [] | Running: B / Next: C",
                "Idle: Standby [] | Next standby (on) [] | Enter: go to the start of B / Next: C",
                "finished: Standby [] | Next standby (on) [] | Enter: go to the start of C / Next: "
                "none (last preset)  |  ◀ Reverse: B",
                "Cueing: Moving to start [busy] | Next standby (on) [busy] | Moving to the start: "
                "C / Next: none (last preset)",
                "Ready: Ready at start [ready] | Next run (on) [ready] | Enter: run C / Next: none "
                "(last preset)",
                "Cueing: Moving to start [busy] | Running (on) [] | Moving to the start: C / Next: "
                "none (last preset)",
                "Running: Running [live] | Running (on) [] | Running: C / Next: none (last preset)",
                // No next preset: settling at the last one offers nothing to stand by for.
                "Settling: Settling at end [busy] | Running (on) [] | Running: C / Next: none "
                "(last preset)",
                "Idle: Standby [] | Next standby (on) [] | Enter: go to the start of C / Next: "
                "none "
                "(last preset)",
                "finished: Standby [] | Back to first (on) [] | All presets have been run / Enter: "
                "back to the first preset",
                "enter -> Standby [] | Next standby (on) [] | Enter: go to the start of A / Next: "
                "B "
                " |  ◀ Reverse: C",
            };
            QCOMPARE(recorder.lines, expected);
            // Empty leaves no trace in the log, and neither does the last Enter: going back to the
            // first preset adds no line after "That was the last preset".
            QCOMPARE(
                logSince(w, from),
                QStringList(
                    {"Preset run mode: Enter goes to the start, Enter again runs the "
                     "preset",
                     "Moving to the start of \"A\"", "Running \"A\"", "The preset has finished",
                     "Next: \"B\". Press Enter to go to its start", "Moving to the start of \"B\"",
                     "Running \"B\"", "The preset has finished",
                     "Next: \"C\". Press Enter to go to its start", "Moving to the start of \"C\"",
                     "Running \"C\"", "The preset has finished", "That was the last preset"}));
        });
    }

    // Without automatic choice the operator picks the next preset in the list.
    void chosenCycle()
    {
        AppFixture app;
        withPresets(app, false, [](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            QVERIFY(cueAndRun(time, w));
            // The Run button is off, since there is nothing it could start before a choice is
            // made.
            QCOMPARE(runView(w), QStringLiteral("Standby [] | Choose next (off) [] | Finished: A / "
                                                "Choose the next preset in the list"));
            QCOMPARE(w->presetIndex, 0);
            const int from = logCount(w);
            // Unlike the button, Enter still answers: it moves nothing and repeats in the log what
            // is expected.
            w->nextStepAction->trigger();
            QCOMPARE(w->executor->state(), Executor::Idle);
            QCOMPARE(logSince(w, from), QStringList({"Choose the next preset in the list"}));

            // Row 2 is B. Choosing it ends the waiting, and the finished A becomes the one on
            // offer to Reverse.
            clickPreset(w, 2);
            QCOMPARE(w->presetIndex, 2);
            QVERIFY(!w->awaitingChoice);
            QCOMPARE(runView(w), QStringLiteral("Standby [] | Next standby (on) [] | Enter: go to "
                                                "the start of B / Next: your choice  |  ◀ "
                                                "Reverse: A"));
            // The cycle starts over with B and ends in the same request for a choice.
            QVERIFY(cueAndRun(time, w));
            QCOMPARE(runView(w), QStringLiteral("Standby [] | Choose next (off) [] | Finished: B / "
                                                "Choose the next preset in the list"));
        });
    }

    // While the cameras cue or run, Enter and the Run button do nothing.
    void enterWhileMoving()
    {
        AppFixture app;
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            w->nextStepAction->trigger();
            QCOMPARE(w->executor->state(), Executor::Cueing);
            int from = logCount(w);
            w->nextStepAction->trigger();
            QCOMPARE(w->executor->state(), Executor::Cueing);
            // Enter during the cue must not be remembered either. A pending run would start by
            // itself on arrival, without the operator asking for it at the start.
            QVERIFY(!w->executor->runPending());
            QCOMPARE(logCount(w), from);

            QVERIFY(waitFor(time, w, Executor::Ready));
            // The button takes the same step as Enter: in Ready it runs the preset.
            w->runButton->click();
            QVERIFY(waitFor(time, w, Executor::Running));
            QCOMPARE(w->runButton->text(), QStringLiteral("Running"));
            // The button stays enabled while running. That matters to the test as well, since
            // click() on a disabled button does nothing and would prove nothing.
            QVERIFY(w->runButton->isEnabled());
            from = logCount(w);
            const double t = w->executor->time();
            w->runButton->click();
            w->nextStepAction->trigger();
            w->runAction->trigger();
            QCOMPARE(w->executor->state(), Executor::Running);
            // No time is advanced between the two readings, so the run has to be exactly where it
            // was after three ways of asking for it.
            QCOMPARE(w->executor->time(), t);
            QCOMPARE(logCount(w), from);
        });
    }

    // Enter while settling at the end: straight to the next start with automatic choice,
    // ignored without it.
    void enterWhileSettling_data()
    {
        QTest::addColumn<bool>("automatic");
        // The same presses are made in both rows; the setting alone decides what the last one
        // does.
        QTest::newRow("automatic") << true;
        QTest::newRow("chosen") << false;
    }

    void enterWhileSettling()
    {
        QFETCH(bool, automatic);
        AppFixture app;
        // Takes the flag by value, so the body does not depend on the variable that QFETCH
        // declares.
        withPresets(app, automatic, [automatic](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            w->nextStepAction->trigger();
            QVERIFY(waitFor(time, w, Executor::Ready));
            w->nextStepAction->trigger();
            QVERIFY(waitFor(time, w, Executor::Settling));
            // Counted while settling, so that the comparison holds just what the following Enter
            // adds.
            const int from = logCount(w);
            w->nextStepAction->trigger();
            if (automatic) {
                QCOMPARE(w->executor->state(), Executor::Cueing);
                // One press does two steps here. It selects B, going from 0 past Empty to 2, and
                // starts the cue to its start, without waiting for A to settle.
                QCOMPARE(w->presetIndex, 2);
                QCOMPARE(w->executor->preset().name, QStringLiteral("B"));
                // Still set during the new cue, so the window treats B as following a run.
                QVERIFY(w->afterRun);
                QCOMPARE(logSince(w, from),
                         QStringList({"Next: \"B\". Press Enter to go to its start",
                                      "Moving to the start of \"B\""}));
            } else {
                QCOMPARE(w->executor->state(), Executor::Settling);
                QCOMPARE(w->presetIndex, 0);
                // Nothing is logged, unlike Enter after the run has ended, which asks for a
                // choice.
                QCOMPARE(logCount(w), from);
            }
        });
    }

    // Reverse in run mode takes back the preset that ran last, although the next one is
    // selected; afterwards that preset stands ready and runs again without a cue.
    void reverseInRunMode()
    {
        AppFixture app;
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            QVERIFY(cueAndRun(time, w));
            // The run of A has already moved the selection to B, so the preset to take back is no
            // longer the selected one.
            QCOMPARE(w->presetIndex, 2);
            QVERIFY(w->reverseButton->isEnabled());
            QVERIFY(w->reverseNextButton->isEnabled());

            RunRecorder recorder(w);
            const int from = logCount(w);
            w->reverseAction->trigger();
            // Reverse moves the selection back to A at once, before the cameras start.
            QCOMPARE(w->presetIndex, 0);
            QVERIFY(waitFor(time, w, Executor::Running));
            QVERIFY(w->reverseButton->property("live").toBool());
            QVERIFY(!w->reverseNextButton->property("live").toBool());
            QVERIFY(waitFor(time, w, Executor::Settling));
            // Settling back at the start of a plain Reverse: Enter waits for the end.
            w->nextStepAction->trigger();
            // The Enter just made is dropped, not kept for later: the run goes on to Ready and no
            // cue follows by itself.
            QCOMPARE(w->executor->state(), Executor::Settling);
            QVERIFY(waitFor(time, w, Executor::Ready));
            // The end differs from that of a forward run. The executor passes through Idle and
            // then stands in Ready, since the cameras are at the start of A, and "finished" comes
            // after that. The Run button stays off until then.
            QCOMPARE(
                recorder.lines,
                QStringList({
                    "Cueing: Moving to end [busy] | Reversing (off) [] | Moving to the "
                    "start: A / Next: the same preset once more",
                    "Running: Reversing [live] | Reversing (off) [] | Reversing: A / Next: "
                    "the same preset once more",
                    "Settling: Settling at start [busy] | Reversing (off) [] | Reversing: A / "
                    "Next: the same preset once more",
                    "Idle: Standby [] | Standby (on) [] | Enter: go to the start of A / Next: B",
                    "Ready: Ready at start [ready] | Run (on) [ready] | Enter: run A / Next: B",
                    "finished: Ready at start [ready] | Run (on) [ready] | Enter: run A / "
                    "Next: B",
                }));
            QCOMPARE(logSince(w, from),
                     QStringList({"Reversing \"A\"", "The cameras are back at the start"}));

            recorder.lines.clear();
            w->nextStepAction->trigger();
            QCOMPARE(w->executor->preset().name, QStringLiteral("A"));
            // The preset given to the executor for the last run was reversed; this one has to be
            // the forward one again.
            QVERIFY(!w->executor->preset().reversed);
            // The limit of 1 in place of the usual 30 is the point of this check: the cameras
            // already stand at the start, so there is no long move before the run.
            QVERIFY(waitFor(time, w, Executor::Running, 1));
        });
    }

    // Reverse next goes back, then chooses the next preset as after a forward run.
    void reverseNextInRunMode()
    {
        AppFixture app;
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            QVERIFY(cueAndRun(time, w));
            const int from = logCount(w);
            w->reverseNextAction->trigger();
            // As with plain Reverse, A is selected again although B was next.
            QCOMPARE(w->presetIndex, 0);
            QVERIFY(waitFor(time, w, Executor::Running));
            // Both buttons start the same movement, so the live flag is what tells the operator
            // which of the two was chosen.
            QVERIFY(w->reverseNextButton->property("live").toBool());
            QVERIFY(!w->reverseButton->property("live").toBool());
            QCOMPARE(runView(w), QStringLiteral("Reversing [live] | Reversing (off) [] | "
                                                "Reversing: A / Next: B"));
            QVERIFY(waitFor(time, w, Executor::Settling));
            // Already offers the next step while settling, where plain Reverse still shows a
            // disabled "Reversing".
            QCOMPARE(w->runButton->text(), QStringLiteral("Next standby"));
            // Ends in Idle and not in Ready: the next preset is B, and the cameras stand at the
            // start of A.
            QVERIFY(waitFor(time, w, Executor::Idle));
            QCOMPARE(w->presetIndex, 2);
            QVERIFY(w->afterRun);
            QCOMPARE(logSince(w, from),
                     QStringList({"Reversing \"A\"", "The cameras are back at the start",
                                  "Next: \"B\". Press Enter to go to its start"}));
            // There is no offer to reverse A at the end of this text, as there is after a forward
            // run, because A has just been taken back.
            QCOMPARE(runView(w), QStringLiteral("Standby [] | Next standby (on) [] | Enter: go to "
                                                "the start of B / Next: C"));
        });
    }

    // Entering the mode needs a preset and stopped cameras; in the mode, touch, preview and
    // camera settings are refused.
    void refusals()
    {
        AppFixture app;
        withPresets(app, true, [&app](MainWindow *w, testing::ManualTime &time) {
            w->goToStart();
            QCOMPARE(w->executor->state(), Executor::Cueing);
            w->runModeAction->trigger();
            QVERIFY(!w->presetRunMode);
            // Triggering a checkable action flips its check mark before the window can refuse.
            // Action and button therefore have to be set back, or they would show a mode that is
            // not on.
            QVERIFY(!w->runModeAction->isChecked());
            QVERIFY(!w->runModeButton->isChecked());
            QCOMPARE(lastLogText(w), QStringLiteral("Preset run mode can be entered once the "
                                                    "cameras have stopped"));
            w->stopAll();
            // Row 1 is Empty, the preset without points.
            w->selectPresetRow(1);

            w->touchAction->trigger();
            QVERIFY(w->touchMode);
            w->runModeButton->click();
            QVERIFY(w->presetRunMode);
            // Touch mode has to be switched off by entering, and its action has to follow.
            QVERIFY(!w->touchMode);
            QVERIFY(!w->touchAction->isChecked());
            // The selected preset starts the mode, even without points.
            QCOMPARE(w->presetIndex, 1);
            // Called directly because the touch controls are disabled in this mode; the method has
            // to refuse on its own and leave the button unchecked.
            w->setTouchMode(true);
            QVERIFY(!w->touchMode);
            QVERIFY(!w->touchButton->isChecked());
            w->togglePreview();
            QVERIFY(!w->previewTimer->isActive());
            w->editCamera();
            // The camera settings would open a dialog, and the fixture has seen none.
            QCOMPARE(app.answers.seen.size(), 0);
            w->runModeAction->trigger();
            QVERIFY(!w->presetRunMode);

            // No preset selected and none with points.
            for (Preset &preset : w->project.presets)
                preset.tracks.clear();
            // A selected preset is enough to enter the mode, as row 1 was above, so the selection
            // has to go as well as the points.
            w->selectPresetRow(-1);
            w->setPresetRunMode(true);
            QVERIFY(!w->presetRunMode);
            QVERIFY(!w->runModeButton->isChecked());
            QCOMPARE(lastLogText(w), QStringLiteral("There is no preset to run"));
            Q_UNUSED(time);
        });
    }

    // What run mode shows, hides, enables and enlarges.
    void controlsByMode()
    {
        AppFixture app;
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &) {
            // The loop below uses isHidden(), which tells whether the widget itself was hidden,
            // whatever the state of its parents.
            const QList<QWidget *> hidden = {w->goToStartButton, w->recButton,  w->previewButton,
                                             w->undoButton,      w->redoButton, w->historyButton};
            const QList<QPushButton *> shown = {w->runButton, w->reverseButton,
                                                w->reverseNextButton, w->stopButton};
            // The second pass with false checks that leaving the mode brings back everything that
            // entering took away.
            for (const bool on : {false, true, false}) {
                w->setPresetRunMode(on);
                QCOMPARE(w->presetRunMode, on);
                for (QWidget *widget : hidden)
                    QCOMPARE(widget->isHidden(), on);
                QCOMPARE(w->reverseNextButton->isHidden(), !on);
                QCOMPARE(w->autoNextBox->isHidden(), !on);
                QCOMPARE(w->runModeBanner->isHidden(), !on);
                // The flag is set on all four buttons, including Reverse next, which exists for
                // the operator in this mode alone.
                for (QPushButton *button : shown)
                    QCOMPARE(button->property("show").toBool(), on);
                // as_const keeps the loop from detaching the list, which a range-for over a
                // non-const Qt container can do.
                for (QWidget *widget : std::as_const(w->editWidgets))
                    QCOMPARE(widget->isEnabled(), !on);
                QCOMPARE(w->curveEditor->isEnabled(), !on);
                QCOMPARE(w->timeline->isEditable(), !on);
                QCOMPARE(w->touchButton->isEnabled(), !on);
                QCOMPARE(w->touchAction->isEnabled(), !on);
                // The opposite of the lines around it: Enter as "next step" works in run mode and
                // nowhere else.
                QCOMPARE(w->nextStepAction->isEnabled(), on);
                QCOMPARE(w->recButton->isEnabled(), !on);
                QCOMPARE(w->previewButton->isEnabled(), !on);
                QCOMPARE(w->runModeAction->isChecked(), on);
                // Nothing has run yet to be reversed.
                QVERIFY(!w->reverseNextAction->isEnabled());
            }
        });
    }

    // The PRESETS list gives up the focus while it is disabled and gets it back afterwards,
    // however often the controls are updated in between.
    void focusReturnsToPresets()
    {
        AppFixture app;
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &time) {
            w->activateWindow();
            // The focus checks need an active window, since focusWidget() is null while no window
            // of the application has the focus.
            QVERIFY(QTest::qWaitForWindowActive(w));
            w->runModeAction->trigger();
            QCOMPARE(QApplication::focusWidget(), w->presetList);
            w->nextStepAction->trigger();
            // A cue of Go to start leaves the list to choose from.
            QVERIFY(w->presetList->isEnabled());
            QVERIFY(waitFor(time, w, Executor::Ready));
            // The run, unlike the cue before it, disables the list. The focus then has to go to a
            // known place, here the timeline, and not to whatever Qt would pick.
            w->nextStepAction->trigger();
            QVERIFY(!w->presetList->isEnabled());
            QCOMPARE(QApplication::focusWidget(), w->timeline);
            QVERIFY(waitFor(time, w, Executor::Running));
            QVERIFY(waitFor(time, w, Executor::Settling));
            // An extra update in the middle. The window must not lose track of the focus it owes
            // to the list just because its controls are refreshed while the list is still
            // disabled.
            w->updateControls();
            QVERIFY(waitFor(time, w, Executor::Idle));
            QVERIFY(w->presetList->isEnabled());
            QCOMPARE(QApplication::focusWidget(), w->presetList);
        });
    }

    // Turning automatic choice on while waiting for a choice chooses; the setting follows.
    void automaticChoiceToggled()
    {
        AppFixture app;
        withPresets(app, false, [&app](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            QVERIFY(cueAndRun(time, w));
            QVERIFY(w->awaitingChoice);
            // The check mark does two things at once: it saves the setting and makes the choice
            // that was being waited for, as if it had been on when A finished.
            w->autoNextBox->setChecked(true);
            QCOMPARE(app.setting("autoNextPreset").toBool(), true);
            QVERIFY(!w->awaitingChoice);
            QCOMPARE(w->presetIndex, 2);
            QCOMPARE(lastLogText(w), QStringLiteral("Next: \"B\". Press Enter to go to its start"));
            // Switching it off again leaves B selected. What changes is the outlook: the preset
            // after B is now "your choice" in place of C.
            w->autoNextBox->setChecked(false);
            QCOMPARE(app.setting("autoNextPreset").toBool(), false);
            QCOMPARE(runView(w), QStringLiteral("Standby [] | Next standby (on) [] | Enter: "
                                                "go to the start of B / Next: your choice  |  "
                                                "◀ Reverse: A"));
        });
    }

    // The bar and the Run button in Japanese.
    void japaneseTexts()
    {
        // Walks the same path as automaticCycle but looks at three moments: the mode just entered,
        // all presets run, and back at the first one.
        AppFixture app(QStringLiteral("ja"));
        withPresets(app, true, [](MainWindow *w, testing::ManualTime &time) {
            w->runModeAction->trigger();
            QCOMPARE(runView(w), QString::fromUtf8("待機中 [] | スタンバイ (on) [] | Enter で"
                                                   "スタート位置へ：A / 次：B"));
            // Runs A, B and C to reach the text for the end of the list.
            for (int i = 0; i < 3; ++i)
                QVERIFY(cueAndRun(time, w));
            QCOMPARE(runView(w), QString::fromUtf8("待機中 [] | 最初に戻る (on) [] | 最後の"
                                                   "プリセットまで終わりました / Enter：最初の"
                                                   "プリセットに戻る"));
            // Back to the first preset; C, which ran last, is still on offer to Reverse.
            w->nextStepAction->trigger();
            QCOMPARE(runView(w), QString::fromUtf8("待機中 [] | 次をスタンバイ (on) [] | "
                                                   "Enter でスタート位置へ：A / 次：B　｜　◀ "
                                                   "リバース：C"));
        });
    }
};

// This test has a main() of its own and so builds into a separate program. The included moc output
// belongs to the class defined above.
QTEST_MAIN(TestRunMode)
#include "tst_runmode.moc"
