#include "app/mainwindow.h"

#include "widgets/cameravalues.h"

namespace kr {

void MainWindow::goToQuickPosition(int) {}

void MainWindow::storeQuickPosition(int) {}

void MainWindow::renameQuickPosition(int) {}

void MainWindow::clearQuickPosition(int) {}

void MainWindow::refreshQuickPanel() {}

void MainWindow::setUpQuickWindow() {}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    return QMainWindow::eventFilter(watched, event);
}

FramingWindow *MainWindow::makeFramingWindow(bool)
{
    return nullptr;
}

QList<QString> MainWindow::framingCameraIds(bool)
{
    return {};
}

void MainWindow::fillFramingView(FramingView *, const QString &) {}

CameraValues MainWindow::cameraValues(const QString &)
{
    return {};
}

} // namespace kr
