#pragma once

#include "model/cameraconfig.h"

#include <QList>

namespace kr {

// A channel's top speed in units per second: its by-position speed when above 0, else the
// fastest entry of its table, else 0.
double topSpeed(const ChannelCalibration &calibration);

// Turns wanted speeds into signed speed steps (0 stops, the sign is the direction, the
// magnitude 1 to speeds.size()). One per driven channel; with dither the remainder toward
// the next faster step is carried from call to call so the mean speed comes out right.
struct SpeedQuantizer
{
    double error = 0.0;
    bool dither = false;

    // speeds: the channel's table, ascending.
    int stepFor(double speed, const QList<double> &speeds);
};

// The table speed of a signed step (steps beyond the table take its last entry).
double stepSpeed(int step, const QList<double> &speeds);

// Horizontal angle of view in degrees for a zoom position given as a fraction of its range.
double zoomToViewAngle(double zoom);

} // namespace kr
