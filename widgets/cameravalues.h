#pragma once

#include "model/cameraconfig.h"

namespace kr {

// A camera's channel values with their ranges and states, as the framing windows show them.
// All zero and false when default-constructed.
struct CameraValues
{
    ChannelValues value{};   // the driver's last reported value
    ChannelValues minimum{}; // range start: motion channels from the configuration, the rest
    ChannelValues maximum{}; // from the driver; likewise the range end
    ChannelFlags received{}; // the driver is online and has reported the channel
    ChannelFlags unsupported{};
    ChannelFlags modeLocked{}; // not adjustable under the driver's exposure and white-balance modes
};

} // namespace kr
