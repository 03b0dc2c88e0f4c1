#pragma once

// Value codes of the Panasonic PTZ heads that the commands and the status page share.
namespace kr::panasonic {

// Shutter denominators of the shutter-code models, by shutter value 0..9.
inline constexpr int shutterDenominators[10] = {60, 100, 120, 250, 500, 1000, 2000, 4000, 8000, 10000};
// "OSH" codes of the classic models, by shutter value 0..7.
inline constexpr int classicShutterCodes[8] = {0, 3, 5, 6, 7, 8, 9, 10};

// Upper bound first: a maximum below the minimum wins.
template <typename T> T clampHighFirst(T v, T lo, T hi)
{
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

} // namespace kr::panasonic
