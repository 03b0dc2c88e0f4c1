/*
 * Draws the pictures for keys, for the info screen and for the strip above the dials, as RGB32
 * images of the requested size. Each renderer clamps the size to at least one pixel, fills the
 * background and lays out its text in proportions of the height or key size. Integer percentages
 * are used throughout, so small sizes round down and several places need a lower bound. Text goes
 * through deckFont, and key titles also through fitText, which looks for the largest size that
 * fits.
 */
#include "deck/render.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kr::deck {

namespace {

const QColor dimColor(107, 112, 121);

bool fits(const QFontMetrics &metrics, const QString &line, int width)
{
    return metrics.horizontalAdvance(line) <= width;
}

void drawLine(QPainter &p, const QFont &font, const QColor &color, const QRect &rect,
              Qt::Alignment align, const QString &text, int elideWidth)
{
    p.setFont(font);
    p.setPen(color);
    // Measured with the same font that draws, so the shortened text matches elideWidth; the caller
    // has to pass a width that suits rect.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, elideWidth);
    p.drawText(rect, int(align | Qt::AlignVCenter), shown);
}

} // namespace

QFont deckFont(int pixels, bool bold)
{
    // Yu Gothic UI is the Windows face; where it is missing, the theme's fallbacks follow:
    // Noto Sans for the Latin widths, Noto Sans CJK JP for Japanese glyph forms.
    QFont font;
    font.setFamilies({"Yu Gothic UI", "Noto Sans", "Noto Sans CJK JP"});
    // Qt rejects pixel sizes below 1, which the percentages give for very low images: 30 % of 3
    // pixels is 0.
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Tries sizes from largest down, and at each size one line before two, so a bigger two-line title
// wins over a smaller single line. lines may be null when just the font is wanted.
QFont fitText(const QString &text, int width, int largest, int smallest, QStringList *lines)
{
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    for (int size = largest; size >= smallest; --size) {
        const QFont font = deckFont(size, true);
        const QFontMetrics metrics(font);
        if (fits(metrics, text, width)) {
            if (lines)
                *lines = QStringList{text};
            return font;
        }
        // Breaks fall between words, shortest first line first: "Start Recording Now" is tried as
        // "Start" / "Recording Now", then "Start Recording" / "Now". A single word has no break
        // and can only shrink.
        for (int i = 1; i < words.size(); ++i) {
            const QString first = words.mid(0, i).join(' ');
            const QString second = words.mid(i).join(' ');
            if (fits(metrics, first, width) && fits(metrics, second, width)) {
                if (lines)
                    *lines = QStringList{first, second};
                return font;
            }
        }
    }
    // Reached when nothing fits, and also when largest is below smallest: one line at the smallest
    // size, cut with an ellipsis.
    const QFont font = deckFont(smallest, true);
    if (lines)
        *lines = QStringList{QFontMetrics(font).elidedText(text, Qt::ElideRight, width)};
    return font;
}

void drawKeyIcon(QPainter &painter, KeyIcon icon, const QRectF &rect, const QColor &color)
{
    if (icon == KeyIcon::none)
        return;
    // The triangle is sized from the shorter side and placed around the centre. With h = 20 the up
    // arrow has its tip 8 above the centre and a base 20 wide lying 7 below it.
    const qreal h = std::min(rect.width(), rect.height());
    const qreal cx = rect.center().x();
    const qreal cy = rect.center().y();
    QPolygonF triangle;
    switch (icon) {
    case KeyIcon::up:
        triangle << QPointF(cx, cy - 0.4 * h) << QPointF(cx + 0.5 * h, cy + 0.35 * h)
                 << QPointF(cx - 0.5 * h, cy + 0.35 * h);
        break;
    case KeyIcon::down:
        triangle << QPointF(cx, cy + 0.4 * h) << QPointF(cx + 0.5 * h, cy - 0.35 * h)
                 << QPointF(cx - 0.5 * h, cy - 0.35 * h);
        break;
    case KeyIcon::left:
        triangle << QPointF(cx - 0.4 * h, cy) << QPointF(cx + 0.35 * h, cy - 0.5 * h)
                 << QPointF(cx + 0.35 * h, cy + 0.5 * h);
        break;
    case KeyIcon::right:
        triangle << QPointF(cx + 0.4 * h, cy) << QPointF(cx - 0.35 * h, cy - 0.5 * h)
                 << QPointF(cx - 0.35 * h, cy + 0.5 * h);
        break;
    case KeyIcon::none:
        break;
    }
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();
    // The caller goes on drawing with the same painter, so its pen and brush are put back
    // afterwards.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

// Space is handed out in a fixed order: caption at the top, subtitle at the bottom, then the icon
// from the top of what remains, and the title in the rest. Each step shrinks the area for the
// next, so reordering them changes the layout.
QImage renderKey(const KeyLook &look, int size)
{
    const int s = std::max(1, size);
    QImage image(s, s, QImage::Format_RGB32);
    image.fill(look.background);
    // A key without text and icon stays plain background; its accent frame is not drawn either.
    if (look.caption.isEmpty() && look.title.isEmpty() && look.subtitle.isEmpty() &&
        look.icon == KeyIcon::none)
        return image;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QColor main = look.dimmed ? dimColor : look.textColor;
    // Captions are light grey by default, but follow a black title colour so that they stay
    // readable on a light background. Dimming takes precedence over both.
    QColor small(200, 204, 210);
    if (look.dimmed)
        small = dimColor;
    else if (look.textColor == QColor(Qt::black))
        small = Qt::black;

    if (look.accent.alpha() > 0) {
        // The pen is centred on the rectangle's edge, so the rectangle is inset by half its width:
        // for s = 80, w is 4 and the frame covers the outermost 4 pixels.
        const int w = std::max(3, s / 20);
        p.setPen(QPen(look.accent, w));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(w / 2, w / 2, s - w, s - w));
    }

    const QFont smallFont = deckFont(std::max(10, s * 15 / 100), true);
    const int lineHeight = QFontMetrics(smallFont).height();
    const int m = std::max(3, s / 18);
    const int v = s - 2 * m;
    int top = m;
    int bottom = s - m;

    if (!look.caption.isEmpty()) {
        drawLine(p, smallFont, small, QRect(m, m, v, lineHeight), Qt::AlignHCenter, look.caption,
                 v);
        top = m + lineHeight;
    }
    if (!look.subtitle.isEmpty()) {
        drawLine(p, smallFont, small, QRect(m, bottom - lineHeight, v, lineHeight),
                 Qt::AlignHCenter, look.subtitle, v);
        bottom -= lineHeight;
    }
    // Caption and subtitle can use up a small key; the bound keeps the height positive for the
    // steps below.
    QRect area(m, top, v, std::max(1, bottom - top));

    if (look.icon != KeyIcon::none) {
        const int e = std::min(s / 4, area.height() / 2);
        const int left = area.left() + area.width() / 2 - e / 2;
        const int iconTop = area.top() + std::max(1, s / 24);
        drawKeyIcon(p, look.icon, QRectF(left, iconTop, e, e), main);
        // setTop keeps the bottom edge, so the height shrinks. For s = 80 with no caption or
        // subtitle, the icon takes rows 7 to 26, the area starts at 29 and 47 rows remain for the
        // title.
        area.setTop(iconTop + e + std::max(1, s / 30));
        if (area.height() < 1)
            area.setHeight(1);
    }

    if (!look.title.isEmpty()) {
        const int smallSize = smallFont.pixelSize();
        // At most 80 % of the free height and 30 % of the key: 47 free rows on an 80-pixel key
        // give 37, capped to 24. Below 34 pixels the cap is under the smallest size, so fitText
        // goes straight to its shortened line.
        const int largest = std::min(std::max(smallSize, area.height() * 80 / 100), s * 30 / 100);
        QStringList lines;
        const QFont font = fitText(look.title, v, largest, smallSize, &lines);
        p.setFont(font);
        p.setPen(main);
        p.drawText(area, Qt::AlignCenter, lines.join('\n'));
    }
    return image;
}

QImage renderInfoScreen(const ScreenLook &look, QSize size)
{
    const int W = std::max(1, size.width());
    const int H = std::max(1, size.height());
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(look.running ? QColor(58, 13, 13) : QColor(28, 31, 36));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setFont(deckFont(H * 30 / 100, true));
    p.setPen(look.running ? QColor(255, 107, 107) : QColor(43, 209, 190));
    p.drawText(QRect(6, 0, W * 6 / 10, H / 2), Qt::AlignLeft | Qt::AlignVCenter, look.state);

    p.setFont(deckFont(H * 38 / 100, true));
    p.setPen(Qt::white);
    p.drawText(QRect(W / 2, 0, W / 2 - 6, H / 2 + 2), Qt::AlignRight | Qt::AlignVCenter,
               look.clock);

    // H - H / 2 gives the odd pixel row to the lower half. The heading is shortened to fit, while
    // state and clock above are drawn as given.
    drawLine(p, deckFont(H * 30 / 100, false), Qt::white, QRect(6, H / 2, W - 12, H - H / 2),
             Qt::AlignLeft, look.heading, W - 12);
    return image;
}

QImage renderDialStrip(const QList<DialLook> &dials, const ScreenLook &look, QSize size)
{
    const int W = std::max(1, size.width());
    const int H = std::max(1, size.height());
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);

    const int B = H * 26 / 100;
    p.fillRect(QRect(0, 0, W, B), look.running ? QColor(197, 34, 31) : QColor(28, 31, 36));
    // The three-argument form replaces all markers in one pass, so a "%2" inside the state text is
    // left alone.
    const QString line = QString("%1   %2   %3").arg(look.state, look.clock, look.heading);
    drawLine(p, deckFont(B * 70 / 100, true), Qt::white, QRect(10, 0, W - 20, B), Qt::AlignLeft,
             line, W - 20);

    const int n = int(dials.size());
    // The bound avoids dividing by zero without dials, when just the top bar is drawn. 800 pixels
    // and 4 dials give panels of 200; a remainder stays black at the right edge.
    const int P = W / std::max(1, n);
    for (int i = 0; i < n; ++i) {
        const QRect panel(i * P, B, P, H - B);
        const int ph = panel.height();
        // The inset leaves 4 black pixels between neighbouring panels as a separator.
        p.fillRect(panel.adjusted(2, 3, -2, -2), QColor(37, 41, 48));

        p.setFont(deckFont(std::max(1, ph * 28 / 100), true));
        p.setPen(dials.at(i).color);
        p.drawText(panel.adjusted(10, 4, -10, -(ph / 2)), Qt::AlignLeft | Qt::AlignVCenter,
                   dials.at(i).label);

        p.setFont(deckFont(std::max(1, ph * 42 / 100), true));
        p.setPen(Qt::white);
        // The value's box starts 8 pixels above the middle and overlaps the label's box, to make
        // room for the larger font. With ph = 74 it is 41 high for a 31-pixel font; label and
        // value keep to opposite sides.
        p.drawText(panel.adjusted(10, ph / 2 - 8, -10, -4), Qt::AlignRight | Qt::AlignVCenter,
                   dials.at(i).value);
    }
    return image;
}

} // namespace kr::deck
