#include "model/projectfile.h"

#include "model/bilingual.h"
#include "model/project.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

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

// ---- track, preset, project ----

namespace {

const char *const ExposureKeys[] = {"auto", "shutter", "iris", "manual"};
const char *const WhiteBalanceKeys[] = {"auto", "onepush", "temperature", "manual"};

// Modes 1 to 4 have a file name; anything else is not written and reads as 0.
int modeFromJson(const QJsonValue &value, const char *const names[4])
{
    if (!value.isString())
        return 0;
    const QString text = value.toString();
    for (int i = 0; i < 4; ++i) {
        if (text == QLatin1String(names[i]))
            return i + 1;
    }
    return 0;
}

QJsonObject keyToJson(const Key &key)
{
    QJsonObject o;
    o.insert("t", json::number(key.t));
    o.insert("v", valuesToJson(key.value));
    o.insert("smooth", key.smooth);
    return o;
}

Key keyFromJson(const QJsonObject &o)
{
    Key key;
    key.t = json::toNumber(o.value("t"), 0.0);
    key.value = valuesFromJson(o.value("v"), unsetValues());
    if (key.value[Brightness] > channelMax(Brightness))
        key.value[Brightness] = std::numeric_limits<double>::quiet_NaN();
    if (key.value[Contrast] > channelMax(Contrast))
        key.value[Contrast] = std::numeric_limits<double>::quiet_NaN();
    key.smooth = json::toBool(o.value("smooth"), false);
    return key;
}

QJsonObject curveToJson(const Curve &c)
{
    QJsonObject o;
    o.insert("x1", json::number(c.x1));
    o.insert("y1", json::number(c.y1));
    o.insert("x2", json::number(c.x2));
    o.insert("y2", json::number(c.y2));
    return o;
}

Curve curveFromJson(const QJsonObject &o)
{
    Curve c; // (0.42, 0, 0.58, 1) where a number is missing
    c.x1 = json::toNumber(o.value("x1"), c.x1);
    c.y1 = json::toNumber(o.value("y1"), c.y1);
    c.x2 = json::toNumber(o.value("x2"), c.x2);
    c.y2 = json::toNumber(o.value("y2"), c.y2);
    c.clamp();
    return c;
}

} // namespace

QJsonObject Track::toJson() const
{
    QJsonObject o;
    o.insert("camera", cameraId);
    if (exposureMode >= 1 && exposureMode <= 4)
        o.insert("exposure", QLatin1String(ExposureKeys[exposureMode - 1]));
    if (whiteBalanceMode >= 1 && whiteBalanceMode <= 4)
        o.insert("whiteBalance", QLatin1String(WhiteBalanceKeys[whiteBalanceMode - 1]));
    QJsonArray flags;
    for (bool on : enabled)
        flags.append(on);
    o.insert("enabled", flags);
    QJsonArray keyArray;
    for (const Key &key : keys)
        keyArray.append(keyToJson(key));
    o.insert("keys", keyArray);
    QJsonObject automationObject;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (automation[ch].isEmpty())
            continue;
        QJsonArray points;
        for (const QPointF &p : automation[ch])
            points.append(QJsonArray{json::number(p.x()), json::number(p.y())});
        automationObject.insert(QLatin1String(channelKey(ch)), points);
    }
    o.insert("automation", automationObject);
    QJsonArray segmentArray;
    for (const Segment &segment : segments) {
        QJsonArray curves;
        for (const Curve &c : segment.curve)
            curves.append(curveToJson(c));
        segmentArray.append(curves);
    }
    o.insert("segments", segmentArray);
    return o;
}

Track Track::fromJson(const QJsonObject &o)
{
    Track track;
    track.cameraId = json::toString(o.value("camera"));
    track.exposureMode = modeFromJson(o.value("exposure"), ExposureKeys);
    track.whiteBalanceMode = modeFromJson(o.value("whiteBalance"), WhiteBalanceKeys);

    const QJsonArray flags = json::toArray(o.value("enabled"));
    const int flagCount = std::min<int>(flags.size(), ChannelCount);
    for (int ch = 0; ch < flagCount; ++ch)
        track.enabled[ch] = json::toBool(flags.at(ch), false);

    const QJsonArray keyArray = json::toArray(o.value("keys"));
    track.keys.reserve(keyArray.size());
    for (const QJsonValue &v : keyArray)
        track.keys.append(keyFromJson(json::toObject(v)));
    std::stable_sort(track.keys.begin(), track.keys.end(),
                     [](const Key &a, const Key &b) { return a.t < b.t; });

    const QJsonObject automationObject = json::toObject(o.value("automation"));
    for (int ch = Iris; ch < ChannelCount; ++ch) {
        const QJsonValue listValue = automationObject.value(QLatin1String(channelKey(ch)));
        if (!listValue.isArray())
            continue;
        const QJsonArray list = listValue.toArray();
        QList<QPointF> &points = track.automation[ch];
        points.reserve(list.size());
        for (const QJsonValue &pairValue : list) {
            const QJsonArray pair = json::toArray(pairValue);
            points.append(
                QPointF(json::toNumber(pair.at(0), 0.0), json::toNumber(pair.at(1), 0.0)));
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    }

    // Never more segments than the keys need: a file cannot make the reader allocate curves
    // for segments it would drop anyway.
    const int want = std::max<int>(0, int(track.keys.size()) - 1);
    const QJsonArray segmentArray = json::toArray(o.value("segments"));
    const int segmentCount = std::min<int>(segmentArray.size(), want);
    track.segments.reserve(want);
    for (int i = 0; i < segmentCount; ++i) {
        Segment segment = Segment::standard();
        const QJsonArray curves = json::toArray(segmentArray.at(i));
        const int curveCount = std::min<int>(curves.size(), ChannelCount);
        for (int ch = 0; ch < curveCount; ++ch)
            segment.curve[ch] = curveFromJson(json::toObject(curves.at(ch)));
        track.segments.append(segment);
    }
    while (track.segments.size() < want)
        track.segments.append(Segment::standard());
    track.updateSmoothHandles();
    return track;
}

QJsonObject Preset::toJson() const
{
    QJsonObject o;
    o.insert("id", id);
    o.insert("name", name);
    QJsonArray trackArray;
    for (const Track &track : tracks)
        trackArray.append(track.toJson());
    o.insert("tracks", trackArray);
    o.insert("finalSettle", finalSettle);
    return o;
}

Preset Preset::fromJson(const QJsonObject &o)
{
    Preset preset;
    const QJsonValue idValue = o.value("id");
    preset.id = idValue.isString() ? idValue.toString() : newId();
    preset.name = json::toString(o.value("name"));
    const QJsonArray trackArray = json::toArray(o.value("tracks"));
    preset.tracks.reserve(trackArray.size());
    for (const QJsonValue &v : trackArray)
        preset.tracks.append(Track::fromJson(json::toObject(v)));
    preset.finalSettle = json::toBool(o.value("finalSettle"), true);
    return preset;
}

QJsonObject Project::toJson() const
{
    QJsonObject o;
    o.insert("format", QStringLiteral("korvestra-project"));
    o.insert("version", 1);
    QJsonArray cameraArray;
    for (const CameraConfig &camera : cameras)
        cameraArray.append(camera.toJson());
    o.insert("cameras", cameraArray);
    QJsonArray presetArray;
    for (const Preset &preset : presets)
        presetArray.append(preset.toJson());
    o.insert("shots", presetArray);
    return o;
}

Project Project::fromJson(const QJsonObject &o)
{
    Project project;
    const QJsonArray cameraArray = json::toArray(o.value("cameras"));
    project.cameras.reserve(cameraArray.size());
    for (const QJsonValue &v : cameraArray)
        project.cameras.append(CameraConfig::fromJson(json::toObject(v)));
    const QJsonArray presetArray = json::toArray(o.value("shots"));
    project.presets.reserve(presetArray.size());
    for (const QJsonValue &v : presetArray)
        project.presets.append(Preset::fromJson(json::toObject(v)));
    return project;
}

bool Project::load(const QString &path, Project *out, QString *error, QJsonValue *history)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const QJsonObject top = document.object();
    if (document.isNull() || top.value("format") != QLatin1String("korvestra-project")) {
        if (error)
            *error = document.isNull()
                         ? parseError.errorString()
                         : bilingual("This is not a Korvestra project file",
                                     "Korvestra のプロジェクトファイルではありません");
        return false;
    }
    const Project read = fromJson(top);
    if (out) {
        out->cameras = read.cameras;
        out->presets = read.presets;
    }
    if (history)
        *history = top.value("history");
    return true;
}

bool Project::save(const QString &path, QString *error, const QJsonValue &history) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QJsonObject top = toJson();
    if (history.isString())
        top.insert("history", history);
    const QByteArray data = QJsonDocument(top).toJson(QJsonDocument::Indented);
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace kr
