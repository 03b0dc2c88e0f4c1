#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

namespace kr {
class MainWindow;
}

namespace kr::test {

// A place in the main window whose colour the theme fixes, away from any text.
struct ThemeSpot
{
    QString name;
    QPoint pos; // window coordinates
    QColor colour;
};

QList<ThemeSpot> themeSpots(MainWindow *window);

// The spots whose pixel in the image (of the window, at offset) is not their colour, each as
// "name: found #rrggbb, wanted #rrggbb"; empty when all match.
QStringList wrongSpots(const QList<ThemeSpot> &spots, const QImage &image,
                       QPoint offset = QPoint());

} // namespace kr::test
