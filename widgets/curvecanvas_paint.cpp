/*
 * Paints the canvas: the segment's curves with handles and time labels above, the speed of the
 * motion channels below. paintEvent() checks segmentValid() once, and the painting methods rely on
 * that when they dereference the track and read the keys at both ends of the segment. Everything
 * is read from the editor at each repaint and nothing is stored here. Each part draws the edited
 * channel after the others, so that it stays on top.
 */
#include "widgets/curvecanvas.h"

#include "model/bilingual.h"
#include "model/speedsteps.h"
#include "ui/theme.h"
#include "widgets/curveeditor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// The theme's colours, fixed because the canvas paints itself.
const QColor Background(18, 20, 23);
const QColor GridLine(62, 67, 76);
const QColor SecondaryText(154, 160, 166);
const QColor TooFast(229, 57, 53);
constexpr int OtherCurveAlpha = 120;
constexpr int TooFastBandAlpha = 45;
// Half of HandleGrabRadius, so a handle can be taken from a little outside its drawn circle.
constexpr double HandleRadius = 6.0;
// Narrower than the left margin of 56 px, which leaves a gap of 4 px between label and plot.
constexpr double LabelColumnWidth = 52.0;

// A label right-aligned in the left margin, centred on y.
void drawMarginLabel(QPainter &painter, double y, const QString &text)
{
    painter.drawText(QRectF(0.0, y - 8.0, LabelColumnWidth, 16.0),
                     Qt::AlignRight | Qt::AlignVCenter, text);
}

} // namespace

void CurveCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, because paintPlot() measures its time labels with the
    // painter's font.
    painter.setFont(smallFont(font()));
    painter.fillRect(rect(), Background);
    // Without a valid segment there may be no track at all, so the hint replaces both graphs and
    // the return keeps the painting methods from running.
    if (!editor->segmentValid()) {
        painter.setPen(SecondaryText);
        painter.drawText(QRectF(rect()), Qt::AlignCenter,
                         bilingual("Click between two points (a segment) on the timeline\nto "
                                   "edit how the camera moves there",
                                   "タイムラインで2つの点の間（区間）をクリックすると、\nそこでの"
                                   "カメラの動きを編集できます"));
        return;
    }
    paintPlot(painter);
    paintSpeedGraph(painter);
}

// Expects a valid segment. The layers go from back to front: grid, labels, the other curves, the
// handle arms, the edited curve and last its handles.
void CurveCanvas::paintPlot(QPainter &painter) const
{
    const QRectF plot = plotRect();
    const Track &track = *editor->track();
    const int s = editor->segmentIndex;
    const Segment &segment = track.segments[s];
    const int own = editor->editChannel();

    painter.setPen(QPen(GridLine, 1.0));
    for (int i = 0; i <= 4; ++i) {
        const double x = toWidget(i / 4.0, 0.0).x();
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    // Only the start and end values get a line. They lie inside the frame, because the plot
    // reaches from -0.15 to 1.15 to leave room for overshoot.
    for (double v : {0.0, 1.0}) {
        const double y = toWidget(0.0, v).y();
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    painter.setPen(SecondaryText);
    drawMarginLabel(painter, toWidget(0.0, 0.0).y(), bilingual("From", "始点"));
    drawMarginLabel(painter, toWidget(0.0, 1.0).y(), bilingual("To", "終点"));
    const double t0 = track.keys[s].t;
    const double t1 = track.keys[s + 1].t;
    const QFontMetricsF metrics(painter.font());
    // Five labels at the quarters of the segment, in track time and not from zero: a segment from
    // 2 s to 6 s reads 2.0, 3.0, 4.0, 5.0 and 6.0.
    for (int i = 0; i <= 4; ++i) {
        const double x = i / 4.0;
        const double px = toWidget(x, 0.0).x();
        const QString text =
            bilingual("%1 s", "%1 秒").arg(QString::number(t0 + x * (t1 - t0), 'f', 1));
        // The last label sits on the plot's right edge, 16 px from the canvas's: a long time or
        // the wider Japanese unit would be cut off there, so it moves in just far enough.
        QRectF box(px - 30.0, plot.bottom() + 2.0, 60.0, 14.0);
        const double half = metrics.horizontalAdvance(text) / 2.0;
        const double right = width() - 1.0;
        // On a canvas 320 px wide the last label is centred on 304 and the limit is 319. A text 40
        // px wide would end at 324, so its box moves 5 px to the left; one of 30 px stays centred.
        if (px + half > right)
            box.translate(right - (px + half), 0.0);
        else if (px - half < 1.0)
            box.translate(1.0 + half - px, 0.0);
        painter.drawText(box, Qt::AlignCenter, text);
    }

    painter.setBrush(Qt::NoBrush);
    // Channels that are switched off are left out, as pickCurve() also does, so a curve that can't
    // be seen can't be clicked either.
    for (int c = 0; c < ChannelCount; ++c) {
        if (c == own || !track.enabled[c])
            continue;
        QColor colour = channelColor(c);
        colour.setAlpha(OtherCurveAlpha);
        painter.setPen(QPen(colour, 1.5));
        painter.drawPath(curvePath(segment.curve[c]));
    }

    const Curve curve = editor->currentCurve();
    const QPointF first = toWidget(curve.x1, curve.y1);
    const QPointF second = toWidget(curve.x2, curve.y2);
    // Each arm ties a handle to the end of the curve it shapes: the first to the start at (0, 0),
    // the second to the end at (1, 1).
    painter.setPen(QPen(SecondaryText, 1.0, Qt::DashLine));
    painter.drawLine(toWidget(0.0, 0.0), first);
    painter.drawLine(toWidget(1.0, 1.0), second);

    const QColor colour = channelColor(own);
    painter.setPen(QPen(colour, 2.5));
    painter.drawPath(curvePath(curve));

    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(colour);
    painter.drawEllipse(first, HandleRadius, HandleRadius);
    painter.drawEllipse(second, HandleRadius, HandleRadius);
    painter.setBrush(Qt::NoBrush);
}

// Returns one point per sample from the left to the right edge of the graph, or an empty polygon
// when there is nothing to draw, which the caller skips. scale is the percentage at the top of the
// graph and must be the one used for the 100 % line.
QPolygonF CurveCanvas::speedLine(int c, double scale) const
{
    const Track &track = *editor->track();
    const CameraConfig *camera = editor->camera();
    if (!camera || !track.enabled[c])
        return {};
    const ChannelCalibration &calibration = camera->calibration[c];
    const int s = editor->segmentIndex;
    const Key &from = track.keys[s];
    const Key &to = track.keys[s + 1];
    const double change = std::fabs(to.value[c] - from.value[c]);
    const double duration = to.t - from.t;
    const double top = topSpeed(calibration);
    // Written to be false for NaN too: an unset value draws nothing.
    if (calibration.speeds.isEmpty() || !(change >= 1e-9) || !(duration > 0.0) || !(top > 0.0))
        return {};

    // A camera with fixed speeds runs one step until it has arrived, whatever the curve.
    const bool fixedSpeeds = camera->protocol == Protocol::PanasonicUe4;
    double stepped = 0.0;
    if (fixedSpeeds) {
        // The step depends on the two values and the duration, not on the position within the
        // segment, so it is looked up once before the loop.
        const int step = camera->speedStepFor(c, from.value[c], to.value[c], duration);
        stepped = std::fabs(stepSpeed(step, calibration.speeds));
    }
    const Curve &curve = track.segments[s].curve[c];
    const QRectF g = speedRect();
    QPolygonF line;
    line.reserve(SpeedSamples + 1);
    for (int m = 0; m <= SpeedSamples; ++m) {
        const double u = double(m) / SpeedSamples;
        double speed;
        // With fixed speeds the line is a block: a change of 30 at 10 per second in a segment of 5
        // s stays up until u = 0.6, where 0.6 * 5 * 10 reaches 30, and is zero from there on.
        // Otherwise the slope scales the average speed: a change of 40 in 4 s averages 10 per
        // second, so a slope of 1.5 gives 15.
        if (fixedSpeeds)
            speed = change > u * duration * stepped ? stepped : 0.0;
        else
            speed = std::fabs(curve.slopeAt(u) * change / duration);
        // The cap keeps the line inside the frame wherever a sample exceeds the scale.
        const double pct = std::min(scale, 100.0 * speed / top);
        line << QPointF(g.left() + g.width() * u, g.bottom() - g.height() * pct / scale);
    }
    return line;
}

void CurveCanvas::paintSpeedGraph(QPainter &painter) const
{
    const QRectF g = speedRect();
    const double scale = speedScale();
    // With a scale of 157.5 the 100 % line lies at about 63 % of the height; with a scale of 100
    // it coincides with the top of the frame, and no band is drawn.
    const double y100 = g.bottom() - g.height() * 100.0 / scale;

    painter.setPen(SecondaryText);
    painter.drawText(QRectF(g.left(), g.top() - 18.0, g.width(), 16.0),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     bilingual("Speed (% of the camera's maximum)", "速さ（カメラの最高速に対する %）"));
    if (scale > 100.0) {
        QColor band = TooFast;
        band.setAlpha(TooFastBandAlpha);
        painter.fillRect(QRectF(g.left(), g.top(), g.width(), y100 - g.top()), band);
    }
    painter.setPen(QPen(GridLine, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(g);
    painter.setPen(QPen(TooFast, 1.0, Qt::DashLine));
    painter.drawLine(QPointF(g.left(), y100), QPointF(g.right(), y100));
    painter.setPen(SecondaryText);
    drawMarginLabel(painter, y100, QStringLiteral("100%"));
    drawMarginLabel(painter, g.bottom(), QStringLiteral("0"));

    const int own = editor->editChannel();
    // The edited channel last, so that it lies on top.
    QList<int> order;
    for (int c = Pan; c <= Focus; ++c) {
        if (c != own)
            order << c;
    }
    // Brightness-like or other channels outside the motion group have no line here, so while one
    // of them is edited all lines are drawn thin.
    if (isMotionChannel(own))
        order << own;
    for (int channel : order) {
        const QPolygonF line = speedLine(channel, scale);
        if (line.isEmpty())
            continue;
        painter.setPen(QPen(channelColor(channel), channel == own ? 2.0 : 1.2));
        painter.drawPolyline(line);
    }
}

} // namespace kr
