#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace kr::deck {

enum class KeyIcon { none, up, down, left, right };

// What one key shows.
struct KeyLook
{
    QString caption;  // small line at the top
    QString title;    // main text, as large as fits
    QString subtitle; // small line at the bottom
    QColor background = QColor(37, 41, 48);
    QColor textColor = Qt::white;
    QColor accent = Qt::transparent; // outline; none while fully transparent
    KeyIcon icon = KeyIcon::none;
    bool dimmed = false; // the action is not available now

    bool operator==(const KeyLook &other) const
    {
        return caption == other.caption && title == other.title &&
               subtitle == other.subtitle && background == other.background &&
               textColor == other.textColor && accent == other.accent && icon == other.icon &&
               dimmed == other.dimmed;
    }
    bool operator!=(const KeyLook &other) const { return !(*this == other); }
};

// One dial's panel on the strip.
struct DialLook
{
    QString label;
    QString value;
    QColor color = Qt::white;

    bool operator==(const DialLook &other) const
    {
        return label == other.label && value == other.value && color == other.color;
    }
    bool operator!=(const DialLook &other) const { return !(*this == other); }
};

// Run state for the info screen and the top line of the strip.
struct ScreenLook
{
    QString state;
    QString clock;
    QString heading;
    bool running = false;

    bool operator==(const ScreenLook &other) const
    {
        return state == other.state && clock == other.clock && heading == other.heading &&
               running == other.running;
    }
    bool operator!=(const ScreenLook &other) const { return !(*this == other); }
};

QFont deckFont(int pixels, bool bold);

// The largest bold font from largest down to smallest at which text fits in width on
// one line, or on two lines split at a blank; failing that, the smallest size with the
// text elided. The chosen lines go to lines.
QFont fitText(const QString &text, int width, int largest, int smallest, QStringList *lines);

void drawKeyIcon(QPainter &painter, KeyIcon icon, const QRectF &rect, const QColor &color);

QImage renderKey(const KeyLook &look, int size);
QImage renderInfoScreen(const ScreenLook &look, QSize size);
QImage renderDialStrip(const QList<DialLook> &dials, const ScreenLook &look, QSize size);

} // namespace kr::deck
