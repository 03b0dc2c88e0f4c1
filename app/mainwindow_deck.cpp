#include "app/mainwindow.h"

namespace kr {

void MainWindow::setUpDeck() {}

void MainWindow::showDeckSettings() {}

deck::KeyLook MainWindow::deckKeyLook(const QString &)
{
    return {};
}

void MainWindow::deckKeyEvent(const QString &, bool) {}

deck::DialLook MainWindow::deckDialLook(const QString &)
{
    return {};
}

void MainWindow::deckDialTurned(const QString &, int) {}

deck::ScreenLook MainWindow::deckScreenLook()
{
    return {};
}

void MainWindow::deckStatusChanged() {}

void MainWindow::jog(const QString &, double) {}

bool MainWindow::isJogKey(const QString &) const
{
    return false;
}

int MainWindow::liveCameraIndex() const
{
    return -1;
}

void MainWindow::selectPresetAt(int) {}

void MainWindow::selectCameraAt(int) {}

bool MainWindow::canDriveLiveCamera() const
{
    return false;
}

} // namespace kr
