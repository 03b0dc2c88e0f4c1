#pragma once

#include "model/curve.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace kr {

class CurveEditor;

// The plot of the edited segment's curves with their draggable handles, and below it the
// speed of the motion channels against the camera's top speeds. It reads the model and
// writes curves only through its editor.
class CurveCanvas : public QWidget
{
    Q_OBJECT

public:
    // A control point is grabbed this close to its centre; a curve is picked closer still
    // so that a handle near a curve stays easy to take.
    static constexpr double HandleGrabRadius = 12.0;
    static constexpr double PickRadius = 8.0;
    // The plot shows a little of the overshoot either side of the value change.
    static constexpr double PlotBottomValue = -0.15;
    static constexpr double PlotValueSpan = 1.3;
    static constexpr int CurveSamples = 120;
    static constexpr int SpeedSamples = 120;
    static constexpr int PickSamples = 10; // each side of the pointer
    static constexpr double PickStep = 0.003;

    explicit CurveCanvas(CurveEditor *editor);

    // Geometry for a canvas of the given size.
    static QRectF plotRect(const QSizeF &size);
    static QRectF speedRect(const QSizeF &size);
    QRectF plotRect() const { return plotRect(QSizeF(size())); }
    QRectF speedRect() const { return speedRect(QSizeF(size())); }
    QPointF toWidget(double x, double v) const;
    QPointF toCurve(const QPointF &point) const;

    // 1 or 2 for the control point of currentCurve under the point, 0 for none.
    int handleAt(const QPointF &point) const;
    // The channel whose curve lies under the point, -1 for none or the edited one.
    int pickCurve(const QPointF &point) const;
    double curveDistance(const Curve &curve, const QPointF &point) const;
    QPainterPath curvePath(const Curve &curve) const;
    // The top of the speed graph in per cent: 100, or the fastest peak with headroom.
    double speedScale() const;

    CurveEditor *editor;
    int dragHandle = 0; // 0 none, 1 (x1, y1), 2 (x2, y2)

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintPlot(QPainter &painter) const;
    void paintSpeedGraph(QPainter &painter) const;
    QPolygonF speedLine(int channel, double scale) const;
};

} // namespace kr
