/*
 * Steps a show through its presets: one step sends the cameras to a preset's start, the next runs
 * it, and then the selection moves on or waits for the operator. The executor's state is combined
 * with the flags presetRunMode, awaitingChoice, afterRun and reversingNext to decide what a step
 * does and what the buttons and banner say. nextRunModeStep acts on that combination, and
 * updateTransportButtons tests the same one for its labels, so a change to one needs the matching
 * change in the other. updateRunModeBanner refreshes the buttons before it writes its own texts.
 */
#include "app/mainwindow.h"

#include "model/bilingual.h"
#include "model/historydiff.h"
#include "ui/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

namespace kr {

namespace {

// Ready does not count as moving: the cameras stand at the start and wait for the run.
bool isMoving(Executor::State state)
{
    return state == Executor::Cueing || state == Executor::Running || state == Executor::Settling;
}

} // namespace

// Gives the index of the preset that Reverse would play, or -1 when Reverse is not possible now.
// The buttons and the banner both take their answer from here.
int MainWindow::presetToReverse()
{
    const Executor::State state = executor->state();
    // A forward run that is still settling may already be reversed; a reverse that is settling may
    // not be reversed again.
    const bool settlingForward = state == Executor::Settling && !executor->preset().reversed;
    if (state != Executor::Idle && state != Executor::Ready && !settlingForward)
        return -1;
    // In run mode Reverse takes back what ran last, whichever row is selected.
    int index = presetIndex;
    // No preset has run yet while the id is empty. The kr:: is required, because the member
    // presetIndex hides the function of the same name.
    if (presetRunMode)
        index = lastRunPresetId.isEmpty() ? -1 : kr::presetIndex(project, lastRunPresetId);
    if (index < 0 || index >= project.presets.size())
        return -1;
    // A preset of zero length has no movement to play backwards.
    return project.presets[index].duration() > 0 ? index : -1;
}

// Enters or leaves run mode. Entering needs a preset to start with and an executor that is Idle or
// Ready; a refusal is logged and leaves the mode off. updateControls runs on every path, refusals
// included.
void MainWindow::setPresetRunMode(bool on)
{
    // Asking for the mode that is already set changes no flag, so a second "on" in the middle of a
    // show does not lose lastRunPresetId or afterRun.
    if (!on || presetRunMode) {
        if (!on && presetRunMode) {
            presetRunMode = false;
            awaitingChoice = false;
        }
        updateControls();
        timelineSelectionChanged();
        return;
    }

    // A selected row is kept even if it has no keys; the search from the top is for the case that
    // nothing is selected.
    const int start = presetIndex >= 0 ? presetIndex : firstPresetWithPoints(0);
    if (start < 0) {
        appendLog(bilingual("There is no preset to run", "実行できるプリセットがありません"));
        updateControls();
        return;
    }
    const Executor::State state = executor->state();
    if (state != Executor::Idle && state != Executor::Ready) {
        appendLog(bilingual("Preset run mode can be entered once the cameras have stopped",
                            "カメラが止まってから、プリセット実行モードに入ってください"));
        updateControls();
        return;
    }

    stopPreview();
    armRecording(false);
    touchMode = false;
    presetRunMode = true;
    awaitingChoice = false;
    // With these two reset, the labels begin with "Standby" and "Run" instead of their "Next"
    // forms, and Reverse stays off until a run has been recorded.
    afterRun = false;
    lastRunPresetId.clear();
    updateControls();
    presetList->setFocus();
    appendLog(
        bilingual("Preset run mode: Enter goes to the start, Enter again runs the preset",
                  "プリセット実行モード：Enter でスタート位置へ、もう一度 Enter で実行します"));
    // The row is already selected here, so no selection is made and the banner is refreshed
    // directly.
    if (start == presetIndex) {
        awaitingChoice = false;
        updateRunModeBanner();
    } else {
        selectPresetRow(start);
    }
    timelineSelectionChanged();
}

// Performs one step of run mode. During Cueing and Running it does nothing, so an extra press
// cannot skip a preset.
void MainWindow::nextRunModeStep()
{
    if (!presetRunMode)
        return;
    const Executor::State state = executor->state();
    if (state == Executor::Cueing || state == Executor::Running)
        return;

    const bool automatic = autoNextBox->isChecked();
    if (awaitingChoice) {
        // After the last preset an automatic show returns to the first one with keys. This step
        // just selects it; moving the cameras there takes another step.
        const int first = automatic ? firstPresetWithPoints(0) : -1;
        if (first >= 0)
            selectPresetRow(first);
        else
            appendLog(bilingual("Choose the next preset in the list",
                                "次のプリセットを一覧で選んでください"));
        return;
    }

    switch (state) {
    case Executor::Ready:
        run();
        break;
    case Executor::Settling:
        // Settling at the start after a plain Reverse: the same preset comes again.
        if ((executor->preset().reversed && !reversingNext) || !automatic)
            return;
        // The step came before the cameras settled, so the move to the next preset happens now.
        // afterRun is set first because advancing may redraw the labels that depend on it. With no
        // preset left, advanceToNextPreset returns false and the cameras get no new order.
        afterRun = true;
        if (advanceToNextPreset())
            goToStart();
        break;
    default:
        goToStart();
        break;
    }
}

// Finds the first preset at or after from that has a key on at least one track, or -1. A negative
// from counts as 0, and one past the end gives -1, so callers can pass presetIndex + 1 unchecked.
int MainWindow::firstPresetWithPoints(int from)
{
    for (int i = std::max(from, 0); i < project.presets.size(); ++i) {
        for (const Track &track : std::as_const(project.presets[i].tracks)) {
            if (!track.keys.isEmpty())
                return i;
        }
    }
    return -1;
}

// Selects the next preset with keys and returns true, without wrapping round. With four presets,
// row 1 selected and row 2 empty, it selects row 3; called again, it searches from 4, finds none,
// keeps row 3 and sets awaitingChoice.
bool MainWindow::advanceToNextPreset()
{
    const int next = firstPresetWithPoints(presetIndex + 1);
    if (next < 0) {
        awaitingChoice = true;
        updateRunModeBanner();
        appendLog(bilingual("That was the last preset", "最後のプリセットまで終わりました"));
        return false;
    }
    selectPresetRow(next);
    appendLog(bilingual("Next: \"%1\". Press Enter to go to its start",
                        "次は「%1」です。Enter でスタート位置へ動きます")
                  .arg(project.presets[next].name));
    return true;
}

// Decides what follows a finished run: the next preset in automatic mode, otherwise a wait for the
// operator's choice.
void MainWindow::chooseNextAfterRun()
{
    afterRun = true;
    if (autoNextBox->isChecked()) {
        advanceToNextPreset();
    } else {
        awaitingChoice = true;
        updateRunModeBanner();
    }
}

void MainWindow::autoNextToggled(bool on)
{
    QSettings().setValue(QStringLiteral("autoNextPreset"), on);
    // Turning the option on ends a wait for a choice if a later preset exists. On the last one the
    // wait stays, and the button changes from "Choose next" to "Back to first".
    if (on && presetRunMode && awaitingChoice && firstPresetWithPoints(presetIndex + 1) >= 0)
        advanceToNextPreset();
    updateRunModeBanner();
}

void MainWindow::updateTransportButtons()
{
    // Until this action exists, the buttons and actions below are left alone.
    if (!nextStepAction)
        return;
    const Executor::State state = executor->state();
    // The executor's preset can still be a reversed one when nothing moves, so the flag alone does
    // not mean a reverse is under way.
    const bool reversing = executor->preset().reversed && isMoving(state);
    const bool automatic = autoNextBox->isChecked();

    const int reversible = presetToReverse();
    reverseButton->setEnabled(reversible >= 0);
    reverseAction->setEnabled(reversible >= 0);
    reverseNextButton->setEnabled(reversible >= 0 && presetRunMode);
    reverseNextAction->setEnabled(reversible >= 0 && presetRunMode);
    setStyleProperty(reverseButton, "live", reversing && !reversingNext);
    setStyleProperty(reverseNextButton, "live", reversing && reversingNext);

    // Outside run mode these defaults stand: "Run", enabled, without a tone.
    QString text = bilingual("Run", "実行");
    bool enabled = true;
    QString tone;
    if (presetRunMode) {
        // The first row that applies.
        if (awaitingChoice && automatic) {
            text = bilingual("Back to first", "最初に戻る");
        } else if (awaitingChoice) {
            text = bilingual("Choose next", "次を選ぶ");
            // Must come before the next two rows, which also match while settling. It announces
            // the early advance that nextRunModeStep makes in this state.
            enabled = false;
        } else if (state == Executor::Settling && (!reversing || reversingNext) && automatic &&
                   firstPresetWithPoints(presetIndex + 1) >= 0) {
            text = bilingual("Next standby", "次をスタンバイ");
        } else if (reversing) {
            text = bilingual("Reversing", "リバース中");
            // Cueing with a run pending already reads "Running", since the run follows without
            // another step.
            enabled = false;
        } else if (state == Executor::Running || state == Executor::Settling ||
                   (state == Executor::Cueing && executor->runPending())) {
            text = bilingual("Running", "実行中");
        } else if (state == Executor::Ready) {
            text = afterRun ? bilingual("Next run", "次を実行") : bilingual("Run", "実行");
            tone = QStringLiteral("ready");
        } else {
            text = afterRun ? bilingual("Next standby", "次をスタンバイ")
                            : bilingual("Standby", "スタンバイ");
            if (state == Executor::Cueing)
                tone = QStringLiteral("busy");
        }
    }
    runButton->setText(text);
    runButton->setEnabled(enabled);
    setStyleProperty(runButton, "tone", tone);
    setStyleProperty(runButton, "live", state == Executor::Running && !reversing);
    for (QPushButton *button : {runButton, reverseButton, reverseNextButton, stopButton})
        setStyleProperty(button, "show", presetRunMode);
}

// Brings the buttons up to date in any mode, then writes heading and detail if run mode is on and
// a preset is selected.
void MainWindow::updateRunModeBanner()
{
    updateTransportButtons();
    const Preset *preset = currentPreset();
    if (!presetRunMode || !preset)
        return;
    const QString name = preset->name;
    const bool automatic = autoNextBox->isChecked();

    if (awaitingChoice) {
        if (automatic) {
            runModeHeading->setText(
                bilingual("All presets have been run", "最後のプリセットまで終わりました"));
            runModeDetail->setText(
                bilingual("Enter: back to the first preset", "Enter：最初のプリセットに戻る"));
        } else {
            runModeHeading->setText(bilingual("Finished: %1", "終了：%1").arg(name));
            runModeDetail->setText(bilingual("Choose the next preset in the list",
                                             "次のプリセットを一覧で選んでください"));
        }
        return;
    }

    const Executor::State state = executor->state();
    const bool reversed = executor->preset().reversed;
    const bool reversing = reversed && isMoving(state);
    QString heading;
    // The headings keep their %1 until the name is filled in after the switch.
    switch (state) {
    case Executor::Cueing:
        heading = bilingual("Moving to the start: %1", "スタート位置へ移動中：%1");
        break;
    case Executor::Ready:
        heading = bilingual("Enter: run %1", "Enter で実行：%1");
        break;
    case Executor::Running:
    case Executor::Settling:
        heading = reversed ? bilingual("Reversing: %1", "リバース中：%1")
                           : bilingual("Running: %1", "実行中：%1");
        break;
    default:
        heading = bilingual("Enter: go to the start of %1", "Enter でスタート位置へ：%1");
        break;
    }
    runModeHeading->setText(heading.arg(name));

    QString detail;
    // A plain Reverse leads back to the same preset, whatever the automatic option says.
    if (reversing && !reversingNext) {
        detail = bilingual("Next: the same preset once more", "次：同じプリセットをもう一度");
    } else if (automatic) {
        const int next = firstPresetWithPoints(presetIndex + 1);
        detail = next >= 0 ? bilingual("Next: %1", "次：%1").arg(project.presets[next].name)
                           : bilingual("Next: none (last preset)", "次：なし（最後のプリセット）");
    } else {
        detail = bilingual("Next: your choice", "次：自分で選ぶ");
    }
    // Reverse is named when it would play another row than the selected one: after row 2 has run
    // and row 3 is selected, it still takes back row 2.
    const int reversible = presetToReverse();
    if (reversible >= 0 && reversible != presetIndex)
        detail += bilingual("  |  ◀ Reverse: %1", "　｜　◀ リバース：%1")
                      .arg(project.presets[reversible].name);
    runModeDetail->setText(detail);
}

} // namespace kr
