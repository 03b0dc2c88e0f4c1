/*
 * Compares the colours painted in the main window with those the theme should give. themeSpots()
 * picks a pixel in each of several widgets, and wrongSpots() looks those pixels up in an image and
 * describes the ones that differ.
 */
#include "support/themespots.h"

#include "app/mainwindow.h"

#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

namespace kr::test {

QList<ThemeSpot> themeSpots(MainWindow *window)
{
    // Positions come from the current layout, so take the spots after the window has its final
    // size.
    auto at = [window](QWidget *widget, QPoint pos) { return widget->mapTo(window, pos); };
    QWidget *leftPanel = window->cameraCount->parentWidget();
    QLabel *tag = window->timelineTag;
    QPlainTextEdit *log = window->messageLog;
    QPushButton *stop = window->stopButton;
    QMenuBar *bar = window->menuBar();
    return {
        {QStringLiteral("window"), QPoint(3, bar->geometry().bottom() + 4), QColor(0x121417)},
        {QStringLiteral("menu bar"), QPoint(bar->width() - 6, bar->height() / 2), QColor(0x16191D)},
        {QStringLiteral("panel"), at(leftPanel, QPoint(4, leftPanel->height() / 2)),
         QColor(0x1C1F24)},
        {QStringLiteral("deck tag"), at(tag, QPoint(3, tag->height() / 2)), QColor(0x2BD1BE)},
        {QStringLiteral("message log"), at(log, QPoint(log->width() - 8, log->height() / 2)),
         QColor(0x16191D)},
        {QStringLiteral("stop button"), at(stop, QPoint(4, stop->height() / 2)), QColor(0x2C3038)},
    };
}

QStringList wrongSpots(const QList<ThemeSpot> &spots, const QImage &image, QPoint offset)
{
    QStringList wrong;
    for (const ThemeSpot &spot : spots) {
        const QColor found = image.pixelColor(spot.pos + offset);
        // Each channel may differ by 2: for a wanted red of 0x12 (18), 16 to 20 pass. The window
        // and menu bar colours lie at least 4 apart in each channel, so they are still told apart.
        const bool near = std::abs(found.red() - spot.colour.red()) <= 2 &&
                          std::abs(found.green() - spot.colour.green()) <= 2 &&
                          std::abs(found.blue() - spot.colour.blue()) <= 2;
        if (!near)
            wrong.append(QStringLiteral("%1: found %2, wanted %3")
                             .arg(spot.name, found.name(), spot.colour.name()));
    }
    return wrong;
}

} // namespace kr::test
