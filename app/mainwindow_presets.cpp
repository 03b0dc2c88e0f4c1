#include "app/mainwindow.h"

#include "app/listhelpers.h"
#include "model/bilingual.h"
#include "widgets/timelinewidget.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

namespace kr {

QString MainWindow::presetRowText(const Preset &preset)
{
    return bilingual("%1\nCameras: %2 · %3 s", "%1\n%2 台・%3 秒")
        .arg(preset.name, QString::number(preset.tracks.size()),
             QString::number(preset.duration(), 'f', 1));
}

void MainWindow::newPreset() {}

void MainWindow::duplicatePreset() {}

void MainWindow::deletePreset() {}

void MainWindow::renamePreset() {}

void MainWindow::showPresetMenu(const QPoint &) {}

void MainWindow::refreshPresetList()
{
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
        const QSignalBlocker blocker(presetList);
        presetList->setCurrentRow(index);
    }
    selectPreset(index);
}

Track MainWindow::newTrackFor(const QString &cameraId)
{
    Track track;
    track.cameraId = cameraId;
    return track;
}

void MainWindow::addTrack() {}

void MainWindow::removeTrack(int) {}

void MainWindow::addKey(int, double) {}

void MainWindow::addPoint() {}

void MainWindow::updatePoint(int, int) {}

void MainWindow::goToKey(int, int) {}

void MainWindow::deleteKey(int, int) {}

void MainWindow::alignCameras() {}

bool MainWindow::readCameraValues(const QString &, double *)
{
    return false;
}

void MainWindow::includeTouchedChannels(Track &) {}

void MainWindow::fillTrackLookValues(int) {}

void MainWindow::onValueTouched(int, double) {}

} // namespace kr
