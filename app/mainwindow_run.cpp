/*
 * Starts, reverses, previews and stops presets, and keeps the window in step with the executor.
 * Commands that move the cameras first end the preview, a jog and any manual drive, then hand the
 * executor a preset. showExecutorState, followPlayhead and executorFinished bring the results back
 * to the recording, the playhead, the labels and the run mode. A reverse is an ordinary run of a
 * reversed copy with its own forward clock, so its times have to be mirrored before they are used
 * on the stored preset. updateControls derives what the operator can use from the executor's state
 * and the mode flags.
 */
#include "app/mainwindow.h"

#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "engine/calibrator.h"
#include "model/bilingual.h"
#include "ui/theme.h"
#include "widgets/curveeditor.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kr {

// Rounds before splitting, so 59.999 s becomes 6000 hundredths and reads "01:00.00", not
// "00:60.00". Minutes do not roll over into hours: 3600 s reads "60:00.00".
QString formatClock(double seconds)
{
    // Hundredths, halves away from zero; NaN counts as zero like any time before the start.
    const long long a = std::llround((seconds > 0 ? seconds : 0.0) * 100);
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2.%3")
        .arg(a / 6000, 2, 10, zero)
        .arg((a / 100) % 60, 2, 10, zero)
        .arg(a % 100, 2, 10, zero);
}

void MainWindow::runOrNextStep()
{
    if (presetRunMode)
        nextRunModeStep();
    else
        run();
}

void MainWindow::run()
{
    const Preset *preset = currentPreset();
    if (!preset)
        return;
    stopPreview();
    // Tracks with too few points are only reported; the preset still runs for the other cameras.
    for (const Track &track : preset->tracks) {
        if (track.keys.size() >= 2)
            continue;
        const QString name = cameraName(track.cameraId);
        if (track.keys.isEmpty())
            appendLog(bilingual("%1 has fewer than 2 points, so it will not move",
                                "%1 は点が 2 つ未満なので動きません")
                          .arg(name));
        else
            appendLog(bilingual("%1 has only one point, so it goes there and stays",
                                "%1 は点が 1 つだけなので、その位置へ動いて止まります")
                          .arg(name));
    }
    // Without a duration there is no time span to record over. The check comes before the jog and
    // the executor are touched, and recording stays armed for another try.
    if (recordingArmed && preset->duration() <= 0) {
        showMessageBox(this, QMessageBox::Information,
                       bilingual("Record automation", "オートメーションの記録"),
                       bilingual("Add two or more points first: they set the length of the "
                                 "recording. For a still camera, use two points at the same "
                                 "position.",
                                 "先に点を 2 つ以上作ってください。記録する長さは点の時刻で決まり"
                                 "ます。カメラを動かさない場合は、同じ位置で 2 つ作ります。"));
        return;
    }
    appendLog(bilingual("Running \"%1\"", "「%1」を実行します").arg(preset->name));
    endJog();
    livePanel->stopManualDrive();
    executor->run(*preset);
}

void MainWindow::goToStart()
{
    const Preset *preset = currentPreset();
    if (!preset)
        return;
    stopPreview();
    // Going back to the start replaces choosing the next preset, so the banner must stop asking
    // for it.
    if (awaitingChoice) {
        awaitingChoice = false;
        updateRunModeBanner();
    }
    appendLog(bilingual("Moving to the start of \"%1\"", "「%1」のスタート位置へ動かします")
                  .arg(preset->name));
    endJog();
    livePanel->stopManualDrive();
    executor->cue(*preset);
}

void MainWindow::reverse()
{
    startReverse(false);
}

void MainWindow::reverseNext()
{
    startReverse(true);
}

// Both kinds of reverse end up here. With next set, which needs run mode, executorFinished goes on
// to choosing the next preset; without it, the preset is left ready to run again.
void MainWindow::startReverse(bool next)
{
    const int index = presetToReverse();
    if (index < 0 || (next && !presetRunMode))
        return;
    stopPreview();
    // showExecutorState begins a recording as soon as an armed run reaches Running, so a reverse
    // has to disarm first.
    armRecording(false);
    // The preset to take back need not be the selected one. Selecting it makes the timeline and
    // clocks show the one that moves.
    if (index != presetIndex)
        selectPresetRow(index);
    reversingNext = next;
    awaitingChoice = false;
    afterRun = false;

    const Preset copy = project.presets[index].reversedCopy();
    // The reversed copy begins where the stored preset ends, so the playhead starts at the end and
    // followPlayhead brings it back.
    timeline->setPlayhead(copy.duration());
    appendLog(bilingual("Reversing \"%1\"", "「%1」をリバースします").arg(copy.name));
    endJog();
    livePanel->stopManualDrive();
    executor->run(copy);
}

// Stops everything that could move a camera, starting with whatever would send further moves. It
// applies in any executor state.
void MainWindow::stopAll()
{
    // The calibrator's next step would drive the camera again; cancelling also gives the camera
    // its old configuration back.
    if (calibrating) {
        // Calibrators are found as children of this window, and only those still running are
        // cancelled.
        for (Calibrator *calibrator : findChildren<Calibrator *>()) {
            if (calibrator->isRunning())
                calibrator->cancel();
        }
    }
    stopPreview();
    timeline->endTouch();
    executor->stop();
    // Stopping the executor is not enough: goToQuickPosition, for one, moves a camera without it,
    // so the drivers that are online are told to stop as well.
    for (CameraDriver *driver : std::as_const(drivers)) {
        if (driver->online)
            driver->stopAll();
    }
    appendLog(bilingual("Stopped", "停止しました"));
}

void MainWindow::toggleRecording()
{
    armRecording(!recordingArmed);
}

void MainWindow::stopPreview()
{
    // togglePreview would start a preview if none were running, hence the test.
    if (previewTimer->isActive())
        togglePreview();
}

void MainWindow::togglePreview()
{
    // Stopping comes first and has no conditions, so a preview can be ended whatever the state or
    // mode is by then.
    if (previewTimer->isActive()) {
        previewTimer->stop();
        updatePlayheadDisplay();
        if (previewAction)
            previewAction->setText(
                bilingual("Preview (cameras do not move)", "プレビュー（カメラは動かさない）"));
        setStyleProperty(previewButton, "active", false);
        return;
    }
    if (!currentPreset() || presetRunMode || executor->state() != Executor::Idle)
        return;
    previewStart = kr::now();
    previewTimer->start();
    if (previewAction)
        previewAction->setText(bilingual("Stop preview", "プレビューを止める"));
    setStyleProperty(previewButton, "active", true);
}

void MainWindow::previewTick()
{
    // Measured from the starting time and not counted in ticks, so late timer events do not slow
    // the preview down.
    const double t = kr::now() - previewStart;
    timeline->setPlayhead(t);
    updatePlayheadDisplay();
    const Preset *preset = currentPreset();
    // The preset is looked up on each tick, so the preview also ends when no preset is selected
    // any more. The timer is active here, so the toggle stops it.
    if (!preset || t >= preset->duration())
        togglePreview();
}

// A request to switch on during run mode ends up in the branch that switches off. updateControls
// then sets the button and the menu entry back to the real state.
void MainWindow::setTouchMode(bool on)
{
    if (on && !presetRunMode) {
        touchMode = true;
    } else {
        touchMode = false;
        executor->releaseFollow();
    }
    updateControls();
}

// Called with the time the playhead was dragged to. The preview has to stop first, or its next
// tick would move the playhead away again.
void MainWindow::startTouch(double t)
{
    const Preset *preset = currentPreset();
    if (!preset)
        return;
    stopPreview();
    timeline->setPlayhead(t);
    endJog();
    livePanel->stopManualDrive();
    // A drag the executor will not follow must not wait for it.
    if (!executor->follow(*preset, t))
        timeline->endTouch();
}

void MainWindow::jumpToPoint(int direction)
{
    const Executor::State state = executor->state();
    if (state != Executor::Idle && state != Executor::Ready && state != Executor::Following)
        return;
    stopPreview();
    timeline->jumpToKey(direction);
}

void MainWindow::followPlayhead(double t)
{
    // A reversed copy runs its own time forwards; the playhead runs back over the stored preset.
    const Preset &copy = executor->preset();
    timeline->setPlayhead(copy.reversed ? copy.duration() - t : t);
    updatePlayheadDisplay();
}

// Brings the window in line with a new executor state. Recording is started or finished before the
// controls and the text are updated, because both depend on its flags.
void MainWindow::showExecutorState(Executor::State state)
{
    const Preset &copy = executor->preset();
    // A forward run counts as the last run once it reaches Settling, and any new cue, run or
    // follow forgets it. Idle and Ready leave it as it is, so it survives the end of the run.
    if (state == Executor::Settling && !copy.reversed)
        lastRunPresetId = copy.id;
    else if (state == Executor::Cueing || state == Executor::Running ||
             state == Executor::Following)
        lastRunPresetId.clear();

    bool manual = false;
    if (state == Executor::Running && recordingArmed) {
        startRecording();
    } else {
        // Covers both ways a recording can end: Settling after a complete run, Idle after a stop.
        if (recording && (state == Executor::Idle || state == Executor::Settling))
            finishRecording();
        manual = state == Executor::Idle || state == Executor::Ready;
    }
    livePanel->setManualEnabled(manual);
    updateControls();

    const bool reversed = copy.reversed;
    QString text;
    QString tone;
    switch (state) {
    case Executor::Idle:
        text = bilingual("Standby", "待機中");
        break;
    case Executor::Cueing:
        text = reversed ? bilingual("Moving to end", "エンド位置へ移動中")
                        : bilingual("Moving to start", "スタート位置へ移動中");
        tone = QStringLiteral("busy");
        break;
    case Executor::Ready:
        text = bilingual("Ready at start", "スタート位置で準備完了");
        tone = QStringLiteral("ready");
        break;
    case Executor::Running:
        // Recording goes before the direction, so an armed run is shown as such.
        text = recording  ? bilingual("● Recording", "● 記録中")
               : reversed ? bilingual("Reversing", "リバース中")
                          : bilingual("Running", "実行中");
        tone = QStringLiteral("live");
        break;
    case Executor::Settling:
        text = reversed ? bilingual("Settling at start", "スタート位置の仕上げ中")
                        : bilingual("Settling at end", "エンド位置の仕上げ中");
        tone = QStringLiteral("busy");
        break;
    case Executor::Following:
        text = bilingual("Following the timeline", "タイムラインに合わせて移動中");
        tone = QStringLiteral("busy");
        break;
    }
    stateLabel->setText(text);
    setStyleProperty(stateLabel, "tone", tone);
    setStyleProperty(timelineTag, "live", state == Executor::Running);
    setStyleProperty(goToStartButton, "active",
                     state == Executor::Cueing || state == Executor::Ready);
    updatePlayheadDisplay();
}

void MainWindow::executorFinished()
{
    // Read before assumeReady replaces the executor's copy.
    const bool reversed = executor->preset().reversed;
    const QString id = executor->preset().id;
    if (reversed) {
        appendLog(bilingual("The cameras are back at the start", "スタート位置まで戻りました"));
        // After a reverse made to move on, the next preset is chosen.
        if (presetRunMode && reversingNext) {
            chooseNextAfterRun();
        } else if (presetRunMode) {
            // The cameras stand at the preset's start: the next Enter runs it without a cue.
            if (const Preset *preset = currentPreset())
                executor->assumeReady(*preset);
        }
    } else {
        lastRunPresetId = id;
        appendLog(bilingual("The preset has finished", "プリセットの実行が終わりました"));
        // A choice already pending is not started a second time.
        if (presetRunMode && !awaitingChoice)
            chooseNextAfterRun();
    }
    updateControls();
}

void MainWindow::updateControls()
{
    // Calls that come before the actions have been created end here, since the widgets below are
    // used without null checks.
    if (!nextStepAction)
        return;
    const Executor::State state = executor->state();
    const bool idle = state == Executor::Idle || state == Executor::Ready;

    touchButton->setChecked(touchMode);
    touchAction->setChecked(touchMode);
    touchButton->setEnabled(!presetRunMode);
    touchAction->setEnabled(!presetRunMode);

    runModeButton->setChecked(presetRunMode);
    runModeAction->setChecked(presetRunMode);
    nextStepAction->setEnabled(presetRunMode);
    autoNextBox->setVisible(presetRunMode);
    runModeBanner->setVisible(presetRunMode);

    recButton->setEnabled(!presetRunMode);
    previewButton->setEnabled(state == Executor::Idle && !presetRunMode);
    // These are hidden in run mode, while the editing widgets below stay visible and are only
    // disabled.
    const QList<QWidget *> outsideRunMode = {goToStartButton, recButton,  previewButton,
                                             undoButton,      redoButton, historyButton};
    for (QWidget *widget : outsideRunMode)
        widget->setVisible(!presetRunMode);
    reverseNextButton->setVisible(presetRunMode);

    for (QWidget *widget : std::as_const(editWidgets))
        widget->setEnabled(!presetRunMode);
    curveEditor->setEnabled(!presetRunMode);

    timeline->setEditable(idle && !presetRunMode);
    // Following counts as usable too, otherwise the drag that started it would be cut off.
    timeline->setTouchMode(touchMode, idle || state == Executor::Following);

    // A cue started by Go to start still lets the operator choose the next preset.
    const bool listEnabled =
        idle || (presetRunMode && state == Executor::Cueing && !executor->runPending());
    // Acts only on a change. The focus goes back to the list only if the timeline still has it, so
    // a move the operator made meanwhile is respected.
    if (listEnabled && !presetList->isEnabled()) {
        presetList->setEnabled(true);
        if (presetListHadFocus && timeline->hasFocus())
            presetList->setFocus();
    } else if (!listEnabled && presetList->isEnabled()) {
        // Remembered only as the list goes from enabled to disabled: a later call while it is
        // disabled would find no focus on it and forget.
        presetListHadFocus = presetList->hasFocus();
        // Moved before the list is disabled, because Qt would otherwise pass the focus on to a
        // widget of its own choosing.
        if (presetListHadFocus)
            timeline->setFocus();
        presetList->setEnabled(false);
    }

    updateRunModeBanner();
    updateUndoRedo();
}

// Refreshes everything that depends on the playhead: clocks, transport buttons and the live
// panel's framing view. Whatever moves the playhead should call it afterwards, as previewTick and
// followPlayhead do.
void MainWindow::updatePlayheadDisplay()
{
    updateClocks();
    // Another preset or an edit can change what Reverse would take back.
    updateTransportButtons();
    CameraDriver *driver = livePanel->driver();
    fillFramingView(livePanel->framingView(), driver ? drivers.key(driver) : QString());
}

void MainWindow::updateClocks()
{
    const Preset *preset = currentPreset();
    const Executor::State state = executor->state();
    const bool running = state == Executor::Running;
    const double d = preset ? preset->duration() : 0.0;
    // Without a preset d is 0, so the clocks all read zero. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow.
    double e = std::clamp(timeline->playhead(), 0.0, std::max(d, 0.0));
    // The playhead runs backwards in a reverse, but elapsed time should still grow: with 10 s in
    // total and the playhead at 7, e becomes 3 and 7 s remain.
    if (executor->preset().reversed && (running || state == Executor::Settling))
        e = d - e;

    presetHeading->setText(
        preset ? preset->name : bilingual("No preset selected", "プリセットが選ばれていません"));
    elapsedClock->setText(formatClock(e));
    remainingClock->setText(formatClock(d - e));
    totalClock->setText(formatClock(d));
    // The bar counts in thousandths, so 3 s of 10 s sets 300. The test avoids dividing by a zero
    // duration.
    positionBar->setValue(d > 0 ? int(std::lround(e / d * 1000)) : 0);
    setStyleProperty(elapsedClock, "live", running);
    setStyleProperty(positionBar, "live", running);
    setStyleProperty(remainingClock, "endingSoon", running && d - e <= 3.0);
}

} // namespace kr
