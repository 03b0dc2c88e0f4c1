#pragma once

#include <QString>

namespace kr {

// The 17 channels; every per-channel array in the program has this order.
// 0 to 3 are motion channels, 4 to 16 picture channels.
enum Channel : int {
    Pan = 0,
    Tilt,
    Zoom,
    Focus,
    Iris,
    ColorTemp,
    RGain,
    BGain,
    Saturation,
    Brightness,
    Contrast,
    Gain,
    Shutter,
    GainLimit,
    Hue,
    Sharpness,
    Wdr,
};

constexpr int ChannelCount = 17;
constexpr int MotionChannelCount = 4;

inline constexpr bool isMotionChannel(int ch)
{
    return ch >= Pan && ch <= Focus;
}
inline constexpr bool isPictureChannel(int ch)
{
    return ch >= Iris && ch <= Wdr;
}

// File key of a channel; "" outside 0 to 16.
const char *channelKey(int channel);
QString channelName(int channel);
double channelStep(int channel);
QString channelUnit(int channel);
double channelDefault(int channel);
double channelMin(int channel);
double channelMax(int channel);

// The value as a camera takes it: rounded to the channel's step (halves away from
// zero); picture channels 5 to 16 are also clamped to their limits. NaN stays NaN.
double roundValue(int channel, double value);

} // namespace kr
