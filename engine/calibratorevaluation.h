#pragma once

#include "model/cameraconfig.h"

#include <QList>
#include <QString>

namespace kr {

// What the calibrator concludes from the measurements of one motion channel. Plain functions,
// so the rules can be checked with exact numbers.

struct CalibrationSpan
{
    double lo = 0;
    double hi = 0;
    double mid = 0;
    bool usable = true; // the ends lie far enough apart to be a range
};

// The span a channel is measured in: the configured range, for pan and tilt only its central
// 60 % so that a step never runs into an end stop.
CalibrationSpan calibrationSpan(int ch, double rangeMin, double rangeMax);
// The span between two measured ends, in either order; usable when more than 100 apart.
CalibrationSpan calibrationEnds(double lo, double hi);

// How long a speed step runs between its two readings: long enough to cross 30 % of the span
// at the speed the channel had before, between 0.3 and 1.5 s.
double calibrationDwell(double span, double previousSpeed);
// The speed the old table holds for speed step `step` of `steps` (0 for an empty table).
double calibrationPreviousSpeed(const QList<double> &table, int step, int steps);

// Each speed becomes the largest of itself and all slower steps.
QList<double> calibrationRunningMaximum(QList<double> speeds);
// The axis runs against its commands when most of the samples that moved went the other way.
bool calibrationInverted(int movedCount, int reversedCount);
// The median of at least three start-delay samples, clamped to 0.005 .. 0.6 s; else 0.
double calibrationDelay(QList<double> samples);
// Focus whose speed steps barely differ is better driven by position when its own absolute
// move is faster than the fastest step.
double calibrationByPosition(int ch, const QList<double> &speeds, double positionSpeed);

// The summary line of a measured channel, in the current language.
QString calibrationLine(int ch, const ChannelCalibration &calibration);
// The summary line of a channel that did not move.
QString calibrationFailedLine(int ch);

} // namespace kr
