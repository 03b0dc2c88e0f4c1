#pragma once

#include "model/curve.h"

// An easing reference independent of the curve code: plain bisection on x(t),
// with far more steps than double precision needs.
namespace curveref {

inline double bezier(double t, double p1, double p2)
{
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

inline double eased(const kr::Curve &c, double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(mid, c.x1, c.x2) < x ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, c.y1, c.y2);
}

} // namespace curveref
