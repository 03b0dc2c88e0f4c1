/*
 * Maps between curve coordinates and pixels for the plot and the speed graph under it, and turns
 * mouse input into edits. Both x and v run from 0 to 1, over the segment's time and its value
 * change; toWidget() and toCurve() invert each other through plotRect(). A press looks for a
 * handle first and a curve second, and a move drags the held handle or sets the hover cursor.
 * Model changes go through the editor: a picked channel is followed by refresh(), and a dragged
 * curve is handed to applyCurve().
 */
#include "widgets/curvecanvas.h"

#include "model/bilingual.h"
#include "model/speedsteps.h"
#include "ui/theme.h"
#include "widgets/curveeditor.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kr {

namespace {

// Margins of the plot: the left one holds the "From", "To" and speed labels.
constexpr double MarginLeft = 56.0;
constexpr double MarginTop = 14.0;
constexpr double MarginRight = 16.0;
constexpr double MarginBottom = 14.0;
// Room the time labels and the speed graph need below the plot.
constexpr double BelowPlot = 76.0;
constexpr double PlotHeightShare = 0.62;
constexpr double SpeedGapAbove = 40.0;
constexpr double SpeedGapBelow = 22.0;
// Above 100 % the graph grows so the fastest peak does not touch its frame.
constexpr double Headroom = 1.05;

} // namespace

CurveCanvas::CurveCanvas(CurveEditor *owner) : QWidget(owner), editor(owner)
{
    setMinimumSize(320, 180);
    // Moves must arrive with no button held too, or the hover cursor in mouseMoveEvent() would not
    // follow the pointer.
    setMouseTracking(true);
}

QRectF CurveCanvas::plotRect(const QSizeF &size)
{
    QRectF r(MarginLeft, MarginTop, size.width() - MarginLeft - MarginRight,
             size.height() - MarginTop - MarginBottom);
    // The smaller limit wins. A 180 px canvas has 152 px inside the margins, so min(76, 94.24)
    // gives a plot 76 px high; from 228 px upwards the 62 % share decides.
    const double limit = std::min(r.height() - BelowPlot, PlotHeightShare * r.height());
    // A canvas squeezed below its minimum size keeps a plot one pixel high rather than one
    // that divides by zero.
    r.setHeight(std::max(1.0, limit));
    r.setWidth(std::max(1.0, r.width()));
    return r;
}

QRectF CurveCanvas::speedRect(const QSizeF &size)
{
    const QRectF plot = plotRect(size);
    const double top = plot.bottom() + SpeedGapAbove;
    const double bottom = std::max(top + 1.0, size.height() - SpeedGapBelow);
    return QRectF(plot.left(), top, plot.width(), bottom - top);
}

QPointF CurveCanvas::toWidget(double x, double v) const
{
    const QRectF r = plotRect();
    return QPointF(r.left() + r.width() * x,
                   r.bottom() - r.height() * (v - PlotBottomValue) / PlotValueSpan);
}

// Points outside the plot are not clamped: they give x below 0 or above 1, which pickCurve() tests
// for and mouseMoveEvent() clamps afterwards.
QPointF CurveCanvas::toCurve(const QPointF &point) const
{
    const QRectF r = plotRect();
    return QPointF((point.x() - r.left()) / r.width(),
                   (r.bottom() - point.y()) / r.height() * PlotValueSpan + PlotBottomValue);
}

// Where both handles are in reach, the first one wins, even if the second is nearer.
int CurveCanvas::handleAt(const QPointF &point) const
{
    const Curve c = editor->currentCurve();
    if (QLineF(point, toWidget(c.x1, c.y1)).length() < HandleGrabRadius)
        return 1;
    if (QLineF(point, toWidget(c.x2, c.y2)).length() < HandleGrabRadius)
        return 2;
    return 0;
}

// Measures to 21 samples of the curve within 0.03 of the pointer's x, not to the whole curve. On a
// plot 248 px wide that is about 7.4 px to each side, nearly the full PickRadius.
double CurveCanvas::curveDistance(const Curve &curve, const QPointF &point) const
{
    const double u = toCurve(point).x();
    double best = std::numeric_limits<double>::infinity();
    for (int k = -PickSamples; k <= PickSamples; ++k) {
        const double x = std::clamp(u + PickStep * k, 0.0, 1.0);
        best = std::min(best, QLineF(point, toWidget(x, curve.valueAt(x))).length());
    }
    return best;
}

int CurveCanvas::pickCurve(const QPointF &point) const
{
    if (!editor->segmentValid())
        return -1;
    const double u = toCurve(point).x();
    if (u < 0.0 || u > 1.0)
        return -1;
    const Track &track = *editor->track();
    const Segment &segment = track.segments[editor->segmentIndex];
    const int own = editor->editChannel();
    // The edited curve wins wherever it is near: a click on it should not switch away.
    if (curveDistance(segment.curve[own], point) < PickRadius)
        return -1;
    int picked = -1;
    double best = PickRadius;
    for (int c = 0; c < ChannelCount; ++c) {
        if (c == own || !track.enabled[c])
            continue;
        const double d = curveDistance(segment.curve[c], point);
        // Starting at PickRadius makes this one test both the reach limit and the search for the
        // nearest; on a tie the lower channel stays.
        if (d < best) {
            best = d;
            picked = c;
        }
    }
    return picked;
}

QPainterPath CurveCanvas::curvePath(const Curve &curve) const
{
    QPainterPath path(toWidget(0.0, 0.0));
    for (int i = 1; i <= CurveSamples; ++i) {
        const double x = double(i) / CurveSamples;
        path.lineTo(toWidget(x, curve.valueAt(x)));
    }
    return path;
}

// A peak of 150 % gives a scale of 157.5, while 80 % leaves it at 100. Channels without a speed
// check return NaN and are passed over.
double CurveCanvas::speedScale() const
{
    double top = 100.0;
    for (int c = Pan; c <= Focus; ++c) {
        const double pct = editor->peakPercent(c);
        // A change in no time would stretch the scale to infinity and flatten every line.
        if (std::isfinite(pct))
            top = std::max(top, pct);
    }
    return top > 100.0 ? top * Headroom : 100.0;
}

void CurveCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!editor->segmentValid())
        return;
    const QPointF p = event->position();
    // The handle is settled before any curve is looked for, so a press on a handle never switches
    // the channel.
    dragHandle = handleAt(p);
    if (dragHandle != 0)
        return;
    const int picked = pickCurve(p);
    if (picked >= 0) {
        editor->channel = picked;
        editor->refresh();
    }
}

void CurveCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!editor->segmentValid()) {
        unsetCursor();
        return;
    }
    const QPointF p = event->position();
    if (dragHandle != 0) {
        Curve c = editor->currentCurve();
        const QPointF target = toCurve(p);
        if (dragHandle == 1) {
            c.x1 = target.x();
            c.y1 = target.y();
        } else {
            c.x2 = target.x();
            c.y2 = target.y();
        }
        // A drag can leave the plot, and applyCurve() stores what it is given, so the clamping has
        // to come first.
        c.clamp();
        editor->applyCurve(c);
        return;
    }
    if (handleAt(p) != 0)
        setCursor(Qt::OpenHandCursor);
    else if (pickCurve(p) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void CurveCanvas::mouseReleaseEvent(QMouseEvent *)
{
    dragHandle = 0;
}

} // namespace kr
