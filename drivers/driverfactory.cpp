#include "drivers/cameradriver.h"

// Each driver family adds its header below its own heading.

// VISCA, protocols 0 and 1
#include "drivers/visca/viscadriver.h"

// Simulator, protocol 2
#include "drivers/sim/simdriver.h"

// Panasonic HTTP, protocols 3 and 4
#include "drivers/panasonic/panasonicdriver.h"
#include "drivers/panasonic/panasonicptzdriver.h"

namespace kr {

CameraDriver *CameraDriver::create(const CameraConfig &config, QObject *parent)
{
    switch (config.protocol) {
    // VISCA, protocols 0 and 1
    case Protocol::ViscaUdp:
    case Protocol::ViscaTcp:
        return new ViscaDriver(config, parent);

    // Simulator, protocol 2
    case Protocol::Simulator:
        return new SimDriver(config, parent);

    // Panasonic HTTP, protocols 3 and 4
    case Protocol::PanasonicUe4:
        return new PanasonicDriver(config, parent);
    case Protocol::PanasonicPtz:
        return new PanasonicPtzDriver(config, parent);

    default:
        return nullptr;
    }
}

} // namespace kr
