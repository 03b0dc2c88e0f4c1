#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kr {

// Boxes and tool tips show names from project files and cameras; Qt would render such a
// name as rich text when it looks like markup, so these show every text exactly as given.

// A modal message box with plain-text texts; returns the button that closed it (the escape
// button when it was closed otherwise).
QMessageBox::StandardButton
showMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A tool tip that shows the text as it stands, line feeds included.
QString plainToolTip(const QString &text);

} // namespace kr
