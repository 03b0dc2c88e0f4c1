/*
 * Keeps the undo history in step with the project and takes steps back, repeats them or calls up
 * old values. An edit goes through setModified, which starts commitTimer; commitTick puts the
 * commit off while a drag, dialog or popup is open, and commitHistory then hands the project to
 * history. Undo, redo and the recalls commit pending edits first and then share applySnapshot,
 * which replaces the whole project and brings drivers, lists and editors in line with it.
 * Afterwards undo and redo only tell history the resulting state, while a recall is recorded as a
 * step of its own.
 */
#include "app/mainwindow.h"

#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "widgets/curveeditor.h"
#include "widgets/historydialog.h"
#include "widgets/timelinewidget.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace kr {

namespace {

// Both texts go into one arg() call, which fills them in a single pass, so a "%1" inside a title
// is left as it is. "Undo" with the title "Zoom" gives "Undo: Zoom"; an empty title leaves no
// stray colon.
QString withTitle(const QString &base, const QString &title)
{
    return title.isEmpty() ? base : bilingual("%1: %2", "%1：%2").arg(base, title);
}

} // namespace

// Replacing the project is refused while the executor is in a state other than Idle or Ready, and
// also during preset run mode and calibration.
bool MainWindow::historyAllowed() const
{
    const Executor::State state = executor->state();
    return !presetRunMode && !calibrating && (state == Executor::Idle || state == Executor::Ready);
}

void MainWindow::setModified(bool flag)
{
    modified = flag;
    // A zero timeout fires once control is back in the event loop, so several edits made by one
    // handler end up in one commit.
    if (flag)
        commitTimer->start(0);
    updateTitle();
    updatePlayheadDisplay();
    const Preset *preset = currentPreset();
    if (preset && presetIndex < presetList->count())
        presetList->item(presetIndex)->setText(presetRowText(*preset));
}

void MainWindow::commitTick()
{
    // A drag is recorded once, after the button is let go; an edit made while a box or menu is
    // open is recorded once it has closed.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        // Polls until the way is free: a drag of two seconds leads to about forty ticks and one
        // commit after the release.
        commitTimer->start(50);
        return;
    }
    commitHistory();
}

void MainWindow::commitHistory()
{
    // Undo, redo and the dialog also call this directly; stopping the timer keeps a pending tick
    // from committing again.
    commitTimer->stop();
    if (history.record(project) && historyDialog)
        historyDialog->refresh();
    updateUndoRedo();
}

void MainWindow::updateUndoRedo()
{
    // nextStepAction is made after undoAction and redoAction in setUpMenus, so once it is set the
    // actions used below exist too.
    if (!nextStepAction)
        return;
    const bool allowed = historyAllowed();
    // The position is a gap between entries: those before it can be undone, those from it on can
    // be redone. With 3 entries and position 2, undo names entry 1 and redo names entry 2; at
    // position 3 there is nothing to redo.
    const int position = history.undoPosition;
    const int length = int(history.undoList.size());
    const bool canUndo = allowed && position >= 1;
    const bool canRedo = allowed && position < length;
    const QString undoTitle = position > 0 ? history.undoList[position - 1].title() : QString();
    const QString redoTitle = position < length ? history.undoList[position].title() : QString();

    undoAction->setEnabled(canUndo);
    undoButton->setEnabled(canUndo);
    redoAction->setEnabled(canRedo);
    redoButton->setEnabled(canRedo);

    // An action text takes "&" as a mnemonic mark; a tool tip shows it as it stands.
    QString undoText = withTitle(bilingual("Undo", "元に戻す"), undoTitle);
    QString redoText = withTitle(bilingual("Redo", "やり直し"), redoTitle);
    undoAction->setText(undoText.replace(QLatin1Char('&'), QStringLiteral("&&")));
    redoAction->setText(redoText.replace(QLatin1Char('&'), QStringLiteral("&&")));
    undoButton->setToolTip(
        plainToolTip(withTitle(bilingual("Undo (Ctrl+Z)", "1 つ前に戻す（Ctrl+Z）"), undoTitle)));
    redoButton->setToolTip(
        plainToolTip(withTitle(bilingual("Redo (Ctrl+Y)", "やり直す（Ctrl+Y）"), redoTitle)));

    if (historyDialog)
        historyDialog->setRecallAllowed(allowed);
}

void MainWindow::undo()
{
    // A shortcut can arrive in the middle of a drag, when the project holds a half-made edit, so a
    // held mouse button blocks the step.
    if (!historyAllowed() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // An edit still waiting for its tick is recorded first; otherwise undo would skip it and take
    // back the step before. The position is checked only after that.
    commitHistory();
    if (history.undoPosition <= 0)
        return;
    const HistoryEntry entry = history.undo();
    // An entry carries the whole project from before and after the step; the list of changes only
    // helps applySnapshot to choose the preset to show.
    applySnapshot(entry.before, entry.changes);
    // What applySnapshot kept of the devices (quick positions, identity) is no new change.
    history.setCurrent(project);
    appendLog(bilingual("Undone: %1", "元に戻しました：%1").arg(entry.title()));
}

void MainWindow::redo()
{
    if (!historyAllowed() || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // Recording a pending edit can alter both the list and the position, so the check for
    // something to redo has to follow it.
    commitHistory();
    if (history.undoPosition >= history.undoList.size())
        return;
    const HistoryEntry entry = history.redo();
    applySnapshot(entry.after, entry.changes);
    history.setCurrent(project);
    appendLog(bilingual("Redone: %1", "やり直しました：%1").arg(entry.title()));
}

// Makes state the live project, in a fixed order: end preview and touch, drop drivers whose
// connection changes, assign, merge the device data back, supply drivers, then choose the preset.
// Callers must pass the result to history, because setModified below starts the commit timer
// again.
void MainWindow::applySnapshot(const Project &state, const QList<Change> &changes)
{
    // togglePreview would start a preview if none were running, hence the test.
    if (previewTimer->isActive())
        togglePreview();
    timeline->endTouch();

    const Preset *shown = currentPreset();
    // The id is copied because shown points into the project that is overwritten below.
    const QString rememberedId = shown ? shown->id : QString();
    const Project old = project;

    // A driver talks to one address: when that changes, it goes, and a new one is made below.
    for (const QString &id : drivers.keys()) {
        // keys() returns a list of its own, so drivers can lose entries during the loop. A camera
        // missing on either side counts as a changed connection.
        const CameraConfig *before = old.findCamera(id);
        const CameraConfig *after = state.findCamera(id);
        if (!before || !after || !sameConnection(*before, *after)) {
            // The executor may be in Ready and not just Idle, so it is stopped before a driver it
            // could be using goes away.
            executor->stop();
            removeDriver(id);
        }
    }

    project = state;
    // Who the camera is and its quick positions belong to the device, not to the edit.
    for (CameraConfig &camera : project.cameras) {
        const CameraConfig *before = old.findCamera(camera.id);
        if (!before)
            continue;
        // An equal connection means the same device, so its identity is carried over. At another
        // address the old identity would describe the wrong camera, and the one in the snapshot
        // stays.
        if (sameConnection(*before, camera)) {
            camera.mac = before->mac;
            camera.model = before->model;
            camera.firmware = before->firmware;
        }
        camera.quick = before->quick;
    }
    // Runs after the merge, so that both kept and new drivers get the final settings.
    for (const CameraConfig &camera : std::as_const(project.cameras)) {
        if (CameraDriver *driver = driverFor(camera.id))
            driver->config = camera;
        else
            addDriver(camera);
    }
    refreshCameraList();

    // The preset on screen stays if the step touched it; otherwise the first touched preset that
    // still exists is shown. With A on screen and changes to B, now gone, and C, the choice is C.
    QString showId;
    if (!rememberedId.isEmpty()) {
        for (const Change &change : changes) {
            if (change.presetId == rememberedId) {
                showId = rememberedId;
                break;
            }
        }
    }
    if (showId.isEmpty()) {
        for (const Change &change : changes) {
            if (!change.presetId.isEmpty() && kr::presetIndex(project, change.presetId) >= 0) {
                showId = change.presetId;
                break;
            }
        }
    }
    if (showId.isEmpty())
        showId = rememberedId;

    int index = kr::presetIndex(project, showId);
    if (index >= 0 && showId == rememberedId) {
        presetIndex = index;
        refreshPresetList();
        timeline->setPreset(index);
        timelineSelectionChanged();
    } else {
        // The preset is gone, so the same row is kept as far as possible: index 4 with 3 presets
        // left becomes 2, and an empty list gives -1.
        if (index < 0)
            index = std::min(presetIndex < 0 ? 0 : presetIndex, int(project.presets.size()) - 1);
        presetIndex = index;
        refreshPresetList();
        selectPreset(index);
    }

    curveEditor->refresh();
    setModified(true);
    updateUndoRedo();
}

void MainWindow::showHistory()
{
    commitHistory();
    if (!historyDialog) {
        historyDialog = new HistoryDialog(&history, this);
        // Their shortcuts then work while the dialog has the focus.
        historyDialog->addAction(undoAction);
        historyDialog->addAction(redoAction);
        historyDialog->addAction(saveAction);
        connect(historyDialog, &HistoryDialog::recallChange, this, &MainWindow::bringBackChange);
        connect(historyDialog, &HistoryDialog::recallState, this, &MainWindow::bringBackState);
        // Gives the new dialog its recall permission at once instead of at the next change of
        // state.
        updateUndoRedo();
    }
    historyDialog->show();
    historyDialog->raise();
    historyDialog->activateWindow();
}

// The index counts in history.entries, not in undoList. On false, *entry is untouched and nothing
// has been committed.
bool MainWindow::takeEntryForRecall(int index, HistoryEntry *entry)
{
    if (!historyAllowed() || index < 0 || index >= history.entries.size())
        return false;
    // Copied before the commit: at the entry limit the commit drops the oldest entry, and the
    // index would then name the next newer one.
    *entry = history.entries[index];
    commitHistory();
    return true;
}

void MainWindow::bringBackChange(int entryIndex, int change, bool before)
{
    HistoryEntry entry;
    if (!takeEntryForRecall(entryIndex, &entry))
        return;

    QList<Change> wanted;
    // An index outside the list, such as -1, asks for all changes of the entry.
    if (change >= 0 && change < entry.changes.size())
        wanted.append(entry.changes[change]);
    else
        wanted = entry.changes;

    // Changes are tried on a copy, so the live project is untouched if none of them fits.
    Project target = project;
    const Project &source = before ? entry.before : entry.after;
    QList<Change> applied;
    QStringList failed;
    // Each change stands alone: if one of three has lost its place, it is logged and the other two
    // are still called up.
    for (const Change &c : std::as_const(wanted)) {
        if (c.apply(source, target))
            applied.append(c);
        else
            failed.append(c.label);
    }
    if (!failed.isEmpty())
        appendLog(bilingual("Could not be called up, because its place no longer exists: %1",
                            "対象の場所がもうないため、呼び出せませんでした：%1")
                      .arg(failed.join(bilingual(", ", "、"))));
    if (applied.isEmpty()) {
        showMessageBox(historyDialog, QMessageBox::Information,
                       bilingual("History of changes", "変更の履歴"),
                       bilingual("This value cannot be used now: the preset, camera or point it "
                                 "belongs to no longer exists, or has moved to another time.",
                                 "この値は今は使えません。対象のプリセット・カメラ・点がなくなった"
                                 "か、点の時刻が変わっています。"));
        return;
    }
    if (sameFileForm(target, project)) {
        appendLog(
            bilingual("Already has this value: %1", "すでにこの値です：%1").arg(entry.title()));
        return;
    }

    applySnapshot(target, applied);
    // Recorded at once as its own step, so the recall can itself be undone; the entry just before
    // undoPosition then supplies the title for the log.
    history.record(project, true);
    if (historyDialog)
        historyDialog->refresh();
    updateUndoRedo();
    const int position = history.undoPosition;
    appendLog(bilingual("Called up from the history: %1", "履歴から呼び出しました：%1")
                  .arg(position > 0 ? history.undoList[position - 1].title() : QString()));
}

void MainWindow::bringBackState(int entryIndex)
{
    HistoryEntry entry;
    if (!takeEntryForRecall(entryIndex, &entry))
        return;

    // A calibration measures the device as it is now; an older state never takes it back.
    Project state = entry.after;
    for (CameraConfig &camera : state.cameras) {
        const CameraConfig *current = project.findCamera(camera.id);
        if (!current)
            continue;
        camera.unsupported = current->unsupported;
        for (int ch = 0; ch < ChannelCount; ++ch) {
            // Only channels measured now keep their present table and limits. If pan is measured
            // and tilt is not, pan stays as it is and tilt comes from the old state.
            if (!current->calibration[ch].measured)
                continue;
            camera.calibration[ch] = current->calibration[ch];
            camera.rangeMin[ch] = current->rangeMin[ch];
            camera.rangeMax[ch] = current->rangeMax[ch];
        }
    }
    if (sameFileForm(state, project)) {
        appendLog(bilingual("The project is already as it was then",
                            "今のプロジェクトは、すでにその時点と同じです"));
        return;
    }

    // The difference has to be taken before applySnapshot overwrites project.
    const QList<Change> changes = diffProjects(project, state);
    applySnapshot(state, changes);
    history.record(project, true);
    if (historyDialog)
        historyDialog->refresh();
    updateUndoRedo();
    appendLog(bilingual("Brought back the project of %1", "%1 の時点に戻しました")
                  .arg(entry.time.toString(QStringLiteral("MM/dd HH:mm:ss"))));
}

} // namespace kr
