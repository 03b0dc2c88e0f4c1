/*
 * Draws the timeline from the widget's current state and changes none of it. paintEvent goes from
 * back to front: background, ruler, rows, add row, align button, header line and finally the
 * playhead, so a change in the order changes what covers what. Within a row, paintRow clips to the
 * track area and draws segment marks, limits, curves and keys in that order. limitMarks computes
 * where the limit lines and labels go, and paintLimits draws them. The rectangle to be repainted
 * is handed down to paintCurves, which samples only that part.
 */
#include "widgets/timelinewidget.h"

#include "model/bilingual.h"
#include "model/channels.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kr {

namespace {

// The theme's colours, fixed for custom-painted views.
const QColor Background(18, 20, 23);
const QColor RulerBand(22, 25, 29);
const QColor RowColour(28, 31, 36);
const QColor SelectedRowColour(37, 41, 48);
const QColor Lines(62, 67, 76);
const QColor SecondaryText(154, 160, 166);
const QColor Text(227, 226, 232);
const QColor Accent(43, 209, 190);
const QColor PlayheadColour(255, 74, 64);
const QColor Amber(253, 214, 99);
const QColor TooFast(229, 57, 53);
const QColor ButtonFill(44, 48, 56);
const QColor FirstKey(129, 201, 149);
const QColor LastKey(242, 139, 130);
const QColor KeyOutline(16, 16, 16);

// Opacities out of 255: a tint of 40 lets about 84 % of what lies below show through.
constexpr int AccentTintAlpha = 40;
constexpr int UnusedChipAlpha = 110;
constexpr int TooLongHatchAlpha = 110;
constexpr int LimitHatchAlpha = 45;

// Ruler steps in seconds; the first one at least this wide is used.
constexpr double RulerSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 30, 60};
// The fallback when no step in the table is wide enough. That happens below 1 pixel per second,
// where even 60 s takes less than 60 px.
constexpr double CoarsestRulerStep = 120;
// In pixels, enough for a tick label to fit before the next tick.
constexpr double LeastTickSpacing = 60;

// Value curves: lo lies this far above a row's bottom and hi as far below its top; at
// most this many segments, at least one every few pixels.
constexpr double CurveMargin = 12;
constexpr int MaxCurveSegments = 600;
constexpr double CurvePixelsPerSegment = 3;

// Moves the edges in by half a pixel so that a 1 px outline runs along pixel centres and
// antialiasing does not smear it over two. A 20 x 10 box at (10, 10) becomes 19 x 9 at (10.5,
// 10.5).
QRectF crisp(const QRectF &r)
{
    return r.adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace

QFont TimelineWidget::boldFont() const
{
    QFont f = font();
    f.setWeight(QFont::Bold);
    return f;
}

// Works out the marks that show how long a segment may last. To keep the row readable, only
// segments that are too long, the last one and those next to the selection get a mark. A missing
// track or a deleted camera gives an empty list.
QList<TimelineWidget::LimitMark> TimelineWidget::limitMarks(int row) const
{
    QList<LimitMark> marks;
    const Track *track = trackAt(row);
    const CameraConfig *camera = track ? cameraOf(*track) : nullptr;
    if (!camera)
        return marks;
    const double w = width();
    const double top = rowTop(row);
    const QFontMetricsF metrics(smallFont(font()));
    double earliestLabel = headerWidth();
    // With one key or none this is 0 or -1, and the loop does not run.
    const int segments = int(track->keys.size()) - 1;
    for (int s = 0; s < segments; ++s) {
        int channel = -1;
        const double limit = track->maxSegmentDuration(s, *camera, &channel);
        // maxSegmentDuration names the channel that sets the limit. A channel still at -1, or an
        // infinite limit, means there is nothing to mark.
        if (channel < 0 || !std::isfinite(limit))
            continue;
        const double start = track->keys[s].t;
        const double end = track->keys[s + 1].t;
        // With keys at 2 s and 10 s and a limit of 5 s, the latest end is 7 s; the segment is too
        // long and the hatching runs from 7 s to 10 s.
        const double latest = start + limit;
        const bool tooLong = end > latest;
        const bool last = s == segments - 1;
        // A selected key highlights the segments on both sides of it: key 3 matches segment 3,
        // which starts there, and segment 2, which ends there.
        const bool highlighted = row == m_selectedTrack &&
                                 (s == m_selectedSegment || s == m_selectedKey ||
                                  s + 1 == m_selectedKey);
        if (!tooLong && !last && !highlighted)
            continue;
        LimitMark mark;
        mark.segment = s;
        mark.tooLong = tooLong;
        mark.x0 = xForTime(latest);
        // The hatching of the last segment runs to the edge of the widget, since no later key
        // bounds it. A segment that is too long is hatched up to its end key, and otherwise both
        // ends are equal, which leaves just the line.
        mark.x1 = last ? w : tooLong ? xForTime(end) : mark.x0;
        // Marks out of sight are dropped before their labels are placed, so they can't push
        // visible labels aside.
        if (mark.x0 > w || std::max(mark.x0, mark.x1) < headerWidth())
            continue;
        const QString seconds = QString::number(limit, 'f', 1);
        // Limits from a channel that was not measured are worded as approximate.
        mark.label = camera->calibration[channel].measured
                         ? bilingual("Limit %1 s (%2)", "上限 %1 秒（%2）")
                               .arg(seconds, channelName(channel))
                         : bilingual("Limit about %1 s (%2)", "上限 約 %1 秒（%2）")
                               .arg(seconds, channelName(channel));
        const double labelWidth = metrics.horizontalAdvance(mark.label) + 8;
        double x = mark.x0;
        // A label that would run off the right edge moves to the left of its line, provided it
        // fits there without reaching the header.
        if (mark.x0 + labelWidth > w && mark.x0 - labelWidth > headerWidth())
            x = mark.x0 - labelWidth;
        // Labels of one row never overlap: each starts after the one before.
        x = std::max(x, earliestLabel);
        earliestLabel = x + labelWidth + 2;
        mark.labelRect = QRectF(x, top + 80, labelWidth, 15);
        marks.append(mark);
    }
    return marks;
}

void TimelineWidget::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    p.fillRect(rect(), Background);
    // Comes before the rows, whose opaque fill then hides the tick lines; these stay visible only
    // where no row covers them.
    paintRuler(p);

    const Preset *preset = currentPreset();
    // Without a preset the hint takes the place of the rows, and neither the playhead nor the
    // buttons are drawn.
    if (!preset) {
        p.setPen(SecondaryText);
        p.drawText(QRectF(headerWidth(), RulerHeight, w - headerWidth(), h - RulerHeight),
                   Qt::AlignCenter,
                   bilingual("Choose a preset on the left, or create a new one",
                             "左でプリセットを選ぶか、新しく作ってください"));
        return;
    }
    for (int r = 0; r < preset->tracks.size(); ++r)
        paintRow(p, r, event->rect());

    p.setFont(font());
    // Greyed out when read-only, matching mousePressEvent, which then ignores clicks here.
    p.setPen(m_editable ? Accent : SecondaryText);
    p.drawText(addRowRect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               bilingual("+ Add camera", "+ カメラを追加"));

    const QRectF align = alignButtonRect();
    // An empty rectangle means there is no button. QRectF::contains is false for it as well, so
    // the mouse code needs no extra test.
    if (!align.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ButtonFill);
        p.drawRoundedRect(align, 2, 2);
        p.setPen(Accent);
        p.drawText(align, Qt::AlignCenter, alignButtonText());
    }

    p.setPen(QPen(Lines, 1));
    // Drawn after the rows because their fill spans the full width and would cover it. The half
    // pixel keeps the line sharp.
    p.drawLine(QLineF(headerWidth() + 0.5, 0, headerWidth() + 0.5, h));
    paintPlayhead(p);
}

void TimelineWidget::paintRuler(QPainter &p) const
{
    const double w = width();
    const QRectF band(headerWidth(), 0, w - headerWidth(), RulerHeight);
    p.fillRect(band, RulerBand);
    if (m_touchMode) {
        QColor tint = Accent;
        tint.setAlpha(AccentTintAlpha);
        p.fillRect(band, tint);
    }
    // Takes the first step that leaves at least 60 px between ticks: at 100 px per second 0.5 s
    // gives only 50 px, so 1 s is used.
    double step = CoarsestRulerStep;
    for (double s : RulerSteps) {
        if (s * m_pixelsPerSecond >= LeastTickSpacing) {
            step = s;
            break;
        }
    }
    // The playhead's own label stands where a tick label would.
    const double playheadX = xForTime(m_playhead);
    const bool playheadShown = currentPreset() && playheadX >= headerWidth();
    p.setFont(smallFont(font()));
    // Starts at the first tick inside the view: a view start of 3.2 s with a step of 0.5 s gives k
    // = 7, which is 3.5 s. Multiplying a whole number by the step avoids the error that repeated
    // adding would build up. The loop ends at the right edge.
    for (long long k = std::llround(std::ceil(std::max(0.0, m_viewStart) / step));; ++k) {
        const double t = k * step;
        const double x = xForTime(t);
        if (x >= w)
            break;
        p.setPen(QPen(Lines, 1));
        p.drawLine(QLineF(x, 20, x, height()));
        // The playhead's label reaches from 8 to 78 px right of its line and a tick's from 3 to 63
        // px, so the two would collide roughly within these bounds. A tick at x = 300 loses its
        // label while the playhead is between 223 and 350; its line stays.
        if (playheadShown && playheadX > x - 77 && playheadX < x + 50)
            continue;
        // Only steps below one second need a decimal.
        const QString label = step < 1 ? QString::number(t, 'f', 1)
                                       : bilingual("%1 s", "%1 秒").arg(t, 0, 'f', 0);
        p.setPen(SecondaryText);
        p.drawText(QRectF(x + 3, 2, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void TimelineWidget::paintPlayhead(QPainter &p) const
{
    const double x = xForTime(m_playhead);
    // When scrolled out to the left, the line would run through the header, so it is left out. On
    // the right the widget's own edge cuts it off.
    if (x < headerWidth())
        return;
    p.setPen(QPen(PlayheadColour, 1.5));
    p.drawLine(QLineF(x, 0, x, height()));
    p.setPen(Qt::NoPen);
    p.setBrush(PlayheadColour);
    const QPointF triangle[3] = {QPointF(x - 6, 0), QPointF(x + 6, 0), QPointF(x, 9)};
    p.drawPolygon(triangle, 3);
    p.setFont(smallFont(font()));
    p.setPen(Qt::white);
    p.drawText(QRectF(x + 8, 0, 70, RulerHeight), Qt::AlignLeft | Qt::AlignVCenter,
               bilingual("%1 s", "%1 秒").arg(m_playhead, 0, 'f', 2));
}

// Draws one row, header first and then the track area. The row must exist, as the track is used
// without a check. area is the part of the widget being repainted and matters only for the curves.
void TimelineWidget::paintRow(QPainter &p, int row, const QRectF &area) const
{
    const Track &track = *trackAt(row);
    const CameraConfig *camera = cameraOf(track);
    const double w = width();
    const double top = rowTop(row);
    const bool selected = row == m_selectedTrack;

    p.fillRect(QRectF(0, top, w, RowHeight), selected ? SelectedRowColour : RowColour);
    // The lowest 2 px take the background colour and separate this row from the next.
    p.fillRect(QRectF(0, top + RowHeight - 2, w, 2), Background);
    if (selected)
        p.fillRect(QRectF(0, top, 3, RowHeight - 1), Accent);

    const QFont bold = boldFont();
    // A track outlives its camera: without one the row is still drawn, but the host and the speed
    // marks are left out.
    const QString name = camera ? camera->name : bilingual("(deleted camera)", "（削除されたカメラ）");
    p.setFont(bold);
    p.setPen(Text);
    p.drawText(QRectF(10, top + 6, 156, 22), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (camera && camera->protocol != Protocol::Simulator) {
        const double nameWidth = QFontMetricsF(bold).horizontalAdvance(name);
        // Name and host share the space up to x = 166. A name 100 px wide leaves 48 px starting at
        // x = 118, and a host that does not fit is omitted rather than cut.
        const double room = 148 - nameWidth;
        const QFont small = smallFont(font());
        if (QFontMetricsF(small).horizontalAdvance(camera->host) <= room) {
            p.setFont(small);
            p.setPen(SecondaryText);
            p.drawText(QRectF(nameWidth + 18, top + 6, room, 22), Qt::AlignLeft | Qt::AlignVCenter,
                       camera->host);
        }
    }
    paintChips(p, row, track, camera);
    if (m_editable) {
        p.setFont(font());
        p.setPen(SecondaryText);
        p.drawText(removeBoxRect(row), Qt::AlignCenter, QStringLiteral("✕"));
    }

    // Keys and curves left of the view would otherwise be painted over the header. The matching
    // restore lifts the clip again, so the next row can draw its own header.
    p.save();
    p.setClipRect(QRectF(headerWidth(), top, w - headerWidth(), RowHeight));
    if (track.keys.size() >= 2) {
        for (int s = 0; s + 1 < track.keys.size(); ++s) {
            const double x0 = xForTime(track.keys[s].t);
            // The box of one segment. Inside this loop it hides the parameter of the same name,
            // while paintCurves further down gets the parameter.
            const QRectF area(x0, top + 4, xForTime(track.keys[s + 1].t) - x0, 90);
            if (selected && s == m_selectedSegment) {
                QColor tint = Accent;
                tint.setAlpha(AccentTintAlpha);
                p.fillRect(area, tint);
            }
            if (!camera)
                continue;
            // One channel that is too fast is enough for the red bar, so the search stops at the
            // first.
            bool tooFast = false;
            for (int c = 0; c < ChannelCount && !tooFast; ++c)
                tooFast = track.segmentTooFast(s, c, *camera);
            if (tooFast)
                p.fillRect(QRectF(area.left(), area.bottom() - 5, area.width(), 5), TooFast);
        }
    }
    paintLimits(p, row);
    if (track.keys.size() >= 2)
        paintCurves(p, row, track, area);
    // Keys come last in the row, so limits and curves never cover the handles the user grabs.
    paintKeys(p, row, track);
    if (track.keys.isEmpty()) {
        p.setFont(font());
        p.setPen(SecondaryText);
        p.drawText(QRectF(206, top, std::max(w - 206, 0.0), RowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   bilingual("Frame the shot and press \"Add current position as a point\", or "
                             "double-click here",
                             "構図を決めて「今の位置を点として追加」を押すか、ここをダブルクリック"
                             "してください"));
    }
    p.restore();
}

void TimelineWidget::paintChips(QPainter &p, int row, const Track &track,
                                const CameraConfig *camera) const
{
    p.setFont(smallFont(font()));
    for (int c = 0; c < ChannelCount; ++c) {
        const QRectF chip = chipRect(row, c);
        const QString label = QString::fromLatin1(channelShortNames[c]);
        // Dotted and unfilled, since toggleChip refuses clicks on such a channel.
        if (camera && camera->unsupported[c]) {
            p.setPen(QPen(Lines, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(crisp(chip), 2, 2);
            p.setPen(Lines);
            p.drawText(chip, Qt::AlignCenter, label);
            continue;
        }
        const QColor colour = channelColor(c);
        QColor fill = Qt::black;
        QColor text = colour;
        // A channel that is off shows coloured text on black; one that is on is filled with its
        // colour and gets dark text.
        if (track.enabled[c]) {
            fill = colour;
            // Faded when the channel is on but the existing points do not use it, the case
            // toolTipAt explains. Before the first point the chip keeps its full colour.
            if (!track.keys.isEmpty() && !track.usesChannel(c))
                fill.setAlpha(UnusedChipAlpha);
            text = Background;
        }
        p.setPen(QPen(colour, 1));
        p.setBrush(fill);
        p.drawRoundedRect(crisp(chip), 2, 2);
        p.setPen(text);
        p.drawText(chip, Qt::AlignCenter, label);
        // A red dot on the corner marks a channel that follows recorded automation.
        if (!track.automation[c].isEmpty()) {
            p.setPen(QPen(Background, 1));
            p.setBrush(PlayheadColour);
            p.drawEllipse(QPointF(chip.right() - 1, chip.top() + 1), 4, 4);
        }
    }
}

void TimelineWidget::paintLimits(QPainter &p, int row) const
{
    const double top = rowTop(row);
    p.setFont(smallFont(font()));
    for (const LimitMark &mark : limitMarks(row)) {
        // Equal ends mean the segment keeps within its limit, so only the dashed line and the
        // label are drawn.
        if (mark.x0 < mark.x1) {
            QColor hatch = Amber;
            hatch.setAlpha(mark.tooLong ? TooLongHatchAlpha : LimitHatchAlpha);
            p.fillRect(QRectF(mark.x0, top + 4, mark.x1 - mark.x0, 90),
                       QBrush(hatch, Qt::BDiagPattern));
        }
        p.setPen(QPen(Amber, 1.5, Qt::DashLine));
        p.drawLine(QLineF(mark.x0, top + 2, mark.x0, top + 96));
        // The label gets a solid ground, because text on the hatching would be hard to read.
        p.fillRect(mark.labelRect, Background);
        p.setPen(Amber);
        p.drawText(mark.labelRect, Qt::AlignCenter, mark.label);
    }
}

// Finds the value range of each used channel, samples the track over the visible strip, then
// strokes one line per channel. Each channel is scaled to its own range, so heights can't be
// compared between channels. At least two keys are needed, which paintRow checks.
void TimelineWidget::paintCurves(QPainter &p, int row, const Track &track,
                                 const QRectF &area) const
{
    const double top = rowTop(row);
    std::array<double, ChannelCount> lo{};
    std::array<double, ChannelCount> hi{};
    std::array<bool, ChannelCount> drawn{};
    bool any = false;
    for (int c = 0; c < ChannelCount; ++c) {
        if (!track.usesChannel(c))
            continue;
        // Starting from the first value, an unset first value leaves the range unset.
        auto widen = [&](double v, bool first) {
            if (first) {
                lo[c] = hi[c] = v;
                return;
            }
            if (v < lo[c])
                lo[c] = v;
            if (v > hi[c])
                hi[c] = v;
        };
        // The range comes from whatever drives the channel: the recorded points if there are any,
        // otherwise the keys.
        if (!track.automation[c].isEmpty()) {
            for (int i = 0; i < track.automation[c].size(); ++i)
                widen(track.automation[c][i].y(), i == 0);
        } else {
            for (int i = 0; i < track.keys.size(); ++i)
                widen(track.keys[i].value[c], i == 0);
        }
        // A channel that holds one value gets no curve, which also keeps the division by hi - lo
        // below away from zero. A NaN range fails the comparison too.
        drawn[c] = hi[c] - lo[c] >= 1e-9;
        any = any || drawn[c];
    }
    if (!any)
        return;

    const double tFirst = track.keys.first().t;
    const double tLast = track.keys.last().t;
    const double xSpan = xForTime(tLast) - xForTime(tFirst);
    // 900 px give 300 segments; 3000 px would give 1000 and are held to 600.
    const int n = std::clamp(int(xSpan / CurvePixelsPerSegment), 2, MaxCurveSegments);
    // Stroking the see-through curves is most of a paint's cost, and the playhead of a run
    // repaints a narrow strip at every tick: only the samples there are drawn, with one more
    // on each side beyond the reach of the pen's joins, so the pixels are the same.
    const double x0 = xForTime(tFirst);
    const double dx = xSpan / n;
    constexpr double PenReach = 4;
    int from = 0;
    int to = n;
    // Keys that fall on the same x give dx = 0; then nothing is divided and the full range is
    // kept.
    if (dx > 0) {
        // With x0 = 200, dx = 3 and a strip from 500 to 510, this gives samples 97 to 106. The
        // clamps keep the indexes within 0 and n, and the lower bound of the second keeps the
        // range from reversing when the strip misses the curve.
        from = std::clamp(int(std::floor((area.left() - PenReach - x0) / dx)) - 1, 0, n);
        to = std::clamp(int(std::ceil((area.right() + PenReach - x0) / dx)) + 1, from, n);
    }
    // n segments have n + 1 end points. The vector has its full size so that i is the same sample
    // in both loops, but only from to to are filled and read.
    std::vector<ChannelValues> samples(n + 1);
    // sample() fills in velocities as well; they are not used for drawing.
    ChannelValues velocities;
    for (int i = from; i <= to; ++i)
        track.sample(tFirst + i * (tLast - tFirst) / n, samples[i].data(), velocities.data());

    const double span = RowHeight - 2 * CurveMargin;
    const double bottom = top + RowHeight - CurveMargin;
    p.setBrush(Qt::NoBrush);
    for (int c = 0; c < ChannelCount; ++c) {
        if (!drawn[c])
            continue;
        QColor colour = channelColor(c);
        // The selected row's curves are stronger so that they stand out from the others.
        colour.setAlpha(row == m_selectedTrack ? 230 : 150);
        p.setPen(QPen(colour, 1.6));
        // Unset samples leave a gap rather than a jump to some made-up value.
        QPolygonF run;
        auto flush = [&] {
            // A single point between two gaps makes no line and is dropped.
            if (run.size() >= 2)
                p.drawPolyline(run);
            run.clear();
        };
        for (int i = from; i <= to; ++i) {
            const double v = samples[i][c];
            if (!std::isfinite(v)) {
                flush();
                continue;
            }
            // The same formula as in the sampling loop, so each value is drawn at the time it was
            // taken.
            const double t = tFirst + i * (tLast - tFirst) / n;
            // Maps lo to the bottom margin and hi to the top one. y grows downwards, hence the
            // subtraction.
            run.append(QPointF(xForTime(t), bottom - span * (v - lo[c]) / (hi[c] - lo[c])));
        }
        // The last stretch has no gap after it to trigger the drawing.
        flush();
    }
}

void TimelineWidget::paintKeys(QPainter &p, int row, const Track &track) const
{
    const double y = rowTop(row) + RowHeight / 2;
    const int last = int(track.keys.size()) - 1;
    p.setFont(smallFont(font()));
    for (int k = 0; k <= last; ++k) {
        const Key &key = track.keys[k];
        const double x = xForTime(key.t);
        // The test for the first key comes first, so a lone key is drawn as the start, not the
        // end. The label below follows the same order.
        p.setBrush(k == 0 ? FirstKey : k == last ? LastKey : Amber);
        if (row == m_selectedTrack && k == m_selectedKey)
            p.setPen(QPen(Qt::white, 2));
        else
            p.setPen(QPen(KeyOutline, 1));
        // Round for a key that is passed smoothly, a diamond for the others.
        if (key.smooth) {
            p.drawEllipse(QPointF(x, y), 7, 7);
        } else {
            const QPointF diamond[4] = {QPointF(x, y - 9), QPointF(x + 9, y), QPointF(x, y + 9),
                                        QPointF(x - 9, y)};
            p.drawPolygon(diamond, 4);
        }
        // Four keys read S, 1, 2, E, so an inner key's number is its index in the list.
        const QString label = k == 0      ? QStringLiteral("S")
                              : k == last ? QStringLiteral("E")
                                          : QString::number(k);
        p.setPen(Text);
        p.drawText(QRectF(x - 20, rowTop(row) + 1, 40, 14), Qt::AlignCenter, label);
    }
}

} // namespace kr
