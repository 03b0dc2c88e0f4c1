#pragma once

#include <QIcon>

class QListWidget;

namespace kr {

// The round status mark of a CAMERAS row: a filled green ring online, a grey ring offline.
QIcon cameraStatusIcon(bool online);

// Gives every row of the list the height of its text, so entries of several lines keep their
// height, and elides the text at the right instead of scrolling sideways.
void fitListRows(QListWidget *list);

} // namespace kr
