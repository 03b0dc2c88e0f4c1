/*
 * Answers questions about a channel from one constant table in which the channel number is the row
 * index. The lookups check the number first and fall back to an empty text or a fixed number, so a
 * bad channel never reads outside the table. roundValue gets its step through channelStep and
 * reads the limits of some channels from the table itself.
 */
#include "model/channels.h"

#include "model/bilingual.h"

#include <cmath>

namespace kr {

namespace {

struct ChannelRow
{
    const char *key;
    const char *english;
    const char *japanese;
    double step;
    double defaultValue;
    double minimum;
    double maximum;
};

// Rows must stand in the order of the Channel enum. A missing row would still compile, filled with
// zeros: a null key, and a step of 0 that roundValue would divide by.
constexpr ChannelRow rows[ChannelCount] = {
    {"pan", "Pan", "パン", 1, 7, 0, 14},
    {"tilt", "Tilt", "チルト", 1, 7, 0, 14},
    {"zoom", "Zoom", "ズーム", 1, 7, 0, 14},
    {"focus", "Focus", "フォーカス", 1, 7, 0, 14},
    {"iris", "Iris", "アイリス", 1, 8, 0, 100},
    {"colorTemp", "Color temp", "色温度", 10, 5600, 2000, 15000},
    {"rGain", "R gain", "R ゲイン", 1, 128, 0, 255},
    {"bGain", "B gain", "B ゲイン", 1, 128, 0, 255},
    {"saturation", "Saturation", "彩度", 10, 100, 50, 200},
    {"brightness", "Brightness", "明るさ", 1, 7, 0, 100},
    {"contrast", "Contrast", "コントラスト", 1, 7, 0, 14},
    {"gain", "Gain", "ゲイン", 1, 0, 0, 50},
    {"shutter", "Shutter", "シャッター", 1, 5, 0, 40},
    {"gainLimit", "Gain limit", "ゲインリミット", 1, 3, 0, 15},
    {"hue", "Hue", "色相", 1, 7, 0, 62},
    {"sharpness", "Sharpness", "シャープネス", 1, 5, 0, 15},
    {"wdr", "WDR", "WDR", 1, 1, 0, 8},
};

constexpr bool valid(int ch)
{
    return ch >= 0 && ch < ChannelCount;
}

} // namespace

const char *channelKey(int channel)
{
    return valid(channel) ? rows[channel].key : "";
}

QString channelName(int channel)
{
    return valid(channel) ? bilingual(rows[channel].english, rows[channel].japanese) : QString();
}

double channelStep(int channel)
{
    return valid(channel) ? rows[channel].step : 1.0;
}

QString channelUnit(int channel)
{
    // Units start with a space so that they can be appended straight to a number.
    if (channel == ColorTemp)
        return QStringLiteral(" K");
    if (channel == Saturation)
        return QStringLiteral(" %");
    return QString();
}

double channelDefault(int channel)
{
    return valid(channel) ? rows[channel].defaultValue : 7.0;
}

double channelMin(int channel)
{
    return valid(channel) ? rows[channel].minimum : 0.0;
}

double channelMax(int channel)
{
    return valid(channel) ? rows[channel].maximum : 14.0;
}

double roundValue(int channel, double value)
{
    if (std::isnan(value))
        return value;
    // Color temp 5604 has step 10: 560.4 rounds to 560, which gives 5600.
    const double step = channelStep(channel);
    // std::round rounds halves away from zero.
    double result = std::round(value / step) * step;
    // This test also keeps the direct table access in bounds. Color temp 15010 becomes 15000 here,
    // while iris 120 passes unclamped.
    if (channel >= ColorTemp && channel <= Wdr) {
        if (result > rows[channel].maximum)
            result = rows[channel].maximum;
        else if (result < rows[channel].minimum)
            result = rows[channel].minimum;
    }
    return result;
}

} // namespace kr
