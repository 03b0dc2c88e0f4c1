/*
 * Turns cameras, tracks, presets and whole projects into JSON text and back, and loads and saves
 * project files. A write and a read function define each form, and toJson and fromJson go through
 * the same functions by way of compact text, so the two cannot drift apart. Writers put an
 * object's keys in ascending order, as Qt's JSON objects do, and readers use a default for what is
 * absent. Loading tries the strict reader, then Qt's, before it fills the caller's project; saving
 * replaces the old file only at the very end.
 */
#include "model/projectfile.h"

#include "model/bilingual.h"
#include "model/history.h"
#include "model/jsonwriter.h"
#include "model/project.h"
#include "model/projectreader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// A value of Qt's JSON tree as compact text, for the readers that take text.
QByteArray compactText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The object's text parsed; Qt's writer gives text the strict parser always takes.
template <typename T> T readQtObject(const QJsonObject &object, T (*read)(const JsonTape::Value &))
{
    // text is a named local because parse gets only a view of it; it and the tape both last until
    // read has returned a finished T.
    const QByteArray text = compactText(object);
    JsonTape tape;
    qsizetype pos = 0;
    tape.parse(std::string_view(text.constData(), size_t(text.size())), &pos);
    return read(tape.root());
}

QJsonObject toQtObject(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

template <typename T> QJsonObject qtObject(const T &value, void (*write)(JsonWriter &, const T &))
{
    // Writing text and parsing it again costs an extra pass, but leaves write as the only
    // description of the form.
    JsonWriter out(JsonWriter::Compact);
    write(out, value);
    return toQtObject(out.take());
}

void writeValues(JsonWriter &out, const ChannelValues &values)
{
    out.beginArray();
    // Unset channels are passed on too: the reader assigns entries by position alone, so leaving
    // one out would shift the rest.
    for (double v : values)
        out.number(v);
    out.endArray();
}

} // namespace

QJsonArray valuesToJson(const double values[ChannelCount])
{
    QJsonArray out;
    // JSON has no NaN or infinity; null stands for both, so an unset channel keeps its place.
    // values must point to ChannelCount doubles.
    for (int i = 0; i < ChannelCount; ++i)
        out.append(std::isfinite(values[i]) ? QJsonValue(values[i]) : QJsonValue());
    return out;
}

QJsonArray valuesToJson(const ChannelValues &values)
{
    return valuesToJson(values.data());
}

ChannelValues valuesFromJson(const JsonTape::Value &value, const ChannelValues &defaults)
{
    ChannelValues out = defaults;
    if (!value.isArray())
        return out;
    int i = 0;
    for (const JsonTape::Value v : value) {
        // A longer array is cut off here. A shorter one leaves the remaining channels at their
        // defaults, and an entry that is no number keeps its own default.
        if (i == ChannelCount)
            break;
        out[i] = v.toNumber(out[i]);
        ++i;
    }
    return out;
}

ChannelValues valuesFromJson(const QJsonValue &value, const ChannelValues &defaults)
{
    // QJsonDocument takes only an array or an object at the top, so the value travels as the
    // single element of an array and is taken out again with at(0).
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    JsonTape tape;
    qsizetype pos = 0;
    tape.parse(std::string_view(text.constData(), size_t(text.size())), &pos);
    return valuesFromJson(tape.root().at(0), defaults);
}

ChannelValues valuesFromJson(const QJsonValue &value, const double defaults[ChannelCount])
{
    ChannelValues d;
    std::copy(defaults, defaults + ChannelCount, d.begin());
    return valuesFromJson(value, d);
}

// ---- camera ----

namespace {

void writeCalibration(JsonWriter &out, const ChannelCalibration &c)
{
    out.beginObject();
    out.key("byPosition");
    out.number(c.byPosition);
    out.key("delay");
    out.number(c.delay);
    out.key("inverted");
    out.boolean(c.inverted);
    out.key("measured");
    out.boolean(c.measured);
    out.key("minLevel");
    out.number(c.minLevel);
    out.key("speeds");
    out.beginArray();
    for (double s : c.speeds)
        out.number(s);
    out.endArray();
    out.endObject();
}

ChannelCalibration readCalibration(const JsonTape::Value &o, const ChannelCalibration &dflt)
{
    // The enum numbers the names in the list below it, so both must keep the same order; the other
    // readers follow the same pattern.
    enum { ByPosition, Delay, Inverted, Measured, MinLevel, Speeds };
    const JsonFields<6> f(o, {"byPosition", "delay", "inverted", "measured", "minLevel", "speeds"});
    ChannelCalibration c;
    // The one field that falls back to the camera's default; the others become false, 0 or an
    // empty list when missing.
    c.minLevel = f[MinLevel].toInt(dflt.minLevel);
    if (f[Speeds].isArray()) {
        c.speeds.reserve(f[Speeds].size());
        // An entry that is no number still takes a slot, as 0, so the speeds after it keep their
        // index.
        for (const JsonTape::Value s : f[Speeds])
            c.speeds.append(s.toNumber(0.0));
    }
    c.inverted = f[Inverted].toBool(false);
    c.measured = f[Measured].toBool(false);
    c.byPosition = f[ByPosition].toNumber(0.0);
    c.delay = std::clamp(f[Delay].toNumber(0.0), 0.0, 1.0);
    return c;
}

void writeQuick(JsonWriter &out, const QuickPosition &q)
{
    out.beginObject();
    // A position without focus holds NaN; with the key left out, readQuick gives NaN back.
    if (std::isfinite(q.focus)) {
        out.key("focus");
        out.number(q.focus);
    }
    out.key("name");
    out.string(q.name);
    out.key("number");
    out.number(q.number);
    out.key("pan");
    out.number(q.pan);
    out.key("tilt");
    out.number(q.tilt);
    out.key("zoom");
    out.number(q.zoom);
    out.endObject();
}

QuickPosition readQuick(const JsonTape::Value &o)
{
    enum { Focus, Name, Number, Pan, Tilt, Zoom };
    const JsonFields<6> f(o, {"focus", "name", "number", "pan", "tilt", "zoom"});
    QuickPosition q;
    // A missing number becomes 0, which is outside the range readCamera accepts, so such an entry
    // is dropped.
    q.number = f[Number].toInt(0);
    q.name = f[Name].toString();
    q.pan = f[Pan].toNumber(0.0);
    q.tilt = f[Tilt].toNumber(0.0);
    q.zoom = f[Zoom].toNumber(0.0);
    q.focus = f[Focus].toNumber(std::numeric_limits<double>::quiet_NaN());
    return q;
}

} // namespace

void writeCamera(JsonWriter &out, const CameraConfig &cam)
{
    out.beginObject();
    out.key("address");
    out.number(cam.address);
    out.key("calibration");
    out.beginArray();
    // Written in channel order whether measured or not, since the reader matches entries to
    // channels by position.
    for (const ChannelCalibration &c : cam.calibration)
        writeCalibration(out, c);
    out.endArray();
    out.key("firmware");
    out.string(cam.firmware);
    out.key("host");
    out.string(cam.host);
    out.key("id");
    out.string(cam.id);
    out.key("mac");
    out.string(cam.mac);
    out.key("model");
    out.string(cam.model);
    out.key("name");
    out.string(cam.name);
    out.key("port");
    out.number(cam.port);
    out.key("protocol");
    out.number(cam.protocol);
    out.key("quick");
    out.beginArray();
    for (const QuickPosition &q : cam.quick)
        writeQuick(out, q);
    out.endArray();
    out.key("rangeMax");
    writeValues(out, cam.rangeMax);
    out.key("rangeMin");
    writeValues(out, cam.rangeMin);
    out.key("reversePan");
    out.boolean(cam.reversePan);
    out.key("reverseTilt");
    out.boolean(cam.reverseTilt);
    out.key("reverseZoom");
    out.boolean(cam.reverseZoom);
    out.key("unsupported");
    out.beginArray();
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (cam.unsupported[ch])
            out.asciiString(channelKey(ch));
    }
    out.endArray();
    out.endObject();
}

void writeCameras(JsonWriter &out, const QList<CameraConfig> &cameras)
{
    out.beginArray();
    for (const CameraConfig &camera : cameras)
        writeCamera(out, camera);
    out.endArray();
}

CameraConfig readCamera(const JsonTape::Value &o)
{
    enum {
        Address,
        Calibration,
        Firmware,
        Host,
        Id,
        Mac,
        Model,
        Name,
        Port,
        ProtocolKey,
        Quick,
        RangeMax,
        RangeMin,
        ReversePan,
        ReverseTilt,
        ReverseZoom,
        Unsupported
    };
    const JsonFields<17> f(o, {"address", "calibration", "firmware", "host", "id", "mac", "model",
                               "name", "port", "protocol", "quick", "rangeMax", "rangeMin",
                               "reversePan", "reverseTilt", "reverseZoom", "unsupported"});
    // The protocol is read first because it picks the defaults that the other fields are laid
    // over; the fallback for the port depends on it as well.
    CameraConfig cam = CameraConfig::defaults(f[ProtocolKey].toInt(0));
    cam.id = f[Id].toString(cam.id);
    cam.name = f[Name].toString(cam.name);
    cam.host = f[Host].toString();
    cam.port = f[Port].toInt(defaultPort(cam.protocol));
    cam.address = f[Address].toInt(1);
    cam.mac = f[Mac].toString();

    if (f[Quick].isArray()) {
        for (const JsonTape::Value v : f[Quick]) {
            const QuickPosition q = readQuick(v);
            // Numbers outside 1 to 40 are skipped, not moved into range.
            if (q.number >= 1 && q.number <= 40)
                cam.setQuickPosition(q);
        }
    }

    cam.model = f[Model].toString();
    cam.firmware = f[Firmware].toString();

    if (f[Calibration].isArray()) {
        int ch = 0;
        for (const JsonTape::Value v : f[Calibration]) {
            if (ch == ChannelCount)
                break;
            const ChannelCalibration c = readCalibration(v, cam.calibration[ch]);
            // A refused entry leaves the camera's default in place. Motion channels need a
            // finished measurement that has speeds, iris is taken as it stands, even with no
            // speeds, and the others need at least one speed.
            bool take;
            if (isMotionChannel(ch))
                take = c.measured && !c.speeds.isEmpty();
            else if (ch == Iris)
                take = true;
            else
                take = !c.speeds.isEmpty();
            if (take)
                cam.calibration[ch] = c;
            // Counted for refused entries too, or the ones after them would land on the wrong
            // channels.
            ++ch;
        }
    }

    cam.rangeMin = valuesFromJson(f[RangeMin], cam.rangeMin);
    cam.rangeMax = valuesFromJson(f[RangeMax], cam.rangeMax);
    // From ColorTemp on, the range comes from the channel table and whatever the file holds is
    // overwritten, so this has to follow the two reads above.
    for (int ch = ColorTemp; ch < ChannelCount; ++ch) {
        cam.rangeMin[ch] = channelMin(ch);
        cam.rangeMax[ch] = channelMax(ch);
    }

    // Cleared even when the file has no list: its absence means every channel is supported,
    // whatever the defaults said.
    cam.unsupported.fill(false);
    if (f[Unsupported].isArray()) {
        for (const JsonTape::Value v : f[Unsupported]) {
            for (int ch = 0; ch < ChannelCount; ++ch) {
                if (v.equals(channelKey(ch)))
                    cam.unsupported[ch] = true;
            }
        }
    }

    cam.reversePan = f[ReversePan].toBool(false);
    cam.reverseTilt = f[ReverseTilt].toBool(false);
    cam.reverseZoom = f[ReverseZoom].toBool(false);
    return cam;
}

QJsonObject CameraConfig::toJson() const
{
    return qtObject(*this, &writeCamera);
}

CameraConfig CameraConfig::fromJson(const QJsonObject &o)
{
    return readQtObject(o, &readCamera);
}

// ---- track, preset, project ----

namespace {

// Position i stands for mode i + 1, in the order of the mode enums: "iris" sits at 2 and reads as
// 3, IrisPriority. writeTrack subtracts 1 again. Reordering a list would change what stored files
// mean.
const char *const ExposureKeys[] = {"auto", "shutter", "iris", "manual"};
const char *const WhiteBalanceKeys[] = {"auto", "onepush", "temperature", "manual"};

// Modes 1 to 4 have a file name; anything else is not written and reads as 0.
int readMode(const JsonTape::Value &value, const char *const names[4])
{
    for (int i = 0; i < 4; ++i) {
        if (value.equals(names[i]))
            return i + 1;
    }
    return 0;
}

void writeKey(JsonWriter &out, const Key &key)
{
    out.beginObject();
    out.key("smooth");
    out.boolean(key.smooth);
    out.key("t");
    out.number(key.t);
    out.key("v");
    writeValues(out, key.value);
    out.endObject();
}

Key readKey(const JsonTape::Value &o)
{
    enum { Smooth, T, V };
    const JsonFields<3> f(o, {"smooth", "t", "v"});
    Key key;
    key.t = f[T].toNumber(0.0);
    key.value = valuesFromJson(f[V], unsetValues());
    // A value above the maximum counts as unset instead of being pulled down to it. A value
    // already unset is NaN, fails the comparison and stays as it is.
    if (key.value[Brightness] > channelMax(Brightness))
        key.value[Brightness] = std::numeric_limits<double>::quiet_NaN();
    if (key.value[Contrast] > channelMax(Contrast))
        key.value[Contrast] = std::numeric_limits<double>::quiet_NaN();
    key.smooth = f[Smooth].toBool(false);
    return key;
}

void writeCurve(JsonWriter &out, const Curve &c)
{
    out.beginObject();
    out.key("x1");
    out.number(c.x1);
    out.key("x2");
    out.number(c.x2);
    out.key("y1");
    out.number(c.y1);
    out.key("y2");
    out.number(c.y2);
    out.endObject();
}

Curve readCurve(const JsonTape::Value &o)
{
    enum { X1, X2, Y1, Y2 };
    const JsonFields<4> f(o, {"x1", "x2", "y1", "y2"});
    Curve c; // (0.42, 0, 0.58, 1) where a number is missing
    c.x1 = f[X1].toNumber(c.x1);
    c.y1 = f[Y1].toNumber(c.y1);
    c.x2 = f[X2].toNumber(c.x2);
    c.y2 = f[Y2].toNumber(c.y2);
    c.clamp();
    return c;
}

// The channels in the order Qt sorts their keys.
const std::array<int, ChannelCount> &channelKeyOrder()
{
    // Sorted once, on the first call, and kept. Writing automation in plain channel order would
    // hold the same data but break the ascending key order of the other objects.
    static const std::array<int, ChannelCount> order = [] {
        std::array<int, ChannelCount> o{};
        for (int ch = 0; ch < ChannelCount; ++ch)
            o[ch] = ch;
        std::sort(o.begin(), o.end(), [](int a, int b) {
            return std::string_view(channelKey(a)) < std::string_view(channelKey(b));
        });
        return o;
    }();
    return order;
}

} // namespace

void writeTrack(JsonWriter &out, const Track &track)
{
    out.beginObject();
    out.key("automation");
    out.beginObject();
    for (int ch : channelKeyOrder()) {
        if (track.automation[ch].isEmpty())
            continue;
        out.key(channelKey(ch));
        out.beginArray();
        for (const QPointF &p : track.automation[ch]) {
            out.beginArray();
            out.number(p.x());
            out.number(p.y());
            out.endArray();
        }
        out.endArray();
    }
    out.endObject();
    out.key("camera");
    out.string(track.cameraId);
    out.key("enabled");
    out.beginArray();
    for (bool on : track.enabled)
        out.boolean(on);
    out.endArray();
    // None and Other are left out, so both read back as None.
    if (track.exposureMode >= 1 && track.exposureMode <= 4) {
        out.key("exposure");
        out.asciiString(ExposureKeys[track.exposureMode - 1]);
    }
    out.key("keys");
    out.beginArray();
    for (const Key &key : track.keys)
        writeKey(out, key);
    out.endArray();
    out.key("segments");
    out.beginArray();
    for (const Segment &segment : track.segments) {
        out.beginArray();
        for (const Curve &c : segment.curve)
            writeCurve(out, c);
        out.endArray();
    }
    out.endArray();
    if (track.whiteBalanceMode >= 1 && track.whiteBalanceMode <= 4) {
        out.key("whiteBalance");
        out.asciiString(WhiteBalanceKeys[track.whiteBalanceMode - 1]);
    }
    out.endObject();
}

Track readTrack(const JsonTape::Value &o)
{
    enum { Automation, CameraKey, Enabled, Exposure, Keys, Segments, WhiteBalance };
    const JsonFields<7> f(
        o, {"automation", "camera", "enabled", "exposure", "keys", "segments", "whiteBalance"});
    Track track;
    track.cameraId = f[CameraKey].toString();
    track.exposureMode = readMode(f[Exposure], ExposureKeys);
    track.whiteBalanceMode = readMode(f[WhiteBalance], WhiteBalanceKeys);

    // Without this array, or past the end of a short one, the flags keep Track's initial state:
    // the first three channels on and the rest off.
    if (f[Enabled].isArray()) {
        int ch = 0;
        for (const JsonTape::Value v : f[Enabled]) {
            if (ch == ChannelCount)
                break;
            track.enabled[ch++] = v.toBool(false);
        }
    }

    if (f[Keys].isArray()) {
        track.keys.reserve(f[Keys].size());
        for (const JsonTape::Value v : f[Keys])
            track.keys.append(readKey(v));
        // segmentAt and Preset::duration rely on time order. A stable sort leaves keys with equal
        // times in file order, so a change in no time keeps its direction.
        std::stable_sort(track.keys.begin(), track.keys.end(),
                         [](const Key &a, const Key &b) { return a.t < b.t; });
    }

    if (f[Automation].isObject()) {
        // One pass notes each channel's list and a second builds the points, so a repeated key's
        // earlier lists are never built. Both start at Iris, which leaves automation for motion
        // channels unread.
        std::array<JsonTape::Value, ChannelCount> lists{};
        for (const JsonTape::Value member : f[Automation]) {
            for (int ch = Iris; ch < ChannelCount; ++ch) {
                if (member.hasKey(channelKey(ch)))
                    lists[ch] = member; // a repeated key keeps its last list
            }
        }
        for (int ch = Iris; ch < ChannelCount; ++ch) {
            if (!lists[ch].isArray())
                continue;
            QList<QPointF> &points = track.automation[ch];
            points.reserve(lists[ch].size());
            for (const JsonTape::Value pair : lists[ch]) {
                // What is missing counts as 0 and anything after the second number is ignored: [3]
                // gives (3, 0), and an entry that is no array gives (0, 0).
                double xy[2] = {0.0, 0.0};
                int i = 0;
                if (pair.isArray()) {
                    for (const JsonTape::Value v : pair) {
                        if (i == 2)
                            break;
                        xy[i++] = v.toNumber(0.0);
                    }
                }
                points.append(QPointF(xy[0], xy[1]));
            }
            std::stable_sort(points.begin(), points.end(),
                             [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        }
    }

    // Never more segments than the keys need: a file cannot make the reader allocate curves
    // for segments it would drop anyway.
    const int want = std::max<int>(0, int(track.keys.size()) - 1);
    track.segments.reserve(want);
    if (f[Segments].isArray()) {
        for (const JsonTape::Value curves : f[Segments]) {
            if (track.segments.size() == want)
                break;
            // Starts from standard curves, so channels past the end of a short list still have
            // one.
            Segment segment = Segment::standard();
            if (curves.isArray()) {
                int ch = 0;
                for (const JsonTape::Value c : curves) {
                    if (ch == ChannelCount)
                        break;
                    segment.curve[ch++] = readCurve(c);
                }
            }
            track.segments.append(segment);
        }
    }
    // A file with too few segments is filled up with standard ones. This has to come before
    // updateSmoothHandles, which does nothing unless there is exactly one segment fewer than keys.
    while (track.segments.size() < want)
        track.segments.append(Segment::standard());
    // Handles at smooth inner keys are worked out again from the key values, which can replace the
    // ones just read.
    track.updateSmoothHandles();
    return track;
}

QJsonObject Track::toJson() const
{
    return qtObject(*this, &writeTrack);
}

Track Track::fromJson(const QJsonObject &o)
{
    return readQtObject(o, &readTrack);
}

void writePreset(JsonWriter &out, const Preset &preset)
{
    // reversed and minDuration are not written, so a reversed copy reads back as an ordinary
    // preset.
    out.beginObject();
    out.key("finalSettle");
    out.boolean(preset.finalSettle);
    out.key("id");
    out.string(preset.id);
    out.key("name");
    out.string(preset.name);
    out.key("tracks");
    out.beginArray();
    for (const Track &track : preset.tracks)
        writeTrack(out, track);
    out.endArray();
    out.endObject();
}

Preset readPreset(const JsonTape::Value &o)
{
    enum { FinalSettle, Id, Name, Tracks };
    const JsonFields<4> f(o, {"finalSettle", "id", "name", "tracks"});
    Preset preset;
    // An id that is missing or is not a string is replaced by a new one.
    preset.id = f[Id].isString() ? f[Id].toString() : newId();
    preset.name = f[Name].toString();
    if (f[Tracks].isArray()) {
        preset.tracks.reserve(f[Tracks].size());
        for (const JsonTape::Value v : f[Tracks])
            preset.tracks.append(readTrack(v));
    }
    preset.finalSettle = f[FinalSettle].toBool(true);
    return preset;
}

QJsonObject Preset::toJson() const
{
    return qtObject(*this, &writePreset);
}

Preset Preset::fromJson(const QJsonObject &o)
{
    return readQtObject(o, &readPreset);
}

void writeProject(JsonWriter &out, const Project &project,
                  const std::function<void(JsonWriter &)> &history)
{
    out.beginObject();
    out.key("cameras");
    writeCameras(out, project.cameras);
    out.key("format");
    out.asciiString("korvestra-project");
    // An empty function leaves the key out altogether. A given one must write exactly one value,
    // as the key is already out. The position between "format" and "shots" keeps the keys in
    // order.
    if (history) {
        out.key("history");
        history(out);
    }
    out.key("shots");
    out.beginArray();
    for (const Preset &preset : project.presets)
        writePreset(out, preset);
    out.endArray();
    out.key("version");
    out.number(1);
    out.endObject();
}

QJsonObject Project::toJson() const
{
    // The plus turns the lambda into a plain function pointer, without which qtObject could not
    // deduce T. The lambda itself is needed because writeProject takes a third argument; leaving
    // that out means no history is written.
    return qtObject(
        *this, +[](JsonWriter &out, const Project &p) { writeProject(out, p); });
}

Project Project::fromJson(const QJsonObject &o)
{
    const QByteArray text = compactText(o);
    ProjectReader reader;
    ReadProject read;
    qsizetype pos = 0;
    reader.read(std::string_view(text.constData(), size_t(text.size())), &pos, &read);
    return read.project;
}

// ---- loading and saving ----

namespace {

// The file's top level, read strictly where possible and by Qt's reader otherwise; false
// with the text for the user when it is no project file.
bool readFile(const QByteArray &data, ProjectReader &reader, ReadProject *read,
              QByteArray *normalized, QString *error)
{
    qsizetype pos = 0;
    const std::string_view text(data.constData(), size_t(data.size()));
    JsonTape::Result r = reader.read(text, &pos, read);
    // pos is where the reader stopped. Anything but blanks after that point makes the text
    // invalid, even though the object itself was read.
    if (r == JsonTape::Ok && JsonTape::skipBlanks(text, pos) != qsizetype(text.size()))
        r = JsonTape::Invalid;
    if (r != JsonTape::Ok) {
        // What the strict reader refuses, Qt's reader judges: it takes a few liberties
        // (a byte order mark, "1.", raw control characters) and words its own errors.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
        if (document.isNull()) {
            if (error)
                *error = parseError.errorString();
            return false;
        }
        // Qt's tree is written out as strict text and read again by the same reader, so both
        // routes end in the same ReadProject. The text goes to the caller's normalized because the
        // reader's history may point into it. A top-level array skips this step, leaves r as it
        // was and gets the message below.
        if (document.isObject()) {
            *normalized = compactText(document.object());
            // The refused first pass may have moved pos and filled part of read, so both start
            // over.
            pos = 0;
            *read = ReadProject();
            r = reader.read(std::string_view(normalized->constData(), size_t(normalized->size())),
                            &pos, read);
        }
    }
    if (r != JsonTape::Ok || !reader.isProjectFile()) {
        if (error)
            *error = bilingual("This is not a Korvestra project file",
                               "Korvestra のプロジェクトファイルではありません");
        return false;
    }
    return true;
}

bool readAll(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *data = file.readAll();
    return true;
}

// write returns false, with the text for the user, when it could not make what it wrote.
bool writeFile(const QString &path, QString *error,
               const std::function<bool(JsonWriter &, QString *)> &write)
{
    // QSaveFile writes to a temporary file and commit puts that in place of the target, so a
    // failure before then leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    JsonWriter out(JsonWriter::Indented, &file);
    QString failure;
    const bool made = write(out, &failure);
    out.endDocument();
    // Flushing before commit shows a write error, such as a full disk, while the old file can
    // still be kept.
    if (!made || !out.flush()) {
        // A write that gave up brings its own text; otherwise the trouble lies with the file.
        if (error)
            *error = made ? file.errorString() : failure;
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

// Reads the file into read; the reader's history text points into data or normalized.
bool openFile(const QString &path, Project *out, QString *error, ProjectReader &reader,
              QByteArray &data, QByteArray &normalized)
{
    if (!readAll(path, &data, error))
        return false;
    ReadProject read;
    if (!readFile(data, reader, &read, &normalized, error))
        return false;
    // Touched only after everything has been read, so a failed load leaves the caller's project
    // unchanged. out may be null, and then the file is only read through.
    if (out) {
        out->cameras = read.project.cameras;
        out->presets = read.project.presets;
    }
    return true;
}

} // namespace

bool Project::load(const QString &path, Project *out, QString *error, QJsonValue *history)
{
    ProjectReader reader;
    // Both buffers live here and not in openFile because the reader may still point into one of
    // them when historyValue is called.
    QByteArray data, normalized;
    if (!openFile(path, out, error, reader, data, normalized))
        return false;
    if (history)
        *history = reader.historyValue();
    return true;
}

bool Project::load(const QString &path, Project *out, QString *error, History *history,
                   QString *historyError)
{
    ProjectReader reader;
    QByteArray data, normalized;
    if (!openFile(path, out, error, reader, data, normalized))
        return false;
    if (history) {
        QString message;
        // Plain text is taken straight from the buffer; only other forms go through a QJsonValue.
        // The cameras and presets are already in out by now, so a failure here sets the message
        // and load still returns true.
        const bool ok = reader.historyIsPlainText()
                            ? history->loadStored(reader.historyText(), &message)
                            : history->loadJson(reader.historyValue(), &message);
        if (!ok && historyError)
            *historyError = message;
    }
    return true;
}

bool Project::save(const QString &path, QString *error, const QJsonValue &history) const
{
    // Only a string is stored; with any other kind of value the file gets no history key.
    const bool withHistory = history.isString();
    const QString text = withHistory ? history.toString() : QString();
    return writeFile(path, error, [&](JsonWriter &out, QString *) {
        writeProject(out, *this,
                     withHistory ? [&](JsonWriter &w) { w.string(text); }
                                 : std::function<void(JsonWriter &)>());
        return true;
    });
}

bool Project::save(const QString &path, QString *error, const History &history) const
{
    return writeFile(path, error, [&](JsonWriter &out, QString *failure) {
        bool stored = true;
        writeProject(out, *this, [&](JsonWriter &w) {
            // The pieces from writeStored all land inside one JSON string. After a failure the
            // string is still closed and writeProject runs on to its end; stored carries the
            // failure out, and returning it makes writeFile cancel, so the target is not replaced.
            w.beginAsciiString();
            stored = history.writeStored(
                [&w](const char *data, qsizetype size) { w.appendAscii(data, size); });
            w.endAsciiString();
        });
        if (!stored)
            *failure = bilingual("The history could not be compressed (out of memory); the "
                                 "file was not changed.",
                                 "履歴を圧縮できませんでした（メモリ不足）。"
                                 "ファイルは変更していません。");
        return stored;
    });
}

} // namespace kr
