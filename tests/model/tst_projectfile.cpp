// ctest-labels: sanitize
#include "model/bilingual.h"
#include "model/history.h"
#include "model/project.h"
#include "model/projectfile.h"

#include "support/richproject.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace kr;
using kr::testing::fileText;
using kr::testing::richProject;

namespace {

// Follows a path such as "segments/0/0/x1" down through arrays and objects. A part that is a
// number is an index in an array but a member name in an object. Going past the end of an array,
// to an unknown member or into a plain value gives Undefined, which is how a check sees that
// something is absent.
QJsonValue at(const QJsonValue &root, const QString &path)
{
    QJsonValue v = root;
    for (const QString &part : path.split('/', Qt::SkipEmptyParts)) {
        bool isIndex = false;
        const int i = part.toInt(&isIndex);
        if (isIndex && v.isArray())
            v = v.toArray().at(i);
        else if (v.isObject())
            v = v.toObject().value(part);
        else
            return QJsonValue(QJsonValue::Undefined);
    }
    return v;
}

// An unreadable file and an empty one both give an empty array; a test that needs the difference
// has to check for it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A short write counts as a failure too, so a test does not go on with half an input file.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A change to the rich project whose file form does not survive a save and load as it
// was, and the project the reader gives instead.
struct Exception
{
    // Also the name of the data row, so a failure names the rule that broke.
    const char *name;
    std::function<void(Project &)> change;
    std::function<void(Project &)> expected; // applied to the changed project
};

// Built once on first use and kept until the program ends, so rows can be addressed by index. The
// test passes that index as its column, since the functions in a row are awkward to put in a Qt
// Test table.
const QList<Exception> &exceptions()
{
    static const QList<Exception> list = {
        {"reversed copy and its minimum duration are not stored",
         [](Project &p) { p.presets[0] = p.presets[0].reversedCopy(); },
         [](Project &p) {
             // The mirrored keys and curves are written like those of a forward move. What is lost
             // is the flag and the minimum duration, so a preset read from a file counts as not
             // reversed.
             p.presets[0].reversed = false;
             p.presets[0].minDuration = 0;
             // Mirrored handles at a smooth key are derived afresh, to the last bit.
             for (Track &t : p.presets[0].tracks)
                 t.updateSmoothHandles();
         }},
        {"exposure mode 5 reads as 0",
         [](Project &p) { p.presets[0].tracks[0].exposureMode = ExposureMode::Other; },
         [](Project &p) { p.presets[0].tracks[0].exposureMode = ExposureMode::None; }},
        {"unmeasured pan table comes back as the protocol default",
         [](Project &p) {
             // A table made by geometric() does not count as measured, and the reader takes pan
             // tables only if they are.
             p.cameras[1].calibration[Pan] = ChannelCalibration::geometric(1, 3, 1, 9);
         },
         [](Project &p) {
             p.cameras[1].calibration[Pan] = CameraConfig::defaults(1).calibration[Pan];
         }},
        {"unmeasured focus table comes back as the protocol default",
         [](Project &p) { p.cameras[4].calibration[Focus].measured = false; },
         [](Project &p) {
             // The whole table is replaced, not just the flag: unmeasured speeds in a file are not
             // trusted over those of the protocol.
             p.cameras[4].calibration[Focus] = CameraConfig::defaults(4).calibration[Focus];
         }},
        {"picture table without speeds keeps the default",
         [](Project &p) {
             // Picture channels need no measured flag, but without speeds the rest of the entry is
             // dropped along with them, so the 9 does not come back either.
             p.cameras[0].calibration[Gain].speeds.clear();
             p.cameras[0].calibration[Gain].minLevel = 9;
         },
         [](Project &p) { p.cameras[0].calibration[Gain] = ChannelCalibration(); }},
        {"brightness above 100 and contrast above 14 come back unset",
         [](Project &p) {
             // Just above the limits of 100 and 14. Such values become unset; they are not pulled
             // down to the limit as curve handles are.
             p.presets[1].tracks[0].keys[0].value[Brightness] = 101;
             p.presets[1].tracks[0].keys[0].value[Contrast] = 14.5;
         },
         [](Project &p) {
             p.presets[1].tracks[0].keys[0].value[Brightness] = std::nan("");
             p.presets[1].tracks[0].keys[0].value[Contrast] = std::nan("");
         }},
        {"picture ranges are always the channel limits",
         [](Project &p) {
             // The writer stores these numbers, but the reader puts the channel limits in their
             // place, so a changed picture range lasts only until the next load.
             p.cameras[0].rangeMin[ColorTemp] = 1000;
             p.cameras[0].rangeMax[Wdr] = 99;
         },
         [](Project &p) {
             p.cameras[0].rangeMin[ColorTemp] = channelMin(ColorTemp);
             p.cameras[0].rangeMax[Wdr] = channelMax(Wdr);
         }},
        {"a range end that is not finite comes back as the default",
         [](Project &p) { p.cameras[0].rangeMax[Tilt] = INFINITY; },
         [](Project &p) {
             // Infinity has no JSON number and is written as null. The reader keeps the default
             // for an entry that is not a number.
             p.cameras[0].rangeMax[Tilt] = CameraConfig::defaults(0).rangeMax[Tilt];
         }},
        {"a quick position's unset pan reads as 0, an infinite focus as none",
         [](Project &p) {
             p.cameras[0].quick[0].pan = std::nan("");
             p.cameras[0].quick[0].focus = INFINITY;
         },
         [](Project &p) {
             // The two fields fall back differently: a pan must be some position and becomes 0,
             // while a focus may be absent and NaN is how that is kept.
             p.cameras[0].quick[0].pan = 0;
             p.cameras[0].quick[0].focus = std::nan("");
         }},
        {"automation of a motion channel is not read",
         [](Project &p) {
             // The reader skips automation for motion channels, whose course over time is given by
             // keys and curves.
             p.presets[0].tracks[0].automation[Pan] = {{1, 2}};
         },
         [](Project &p) { p.presets[0].tracks[0].automation[Pan].clear(); }},
        {"handles next to a smooth key are derived again",
         [](Project &p) { p.presets[0].tracks[0].segments[0].curve[Iris].y2 = 0.123; },
         [](Project &p) { p.presets[0].tracks[0].updateSmoothHandles(); }},
    };
    return list;
}

struct Reading
{
    QString kind;
    QByteArray input;
    QByteArray checks;
};

// Reads the input and writes it out again, so the checks look at values as the writer gives them.
// Any kind that is not one of the three named here is read as a project.
QJsonValue readBack(const QString &kind, const QJsonObject &input)
{
    if (kind == "camera")
        return CameraConfig::fromJson(input).toJson();
    if (kind == "track")
        return Track::fromJson(input).toJson();
    if (kind == "preset")
        return Preset::fromJson(input).toJson();
    return Project::fromJson(input).toJson();
}

} // namespace

// The tests share one temporary folder, which goes away with this object. Files are told apart by
// name, and a test with several rows writes its files anew for each of them.
class TestProjectFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Only joins the names. It neither creates nor checks anything, so it also serves for paths
    // that must not exist.
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    // The load failure test switches to Japanese to check a message. Resetting here works even
    // when a check in between fails and leaves the function early.
    void cleanup() { setLanguage(English); }

    void valuesHelpers()
    {
        double values[ChannelCount];
        // Each channel holds its own index, so a value written to the wrong place would show.
        for (int i = 0; i < ChannelCount; ++i)
            values[i] = i;
        values[3] = std::nan("");
        values[5] = -INFINITY;
        // JSON has no form for NaN or infinity; both become null, and the array keeps its full
        // length so that positions still match channels.
        const QJsonArray array = valuesToJson(values);
        QCOMPARE(array.size(), ChannelCount);
        QCOMPARE(array.at(4).toDouble(), 4.0);
        QVERIFY(array.at(3).isNull());
        QVERIFY(array.at(5).isNull());

        ChannelValues defaults;
        // -1 appears nowhere in the input, so finding it afterwards means that the entry was
        // refused.
        defaults.fill(-1);
        // A string, a null and a bool are not numbers and keep the default. The array is longer
        // than the channel list: index 16 reads 116, and 117 to 119 have no channel to go to.
        QJsonArray in = {1, "x", QJsonValue(), true, 5};
        for (int i = 5; i < 20; ++i)
            in.append(100 + i);
        const ChannelValues read = valuesFromJson(in, defaults);
        QCOMPARE(read[0], 1.0);
        QCOMPARE(read[1], -1.0);
        QCOMPARE(read[2], -1.0);
        QCOMPARE(read[3], -1.0);
        QCOMPARE(read[4], 5.0);
        QCOMPARE(read[16], 116.0);
        // Something that is not an array at all gives back the defaults as a whole.
        QCOMPARE(valuesFromJson(QJsonValue("abc"), defaults), defaults);
    }

    void roundTrip()
    {
        const Project rich = richProject();
        QString error;
        // A default QJsonValue is null, which means that no history is written.
        QVERIFY2(rich.save(path("rich.korvestra"), &error, QJsonValue()), qPrintable(error));
        Project read;
        QVERIFY2(Project::load(path("rich.korvestra"), &read, &error, nullptr), qPrintable(error));
        // Projects are compared as text because unset values are NaN and would make equal projects
        // look different.
        QCOMPARE(fileText(read), fileText(rich));
        // A field the writer forgot would be absent from both texts and pass the comparison above.
        // These lines look at the loaded project directly.
        QCOMPARE(read.cameras.size(), 5);
        QCOMPARE(read.presets.size(), 3);
        QCOMPARE(read.cameras[0].quick.size(), 3);
        QVERIFY(std::isnan(read.cameras[0].quick[1].focus));
        QCOMPARE(read.presets[0].tracks[0].keys[1].smooth, true);

        // Equal projects give equal files, byte for byte.
        QVERIFY(read.save(path("again.korvestra"), &error, QJsonValue()));
        QCOMPARE(readAll(path("again.korvestra")), readAll(path("rich.korvestra")));
        // Indented, as people diff and read these files.
        QVERIFY(readAll(path("rich.korvestra")).contains("\n    \"cameras\": [\n"));
    }

    void roundTripExceptions_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < exceptions().size(); ++i)
            QTest::newRow(exceptions()[i].name) << i;
    }

    // Applies one change to the rich project, saves and loads it, and compares with the project
    // the reader is expected to give.
    void roundTripExceptions()
    {
        QFETCH(int, row);
        const Exception &ex = exceptions()[row];
        Project changed = richProject();
        ex.change(changed);
        // Copied after the change, so the second function states only what the trip through the
        // file does to it.
        Project expected = changed;
        ex.expected(expected);

        QString error;
        QVERIFY(changed.save(path("exception.korvestra"), &error, QJsonValue()));
        Project read;
        QVERIFY(Project::load(path("exception.korvestra"), &read, &error, nullptr));
        QCOMPARE(fileText(read), fileText(expected));
        // Holds for all rows, not just the first: neither field is stored, so whatever is loaded
        // has them at their defaults.
        QCOMPARE(read.presets[0].reversed, false);
        QCOMPARE(read.presets[0].minDuration, 0.0);
    }

    // Each row gives a kind, a damaged or unusual input, and the paths to look at in what is
    // written back. The reader does not fail on a bad member but replaces it alone, and the rows
    // fix which value it takes instead.
    void readerFallbacks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("checks"); // path -> expected value; "<absent>": missing

        // Cameras.
        QTest::newRow("protocol of the wrong type")
            << "camera" << QByteArray(R"({"protocol": "1"})")
            << QByteArray(R"({"protocol": 0, "port": 52381})");
        // A number that is not whole is refused, not cut down to 1.
        QTest::newRow("protocol not integral")
            << "camera" << QByteArray(R"({"protocol": 1.5})") << QByteArray(R"({"protocol": 0})");
        // The fallback depends on a member read earlier: protocol 1 brings port 5678, while the
        // string "80" is not converted.
        QTest::newRow("port defaults to the protocol's")
            << "camera" << QByteArray(R"({"protocol": 1, "port": "80"})")
            << QByteArray(R"({"port": 5678, "address": 1})");
        // Numbers beyond int are refused like wrong types. They are not clamped to the largest
        // int.
        QTest::newRow("port beyond int")
            << "camera" << QByteArray(R"({"protocol": 3, "port": 1e12, "address": -1e300})")
            << QByteArray(R"({"port": 80, "address": 1})");
        QTest::newRow("name and host of the wrong type")
            << "camera" << QByteArray(R"({"protocol": 2, "name": 5, "host": ["x"]})")
            << QByteArray(R"({"name": "Virtual camera", "host": ""})");
        // Numbers run from 1 to 40, so 0 and 41 are dropped. When a number is repeated the last
        // entry wins: there is one quick position 5, named "b".
        QTest::newRow("quick numbers out of range and repeated")
            << "camera" << QByteArray(R"({"quick": [{"number": 0}, {"number": 5, "name": "a"},
                                        {"number": 41}, {"number": 5, "name": "b"}]})")
            << QByteArray(R"({"quick/0/name": "b", "quick/0/number": 5, "quick/1": "<absent>"})");
        // The 7 is skipped and leaves no gap. In the entry that is kept, pan falls back to 0 but
        // focus stays absent.
        QTest::newRow("quick element not an object")
            << "camera" << QByteArray(R"({"quick": [7, {"number": 2, "pan": "x", "zoom": 3}]})")
            << QByteArray(R"({"quick/0/number": 2, "quick/0/pan": 0, "quick/0/zoom": 3,
                              "quick/0/focus": "<absent>", "quick/1": "<absent>"})");
        // 5.5 is dropped and not rounded; 40 is the highest number that is kept.
        QTest::newRow("quick number not integral")
            << "camera" << QByteArray(R"({"quick": [{"number": 5.5}, {"number": 40}]})")
            << QByteArray(R"({"quick/0/number": 40, "quick/1": "<absent>"})");
        // The speeds look usable, but without "measured" the table is not taken, and the first
        // speed is the default 11.
        QTest::newRow("unmeasured pan keeps the default")
            << "camera" << QByteArray(R"({"calibration": [{"speeds": [1, 2]}]})")
            << QByteArray(R"({"calibration/0/speeds/0": 11, "calibration/0/measured": false})");
        // "measured" alone is not enough: an empty table would leave pan without speeds, so the
        // default stays.
        QTest::newRow("measured pan without speeds keeps the default")
            << "camera" << QByteArray(R"({"calibration": [{"speeds": [], "measured": true}]})")
            << QByteArray(R"({"calibration/0/speeds/23": 915})");
        // Entries that are not numbers become 0 and keep their place, since the position in the
        // list is the speed level. The fractional minimum level is refused in favour of the
        // default, while the delay of 7 is clamped to 1.
        QTest::newRow("measured zoom takes its default minimum level")
            << "camera"
            << QByteArray(R"({"calibration": [{}, {}, {"speeds": [1, "x", null], "measured": true,
                                                    "minLevel": 2.5, "delay": 7}]})")
            << QByteArray(R"({"calibration/2/speeds": [1, 0, 0], "calibration/2/minLevel": 0,
                              "calibration/2/delay": 1, "calibration/1/speeds/0": 8})");
        QTest::newRow("negative delay is clamped")
            << "camera"
            << QByteArray(R"({"calibration": [{"speeds": [3], "measured": true, "delay": -2,
                                               "inverted": "yes", "byPosition": "9"}]})")
            << QByteArray(R"({"calibration/0/delay": 0, "calibration/0/inverted": false,
                              "calibration/0/byPosition": 0, "calibration/0/minLevel": 1})");
        // Iris takes its entry whatever it holds, so a bad list leaves it with no speeds at all.
        // The numbers standing in for the other tables count as absent, and pan keeps its default.
        QTest::newRow("iris is always read")
            << "camera" << QByteArray(R"({"calibration": [1, 2, 3, 4, {"speeds": "x"}]})")
            << QByteArray(R"({"calibration/4/speeds": [], "calibration/4/minLevel": 0,
                              "calibration/0/speeds/0": 11})");
        // Index 5 is accepted without "measured" because it has speeds. Index 6 has none, so its 9
        // is dropped and the default 1 stays.
        QTest::newRow("picture table needs speeds")
            << "camera"
            << QByteArray(R"({"calibration": [{}, {}, {}, {}, {}, {"speeds": [4], "minLevel": 3},
                                              {"minLevel": 9}]})")
            << QByteArray(R"({"calibration/5/speeds": [4], "calibration/5/minLevel": 3,
                              "calibration/6/minLevel": 1})");
        // Judged entry by entry: -100 is taken, the string and the null keep their defaults. An
        // object in place of the array is refused as a whole, even with a member called "0".
        QTest::newRow("range entries that are numbers")
            << "camera" << QByteArray(R"({"rangeMin": [-100, "x", null], "rangeMax": {"0": 1}})")
            << QByteArray(R"({"rangeMin/0": -100, "rangeMin/1": -432, "rangeMin/2": 0,
                              "rangeMax/0": 2448})");
        // The file says 1 for all seven. Up to index 4 that is taken; from index 5 on the
        // channel's own limit replaces it.
        QTest::newRow("picture ranges forced to the channel limits")
            << "camera" << QByteArray(R"({"rangeMax": [1, 1, 1, 1, 1, 1, 1]})")
            << QByteArray(R"({"rangeMax/4": 1, "rangeMax/5": 15000, "rangeMax/6": 255})");
        // Unlike the other members, an absent list does not fall back to what the protocol would
        // give. It means that nothing is unsupported.
        QTest::newRow("absent unsupported list clears the protocol's flags")
            << "camera" << QByteArray(R"({"protocol": 3})") << QByteArray(R"({"unsupported": []})");
        // Names are matched with case, so "Zoom" is unknown and dropped like "nope", and the known
        // ones around it remain.
        QTest::newRow("unsupported keys")
            << "camera" << QByteArray(R"({"unsupported": ["zoom", 5, "nope", "iris", "Zoom"]})")
            << QByteArray(R"({"unsupported": ["zoom", "iris"]})");
        QTest::newRow("reverse flags need bools")
            << "camera" << QByteArray(R"({"reversePan": 1, "reverseTilt": true})")
            << QByteArray(R"({"reversePan": false, "reverseTilt": true})");

        // Tracks.
        QTest::newRow("mode names are case-sensitive")
            << "track" << QByteArray(R"({"exposure": "Auto", "whiteBalance": 3})")
            << QByteArray(R"({"exposure": "<absent>", "whiteBalance": "<absent>"})");
        QTest::newRow("mode names")
            << "track" << QByteArray(R"({"exposure": "iris", "whiteBalance": "onepush"})")
            << QByteArray(R"({"exposure": "iris", "whiteBalance": "onepush"})");
        // An entry that is there but is no bool reads as false, so the 1 turns tilt off. Entries
        // past the end of the array keep the defaults, so zoom stays on.
        QTest::newRow("short enabled array keeps the defaults beyond it")
            << "track" << QByteArray(R"({"enabled": [false, 1]})")
            << QByteArray(R"({"enabled/0": false, "enabled/1": false, "enabled/2": true,
                              "enabled/3": false})");
        QTest::newRow("enabled not an array")
            << "track" << QByteArray(R"({"enabled": true, "camera": 4})")
            << QByteArray(R"({"enabled/0": true, "enabled/3": false, "camera": ""})");
        // Sorted by time with a stable sort: the key with 5 stays before the one with 6 at time 1.
        // Four keys then get three standard segments.
        QTest::newRow("keys out of order, ties in file order")
            << "track"
            << QByteArray(
                   R"({"keys": [{"t": 4}, {"t": 1, "v": [5]}, {"t": 1, "v": [6]}, {"t": 2}]})")
            << QByteArray(R"({"keys/0/t": 1, "keys/0/v/0": 5, "keys/1/v/0": 6, "keys/2/t": 2,
                              "keys/3/t": 4, "segments/2/0/x1": 0.4, "segments/3": "<absent>"})");
        // A list element that is not an object still makes a key, blank and at time 0. Dropping it
        // would shift the segments against their keys.
        QTest::newRow("key not an object")
            << "track" << QByteArray(R"({"keys": [3, {"t": "2", "smooth": 1, "v": "x"}]})")
            << QByteArray(R"({"keys/0/t": 0, "keys/1/t": 0, "keys/1/smooth": false,
                              "keys/1/v/0": null, "segments/0/0/x1": 0.4})");
        QTest::newRow("values past 17 are ignored")
            << "track"
            << QByteArray(R"({"keys": [{"v": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]}]})")
            << QByteArray(R"({"keys/0/v/16": 16, "keys/0/v/17": "<absent>"})");
        // The limits themselves are allowed: 100 and 14 stay, 101 and 15 become unset.
        QTest::newRow("brightness and contrast above their maximum")
            << "track" << QByteArray(R"({"keys": [{"v": [0,0,0,0,0,0,0,0,0,101,15]},
                                       {"v": [0,0,0,0,0,0,0,0,0,100,14]}]})")
            << QByteArray(R"({"keys/0/v/9": null, "keys/0/v/10": null, "keys/1/v/9": 100,
                              "keys/1/v/10": 14})");
        // Three keys have room for two segments; the surplus is cut from the back, as insertKey
        // does.
        QTest::newRow("too many segments")
            << "track" << QByteArray(R"({"keys": [{"t": 0}, {"t": 1}, {"t": 2}],
                              "segments": [[{"x1": 0.1}], [{"x1": 0.2}], [{"x1": 0.3}], [], []]})")
            << QByteArray(R"({"segments/0/0/x1": 0.1, "segments/1/0/x1": 0.2,
                              "segments/2": "<absent>"})");
        QTest::newRow("no segments")
            << "track" << QByteArray(R"({"keys": [{"t": 0}, {"t": 1}, {"t": 2}]})")
            << QByteArray(R"({"segments/0/0": {"x1": 0.4, "y1": 0, "x2": 0.2, "y2": 1},
                              "segments/1/16": {"x1": 0.4, "y1": 0, "x2": 0.2, "y2": 1},
                              "segments/2": "<absent>"})");
        // Two fallbacks meet here. A curve that is there but incomplete is filled with x1 0.42, y1
        // 0, x2 0.58, y2 1, so this one gets 0.58. A curve or segment that is not there at all is
        // the standard one, with x1 at 0.4.
        QTest::newRow("too few segments and short curve lists")
            << "track"
            << QByteArray(
                   R"({"keys": [{"t": 0}, {"t": 1}, {"t": 2}], "segments": [[{"x1": 0.1}]]})")
            << QByteArray(R"({"segments/0/0": {"x1": 0.1, "y1": 0, "x2": 0.58, "y2": 1},
                              "segments/0/1/x1": 0.4, "segments/1/0/x1": 0.4})");
        QTest::newRow("one key keeps no segment")
            << "track" << QByteArray(R"({"keys": [{"t": 0}], "segments": [[{"x1": 0.1}]]})")
            << QByteArray(R"({"segments": []})");
        // x is held within 0 to 1, so that time cannot run backwards, and y within -1 to 2, which
        // leaves room to overshoot: 1.7 becomes 1, -5 becomes -1 and 9 becomes 2. Strings, nulls
        // and the 4 in place of a curve take the incomplete-curve fallback.
        QTest::newRow("curve clamped")
            << "track"
            << QByteArray(R"({"keys": [{}, {"t": 1}], "segments": [[{"x1": 1.7}, {"y1": -5, "y2": 9,
                              "x2": -1}, {"x1": "a", "y2": null}, 4]]})")
            << QByteArray(R"({"segments/0/0": {"x1": 1, "y1": 0, "x2": 0.58, "y2": 1},
                              "segments/0/1": {"x1": 0.42, "y1": -1, "x2": 0, "y2": 2},
                              "segments/0/2": {"x1": 0.42, "y1": 0, "x2": 0.58, "y2": 1},
                              "segments/0/3": {"x1": 0.42, "y1": 0, "x2": 0.58, "y2": 1}})");
        QTest::newRow("segment not an array")
            << "track" << QByteArray(R"({"keys": [{}, {"t": 1}], "segments": [{"x1": 0.1}]})")
            << QByteArray(R"({"segments/0/0/x1": 0.4})");
        // Points are put in order of time. Pan is a known name but not one that can be automated,
        // and the unknown name is dropped too.
        QTest::newRow("automation of motion channels ignored, lists sorted")
            << "track" << QByteArray(R"({"automation": {"pan": [[0, 1]], "iris": [[2, 5], [1, 4]],
                              "bogus": [[1, 1]]}})")
            << QByteArray(R"({"automation": {"iris": [[1, 4], [2, 5]]}})");
        // Each element makes a point, with 0 for whatever is not a number: [1] becomes (1, 0), "x"
        // becomes (0, 0), and [2, "y", 9] becomes (2, 0). Sorting then puts the one from "x"
        // first.
        QTest::newRow("automation pairs of the wrong shape")
            << "track"
            << QByteArray(R"({"automation": {"gain": [[1], "x", [2, "y", 9]], "hue": 3}})")
            << QByteArray(R"({"automation": {"gain": [[0, 0], [1, 0], [2, 0]]}})");
        QTest::newRow("automation not an object")
            << "track" << QByteArray(R"({"automation": [[1, 2]]})")
            << QByteArray(R"({"automation": {}})");
        // Pan goes 0, 10, 0, so the speed at the peak is 0 and the handles follow from it. The
        // ones in the file next to the smooth key are overwritten.
        QTest::newRow("smooth key handles derived")
            << "track"
            << QByteArray(R"({"keys": [{"t": 0, "v": [0]}, {"t": 1, "v": [10], "smooth": true},
                                       {"t": 2, "v": [0]}],
                              "segments": [[{"x2": 0.1, "y2": 0.1}], [{"x1": 0.9, "y1": 0.9}]]})")
            << QByteArray(R"({"segments/0/0/x2": 0.6666666666666666, "segments/0/0/y2": 1,
                              "segments/1/0/x1": 0.3333333333333333, "segments/1/0/y1": 0})");

        // Presets and the project.
        QTest::newRow("preset fields of the wrong type")
            << "preset" << QByteArray(R"({"id": "p", "name": 3, "finalSettle": 0, "tracks": [1]})")
            << QByteArray(R"({"id": "p", "name": "", "finalSettle": true,
                              "tracks/0/camera": "", "tracks/1": "<absent>"})");
        // An object is no list and gives no cameras. A null in the list of shots still makes an
        // empty preset, so the later ones keep their positions.
        QTest::newRow("lists of the wrong type")
            << "project" << QByteArray(R"({"cameras": {"a": {}}, "shots": [null, {"id": "x"}]})")
            << QByteArray(R"({"cameras": [], "shots/0/name": "", "shots/1/id": "x"})");
    }

    void readerFallbacks()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, checks);
        QJsonParseError err;
        const QJsonDocument in = QJsonDocument::fromJson(input, &err);
        // Guards against a slip in the table itself: a typing error in a row would otherwise look
        // like a fault of the reader.
        QVERIFY2(in.isObject(), qPrintable(err.errorString()));
        const QJsonDocument expect = QJsonDocument::fromJson(checks, &err);
        QVERIFY2(expect.isObject(), qPrintable(err.errorString()));

        const QJsonValue out = readBack(kind, in.object());
        const QJsonObject want = expect.object();
        // Only the listed paths are compared, so members that a row does not mention may change
        // without breaking it.
        for (auto it = want.begin(); it != want.end(); ++it) {
            const QJsonValue got = at(out, it.key());
            const QJsonValue expected = it.value() == QLatin1String("<absent>")
                                            ? QJsonValue(QJsonValue::Undefined)
                                            : it.value();
            // Numbers must match exactly, which is why rows with thirds spell out all the digits.
            // For the message the values are wrapped in an array, as a QJsonDocument holds only an
            // array or an object at its top.
            if (got != expected)
                QFAIL(qPrintable(
                    QStringLiteral("%1: got %2, expected %3")
                        .arg(it.key(),
                             QString::fromUtf8(
                                 QJsonDocument(QJsonArray{got}).toJson(QJsonDocument::Compact)),
                             QString::fromUtf8(QJsonDocument(QJsonArray{expected})
                                                   .toJson(QJsonDocument::Compact)))));
        }
    }

    void missingPresetIdGetsANewOne()
    {
        const Preset a = Preset::fromJson(QJsonObject{{"id", 5}});
        const Preset b = Preset::fromJson(QJsonObject{});
        // The length of a UUID written without braces: 32 hexadecimal digits and 4 hyphens. An id
        // of the wrong type counts as absent.
        QCOMPARE(a.id.size(), 36);
        QVERIFY(a.id != b.id);
        const CameraConfig cam = CameraConfig::fromJson(QJsonObject{{"protocol", 4}});
        QCOMPARE(cam.id.size(), 36);
        QCOMPARE(cam.name, QStringLiteral("Camera"));
    }

    // A file fails for one of two reasons, each with its own message: the text is not JSON, or it
    // is JSON but not an object with the right format name. Wrong members further down do not stop
    // a load.
    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("parseError");

        QTest::newRow("not JSON") << QByteArray("{\"format\": ") << false << true;
        QTest::newRow("empty file") << QByteArray() << false << true;
        QTest::newRow("no format") << QByteArray("{\"cameras\": []}") << false << false;
        QTest::newRow("another format")
            << QByteArray("{\"format\": \"korvestra-preset\"}") << false << false;
        QTest::newRow("format not a string") << QByteArray("{\"format\": 1}") << false << false;
        QTest::newRow("top-level array")
            << QByteArray("[{\"format\": \"korvestra-project\"}]") << false << false;
        // The version is not checked on reading, so a higher number or one of the wrong type loads
        // as usual.
        QTest::newRow("version 7 loads")
            << QByteArray(
                   R"({"format": "korvestra-project", "version": 7, "shots": [{"id": "s"}]})")
            << true << false;
        // Nesting as deep as Qt's reader goes, counted from the top of the file, and one more.
        auto nested = [](int brackets) {
            return R"({"format": "korvestra-project", "x": )" + QByteArray(brackets, '[') +
                   QByteArray(brackets, ']') + "}";
        };
        // The object around the brackets is a level of its own: 1023 + 1 = 1024 is still read,
        // 1025 is too deep.
        QTest::newRow("nested 1024 deep loads") << nested(1023) << true << false;
        QTest::newRow("nested 1025 deep fails") << nested(1024) << false << true;
        QTest::newRow("version of the wrong type loads")
            << QByteArray(R"({"format": "korvestra-project", "version": "x", "cameras": 3})")
            << true << false;
    }

    void loadFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, loads);
        QFETCH(bool, parseError);
        QVERIFY(writeAll(path("case.korvestra"), content));

        // Starts out full, so both outcomes can be seen: a failed load must leave the text as it
        // was, and a successful one must empty the camera list.
        Project out = richProject();
        const QByteArray before = fileText(out);
        QString error;
        // A marker that no file in the table contains. It has to become Undefined on success,
        // since none of these files has a history.
        QJsonValue history(QStringLiteral("untouched"));
        const bool ok = Project::load(path("case.korvestra"), &out, &error, &history);
        QCOMPARE(ok, loads);
        if (loads) {
            QVERIFY(history.isUndefined());
            QCOMPARE(out.cameras.size(), 0);
            return;
        }
        QCOMPARE(fileText(out), before); // a failed load leaves the project alone
        if (parseError) {
            // The message must be the one Qt's own parser gives for the same bytes, so it is asked
            // here and not written out.
            QJsonParseError expected;
            QJsonDocument::fromJson(content, &expected);
            QCOMPARE(error, expected.errorString());
        } else {
            QCOMPARE(error, QStringLiteral("This is not a Korvestra project file"));
            // The message is chosen while loading, so the same file has to be loaded again after
            // the switch.
            setLanguage(Japanese);
            QVERIFY(!Project::load(path("case.korvestra"), &out, &error, nullptr));
            QCOMPARE(error, QStringLiteral("Korvestra のプロジェクトファイルではありません"));
        }
    }

    void loadMissingFile()
    {
        Project out;
        QString error;
        QVERIFY(!Project::load(path("nothing-here.korvestra"), &out, &error, nullptr));
        // Opening the same path with a plain QFile gives the system's own message, whose wording
        // differs between platforms.
        QFile probe(path("nothing-here.korvestra"));
        probe.open(QIODevice::ReadOnly);
        QCOMPARE(error, probe.errorString());
        QVERIFY(!error.isEmpty());
        // No error pointer is fine too.
        QVERIFY(!Project::load(path("nothing-here.korvestra"), &out, nullptr, nullptr));
    }

    // A history is stored as a string, and any other kind of value is left out of the file without
    // making the save fail.
    void historyMember_data()
    {
        QTest::addColumn<QJsonValue>("history");
        QTest::addColumn<bool>("written");
        QTest::newRow("string") << QJsonValue(QStringLiteral("abc=")) << true;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << false;
    }

    void historyMember()
    {
        QFETCH(QJsonValue, history);
        QFETCH(bool, written);
        QString error;
        QVERIFY(richProject().save(path("h.korvestra"), &error, history));
        // Looks at the raw file first: loading alone could not tell a history that was not written
        // from one that was ignored.
        const QJsonObject top = QJsonDocument::fromJson(readAll(path("h.korvestra"))).object();
        QCOMPARE(top.contains("history"), written);
        QCOMPARE(top.value("version").toInt(), 1);
        QJsonValue back;
        Project read;
        QVERIFY(Project::load(path("h.korvestra"), &read, &error, &back));
        // Without the member the caller gets Undefined and not null, also when it had passed null
        // to save.
        QCOMPARE(back, written ? history : QJsonValue(QJsonValue::Undefined));
    }

    // Three ways in which the target cannot be written. None depends on permissions, so they also
    // fail for a user who may write everywhere.
    void failedSaveKeepsPreviousContent_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("previous"); // the file or folder that must not change
        QTest::newRow("path under a regular file") << "plain/inside.korvestra"
                                                   << "plain";
        QTest::newRow("path is a folder") << "folder"
                                          << "folder/keep.txt";
        QTest::newRow("folder that does not exist") << "no/such/dir/x.korvestra"
                                                    << "plain";
    }

    void failedSaveKeepsPreviousContent()
    {
        QFETCH(QString, target);
        QFETCH(QString, previous);
        // Made anew for each row, so one that did damage would not pass it on to the next.
        QVERIFY(writeAll(path("plain"), "previous content"));
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        QVERIFY(writeAll(path("folder/keep.txt"), "kept"));
        const QByteArray before = readAll(path(previous));

        QString error;
        QVERIFY(!richProject().save(path(target), &error, QJsonValue()));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path(previous)), before);
        // A failed save must not leave a partial file behind. In the row whose target is a folder
        // the path exists, and it must still be that folder.
        QVERIFY(!QFileInfo::exists(path(target)) || QFileInfo(path(target)).isDir());
    }

    // A file written before the writer was replaced opens alike and is written back the
    // same: to the byte with its stored history as it was, and with the same history text
    // when the history is written anew.
    void fileWrittenBeforeOpensAlike()
    {
        // KR_TEST_DATA is a string literal given by the build and is joined to the file name while
        // compiling.
        const QString before = QStringLiteral(KR_TEST_DATA "/rich-with-history.korvestra");
        const QByteArray original = readAll(before);
        // readAll also returns nothing when the file cannot be opened, so this stops the test
        // before it compares two empty texts.
        QVERIFY(!original.isEmpty());
        Project read;
        QJsonValue stored;
        QString error;
        QVERIFY2(Project::load(before, &read, &error, &stored), qPrintable(error));
        // These values are hard to write back unchanged: quotes and a backslash in a name, a
        // percent sign that could be taken for a placeholder, a number beyond 64-bit integers, and
        // the smallest positive double.
        QCOMPARE(read.cameras[0].name.left(9), QStringLiteral("Cam \"A\" \\"));
        QCOMPARE(read.cameras[1].host, QStringLiteral("host%1"));
        QCOMPARE(read.cameras[0].rangeMax[Zoom], 123456789012345680000.0);
        QCOMPARE(read.cameras[0].calibration[Pan].speeds[5], 5e-324);

        // The history is handed back as it was read, without being unpacked, which is what allows
        // a comparison down to the byte.
        QVERIFY(read.save(path("same.korvestra"), &error, stored));
        QCOMPARE(readAll(path("same.korvestra")), original);

        History history;
        // The history is given the project as its starting state before the stored entries are
        // loaded into it.
        history.reset(read);
        QVERIFY2(history.loadJson(stored, &error), qPrintable(error));
        QCOMPARE(history.entries.size(), 9);
        QVERIFY(history.entries[3].recalled);
        QCOMPARE(history.entries[0].time, QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)));
        QVERIFY(read.save(path("rewritten.korvestra"), &error, history));
        QJsonObject was = QJsonDocument::fromJson(original).object();
        QJsonObject now = QJsonDocument::fromJson(readAll(path("rewritten.korvestra"))).object();
        // The member is Base64 around data from qCompress. The text inside is compared because the
        // same text may compress to different bytes with another zlib.
        auto unpack = [](const QJsonObject &o) {
            return qUncompress(QByteArray::fromBase64(o.value("history").toString().toLatin1()));
        };
        QCOMPARE(unpack(now), unpack(was));
        // The rest is compared without the history, whose packed form may differ even when its
        // content does not.
        was.remove("history");
        now.remove("history");
        QCOMPARE(now, was);

        // Read in one pass with the project, the history is the same.
        History streamed;
        Project again;
        QString historyError;
        // This overload fills a History directly and reports its errors in a string of its own,
        // apart from those of the project.
        QVERIFY(Project::load(before, &again, &error, &streamed, &historyError));
        QVERIFY(historyError.isEmpty());
        QCOMPARE(fileText(again), fileText(read));
        QCOMPARE(streamed.entries.size(), history.entries.size());
        for (int i = 0; i < streamed.entries.size(); ++i) {
            QCOMPARE(fileText(streamed.entries[i].before), fileText(history.entries[i].before));
            QCOMPARE(fileText(streamed.entries[i].after), fileText(history.entries[i].after));
            QCOMPARE(streamed.entries[i].title(), history.entries[i].title());
        }
    }

    void saveReplacesWholeFile()
    {
        // A shorter project over a longer one leaves nothing of the old text behind.
        QString error;
        QVERIFY(richProject().save(path("over.korvestra"), &error, QJsonValue()));
        QVERIFY(Project().save(path("over.korvestra"), &error, QJsonValue()));
        // Full before the load, so the zeros below prove that loading replaces the lists and does
        // not add to them.
        Project read = richProject();
        QVERIFY(Project::load(path("over.korvestra"), &read, &error, nullptr));
        QCOMPARE(read.cameras.size(), 0);
        QCOMPARE(read.presets.size(), 0);
        // The pattern also matches names that continue after the extension, so a temporary file
        // left beside the target by the save would show up.
        const QStringList left = QDir(dir.path()).entryList({"over.korvestra*"}, QDir::Files);
        QCOMPARE(left, QStringList{"over.korvestra"});
    }
};

// Gives a main without a display. The moc output follows because it needs the full definition of
// the class above.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
