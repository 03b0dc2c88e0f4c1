#include "app/mainwindow.h"

namespace kr {

void MainWindow::armRecording(bool) {}

void MainWindow::startRecording() {}

void MainWindow::finishRecording() {}

} // namespace kr
