/*
 * Manages the list of presets in the project and the camera tracks inside the current one.
 * presetIndex is the shared state: it names the current preset, with -1 for none, and must be set
 * before refreshPresetList, which marks that row. Adding, copying and deleting change the project
 * first, then rebuild the list, select the result and set the modified flag. Dialogs and menus run
 * their own event loop, during which the current preset can change, so the code looks it up again
 * afterwards and, where it matters, compares ids.
 */
#include "app/mainwindow.h"

#include "app/listhelpers.h"
#include "app/plaintext.h"
#include "drivers/cameradriver.h"
#include "model/bilingual.h"
#include "widgets/timelinewidget.h"

#include <QCursor>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>

namespace kr {

// Gives two lines per row, such as "Opening" above "Cameras: 3 · 12.5 s".
QString MainWindow::presetRowText(const Preset &preset)
{
    return bilingual("%1\nCameras: %2 · %3 s", "%1\n%2 台・%3 秒")
        .arg(preset.name, QString::number(preset.tracks.size()),
             QString::number(preset.duration(), 'f', 1));
}

// An id without a camera in the project gives an empty name, so callers can put the result
// straight into a message.
QString MainWindow::cameraName(const QString &id) const
{
    const CameraConfig *camera = project.findCamera(id);
    return camera ? camera->name : QString();
}

void MainWindow::newPreset()
{
    Preset preset;
    preset.id = newId();
    // The number is the count plus one: with three presets the next is "Preset 4". After deletions
    // a name can occur twice, which does no harm because presets are told apart by id.
    preset.name = bilingual("Preset %1", "プリセット %1").arg(project.presets.size() + 1);
    const QString camera = selectedCameraId();
    if (!camera.isEmpty())
        preset.tracks.append(newTrackFor(camera));
    project.presets.append(preset);
    presetIndex = int(project.presets.size()) - 1;
    refreshPresetList();
    selectPreset(presetIndex);
    setModified(true);
}

// Puts a copy directly below the current preset and selects it, so a copy of row 2 becomes row 3.
// Refused in run mode, while calibrating and during a run.
void MainWindow::duplicatePreset()
{
    const Preset *preset = currentPreset();
    const Executor::State state = executor->state();
    if (!preset || presetRunMode || calibrating ||
        (state != Executor::Idle && state != Executor::Ready))
        return;
    // The copy and its name are complete before the insert, which can move the presets in memory
    // and leave the old pointer invalid. A new id is needed because a copied one would make the
    // two indistinguishable in later id checks.
    Preset copy = *preset;
    copy.id = newId();
    copy.name = bilingual("%1 (copy)", "%1（コピー）").arg(preset->name);
    project.presets.insert(presetIndex + 1, copy);
    ++presetIndex;
    refreshPresetList();
    selectPreset(presetIndex);
    setModified(true);
}

void MainWindow::deletePreset()
{
    const Preset *preset = currentPreset();
    if (!preset)
        return;
    const QString id = preset->id;
    if (showMessageBox(this, QMessageBox::Question, bilingual("Delete preset", "プリセットを削除"),
                       bilingual("Delete \"%1\"?", "「%1」を削除しますか？").arg(preset->name),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The box was modal, but a deck key may have chosen another preset meanwhile.
    preset = currentPreset();
    if (!preset || preset->id != id)
        return;
    // Stopped explicitly: selectPreset stops a run only when the index differs from presetIndex,
    // and below they are equal.
    executor->stop();
    project.presets.removeAt(presetIndex);
    // Deleting row 3 of 4 rows counted from 0 selects row 2. Deleting the only preset gives -1,
    // which means no selection.
    presetIndex = std::min(presetIndex, int(project.presets.size()) - 1);
    refreshPresetList();
    selectPreset(presetIndex);
    setModified(true);
}

void MainWindow::renamePreset()
{
    const Preset *preset = currentPreset();
    if (!preset || presetRunMode)
        return;
    const QString id = preset->id;
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, bilingual("Preset name", "プリセット名"),
                              bilingual("Name", "名前"), QLineEdit::Normal, preset->name, &ok)
            .trimmed();
    // The pointer from before the dialog is not used again. A cancelled dialog, a name of blanks
    // alone or a changed current preset leaves everything as it was.
    Preset *renamed = currentPreset();
    if (!ok || text.isEmpty() || !renamed || renamed->id != id)
        return;
    renamed->name = text;
    refreshPresetList();
    setModified(true);
}

// pos decides whether a menu appears and where; its entries act on the current preset.
void MainWindow::showPresetMenu(const QPoint &pos)
{
    if (presetRunMode || !presetList->itemAt(pos))
        return;
    QMenu menu(this);
    connect(menu.addAction(bilingual("Duplicate", "複製")), &QAction::triggered, this,
            &MainWindow::duplicatePreset);
    connect(menu.addAction(bilingual("Delete", "削除")), &QAction::triggered, this,
            &MainWindow::deletePreset);
    menu.exec(presetList->viewport()->mapToGlobal(pos));
}

void MainWindow::refreshPresetList()
{
    // Clearing the list and setting the row would otherwise send selection signals while the list
    // is half built.
    const QSignalBlocker blocker(presetList);
    presetList->clear();
    for (const Preset &preset : std::as_const(project.presets)) {
        auto *item = new QListWidgetItem(presetRowText(preset));
        item->setData(Qt::UserRole, preset.id);
        presetList->addItem(item);
    }
    fitListRows(presetList);
    if (presetIndex >= 0)
        presetList->setCurrentRow(presetIndex);
    presetCount->setText(bilingual("%1", "%1 件").arg(project.presets.size()));
    updateClocks();
}

// Makes a preset current and brings timeline, camera view and playhead in line with it. An index
// out of range becomes -1. A run is stopped when another preset is chosen, but choosing the same
// one again does not disturb it.
void MainWindow::selectPreset(int index)
{
    if (executor->state() != Executor::Idle && index != presetIndex)
        executor->stop();
    if (index < 0 || index >= project.presets.size())
        index = -1;
    presetIndex = index;
    // Read before the timeline's new selection shows its own camera.
    const QString camera = selectedCameraId();
    timeline->setProject(&project, index);
    const Preset *preset = currentPreset();
    // Keeps the operator on the same camera across presets when the new preset has a track for it.
    if (preset && !camera.isEmpty() && preset->findTrack(camera))
        showCamera(camera);
    timeline->setPlayhead(0);
    timelineSelectionChanged();
    if (presetRunMode) {
        awaitingChoice = false;
        updateRunModeBanner();
    }
}

void MainWindow::selectPresetRow(int index)
{
    {
        // The blocker ends with this inner scope, so the row changes silently and the selection
        // happens once, through the call below.
        const QSignalBlocker blocker(presetList);
        presetList->setCurrentRow(index);
    }
    selectPreset(index);
}

// Builds a track without adding it to a preset; that is left to the caller. It starts from the
// default channels and drops those the camera does not support. includeTouchedChannels also calls
// it just for the enabled set, so the gain message can appear there too.
Track MainWindow::newTrackFor(const QString &cameraId)
{
    Track track;
    track.cameraId = cameraId;
    track.enabled = defaultChannels();
    const CameraConfig *camera = project.findCamera(cameraId);
    if (camera) {
        for (int ch = 0; ch < ChannelCount; ++ch) {
            if (camera->unsupported[ch])
                track.enabled[ch] = false;
        }
    }
    // A gain the camera never reported would be sent from the table default on the next run.
    const CameraDriver *driver = driverFor(cameraId);
    // Applies only to an online camera: while it is offline, an unknown gain says nothing about
    // whether it will be reported.
    if (track.enabled[Gain] && driver && driver->online && !driver->known[Gain]) {
        track.enabled[Gain] = false;
        appendLog(bilingual("%1 does not tell its gain, so gain stays out of the move until you "
                            "set it on the Exposure page (exposure: Manual). The next point you "
                            "add or update then includes it",
                            "%1 はゲインの値を知らせてこないため、ゲインは動きに入れていません。"
                            "「露出」のページでゲインを設定すると（露出：手動）、次に追加または"
                            "更新する点から入ります")
                      .arg(camera ? camera->name : driver->config.name));
    }
    return track;
}

void MainWindow::addTrack()
{
    Preset *preset = currentPreset();
    if (!preset)
        return;
    if (project.cameras.isEmpty()) {
        showMessageBox(this, QMessageBox::Information, bilingual("Add camera", "カメラを追加"),
                       bilingual("Add a camera under CAMERAS on the left first",
                                 "先に、左の「カメラ」でカメラを追加してください"));
        return;
    }
    QMenu menu(this);
    for (const CameraConfig &camera : std::as_const(project.cameras)) {
        QAction *entry = menu.addAction(camera.name);
        entry->setData(camera.id);
        // A preset holds one track per camera, so cameras already in it are listed but cannot be
        // chosen.
        entry->setEnabled(!preset->findTrack(camera.id));
    }
    const QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    // The menu ran its own event loop: look the preset up again.
    preset = currentPreset();
    // The id travels in the action, which belongs to the menu and lives until this function
    // returns.
    const QString id = chosen->data().toString();
    if (!preset || preset->findTrack(id) || !project.findCamera(id))
        return;
    preset->tracks.append(newTrackFor(id));
    timeline->refresh();
    timeline->setSelection(int(preset->tracks.size()) - 1, -1, -1);
    setModified(true);
}

void MainWindow::removeTrack(int track)
{
    const Preset *preset = currentPreset();
    if (!preset || track < 0 || track >= preset->tracks.size())
        return;
    const QString presetId = preset->id;
    const QString cameraId = preset->tracks[track].cameraId;
    if (showMessageBox(this, QMessageBox::Question, bilingual("Remove camera", "カメラを外す"),
                       bilingual("Remove the moves of \"%1\" from this preset?",
                                 "このプリセットから「%1」の動きを外しますか？")
                           .arg(cameraName(cameraId)),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Preset *current = currentPreset();
    // The index alone is not enough after the question: the same number could now mean another
    // camera's track, so preset and camera are both compared.
    if (!current || current->id != presetId || track >= current->tracks.size() ||
        current->tracks[track].cameraId != cameraId)
        return;
    current->tracks.removeAt(track);
    timeline->refresh();
    // Selects the track that moved up, or the new last one: removing track 2 of 0 to 2 selects 1.
    // An empty preset gives -1.
    timeline->setSelection(std::min(track, int(current->tracks.size()) - 1), -1, -1);
    setModified(true);
}

} // namespace kr
