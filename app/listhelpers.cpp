/*
 * Draws the status mark for camera rows and sets the row heights of a list from its contents.
 */
#include "app/listhelpers.h"

#include <QListWidget>
#include <QPainter>
#include <QPixmap>

namespace kr {

QIcon cameraStatusIcon(bool online)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(online ? QColor(129, 201, 149) : QColor(154, 160, 166), 2));
        painter.setBrush(online ? QBrush(QColor(19, 115, 51)) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QRectF(4, 4, 16, 16));
    }
    QIcon icon;
    // With a pixmap given for each of these modes, Qt does not derive a tinted or greyed one that
    // would blur the status colour.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Selected, QIcon::Disabled})
        icon.addPixmap(pixmap, mode);
    return icon;
}

void fitListRows(QListWidget *list)
{
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setTextElideMode(Qt::ElideRight);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        // A size hint already set would be measured instead of the text.
        item->setData(Qt::SizeHintRole, QVariant());
        // A width of 1 keeps a long text from widening the row.
        item->setSizeHint(QSize(1, list->sizeHintForRow(row)));
    }
}

} // namespace kr
