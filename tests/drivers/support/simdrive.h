#pragma once

#include "drivers/sim/simdriver.h"
#include "model/channels.h"

namespace kr::test {

// Drives one axis of the simulator at a speed step; rows are channels, pan and tilt share a
// command with the other axis at rest.
inline void drive(SimDriver &sim, int row, int step)
{
    switch (row) {
    case kr::Pan:
        sim.drivePanTilt(step, 0);
        break;
    case kr::Tilt:
        sim.drivePanTilt(0, step);
        break;
    case kr::Zoom:
        sim.driveZoom(step);
        break;
    default:
        sim.driveFocus(step);
        break;
    }
}

} // namespace kr::test
