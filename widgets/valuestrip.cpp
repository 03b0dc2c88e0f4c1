/*
 * Keeps the last set of camera values and paints it as a grid of cells, each with a caption, a
 * rounded number and a range bar. New values come in through setValues, which stamps changed
 * channels with the time before it stores the set; paintEvent then reads that state through
 * cellRect, valueShown, dim and lit. No timer runs here, so a lit value fades only because
 * setValues keeps being called and asks for repaints while litPainted is set.
 */
#include "widgets/valuestrip.h"

#include "drivers/clock.h"
#include "model/bilingual.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// How long a changed value stays lit, in seconds.
constexpr double lightUpTime = 0.6;
// From this width the picture channels fit in one row.
constexpr int wideWidth = 560;
constexpr int dimAlpha = 90;

const QColor background(22, 25, 29);
const QColor track(62, 67, 76);
const QColor secondaryText(154, 160, 166);
const QColor text(227, 226, 232);

QFont pixelFont(const QFont &base, int pixels, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixels);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

} // namespace

ValueStrip::ValueStrip(QWidget *parent) : QWidget(parent)
{
    setToolTip(tipText());
}

QString ValueStrip::tipText()
{
    QStringList entries;
    // Starts at ColorTemp because the channels up to Iris are already painted with their full
    // names.
    for (int ch = ColorTemp; ch < ChannelCount; ++ch)
        entries << QStringLiteral("%1 = %2").arg(QLatin1String(channelShortNames[ch]),
                                                 channelName(ch));
    return bilingual("What the camera tells now. A value that changes lights up in its color; a "
                     "dim one is not used in the camera's exposure or white balance mode\n%1",
                     "カメラが今伝えている値です。変わった値はその色で光ります。暗い値は、"
                     "カメラの露出やホワイトバランスのモードでは使われていません\n%1")
        .arg(entries.join(QStringLiteral("、")));
}

void ValueStrip::setValues(const CameraValues &values)
{
    const double t = now();
    // Compares the unrounded values, so a move from 41.6 to 42.4 still repaints the bar although
    // the number stays 42.
    const bool same = current.value == values.value && current.minimum == values.minimum &&
                      current.maximum == values.maximum && current.received == values.received &&
                      current.unsupported == values.unsupported &&
                      current.modeLocked == values.modeLocked;
    // Must run before current is overwritten. Requiring both sides to be received keeps a
    // channel's first value from lighting up.
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (current.received[ch] && values.received[ch] &&
            std::lround(current.value[ch]) != std::lround(values.value[ch]))
            changed[ch] = t;
    }
    current = values;
    // The window refreshes its strips many times a second, mostly with what they show; a
    // lit value needs the repaints that dim it again.
    if (!same || litPainted)
        update();
}

QRectF ValueStrip::cellRect(int channel) const
{
    int columns;
    int column;
    double top;
    double height;
    if (channel <= Iris) {
        columns = 5;
        column = channel;
        top = 3;
        height = 42;
    } else {
        // A width of exactly 560 already gives 12 columns. At width 400, the channel ColorTemp + 7
        // has k = 7, so it lands in column 1 of the second row, with top 45 + 34 = 79.
        columns = width() < wideWidth ? 6 : 12;
        const int k = channel - ColorTemp;
        column = k % columns;
        top = 45 + 34 * (k / columns);
        height = 34;
    }
    const double g = (width() - 8) / double(columns);
    return QRectF(4 + column * g, top, g, height);
}

bool ValueStrip::valueShown(int channel) const
{
    return current.received[channel] && !current.unsupported[channel];
}

bool ValueStrip::dim(int channel) const
{
    return !valueShown(channel) || current.modeLocked[channel];
}

bool ValueStrip::lit(int channel) const
{
    // The test against 0 keeps a never changed channel dark even while the clock reads less than
    // lightUpTime. A mode-locked channel can still light.
    return valueShown(channel) && changed[channel] > 0 && now() - changed[channel] < lightUpTime;
}

void ValueStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);

    const QFont captionFont = pixelFont(font(), 11, false);
    const QFontMetricsF captionMetrics(captionFont);
    const QFont largeFont = pixelFont(font(), 17, true);
    const QFont smallFont = pixelFont(font(), 13, true);
    // Rebuilt on each paint: the first paint after the last value fades leaves it false, which
    // ends the extra repaints.
    litPainted = false;

    for (int ch = 0; ch < ChannelCount; ++ch) {
        const QRectF cell = cellRect(ch);
        const bool shown = valueShown(ch);
        const bool faint = dim(ch);
        QColor colour = channelColor(ch);
        if (faint)
            colour.setAlpha(dimAlpha);

        painter.setFont(captionFont);
        painter.setPen(colour);
        const QString caption =
            ch <= Iris ? channelName(ch) : QString::fromLatin1(channelShortNames[ch]);
        // Long names (the Japanese ones) would run into the next cell of a narrow strip.
        painter.drawText(QRectF(cell.x(), cell.top(), cell.width(), 14), Qt::AlignCenter,
                         captionMetrics.elidedText(caption, Qt::ElideRight, cell.width() - 2));

        painter.setFont(ch <= Iris ? largeFont : smallFont);
        const bool lights = lit(ch);
        litPainted = litPainted || lights;
        // Lit wins over faint, and channelColor is asked again because colour may carry the dim
        // alpha.
        painter.setPen(lights ? channelColor(ch) : faint ? secondaryText : text);
        const QString value =
            shown ? QString::number(std::lround(current.value[ch])) : QStringLiteral("\u2014");
        // Ends 7 px above the cell's bottom, 1 px clear of the bar.
        painter.drawText(QRectF(cell.x(), cell.top() + 13, cell.width(), cell.height() - 20),
                         Qt::AlignCenter, value);

        const QRectF bar(cell.x() + 4, cell.bottom() - 6, cell.width() - 8, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        painter.drawRoundedRect(bar, 1.5, 1.5);
        const double low = current.minimum[ch];
        const double high = current.maximum[ch];
        // An empty or reversed range would divide by zero or flip the bar, so only the track is
        // drawn.
        if (!shown || !(high > low))
            continue;
        // With a range of 0 to 200, a value of 50 gives 0.25; values outside the range stick to
        // the ends.
        const double t = std::clamp((current.value[ch] - low) / (high - low), 0.0, 1.0);
        painter.setBrush(colour);
        // Pan and Tilt get a 5 px marker instead of a fill. Its travel is the bar width less 5, so
        // it stays inside the track at both ends.
        if (ch == Pan || ch == Tilt)
            painter.drawRoundedRect(QRectF(bar.left() + (bar.width() - 5) * t, bar.top() - 1, 5, 5),
                                    2, 2);
        else
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * t, bar.height()),
                                    1.5, 1.5);
    }
}

} // namespace kr
