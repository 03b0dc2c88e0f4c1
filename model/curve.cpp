/*
 * Evaluates easing curves and supplies the named shapes. Both x and y of a curve depend on a
 * parameter t, so valueAt and slopeAt first call solve to find the t that belongs to x, then work
 * out y or the ratio of the two derivatives there. solve tries Newton's method and falls back to
 * bisection, which needs x1 and x2 within 0 to 1, the range clamp puts them in.
 */
#include "model/curve.h"

#include "model/bilingual.h"

#include <cmath>

namespace kr {

namespace {

inline double clampTo(double v, double lo, double hi)
{
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v; // NaN falls through unchanged
}

// One coordinate at t. With the end points fixed at 0 and 1, the first Bernstein term vanishes and
// the last is t cubed: t 0.5, p1 0 and p2 1 give 0 + 0.375 + 0.125 = 0.5.
inline double bez(double t, double p1, double p2)
{
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

inline double bezDerivative(double t, double p1, double p2)
{
    const double u = 1.0 - t;
    return 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (1.0 - p2);
}

} // namespace

void Curve::clamp()
{
    // Within 0 to 1 the control points cannot make x run backwards as t grows, so each time has a
    // single value.
    x1 = clampTo(x1, 0.0, 1.0);
    x2 = clampTo(x2, 0.0, 1.0);
    y1 = clampTo(y1, -1.0, 2.0);
    y2 = clampTo(y2, -1.0, 2.0);
}

double Curve::solve(double x) const
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;

    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bez(t, x1, x2) - x;
        if (std::fabs(err) < 1e-9)
            return t;
        const double d = bezDerivative(t, x1, x2);
        // Where x(t) is almost flat the division below would throw t far off, so bisection takes
        // over.
        if (std::fabs(d) < 1e-6)
            break;
        t = clampTo(t - err / d, 0.0, 1.0);
    }

    // Newton failed: bisect from the input, not from Newton's last guess.
    double low = 0.0;
    double high = 1.0;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double xt = bez(t, x1, x2);
        if (std::fabs(xt - x) < 1e-10)
            return t;
        // x(t) never falls, so a result below x means the wanted t lies higher. Sixty halvings
        // shrink the interval to the limit of a double.
        if (xt < x)
            low = t;
        else
            high = t;
        t = (low + high) / 2.0;
    }
    return t;
}

double Curve::valueAt(double x) const
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return bez(solve(x), y1, y2);
}

double Curve::slopeAt(double x) const
{
    x = clampTo(x, 0.0, 1.0);
    double t = solve(x);
    double dx = bezDerivative(t, x1, x2);
    if (std::fabs(dx) >= 1e-9)
        return bezDerivative(t, y1, y2) / dx;
    // Flat x'(t): look just inside the curve instead of dividing by zero.
    t = clampTo(t < 0.5 ? t + 1e-4 : t - 1e-4, 0.0, 1.0);
    // The constant speed shape has x'(0) = 0 and needs this step: at t = 0.0001 both derivatives
    // are equal, so the slope comes out as 1.
    dx = bezDerivative(t, x1, x2);
    if (std::fabs(dx) < 1e-12)
        return 0.0;
    return bezDerivative(t, y1, y2) / dx;
}

const QList<CurveShape> &curveShapes()
{
    static QList<CurveShape> shapes;
    static int builtFor = -1;
    // The texts are built for one language and rebuilt after it changes. The returned reference
    // then shows the new list, so a caller that must keep the old texts has to copy them.
    if (!shapes.isEmpty() && builtFor == language())
        return shapes;
    shapes = {
        {bilingual("Operator", "カメラマン"),
         bilingual("Starts gently and slows down over a longer time, the way a person swings a "
                   "tripod head by hand",
                   "そっと動き出し、長めに減速して止める。人が雲台を振るときの動き"),
         Curve{0.4, 0.0, 0.2, 1.0}},
        {bilingual("Soft start, soft stop", "ゆっくり出てゆっくり止める"),
         bilingual("Speeds up and slows down over the same time", "加速と減速が同じ長さ"),
         Curve{0.5, 0.0, 0.5, 1.0}},
        {bilingual("Quick start, soft stop", "すっと出てゆっくり止める"),
         bilingual("Gets going early and lands carefully", "動き出しは早め、止まり際をていねいに"),
         Curve{0.15, 0.3, 0.25, 1.0}},
        {bilingual("Soft start, quick stop", "ゆっくり出てすっと止める"),
         bilingual("Creeps off and stops sooner at the end",
                   "じわっと動き出し、最後は早めに止める"),
         Curve{0.6, 0.0, 0.85, 0.7}},
        {bilingual("Constant speed", "一定の速さ"),
         bilingual("The same speed from start to end (a mechanical move)",
                   "最初から最後まで同じ速さ（機械的な動き）"),
         Curve{0.0, 0.0, 1.0, 1.0}},
    };
    builtFor = language();
    return shapes;
}

} // namespace kr
