#pragma once

#include "model/channels.h"

#include <QColor>
#include <QString>

class QApplication;
class QFont;
class QLabel;
class QPushButton;
class QVariant;
class QWidget;

namespace kr {

// Short channel captions, indexed by kr::Channel; plain Latin-1, the same in both languages.
inline constexpr const char *channelShortNames[ChannelCount] = {
    "P", "T", "Z", "F", "I", "K", "R", "B", "S", "Br", "C", "G", "Sh", "GL", "H", "Sp", "W",
};

// The fixed colour every view and deck dial draws a channel in; opaque white for any other value.
QColor channelColor(int channel);

// The smaller font custom-painted views use for captions, ticks and labels.
QFont smallFont(const QFont &base);

// The one look of the program: Fusion, the dark palette, the font and the embedded style sheet.
// Called once by main before any window exists.
void applyTheme(QApplication *application);

// A label whose look comes from the style sheet through its "role" property.
QLabel *makeLabel(const QString &text, const char *role, QWidget *parent);

// A push button with that tool tip (none when it is empty).
QPushButton *makeButton(const QString &text, QWidget *parent, const QString &toolTip = QString());

// A plain widget whose background and rounded corners the style sheet paints.
QWidget *makePanel(QWidget *parent, const char *role);

// A section title followed by a thin rule over the rest of the row. When label is given, the
// title label is stored there so the caller can change the title later.
QWidget *makeSectionHeader(const QString &title, QWidget *parent, QLabel **label = nullptr);

// Sets a style property and has the style sheet evaluated again, but only on a real change:
// periodic callers refresh flags many times a second.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

} // namespace kr
