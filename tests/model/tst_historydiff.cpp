/*
 * Checks that comparing two projects gives the right list of changes, and that a single change can
 * be recalled into a project from either state. The tests start from the same small base project,
 * edit a copy, diff the two, and then look at the changes or apply one to a target. A shared table
 * of single edits drives two tests: one for the reported fields and texts in both languages, one
 * for recall in both directions. The other tests cover grouping, tolerances, titles, refusals and
 * the matching of points by time. The language is global state, so it is put back after every
 * test.
 */
#include "model/bilingual.h"
#include "model/history.h"
#include "model/historydiff.h"

#include "support/richproject.h"

#include <QtTest>

#include <cmath>
#include <functional>

using namespace kr;
using kr::testing::fileText;
using kr::testing::makeKey;

namespace {

// Starts from the defaults of the protocol and overrides only identity and address, so fields not
// set here follow CameraConfig::defaults. The name is read as UTF-8, the id and host as Latin-1.
CameraConfig camera(int protocol, const char *id, const char *name, const char *host, int port)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.host = QString::fromLatin1(host);
    c.port = port;
    return c;
}

// Alpha (UDP) and Bravo (TCP) in "Preset 1"; Sim in "Second"; Unused in none.
Project baseProject()
{
    // The expected texts below quote these values, so a change here means updating them. For
    // example, address 2 appears as "#2", and the two reverse flags of Unused appear as "reversed:
    // Pan, Zoom".
    Project p;
    p.cameras.append(camera(0, "A", "Alpha", "10.0.0.1", 52381));
    CameraConfig b = camera(1, "B", "Bravo", "10.0.0.2", 5678);
    b.address = 2;
    p.cameras.append(b);
    p.cameras.append(camera(2, "S", "Sim", "sim", 0));
    CameraConfig u = camera(4, "U", "Unused", "10.0.0.9", 80);
    u.reversePan = true;
    u.reverseZoom = true;
    p.cameras.append(u);

    Preset one;
    one.id = "P";
    one.name = "Preset 1";
    // Three keys give two segments and one inner point. The labels call them Start, Point 1 and
    // End, so key index 1 is "Point 1" and segment 1 is "Point 1 → End".
    Track a;
    a.cameraId = "A";
    a.insertKey(makeKey(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 0}}));
    a.insertKey(makeKey(2, {{Pan, 100}, {Tilt, 10}, {Zoom, 50}}));
    a.insertKey(makeKey(5, {{Pan, 200}, {Tilt, 20}, {Zoom, 100}}));
    one.tracks.append(a);
    Track tb;
    tb.cameraId = "B";
    tb.insertKey(makeKey(0, {{Pan, 5}}));
    tb.insertKey(makeKey(3, {{Pan, 50}}));
    one.tracks.append(tb);
    p.presets.append(one);

    Preset two;
    two.id = "Q";
    two.name = "Second";
    Track s;
    s.cameraId = "S";
    s.insertKey(makeKey(1, {{Pan, 1}}));
    s.insertKey(makeKey(4, {{Pan, 2}}));
    two.tracks.append(s);
    p.presets.append(two);
    return p;
}

// Finds the track by position, not by camera id, so it only means Alpha's track while the first
// preset and its first track are still in place. It returns a reference, so edits go straight into
// the given project.
Track &trackA(Project &p)
{
    return p.presets[0].tracks[0];
}

// One edit of the base project together with the single change that the diff must report for it.
// An empty id, or -1 for index or channel, means that the change does not refer to such a thing.
struct KindRow
{
    const char *name;
    // Must lead to exactly one change: changeKinds checks the count, and recallEachKind takes the
    // first change without checking.
    std::function<void(Project &)> edit;
    int kind;
    const char *presetId;
    const char *cameraId;
    // Position of a key, or of a segment for a curve change. An added point is given by its place
    // in the new track, a deleted one by its place in the old track.
    int index;
    // Also -1 when one curve change stands for all channels.
    int channel;
    const char *changeName;
    // The language value is used directly as the index into these pairs, so English has to be 0
    // and Japanese 1.
    const char *label[2]; // English, Japanese
    const char *before[2];
    const char *after[2];
};

// Built on the first call and then kept, so a row number handed over as test data refers to the
// same entry in each test that looks it up.
const QList<KindRow> &kindRows()
{
    static const QList<KindRow> rows = {
        {"camera deleted",
         [](Project &p) { p.cameras.removeAt(3); },
         Change::Camera,
         "",
         "U",
         -1,
         -1,
         "Unused",
         {"Camera deleted", "カメラを削除"},
         {"Unused, Panasonic HTTP (PTZ) 10.0.0.9:80, reversed: Pan, Zoom",
          "Unused, Panasonic HTTP（首振り） 10.0.0.9:80、反転：パン・ズーム"},
         {"—", "—"}},
        {"camera added",
         [](Project &p) { p.cameras.append(camera(2, "N", "New", "sim", 0)); },
         Change::Camera,
         "",
         "N",
         -1,
         -1,
         "New",
         {"Camera added", "カメラを追加"},
         {"—", "—"},
         {"New, Simulator", "New, シミュレーター"}},
        {"camera settings",
         [](Project &p) {
             // Two fields of one camera are edited, yet one change is expected. Its name is the
             // new one, "Bravo 2", while the before text still shows the old one.
             p.cameras[1].name = "Bravo 2";
             p.cameras[1].address = 3;
         },
         Change::CameraSettings,
         "",
         "B",
         -1,
         -1,
         "Bravo 2",
         {"Camera settings", "カメラの設定"},
         {"Bravo, IP VISCA (TCP) 10.0.0.2:5678 #2", "Bravo, IP VISCA（TCP） 10.0.0.2:5678 #2"},
         {"Bravo 2, IP VISCA (TCP) 10.0.0.2:5678 #3", "Bravo 2, IP VISCA（TCP） 10.0.0.2:5678 #3"}},
        {"calibration",
         [](Project &p) {
             // Marks the whole range from Pan to Focus, and the diff must sum it up as one change
             // for the camera, not one for each channel.
             for (int ch = Pan; ch <= Focus; ++ch)
                 p.cameras[0].calibration[ch].measured = true;
         },
         Change::Calibration,
         "",
         "A",
         -1,
         -1,
         "Alpha",
         {"Calibration", "速さの校正"},
         {"not calibrated", "速さ未測定"},
         {"calibrated", "校正済み"}},
        {"preset deleted",
         [](Project &p) { p.presets.removeAt(1); },
         Change::Preset,
         "Q",
         "",
         -1,
         -1,
         "Second",
         {"Preset deleted", "プリセットを削除"},
         {"Cameras: 1 · 4.0 s", "1 台・4.0 秒"},
         {"—", "—"}},
        {"preset added",
         [](Project &p) {
             // Inserting in the middle moves "Second" from position 1 to 2. That shift must not
             // show up as a change of its own.
             Preset n;
             n.id = "R";
             n.name = "Third";
             p.presets.insert(1, n);
         },
         Change::Preset,
         "R",
         "",
         -1,
         -1,
         "Third",
         {"Preset added", "プリセットを追加"},
         {"—", "—"},
         {"Cameras: 0 · 0.0 s", "0 台・0.0 秒"}},
        {"final settle",
         [](Project &p) { p.presets[0].finalSettle = false; },
         Change::FinalSettle,
         "P",
         "",
         -1,
         -1,
         "Preset 1",
         {"Final settle", "終点で位置を合わせる"},
         {"on", "オン"},
         {"off", "オフ"}},
        {"camera settings with placeholders in the user's text",
         [](Project &p) {
             // Texts such as "%1" and "%2" look like QString::arg placeholders. If the description
             // were filled in by chained arg calls, a later call would replace the user's text, so
             // the name and the host each carry one.
             p.cameras[1].name = "B%2";
             p.cameras[1].host = "cam%1";
         },
         Change::CameraSettings,
         "",
         "B",
         -1,
         -1,
         "B%2",
         {"Camera settings", "カメラの設定"},
         {"Bravo, IP VISCA (TCP) 10.0.0.2:5678 #2", "Bravo, IP VISCA（TCP） 10.0.0.2:5678 #2"},
         {"B%2, IP VISCA (TCP) cam%1:5678 #2", "B%2, IP VISCA（TCP） cam%1:5678 #2"}},
        {"preset name",
         [](Project &p) { p.presets[0].name = "Preset 2"; },
         Change::PresetName,
         "P",
         "",
         -1,
         -1,
         "Preset 2",
         {"Preset name", "プリセットの名前"},
         {"Preset 1", "Preset 1"},
         {"Preset 2", "Preset 2"}},
        {"camera removed from a preset",
         [](Project &p) { p.presets[0].tracks.removeAt(1); },
         Change::PresetCamera,
         "P",
         "B",
         -1,
         -1,
         "Preset 1",
         {"Camera removed from the preset: Bravo", "プリセットから外したカメラ：Bravo"},
         {"2 points, 3.0 s", "点 2 個・3.0 秒"},
         {"—", "—"}},
        {"camera added to a preset",
         [](Project &p) { p.presets[0].tracks.append(p.presets[1].tracks[0]); },
         Change::PresetCamera,
         "P",
         "S",
         -1,
         -1,
         "Preset 1",
         {"Camera added to the preset: Sim", "プリセットに入れたカメラ：Sim"},
         {"—", "—"},
         {"2 points, 4.0 s", "点 2 個・4.0 秒"}},
        {"point added",
         [](Project &p) {
             // The key at 3.5 s falls between those at 2 s and 5 s and so becomes index 2. The
             // count goes from 3 to 4 while the length stays 5.0 s, because the last key has not
             // moved.
             trackA(p).insertKey(makeKey(3.5, {{Pan, 150}}));
         },
         Change::PresetCamera,
         "P",
         "A",
         2,
         -1,
         "Preset 1 / Alpha",
         {"Point added at 3.50 s", "点を追加（3.50 秒）"},
         {"3 points, 5.0 s", "点 3 個・5.0 秒"},
         {"4 points, 5.0 s", "点 4 個・5.0 秒"}},
        {"point deleted",
         [](Project &p) { trackA(p).removeKey(1); },
         Change::PresetCamera,
         "P",
         "A",
         1,
         -1,
         "Preset 1 / Alpha",
         {"Point deleted at 2.00 s", "点を削除（2.00 秒）"},
         {"3 points, 5.0 s", "点 3 個・5.0 秒"},
         {"2 points, 5.0 s", "点 2 個・5.0 秒"}},
        {"channel in the move",
         [](Project &p) { trackA(p).setChannelEnabled(Focus, true); },
         Change::ChannelOn,
         "P",
         "A",
         -1,
         Focus,
         "Preset 1 / Alpha",
         {"Focus in the move", "フォーカス を動きに入れる"},
         {"off", "オフ"},
         {"on", "オン"}},
        {"point time",
         [](Project &p) { trackA(p).keys[1].t = 2.5; },
         Change::PointTime,
         "P",
         "A",
         1,
         -1,
         "Preset 1 / Alpha",
         {"Point 1: time", "経過点 1：時刻"},
         {"2.00 s", "2.00 秒"},
         {"2.50 s", "2.50 秒"}},
        {"point value",
         [](Project &p) { trackA(p).keys[0].value[ColorTemp] = 5604; },
         Change::PointValue,
         "P",
         "A",
         0,
         ColorTemp,
         "Preset 1 / Alpha",
         {"Start: Color temp", "スタート：色温度"},
         {"unknown", "不明"},
         {"5604 K", "5604 K"}},
        {"point value rounded in its text",
         [](Project &p) { trackA(p).keys[2].value[Pan] = -0.4; },
         Change::PointValue,
         "P",
         "A",
         2,
         Pan,
         "Preset 1 / Alpha",
         {"End: Pan", "エンド：パン"},
         {"200", "200"},
         {"0", "0"}},
        {"pass smoothly",
         [](Project &p) {
             // Updating the handles also alters the curves on both sides of the key. The diff must
             // still report only the smooth flag and no extra curve changes.
             trackA(p).keys[1].smooth = true;
             trackA(p).updateSmoothHandles();
         },
         Change::PointSmooth,
         "P",
         "A",
         1,
         -1,
         "Preset 1 / Alpha",
         {"Point 1: pass smoothly", "経過点 1：なめらかに通る"},
         {"off", "オフ"},
         {"on", "オン"}},
        {"curve of one channel",
         [](Project &p) {
             // Only one of the three enabled channels gets the new curve, so the change names Pan.
             // The curve (0, 0, 1, 1) has a name of its own and is not printed as numbers.
             trackA(p).segments[0].curve[Pan] = Curve{0, 0, 1, 1};
         },
         Change::Curve,
         "P",
         "A",
         0,
         Pan,
         "Preset 1 / Alpha",
         {"Curve Start → Point 1: Pan", "カーブ スタート → 経過点 1：パン"},
         {"Operator", "カメラマン"},
         {"Constant speed", "一定の速さ"}},
        {"curve of every enabled channel",
         [](Project &p) {
             // The three channels that Alpha's keys use get the same curve, so the changes merge
             // into one with channel -1. A curve without a name is printed as its two handles with
             // two decimals.
             for (int ch : {Pan, Tilt, Zoom})
                 trackA(p).segments[1].curve[ch] = Curve{0.1, 0.2, 0.3, 0.4};
         },
         Change::Curve,
         "P",
         "A",
         1,
         -1,
         "Preset 1 / Alpha",
         {"Curve Point 1 → End: all", "カーブ 経過点 1 → エンド：すべて"},
         {"Operator", "カメラマン"},
         {"(0.10, 0.20) (0.30, 0.40)", "(0.10, 0.20) (0.30, 0.40)"}},
        {"automation",
         [](Project &p) {
             trackA(p).automation[Iris] = {{0, 5}, {1, 6}};
         },
         Change::Automation,
         "P",
         "A",
         -1,
         Iris,
         "Preset 1 / Alpha",
         {"Automation: Iris", "オートメーション：アイリス"},
         {"none", "なし"},
         {"recorded", "記録あり"}},
        {"modes",
         [](Project &p) {
             // Both modes are edited together and reported as one change, with the two texts
             // joined by a slash. A mode that was not set reads as "unknown".
             trackA(p).exposureMode = ExposureMode::Manual;
             trackA(p).whiteBalanceMode = WhiteBalanceMode::Temperature;
         },
         Change::Modes,
         "P",
         "A",
         -1,
         -1,
         "Preset 1 / Alpha",
         {"Exposure / white balance mode", "露出／ホワイトバランスのモード"},
         {"unknown / unknown", "不明／不明"},
         {"Manual / Temp", "手動／色温度"}},
        {"track of a preset with one track is named by the preset",
         [](Project &p) { p.presets[1].tracks[0].keys[1].value[Pan] = 3; },
         Change::PointValue,
         "Q",
         "S",
         1,
         Pan,
         "Second",
         {"End: Pan", "エンド：パン"},
         {"2", "2"},
         {"3", "3"}},
    };
    return rows;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot of the same name without that ending.
class TestHistoryDiff : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, even when a comparison failed and
    // returned early. Without it a test that ended in Japanese would break later ones that compare
    // English labels.
    void cleanup() { setLanguage(English); }

    void changeKinds_data()
    {
        QTest::addColumn<int>("row");
        // Only the row number goes into the test data, because a row holds a function and would
        // otherwise need a registered meta type.
        for (int i = 0; i < kindRows().size(); ++i)
            QTest::newRow(kindRows()[i].name) << i;
    }

    void changeKinds()
    {
        QFETCH(int, row);
        const KindRow &r = kindRows()[row];
        const Project before = baseProject();
        Project after = before;
        r.edit(after);

        // The texts are made in the language that is set when the diff runs, so the diff is
        // repeated after each switch instead of reusing its result.
        for (int lang : {English, Japanese}) {
            setLanguage(lang);
            const QList<Change> changes = diffProjects(before, after);
            // Checked before first() is called, since first() must not be used on an empty list.
            QCOMPARE(changes.size(), 1);
            const Change &c = changes.first();
            QCOMPARE(c.kind, r.kind);
            // A null and an empty QString compare equal, so "" in the table matches an id that was
            // left unset.
            QCOMPARE(c.presetId, QString::fromLatin1(r.presetId));
            QCOMPARE(c.cameraId, QString::fromLatin1(r.cameraId));
            QCOMPARE(c.index, r.index);
            QCOMPARE(c.channel, r.channel);
            QCOMPARE(c.name, QString::fromUtf8(r.changeName));
            QCOMPARE(c.label, QString::fromUtf8(r.label[lang]));
            QCOMPARE(c.before, QString::fromUtf8(r.before[lang]));
            // The row that sets Pan to -0.4 expects "0" here: the value is rounded for display and
            // the minus sign must not survive.
            QCOMPARE(c.after, QString::fromUtf8(r.after[lang]));
        }
    }

    // A single change recalled from either state brings exactly that state's value back.
    void recallEachKind_data() { changeKinds_data(); }

    // Takes the later state's value into the earlier project, then the earlier state's value into
    // the later one. The first argument of apply is the state to read from, the second the project
    // to alter.
    void recallEachKind()
    {
        QFETCH(int, row);
        const Project before = baseProject();
        Project after = before;
        kindRows()[row].edit(after);
        const Change change = diffProjects(before, after).first();

        Project target = before;
        QVERIFY(change.apply(after, target));
        // Comparing the whole saved text, not just the edited field, also catches a recall that
        // disturbs something else in the file.
        QCOMPARE(fileText(target), fileText(after));

        // Turning smooth off keeps the handles it derived; the other way round is exact.
        if (change.kind == Change::PointSmooth)
            return;
        // The reverse direction: start from the edited project and bring the old value back.
        target = after;
        QVERIFY(change.apply(before, target));
        QCOMPARE(fileText(target), fileText(before));
    }

    void deletingACameraWithTracks()
    {
        const Project before = baseProject();
        Project after = before;
        after.cameras.removeAt(0);
        after.presets[0].tracks.removeAt(0);
        // The camera and its track were removed separately, so two changes are expected, with the
        // camera's before the preset's. The checks below rely on that order.
        const QList<Change> changes = diffProjects(before, after);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0].kind, int(Change::Camera));
        QCOMPARE(changes[0].label, QStringLiteral("Camera deleted"));
        QCOMPARE(changes[1].kind, int(Change::PresetCamera));
        QCOMPARE(changes[1].label, QStringLiteral("Camera removed from the preset: Alpha"));

        // Recalling the camera's deletion into a project that still has it also takes its
        // tracks out of every preset.
        Project target = before;
        // Only the camera change is applied here, so Alpha's track has to go as a side effect.
        // Otherwise the preset would keep a track for a camera that does not exist. Bravo's track
        // must stay.
        QVERIFY(changes[0].apply(after, target));
        QVERIFY(!target.findCamera("A"));
        QVERIFY(!target.presets[0].findTrack("A"));
        QVERIFY(target.presets[0].findTrack("B"));
    }

    void renamingACameraTouchesOnlyItsName()
    {
        const Project before = baseProject();
        Project after = before;
        after.cameras[0].name = "Able";
        // The quick position and the MAC address differ as well, but they are not compared. The
        // diff still gives one change, and its texts differ only in the name.
        after.cameras[0].setQuickPosition({4, "Q", 1, 2, 3, NAN});
        after.cameras[0].mac = "aa:bb";
        const QList<Change> changes = diffProjects(before, after);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].before, QStringLiteral("Alpha, VISCA over IP (UDP) 10.0.0.1:52381"));
        QCOMPARE(changes[0].after, QStringLiteral("Able, VISCA over IP (UDP) 10.0.0.1:52381"));
    }

    void pointAddedHidesOtherKeyChanges()
    {
        const Project before = baseProject();
        Project after = before;
        // These edits go by key index, so they come before the insertion, which moves the later
        // keys up by one.
        trackA(after).keys[2].t = 6;
        trackA(after).keys[1].value[Pan] = 7;
        trackA(after).segments[0].curve[Pan] = Curve{0, 0, 1, 1};
        trackA(after).insertKey(makeKey(1, {}));
        // The key times are 0, 2, 5 before and 0, 1, 2, 6 after. With different key counts,
        // position no longer pairs the keys, so one change stands for the track. The first times
        // that differ, 2 and 1, are at index 1.
        const QList<Change> changes = diffProjects(before, after);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].label, QStringLiteral("Point added at 1.00 s"));
        QCOMPARE(changes[0].index, 1);

        // All shared times agree: the change sits at the shorter track's count.
        Project appended = before;
        trackA(appended).insertKey(makeKey(9, {}));
        // Times 0, 2, 5 against 0, 2, 5, 9 agree as far as the shorter track goes, so the index is
        // its count, 3. Swapping the arguments turns the same difference into a deletion.
        QCOMPARE(diffProjects(before, appended).first().index, 3);
        QCOMPARE(diffProjects(appended, before).first().label,
                 QStringLiteral("Point deleted at 9.00 s"));
    }

    void curveGrouping_data()
    {
        QTest::addColumn<QList<int>>("channels"); // given the new curve
        QTest::addColumn<bool>("differentCurves");
        QTest::addColumn<int>("expectedChanges");
        QTest::addColumn<QString>("firstLabel");

        const QList<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        // Changes merge into one "all" entry when every enabled channel gets the same new curve,
        // or when only disabled channels changed. Any other mix is listed channel by channel.
        // Alpha has Pan, Tilt and Zoom enabled, so Pan with Iris gives two changes, not one.
        QTest::newRow("every enabled channel")
            << QList<int>{Pan, Tilt, Zoom} << false << 1 << "Curve Point 1 → End: all";
        QTest::newRow("every channel") << all << false << 1 << "Curve Point 1 → End: all";
        QTest::newRow("only disabled channels")
            << QList<int>{Iris, Gain} << false << 1 << "Curve Point 1 → End: all";
        QTest::newRow("some enabled channels")
            << QList<int>{Pan, Tilt} << false << 2 << "Curve Point 1 → End: Pan";
        QTest::newRow("enabled and disabled, not all enabled")
            << QList<int>{Pan, Iris} << false << 2 << "Curve Point 1 → End: Pan";
        QTest::newRow("different new curves")
            << QList<int>{Pan, Tilt, Zoom} << true << 3 << "Curve Point 1 → End: Pan";
    }

    void curveGrouping()
    {
        QFETCH(QList<int>, channels);
        QFETCH(bool, differentCurves);
        QFETCH(int, expectedChanges);
        QFETCH(QString, firstLabel);
        const Project before = baseProject();
        Project after = before;
        // Grows by 0.1 per channel when the curves should differ, so that Pan, Tilt and Zoom get
        // 0.1, 0.2 and 0.3 as their first value and cannot be merged.
        double shift = 0;
        for (int ch : channels) {
            trackA(after).segments[1].curve[ch] = Curve{0.1 + shift, 0.2, 0.3, 0.4};
            if (differentCurves)
                shift += 0.1;
        }
        const QList<Change> changes = diffProjects(before, after);
        QCOMPARE(changes.size(), expectedChanges);
        QCOMPARE(changes[0].label, firstLabel);
        // A merged change has channel -1. Otherwise the first change belongs to the first listed
        // channel, which holds because the rows list their channels in the order the diff reports
        // them.
        QCOMPARE(changes[0].channel, expectedChanges == 1 ? -1 : channels.first());
    }

    void handlesAtASmoothKeyDoNotCount()
    {
        Project before = baseProject();
        trackA(before).keys[1].smooth = true;
        trackA(before).updateSmoothHandles();
        Project after = before;
        // Key 1 ends segment 0 and starts segment 1, so x2 and y2 of the first and x1 and y1 of
        // the second belong to it. These handles are derived while the key is smooth, and a
        // difference in them is no edit by the user.
        trackA(after).segments[0].curve[Pan].x2 = 0.1;
        trackA(after).segments[0].curve[Pan].y2 = 0.9;
        trackA(after).segments[1].curve[Tilt].y1 = 0.5;
        QCOMPARE(diffProjects(before, after).size(), 0);
        // The far handles still count.
        trackA(after).segments[1].curve[Tilt].x2 = 0.05;
        QCOMPARE(diffProjects(before, after).size(), 1);
    }

    void automationTolerance_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("changes");
        // The factor scales the number 1.7 in the second sample. 1e-13 shifts it by about 1.7e-13,
        // which must be ignored, while 1e-9 shifts it by about 1.7e-9, which must be reported.
        QTest::newRow("same") << 1.0 << 0;
        QTest::newRow("below the tolerance") << 1.0 + 1e-13 << 0;
        QTest::newRow("above the tolerance") << 1.0 + 1e-9 << 1;
    }

    void automationTolerance()
    {
        QFETCH(double, factor);
        QFETCH(int, changes);
        Project before = baseProject();
        trackA(before).automation[Gain] = {{0.3, 3}, {1.7, 9}};
        Project after = before;
        trackA(after).automation[Gain] = {{0.3, 3}, {1.7 * factor, 9}};
        QCOMPARE(diffProjects(before, after).size(), changes);
    }

    void titles_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("name");
        // Changes besides the rename. This is also the number shown in the title, so three changes
        // read "+2 more".
        QTest::addColumn<int>("extraChanges");
        QTest::addColumn<QString>("title");
        QTest::newRow("one change") << int(English) << "Preset 2" << 0 << "Preset name — Preset 2";
        QTest::newRow("three changes")
            << int(English) << "Preset 2" << 2 << "Preset name — Preset 2 (+2 more)";
        QTest::newRow("three changes, Japanese")
            << int(Japanese) << "Preset 2" << 2 << "プリセットの名前 — Preset 2（ほか 2 件）";
        // The user's text is never read as a placeholder.
        QTest::newRow("placeholder in the name, one change")
            << int(English) << "100%2" << 0 << "Preset name — 100%2";
        QTest::newRow("placeholder in the name, three changes")
            << int(English) << "100%2" << 2 << "Preset name — 100%2 (+2 more)";
        QTest::newRow("placeholders in the name, Japanese")
            << int(Japanese) << "%1%2%3" << 2 << "プリセットの名前 — %1%2%3（ほか 2 件）";
    }

    void titles()
    {
        QFETCH(int, language);
        QFETCH(QString, name);
        QFETCH(int, extraChanges);
        QFETCH(QString, title);
        // Has to come before the diff, because the label is fixed when the change is made.
        setLanguage(language);
        const Project before = baseProject();
        Project after = before;
        after.presets[0].name = name;
        // Used as a yes or no: a value other than 0 adds exactly two edits, so rows can only use 0
        // or 2. The count check below fails for anything else.
        if (extraChanges) {
            trackA(after).keys[1].t = 2.5;
            trackA(after).keys[2].value[Tilt] = 1;
        }
        HistoryEntry entry;
        entry.changes = diffProjects(before, after);
        QCOMPARE(entry.changes.size(), 1 + extraChanges);
        QCOMPARE(entry.title(), title);

        // An entry without changes falls back to a general word in the current language.
        entry.changes.clear();
        QCOMPARE(entry.title(),
                 language == Japanese ? QStringLiteral("変更") : QStringLiteral("Change"));
        // Without a name the title is the label alone, with no dash after it.
        Change unnamed;
        unnamed.label = "Label";
        entry.changes = {unnamed};
        QCOMPARE(entry.title(), QStringLiteral("Label"));
    }

    void recallRefusals()
    {
        const Project base = baseProject();
        // A time that would pass the next key.
        Project later = base;
        // The next key is at 5 s, so 5.5 s would break the time order of the keys. The recall must
        // return false and leave the target as it was.
        trackA(later).keys[1].t = 5.5;
        const Change time = diffProjects(base, later).first();
        Project target = base;
        QVERIFY(!time.apply(later, target));
        QCOMPARE(fileText(target), fileText(base));
        // Exactly on the neighbour is refused too.
        trackA(later).keys[1].t = 0;
        QVERIFY(!diffProjects(base, later).first().apply(later, target));

        // A preset the target does not have.
        Project renamed = base;
        // The change refers to preset "Q", which is then taken out of the target, so there is
        // nothing to rename.
        renamed.presets[1].name = "X";
        const Change name = diffProjects(base, renamed).first();
        Project without = base;
        without.presets.removeAt(1);
        QVERIFY(!name.apply(renamed, without));

        // A camera neither has.
        Change ghost;
        // Built by hand, because a diff cannot yield a change for a camera that is in neither
        // project.
        ghost.kind = Change::Camera;
        ghost.cameraId = "nobody";
        QVERIFY(!ghost.apply(base, target));
        ghost.kind = Change::CameraSettings;
        QVERIFY(!ghost.apply(base, target));

        // Adding a track for a camera the target lacks.
        Project withTrack = base;
        // Puts Sim's track into the first preset. Applying that to a project without Sim must
        // fail, or the preset would gain a track with no camera behind it.
        withTrack.presets[0].tracks.append(withTrack.presets[1].tracks[0]);
        const Change addTrack = diffProjects(base, withTrack).first();
        Project noSim = base;
        noSim.cameras.removeAt(2);
        QVERIFY(!addTrack.apply(withTrack, noSim));
    }

    void recallMapsKeysByTime_data()
    {
        QTest::addColumn<double>("extraKeyAt"); // the target has one key more
        QTest::addColumn<double>("recalledKeyAt");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<int>("targetIndex");
        // With the extra key at 1 s the target has keys at 0, 1, 2 and 5 s. The source's key 1 at
        // 2 s must therefore land on index 2, not 1. At 2.04 s it is 0.04 s away and still
        // matches, at 2.06 s it does not.
        QTest::newRow("same time") << 1.0 << 2.0 << true << 2;
        QTest::newRow("within 0.05 s") << 1.0 << 2.04 << true << 2;
        QTest::newRow("more than 0.05 s away") << 1.0 << 2.06 << false << -1;
    }

    void recallMapsKeysByTime()
    {
        QFETCH(double, extraKeyAt);
        QFETCH(double, recalledKeyAt);
        QFETCH(bool, applies);
        QFETCH(int, targetIndex);
        Project source = baseProject();
        // Moved before the copy is made, so both states share the time and the diff holds only the
        // Tilt value.
        trackA(source).keys[1].t = recalledKeyAt;
        Project edited = source;
        trackA(edited).keys[1].value[Tilt] = 77;
        const Change value = diffProjects(source, edited).first();
        QCOMPARE(value.kind, int(Change::PointValue));

        Project target = baseProject();
        // The extra key makes the counts differ, which brings in matching by time. With equal
        // counts position decides: the "point time" row applies although its key moved by 0.5 s.
        trackA(target).insertKey(makeKey(extraKeyAt, {{Tilt, 1}}));
        const QByteArray before = fileText(target);
        QCOMPARE(value.apply(edited, target), applies);
        if (!applies) {
            QCOMPARE(fileText(target), before);
            return;
        }
        QCOMPARE(trackA(target).keys[targetIndex].value[Tilt], 77.0);
        // The index that mapPointIndex gives must agree with the key that apply wrote to.
        QCOMPARE(mapPointIndex(trackA(edited), 1, trackA(target)), targetIndex);
    }

    void recallDetails()
    {
        const Project base = baseProject();

        // Settings come back, the target's own calibration stays.
        Project renamed = base;
        renamed.cameras[0].name = "Old name";
        const Change settings = diffProjects(base, renamed).first();
        Project target = base;
        // Differs from the source state on purpose: copying the whole camera back would clear this
        // flag.
        target.cameras[0].calibration[Pan].measured = true;
        QVERIFY(settings.apply(renamed, target));
        QCOMPARE(target.cameras[0].name, QStringLiteral("Old name"));
        QVERIFY(target.cameras[0].calibration[Pan].measured);

        // A smooth flag never lands on a first or last key.
        Project smooth = base;
        trackA(smooth).keys[1].smooth = true;
        const Change flag = diffProjects(base, smooth).first();
        Project shorter = base;
        trackA(shorter).removeKey(2); // keys at 0 and 2 s: index 1 maps to the last key
        // The recall still reports success, though the flag is dropped because index 1 is now the
        // last key.
        QVERIFY(flag.apply(smooth, shorter));
        QVERIFY(!trackA(shorter).keys[1].smooth);

        // A recalled preset loses the tracks of cameras the target no longer has.
        Project gone = base;
        gone.presets.removeAt(0);
        const Change deletion = diffProjects(base, gone).first();
        Project noBravo = gone;
        noBravo.cameras.removeAt(1);
        // Reading from the state before the deletion brings preset "P" back at its old place, in
        // front of "Q". Bravo's track is left out because the target has no such camera, so only
        // Alpha's remains.
        QVERIFY(deletion.apply(base, noBravo));
        QCOMPARE(noBravo.presets.size(), 2);
        QCOMPARE(noBravo.presets[0].id, QStringLiteral("P"));
        QCOMPARE(noBravo.presets[0].tracks.size(), 1);

        // A recalled picture channel gets values at every key.
        Project on = base;
        trackA(on).setChannelEnabled(Saturation, true);
        const Change channel = diffProjects(base, on).first();
        Project target2 = base;
        // The keys had no Saturation value, so switching the channel on has to fill in the default
        // at each of them.
        QVERIFY(channel.apply(on, target2));
        for (const Key &k : trackA(target2).keys)
            QCOMPARE(k.value[Saturation], channelDefault(Saturation));

        // A curve of a segment the target does not have is refused.
        Project curve = base;
        trackA(curve).segments[1].curve[Pan] = Curve{0, 0, 1, 1};
        const Change c = diffProjects(base, curve).first();
        Project two = base;
        trackA(two).removeKey(1);
        trackA(two).insertKey(makeKey(2.01, {}));
        trackA(two).insertKey(makeKey(3, {})); // four keys: index 1 maps by time to key 1
        // The target's keys are at 0, 2.01, 3 and 5 s. The source segment starts at 2 s, which
        // matches 2.01 s, so the curve goes to the segment from 2.01 to 3 s.
        QVERIFY(c.apply(curve, two));
        QCOMPARE(trackA(two).segments[1].curve[Pan], (Curve{0, 0, 1, 1}));
        Project one = base;
        // The higher index goes first so that the other one stays valid. The key left at 2 s
        // matches by time, but no segment starts there, so the recall has to be refused.
        trackA(one).removeKey(2);
        trackA(one).removeKey(0); // a single key at 2 s, no segment
        QVERIFY(!c.apply(curve, one));
    }
};

// Creates a QCoreApplication without a GUI, so no display is needed. The include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestHistoryDiff)
#include "tst_historydiff.moc"
