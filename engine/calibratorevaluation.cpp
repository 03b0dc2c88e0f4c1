/*
 * Turns raw measurements of one channel into calibration results: the span to test, the time per
 * step, a non-decreasing speed table, direction, start delay and the summary text. The functions
 * share no state, and each depends on its arguments alone, apart from the language of the text.
 * The speed rules read the first table entry as the slowest and the last as the fastest, so the
 * running maximum has to be applied before them.
 */
#include "engine/calibratorevaluation.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <algorithm>

namespace kr {

CalibrationSpan calibrationSpan(int ch, double rangeMin, double rangeMax)
{
    CalibrationSpan s;
    s.lo = rangeMin;
    s.hi = rangeMax;
    if (ch == Pan || ch == Tilt) {
        const double m = (s.lo + s.hi) / 2;
        // 0.3 of the width on each side of the middle: a pan range of -100 to 100 gives -60 to 60.
        const double h = 0.3 * (s.hi - s.lo);
        s.lo = m - h;
        s.hi = m + h;
    }
    s.mid = (s.lo + s.hi) / 2;
    return s;
}

CalibrationSpan calibrationEnds(double lo, double hi)
{
    CalibrationSpan s;
    s.lo = std::min(lo, hi);
    s.hi = std::max(lo, hi);
    s.usable = s.hi - s.lo > 100;
    s.mid = (s.lo + s.hi) / 2;
    return s;
}

double calibrationDwell(double span, double previousSpeed)
{
    // A span of 3000 at 1000 units/s gives 0.9 s. The floors of 1 keep a previous speed of 0 from
    // dividing by zero; such a channel mostly ends at the 1.5 s limit.
    return std::clamp(0.3 * std::max(span, 1.0) / std::max(previousSpeed, 1.0), 0.3, 1.5);
}

double calibrationPreviousSpeed(const QList<double> &table, int step, int steps)
{
    const int m = int(table.size());
    if (m == 0 || steps <= 0 || step < 1)
        return 0;
    // Steps count from 1 and are spread over the old table: with 24 entries and 8 steps, step 3
    // reads index 6.
    const int index = ((step - 1) * m) / steps;
    return table[std::min(index, m - 1)];
}

QList<double> calibrationRunningMaximum(QList<double> speeds)
{
    for (qsizetype i = 1; i < speeds.size(); ++i)
        speeds[i] = std::max(speeds[i], speeds[i - 1]);
    return speeds;
}

bool calibrationInverted(int movedCount, int reversedCount)
{
    return movedCount > 0 && 2 * reversedCount > movedCount;
}

double calibrationDelay(QList<double> samples)
{
    if (samples.size() <= 2)
        return 0;
    std::sort(samples.begin(), samples.end());
    // For an even count this is the upper of the two middle samples.
    return std::clamp(samples[samples.size() / 2], 0.005, 0.6);
}

double calibrationByPosition(int ch, const QList<double> &speeds, double positionSpeed)
{
    if (ch != Focus || speeds.isEmpty())
        return 0;
    const double slowest = speeds.first();
    const double fastest = speeds.last();
    // With steps from 100 to 120, 120 is below 130, so a position speed of 500 is returned; 0
    // means drive by speed.
    if (fastest < 1.3 * slowest && positionSpeed > fastest)
        return positionSpeed;
    return 0;
}

QString calibrationLine(int ch, const ChannelCalibration &c)
{
    const double slowest = c.speeds.isEmpty() ? 0 : c.speeds.first();
    const double fastest = c.speeds.isEmpty() ? 0 : c.speeds.last();
    const QString byPosition =
        c.byPosition > 0
            ? bilingual(", by position %1", "、位置指定 %1").arg(c.byPosition, 0, 'f', 0)
            : QString();
    const QString reversed = c.inverted ? bilingual(", reversed", "、向きは逆") : QString();
    return bilingual("%1: slowest %2 / fastest %3 (units/s), starts after %6 ms%4%5",
                     "%1: 最も遅い %2 ／ 最も速い %3（単位/秒）、動き出しまで %6 ミリ秒%4%5")
        .arg(channelName(ch), QString::number(slowest, 'f', 1), QString::number(fastest, 'f', 1),
             byPosition, reversed, QString::number(c.delay * 1000, 'f', 0));
}

QString calibrationFailedLine(int ch)
{
    return bilingual("%1: could not measure the movement", "%1: 動きを測れませんでした")
        .arg(channelName(ch));
}

} // namespace kr
