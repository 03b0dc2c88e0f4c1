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
    case 0:
    case 1:
        return new ViscaDriver(config, parent);

    // Simulator, protocol 2
    case 2:
        return new SimDriver(config, parent);

        // Panasonic HTTP, protocols 3 and 4
    case 3:
        return new PanasonicDriver(config, parent);
    case 4:
        return new PanasonicPtzDriver(config, parent);

    default:
        return nullptr;
    }
}

} // namespace kr
