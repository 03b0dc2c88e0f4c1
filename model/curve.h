#pragma once

#include <QList>
#include <QString>

namespace kr {

// Cubic Bezier easing from (0,0) to (1,1): x is the fraction of a segment's time,
// y the fraction of its value change. Only the inner control points are stored.
struct Curve
{
    double x1 = 0.42;
    double y1 = 0.0;
    double x2 = 0.58;
    double y2 = 1.0;

    // x into [0, 1], y into [-1, 2]; y outside [0, 1] overshoots or pulls back.
    void clamp();

    // These run per channel and camera on every engine tick and per drawn pixel column:
    // they stay on the stack.
    double solve(double x) const;
    double valueAt(double x) const;
    double slopeAt(double x) const;

    bool operator==(const Curve &o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
    bool operator!=(const Curve &o) const { return !(*this == o); }
};

struct CurveShape
{
    QString name;
    QString description;
    Curve curve;
};

// The named shapes in the current language; the first is the curve of new segments.
const QList<CurveShape> &curveShapes();

} // namespace kr
