#include "app/mainwindow.h"

namespace kr {

void MainWindow::run() {}

void MainWindow::runOrNextStep() {}

void MainWindow::goToStart() {}

void MainWindow::reverse()
{
    startReverse(false);
}

void MainWindow::reverseNext()
{
    startReverse(true);
}

int MainWindow::presetToReverse()
{
    return -1;
}

void MainWindow::startReverse(bool) {}

void MainWindow::stopAll() {}

void MainWindow::togglePreview() {}

void MainWindow::previewTick() {}

void MainWindow::setTouchMode(bool) {}

void MainWindow::startTouch(double) {}

void MainWindow::jumpToPoint(int) {}

void MainWindow::followPlayhead(double) {}

void MainWindow::setPresetRunMode(bool) {}

void MainWindow::nextRunModeStep() {}

bool MainWindow::advanceToNextPreset()
{
    return false;
}

int MainWindow::firstPresetWithPoints(int)
{
    return -1;
}

void MainWindow::chooseNextAfterRun() {}

void MainWindow::autoNextToggled(bool) {}

void MainWindow::toggleRecording()
{
    armRecording(!recordingArmed);
}

void MainWindow::showExecutorState(Executor::State) {}

void MainWindow::executorFinished() {}

void MainWindow::updateControls() {}

void MainWindow::updateTransportButtons() {}

void MainWindow::updateRunModeBanner() {}

void MainWindow::updatePlayheadDisplay() {}

void MainWindow::updateClocks() {}

} // namespace kr
