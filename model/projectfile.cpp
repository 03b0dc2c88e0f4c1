#include "model/projectfile.h"

#include "model/bilingual.h"

#include <QJsonDocument>

#include <climits>
#include <cmath>

namespace kr {

namespace json {

int toInt(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
        return fallback;
    return int(d);
}

double toNumber(const QJsonValue &value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

bool toBool(const QJsonValue &value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

QString toString(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

QJsonObject toObject(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray toArray(const QJsonValue &value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
}

QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

} // namespace json

QJsonArray valuesToJson(const double values[ChannelCount])
{
    QJsonArray out;
    for (int i = 0; i < ChannelCount; ++i)
        out.append(json::number(values[i]));
    return out;
}

QJsonArray valuesToJson(const ChannelValues &values)
{
    return valuesToJson(values.data());
}

ChannelValues valuesFromJson(const QJsonValue &value, const double defaults[ChannelCount])
{
    ChannelValues out;
    for (int i = 0; i < ChannelCount; ++i)
        out[i] = defaults[i];
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    const int n = std::min<int>(array.size(), ChannelCount);
    for (int i = 0; i < n; ++i) {
        const QJsonValue v = array.at(i);
        if (v.isDouble())
            out[i] = v.toDouble();
    }
    return out;
}

ChannelValues valuesFromJson(const QJsonValue &value, const ChannelValues &defaults)
{
    return valuesFromJson(value, defaults.data());
}

// ---- camera ----

namespace {

QJsonObject calibrationToJson(const ChannelCalibration &c)
{
    QJsonObject o;
    o.insert("minLevel", c.minLevel);
    QJsonArray speeds;
    for (double s : c.speeds)
        speeds.append(json::number(s));
    o.insert("speeds", speeds);
    o.insert("inverted", c.inverted);
    o.insert("measured", c.measured);
    o.insert("byPosition", json::number(c.byPosition));
    o.insert("delay", json::number(c.delay));
    return o;
}

ChannelCalibration calibrationFromJson(const QJsonObject &o, const ChannelCalibration &dflt)
{
    ChannelCalibration c;
    c.minLevel = json::toInt(o.value("minLevel"), dflt.minLevel);
    const QJsonArray speeds = json::toArray(o.value("speeds"));
    c.speeds.reserve(speeds.size());
    for (const QJsonValue &s : speeds)
        c.speeds.append(json::toNumber(s, 0.0));
    c.inverted = json::toBool(o.value("inverted"), false);
    c.measured = json::toBool(o.value("measured"), false);
    c.byPosition = json::toNumber(o.value("byPosition"), 0.0);
    c.delay = std::clamp(json::toNumber(o.value("delay"), 0.0), 0.0, 1.0);
    return c;
}

QJsonObject quickToJson(const QuickPosition &q)
{
    QJsonObject o;
    o.insert("number", q.number);
    o.insert("name", q.name);
    o.insert("pan", json::number(q.pan));
    o.insert("tilt", json::number(q.tilt));
    o.insert("zoom", json::number(q.zoom));
    if (std::isfinite(q.focus))
        o.insert("focus", q.focus);
    return o;
}

QuickPosition quickFromJson(const QJsonObject &o)
{
    QuickPosition q;
    q.number = json::toInt(o.value("number"), 0);
    q.name = json::toString(o.value("name"));
    q.pan = json::toNumber(o.value("pan"), 0.0);
    q.tilt = json::toNumber(o.value("tilt"), 0.0);
    q.zoom = json::toNumber(o.value("zoom"), 0.0);
    q.focus = json::toNumber(o.value("focus"), std::numeric_limits<double>::quiet_NaN());
    return q;
}

} // namespace

QJsonObject CameraConfig::toJson() const
{
    QJsonObject o;
    o.insert("protocol", protocol);
    o.insert("id", id);
    o.insert("name", name);
    o.insert("host", host);
    o.insert("port", port);
    o.insert("address", address);
    o.insert("mac", mac);
    QJsonArray quickArray;
    for (const QuickPosition &q : quick)
        quickArray.append(quickToJson(q));
    o.insert("quick", quickArray);
    o.insert("model", model);
    o.insert("firmware", firmware);
    QJsonArray calibrations;
    for (const ChannelCalibration &c : calibration)
        calibrations.append(calibrationToJson(c));
    o.insert("calibration", calibrations);
    o.insert("rangeMin", valuesToJson(rangeMin));
    o.insert("rangeMax", valuesToJson(rangeMax));
    QJsonArray unsupportedKeys;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (unsupported[ch])
            unsupportedKeys.append(QString::fromLatin1(channelKey(ch)));
    }
    o.insert("unsupported", unsupportedKeys);
    o.insert("reversePan", reversePan);
    o.insert("reverseTilt", reverseTilt);
    o.insert("reverseZoom", reverseZoom);
    return o;
}

CameraConfig CameraConfig::fromJson(const QJsonObject &o)
{
    CameraConfig cam = CameraConfig::defaults(json::toInt(o.value("protocol"), 0));
    cam.id = json::toString(o.value("id"), cam.id);
    cam.name = json::toString(o.value("name"), cam.name);
    cam.host = json::toString(o.value("host"));
    cam.port = json::toInt(o.value("port"), defaultPort(cam.protocol));
    cam.address = json::toInt(o.value("address"), 1);
    cam.mac = json::toString(o.value("mac"));

    const QJsonArray quickArray = json::toArray(o.value("quick"));
    for (const QJsonValue &v : quickArray) {
        const QuickPosition q = quickFromJson(json::toObject(v));
        if (q.number >= 1 && q.number <= 40)
            cam.setQuickPosition(q);
    }

    cam.model = json::toString(o.value("model"));
    cam.firmware = json::toString(o.value("firmware"));

    const QJsonArray calibrations = json::toArray(o.value("calibration"));
    const int n = std::min<int>(calibrations.size(), ChannelCount);
    for (int ch = 0; ch < n; ++ch) {
        const ChannelCalibration c =
            calibrationFromJson(json::toObject(calibrations.at(ch)), cam.calibration[ch]);
        bool take;
        if (isMotionChannel(ch))
            take = c.measured && !c.speeds.isEmpty();
        else if (ch == Iris)
            take = true;
        else
            take = !c.speeds.isEmpty();
        if (take)
            cam.calibration[ch] = c;
    }

    cam.rangeMin = valuesFromJson(o.value("rangeMin"), cam.rangeMin);
    cam.rangeMax = valuesFromJson(o.value("rangeMax"), cam.rangeMax);
    for (int ch = ColorTemp; ch < ChannelCount; ++ch) {
        cam.rangeMin[ch] = channelMin(ch);
        cam.rangeMax[ch] = channelMax(ch);
    }

    cam.unsupported.fill(false);
    const QJsonArray unsupportedKeys = json::toArray(o.value("unsupported"));
    for (const QJsonValue &v : unsupportedKeys) {
        if (!v.isString())
            continue;
        const QString key = v.toString();
        for (int ch = 0; ch < ChannelCount; ++ch) {
            if (key == QLatin1String(channelKey(ch)))
                cam.unsupported[ch] = true;
        }
    }

    cam.reversePan = json::toBool(o.value("reversePan"), false);
    cam.reverseTilt = json::toBool(o.value("reverseTilt"), false);
    cam.reverseZoom = json::toBool(o.value("reverseZoom"), false);
    return cam;
}

} // namespace kr
