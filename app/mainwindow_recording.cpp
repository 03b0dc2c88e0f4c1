#include "app/mainwindow.h"

namespace kr {

void MainWindow::armRecording(bool) {}

void MainWindow::finishRecording() {}

} // namespace kr
