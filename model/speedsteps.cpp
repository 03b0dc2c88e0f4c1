/*
 * Converts between wanted speeds and the signed steps of a calibration table, and zoom positions
 * into view angles. Steps count from 1, so step s reads entry s - 1 and 0 is left for a stop. Only
 * the quantizer keeps state between calls, its remainder, which is why channels must not share
 * one.
 */
#include "model/speedsteps.h"

#include <cmath>

namespace kr {

double topSpeed(const ChannelCalibration &calibration)
{
    if (calibration.byPosition > 0)
        return calibration.byPosition;
    if (!calibration.speeds.isEmpty())
        return calibration.speeds.last();
    return 0.0;
}

int SpeedQuantizer::stepFor(double speed, const QList<double> &speeds)
{
    const int n = int(speeds.size());
    // A wanted stop is a stop, whatever the table or the remainder say.
    if (n == 0 || speed == 0.0 || !std::isfinite(speed))
        return 0;
    // Leading entries that do not move (a calibration can measure them) are no steps;
    // below the first real step the choice is between stopping and that step.
    int z = 0;
    while (z < n && !(speeds[z] > 0))
        ++z;
    if (z == n)
        return 0;
    const int sign = speed >= 0 ? 1 : -1;
    const double a = std::fabs(speed);
    // No faster step exists to make up for a shortfall, so the remainder is dropped here.
    if (a >= speeds[n - 1]) {
        error = 0.0;
        return sign * n;
    }
    // Finds the first entry faster than a. As a step number, d then names the entry below it: with
    // {0, 2, 4} and speed 3, d is 2, between steps 2 and 3.
    int d = 0;
    while (d < n - 1 && speeds[d] <= a)
        ++d;
    const int lower = d > z ? d : 0;
    const double lo = d > z ? speeds[d - 1] : 0.0;
    const double hi = speeds[d];
    const double h = hi - lo > 0 ? (a - lo) / (hi - lo) : 0.0;
    if (!dither)
        return sign * (h >= 0.5 ? d + 1 : lower);
    // With {2, 4} and speed 2.5, h is 0.25: three calls give step 1 and the fourth step 2, a mean
    // of 2.5.
    error += h;
    if (error >= 1.0) {
        error -= 1.0;
        return sign * (d + 1);
    }
    return sign * lower;
}

double stepSpeed(int step, const QList<double> &speeds)
{
    if (step == 0 || speeds.isEmpty())
        return 0.0;
    const int i = std::min<int>(std::abs(step), int(speeds.size()));
    const double v = speeds[i - 1];
    return step < 0 ? -v : v;
}

double zoomToViewAngle(double zoom)
{
    struct Point
    {
        double units;
        double degrees;
    };
    static constexpr Point table[] = {
        {0, 60.3},    {1500, 53.0},   {3000, 46.0},  {4500, 39.2}, {6000, 32.7}, {7500, 26.4},
        {9000, 20.9}, {10500, 15.85}, {12000, 11.8}, {13000, 9.3}, {14000, 7.3}, {15030, 5.9},
    };
    constexpr int count = int(sizeof(table) / sizeof(table[0]));
    // Tested first because clamp would pass NaN on; the narrowest angle is the answer.
    if (std::isnan(zoom))
        return table[count - 1].degrees;
    // The scale matches the table's last entry, so each clamped position falls within it: 0.5
    // becomes 7515 units, about 26.35 degrees.
    const double units = std::clamp(zoom, 0.0, 1.0) * 15030.0;
    for (int i = 1; i < count; ++i) {
        if (units <= table[i].units) {
            const Point &a = table[i - 1];
            const Point &b = table[i];
            return a.degrees + (units - a.units) / (b.units - a.units) * (b.degrees - a.degrees);
        }
    }
    return table[count - 1].degrees;
}

} // namespace kr
