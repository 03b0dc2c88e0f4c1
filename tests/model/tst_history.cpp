// ctest-labels: sanitize
#include "model/bilingual.h"
#include "model/compressed.h"
#include "model/history.h"

#include "support/richproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace kr;
using kr::testing::fileText;
using kr::testing::makeKey;
using kr::testing::richProject;

namespace {

using Edit = std::function<void(Project &)>;

// Real edits as the editors make them, in the order a user might.
const QList<QPair<const char *, Edit>> &edits()
{
    // Each edit changes its argument in place and runs on the result of the one before, so an
    // index used here has to exist in richProject() after the earlier edits. Each must also change
    // something the file holds, or record() returns false in undoRedoWalk().
    static const QList<QPair<const char *, Edit>> list = {
        {"rename a preset", [](Project &p) { p.presets[0].name = "Renamed"; }},
        {"add a point",
         [](Project &p) {
             p.presets[0].tracks[0].insertKey(makeKey(5, {{Pan, 1}}));
         }},
        {"move a point",
         [](Project &p) {
             p.presets[0].tracks[0].keys[2].t = 3.25;
             // The time is written straight into the key, so the handles that depend on it have to
             // be brought up to date by hand.
             p.presets[0].tracks[0].updateSmoothHandles();
         }},
        {"store a quick position",
         [](Project &p) {
             p.cameras[1].setQuickPosition({9, "Stage", 1, 2, 3, 4});
         }},
        {"change a curve",
         [](Project &p) {
             p.presets[0].tracks[1].segments[0].curve.fill(Curve{0, 0, 1, 1});
         }},
        {"delete a camera", [](Project &p) { p.cameras.removeAt(4); }},
        {"add a preset",
         [](Project &p) {
             Preset n;
             n.id = "new";
             n.name = "New";
             p.presets.append(n);
         }},
        {"calibrate", [](Project &p) { p.cameras[2].calibration[Zoom].measured = true; }},
    };
    return list;
}

// The states s0 .. sN after each edit.
QList<Project> states()
{
    // The list is one longer than edits(): s[0] is the untouched project and s[i] is the state
    // after edit number i, which is edits()[i - 1].
    QList<Project> out{richProject()};
    for (const auto &edit : edits()) {
        Project next = out.last();
        edit.second(next);
        out.append(next);
    }
    return out;
}

QJsonArray decodeStored(const QJsonValue &stored)
{
    // Undoes the stored form layer by layer: Base64, then the compressed bytes, then the JSON
    // text. Bytes that do not decode end up as an empty array, so callers check the size.
    return QJsonDocument::fromJson(
               qUncompress(QByteArray::fromBase64(stored.toString().toLatin1())))
        .array();
}

QString storedText(const QByteArray &json)
{
    // Packs hand-written JSON the way a history is stored. qCompress puts the uncompressed length
    // in four bytes in front of the zlib stream, and several tests below change just those bytes.
    return QString::fromLatin1(qCompress(json, 9).toBase64());
}

// A small project that differs in one number per n.
Project numbered(int n)
{
    // The id stays the same and only the name changes, so two numbered projects differ by a
    // renamed preset and not by one preset removed and another added. The name also tells a test
    // which state it is looking at.
    Project p;
    Preset preset;
    preset.id = "p";
    preset.name = QString::number(n);
    p.presets.append(preset);
    return p;
}

} // namespace

// Tests the undo history and its stored form. History keeps two lists: undoList with undoPosition,
// which undo() and redo() walk and a new record cuts off, and entries, the log that undo leaves
// alone and that is saved with the project. current is the state the next record() is compared
// with, so reset() or setCurrent() has to set it before recording means anything.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setLanguage(English); }

    void recordOnlyWhatTheFileHolds()
    {
        History h;
        // reset() gives record() its starting point. The first record(p) differs from it and makes
        // an entry; the second finds p already current and returns false.
        h.reset(richProject());
        Project p = richProject();
        p.presets[0].name = "Other";
        QVERIFY(h.record(p));
        QVERIFY(!h.record(p));
        QCOMPARE(h.entries.size(), 1);
        QCOMPARE(h.undoList.size(), 1);
        QCOMPARE(h.undoPosition, 1);
        QVERIFY(h.entries[0].time.isValid());
        QVERIFY(!h.entries[0].recalled);
        QCOMPARE(h.entries[0].title(), QStringLiteral("Preset name — Other"));

        // Neither a reversed copy nor an unstored mode makes an entry.
        Project q = p;
        q.presets[0] = q.presets[0].reversedCopy();
        q.presets[0].tracks = p.presets[0].tracks;
        q.presets[0].tracks[0].exposureMode = ExposureMode::Other;
        Project none = p;
        none.presets[0].tracks[0].exposureMode = ExposureMode::None;
        // none goes in first so that current holds ExposureMode::None. Against it, q differs only
        // in the reversed flag and in ExposureMode::Other, and neither of these reaches the file.
        QVERIFY(h.record(none));
        QVERIFY(!h.record(q));

        // A quick position has no change of its own but is still an entry.
        Project quick = none;
        quick.cameras[0].setQuickPosition({12, "Q", 0, 0, 0, NAN});
        // The second argument becomes the entry's recalled flag. What decides whether an entry is
        // made is the comparison of the projects, not the list of changes, so an entry can have no
        // changes and then takes the general title.
        QVERIFY(h.record(quick, true));
        QCOMPARE(h.entries.last().changes.size(), 0);
        QCOMPARE(h.entries.last().title(), QStringLiteral("Change"));
        QVERIFY(h.entries.last().recalled);
    }

    // Recording compares projects without building their JSON; the answer must be the
    // one the JSON comparison gives.
    void sameFileFormMatchesJson_data()
    {
        // row picks a case in the switch of the test below, and row 0 falls to its default branch,
        // which leaves the copy as it is. A new row needs a new case with the same number.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal copies") << 0 << true;
        QTest::newRow("reversed flag only") << 1 << true;
        QTest::newRow("minimum duration only") << 2 << true;
        QTest::newRow("exposure 5 against 0") << 3 << true;
        QTest::newRow("NaN against infinity in a key") << 4 << true;
        QTest::newRow("zero against negative zero") << 5 << true;
        QTest::newRow("quick focus NaN against infinity") << 6 << true;
        QTest::newRow("unset against a value") << 7 << false;
        QTest::newRow("exposure 4 against 0") << 8 << false;
        QTest::newRow("automation point") << 9 << false;
        QTest::newRow("speed table entry") << 10 << false;
        QTest::newRow("camera order") << 11 << false;
        QTest::newRow("curve handle") << 12 << false;
        QTest::newRow("quick position name") << 13 << false;
        QTest::newRow("unsupported flag") << 14 << false;
        QTest::newRow("final settle") << 15 << false;
        QTest::newRow("rebuilt equal project") << 16 << true;
        QTest::newRow("empty automation list against none") << 17 << true;
        QTest::newRow("white balance 7 against 0") << 18 << true;
    }

    void sameFileFormMatchesJson()
    {
        QFETCH(int, row);
        QFETCH(bool, same);
        // Both modes start as None so that rows 3, 8 and 18 compare against a known value,
        // whatever richProject() puts there.
        auto base = [] {
            Project p = richProject();
            p.presets[1].tracks[1].exposureMode = ExposureMode::None;
            p.presets[1].tracks[1].whiteBalanceMode = WhiteBalanceMode::None;
            return p;
        };
        const Project a = base();
        Project b = a;
        // The non-const access detaches b's presets from those of a, so edits through t do not
        // reach a. t points into b and must not be used once b is assigned again, as in row 16.
        Track &t = b.presets[0].tracks[0];
        switch (row) {
        case 1:
            b.presets[0].reversed = true;
            break;
        case 2:
            b.presets[1].minDuration = 30;
            break;
        case 3:
            b.presets[1].tracks[1].exposureMode = ExposureMode::Other;
            break;
        case 4:
            // A value that is not finite counts as unset, and JSON has no number for it, so
            // infinity here equals the NaN in a.
            b.presets[0].tracks[1].keys[0].value[Wdr] = INFINITY;
            break;
        case 5:
            // The two zeros compare equal as numbers but differ in their bits, so comparing memory
            // would give the wrong answer.
            t.keys[0].value[Tilt] = -0.0;
            break;
        case 6:
            b.cameras[0].quick[1].focus = -INFINITY;
            break;
        case 7:
            t.keys[0].value[Wdr] = 1;
            break;
        case 8:
            b.presets[1].tracks[1].exposureMode = ExposureMode::Manual;
            break;
        case 9:
            // Even a difference of 1e-9 makes another file, so points may not be compared with a
            // generous tolerance.
            t.automation[Iris][1].ry() += 1e-9;
            break;
        case 10:
            b.cameras[0].calibration[Pan].speeds[2] += 1;
            break;
        case 11:
            // Cameras are the same set but in another order, and order is part of the file, so
            // matching them up by id would be wrong.
            b.cameras.move(0, 1);
            break;
        case 12:
            t.segments[2].curve[Focus].y2 = 0.75;
            break;
        case 13:
            b.cameras[0].quick[0].name = "Other";
            break;
        case 14:
            b.cameras[3].unsupported[Hue] = false;
            break;
        case 15:
            b.presets[0].finalSettle = false;
            break;
        case 16:
            // The second project shares no data with the first, so the answer has to come from the
            // contents and not from a shortcut on shared lists.
            b = base();
            break;
        case 17:
            // This list has memory reserved but holds no points. It must count as no automation,
            // which means looking at its size and not at whether it was ever set up.
            t.automation[Gain] = QList<QPointF>();
            t.automation[Gain].reserve(4);
            break;
        case 18:
            b.presets[1].tracks[1].whiteBalanceMode = 7;
            break;
        default:
            break;
        }
        // The JSON comparison is checked first because it is the yardstick: if it fails, the row's
        // expectation is wrong and not sameFileForm(). Both argument orders are tried since the
        // answer must not depend on them.
        QCOMPARE(a.toJson() == b.toJson(), same);
        QCOMPARE(sameFileForm(a, b), same);
        QCOMPARE(sameFileForm(b, a), same);
    }

    void undoRedoWalk()
    {
        const QList<Project> s = states();
        const int n = int(s.size()) - 1;
        History h;
        h.reset(s[0]);
        for (int i = 1; i <= n; ++i)
            QVERIFY2(h.record(s[i]), edits()[i - 1].first);

        Project project = s[n];
        for (int step = n; step > 0; --step) {
            // undo() moves undoPosition back by one and returns the entry it passed. An entry with
            // a null time means there was nothing left to undo, which is how callers tell the two
            // apart.
            const HistoryEntry e = h.undo();
            QVERIFY(!e.time.isNull());
            project = e.before; // as the window does
            QCOMPARE(fileText(project), fileText(s[step - 1]));
            QCOMPARE(fileText(h.current), fileText(s[step - 1]));
            QCOMPARE(h.undoPosition, step - 1);
        }
        // Undo at the very start must be harmless: it returns an empty entry and leaves current as
        // it was. The same is checked for redo at the other end.
        const QByteArray atStart = fileText(h.current);
        QVERIFY(h.undo().time.isNull());
        QCOMPARE(fileText(h.current), atStart);

        for (int step = 1; step <= n; ++step) {
            // Redo mirrors undo: the entry it returns is the one just stepped over, so its after
            // and not its before is the state to show.
            const HistoryEntry e = h.redo();
            QVERIFY(!e.time.isNull());
            project = e.after;
            QCOMPARE(fileText(project), fileText(s[step]));
            QCOMPARE(fileText(h.current), fileText(s[step]));
        }
        QVERIFY(h.redo().time.isNull());
        QCOMPARE(fileText(h.current), fileText(s[n]));

        // Back three, forward one, then a new edit: the redo tail is gone, the list stays.
        h.undo();
        h.undo();
        h.undo();
        h.redo();
        // The new edit starts from s[n - 2], the state that three undos and one redo lead to, so
        // the entry holds the rename and nothing else.
        Project branch = s[n - 2];
        branch.presets[1].name = "Branch";
        QVERIFY(h.record(branch));
        // With n = 8 the position is 6 before the record. The two entries behind it are dropped
        // and the new one is added, giving 7, while entries grows from 8 to 9.
        QCOMPARE(h.undoList.size(), n - 1);
        QCOMPARE(h.undoPosition, n - 1);
        QVERIFY(h.redo().time.isNull());
        QCOMPARE(h.entries.size(), n + 1);
        // The first undo takes back the branch edit and the second the edit before the branch,
        // which shows that the cut list joins up without a gap.
        QCOMPARE(fileText(h.undo().before), fileText(s[n - 2]));
        QCOMPARE(fileText(h.undo().before), fileText(s[n - 3]));
    }

    void threeRecordsTwoUndosOneRecord()
    {
        History h;
        h.reset(numbered(0));
        for (int i = 1; i <= 3; ++i)
            h.record(numbered(i));
        h.undo();
        h.undo();
        QVERIFY(h.record(numbered(4)));
        // Two undos leave position 1 of 3. Recording drops entries 2 and 3 and adds one, so
        // undoList holds 2, while the log keeps all four records.
        QCOMPARE(h.undoList.size(), 2);
        QVERIFY(h.redo().time.isNull());
        QCOMPARE(h.entries.size(), 4);
    }

    void limitOf300()
    {
        History h;
        h.reset(numbered(0));
        for (int i = 1; i <= 301; ++i)
            h.record(numbered(i));
        // Record 301 pushes out the oldest entry, the one from "0" to "1", so the first entry left
        // starts at "1". The position has to move with the list, or it would point one past its
        // end.
        QCOMPARE(h.undoList.size(), 300);
        QCOMPARE(h.entries.size(), 300);
        QCOMPARE(h.undoPosition, 300);
        QCOMPARE(h.undoList.first().before.presets[0].name, QStringLiteral("1"));
        QCOMPARE(h.entries.first().before.presets[0].name, QStringLiteral("1"));
        QCOMPARE(h.entries.last().after.presets[0].name, QStringLiteral("301"));
    }

    void resetEmptiesBothLists()
    {
        History h;
        h.reset(numbered(0));
        h.record(numbered(1));
        // A second reset, as for another project, also empties the log, so entries of one project
        // do not turn up in the next.
        h.reset(numbered(7));
        QCOMPARE(h.undoList.size(), 0);
        QCOMPARE(h.entries.size(), 0);
        QCOMPARE(h.undoPosition, 0);
        QCOMPARE(h.current.presets[0].name, QStringLiteral("7"));
    }

    // The window keeps quick positions and camera identity across undo; adopting the
    // state it holds lets undo walk past an entry that stored a quick position.
    void undoPastAQuickPosition()
    {
        const Project s0 = richProject();
        Project s1 = s0;
        s1.presets[0].name = "Edited";
        Project s2 = s1;
        s2.cameras[0].setQuickPosition({20, "Stored", 5, 6, 7, NAN});
        Project s3 = s2;
        s3.presets[1].name = "Edited too";

        History h;
        h.reset(s0);
        h.record(s1);
        h.record(s2);
        h.record(s3);

        // Plays the window's part in an undo: take the entry's before, put the present quick
        // positions back, then let the commit record the result. With adopt the merged project
        // becomes current first, so the record finds no difference. Without it the record sees the
        // kept quick positions as a new edit and cuts off the redo list.
        auto windowUndo = [&h](Project &project, bool adopt) {
            const HistoryEntry e = h.undo();
            if (e.time.isNull())
                return false;
            // Taken before project is overwritten in the next line, since the quick positions to
            // keep live only there.
            const QList<CameraConfig> kept = project.cameras;
            project = e.before;
            // Cameras are matched by id, because an undo can bring back a state with another
            // number or order of cameras. A camera without a match keeps the quick positions of
            // the entry.
            for (CameraConfig &cam : project.cameras) {
                for (const CameraConfig &k : kept) {
                    if (k.id == cam.id)
                        cam.quick = k.quick;
                }
            }
            if (adopt)
                h.setCurrent(project);
            h.record(project); // the commit timer after the change
            return true;
        };

        Project project = s3;
        QVERIFY(windowUndo(project, true));
        QCOMPARE(project.presets[1].name, s2.presets[1].name);
        QVERIFY(windowUndo(project, true)); // the quick-position entry
        QVERIFY(windowUndo(project, true));
        QCOMPARE(project.presets[0].name, s0.presets[0].name);
        QVERIFY(project.cameras[0].findQuickPosition(20)); // kept by the window
        QCOMPARE(h.undoPosition, 0);
        QCOMPARE(h.entries.size(), 3); // nothing spurious
        // The redo list survived: all three steps come back.
        QCOMPARE(fileText(h.redo().after), fileText(s1));
        // Entries hold whole states from the time of recording, so redo returns s1, s2 and s3
        // unchanged by the quick positions the window kept in between.
        QCOMPARE(fileText(h.redo().after), fileText(s2));
        QCOMPARE(fileText(h.redo().after), fileText(s3));
        QVERIFY(h.redo().time.isNull());

        // Without adopting, the restored quick position is recorded as a new entry.
        History again;
        again.reset(s0);
        again.record(s1);
        again.record(s2);
        // windowUndo holds a reference to h, so the second history is copied into h to be used
        // with it.
        h = again;
        Project p2 = s2;
        QVERIFY(windowUndo(p2, false));
        // Two entries were recorded. The undo leads to s1, but the window's project still has
        // quick position 20, so recording it adds a third entry and the redo step is lost.
        QCOMPARE(h.entries.size(), 3);
        QVERIFY(h.redo().time.isNull());
    }

    void storedFormRoundTrip()
    {
        const QList<Project> s = states();
        History h;
        h.reset(s[0]);
        // The third record is marked as recalled; it is entry number 2 in the array, which the
        // loop below looks for.
        for (int i = 1; i < s.size(); ++i)
            h.record(s[i], i == 3);
        // An adopted state makes the next entry's before differ from the previous after.
        Project adopted = s.last();
        adopted.cameras[0].mac = "ff:ff";
        h.setCurrent(adopted);
        Project last = adopted;
        last.presets[0].name = "Last";
        h.record(last);

        const QJsonValue stored = h.toJson();
        QVERIFY(stored.isString());
        const QJsonArray array = decodeStored(stored);
        QCOMPARE(array.size(), h.entries.size());
        for (int i = 0; i < array.size(); ++i) {
            const QJsonObject o = array[i].toObject();
            const bool first = i == 0, afterAdopt = i == array.size() - 1;
            // An entry stores its before only where it differs from the after of the entry in
            // front of it. That is the first entry, which has none in front, and the one following
            // the adopted state. The rest would only repeat a whole project.
            QCOMPARE(o.contains("before"), first || afterAdopt);
            QCOMPARE(o.contains("recalled"), i == 2);
            QVERIFY(o.value("after").isObject());
        }

        History back;
        back.reset(Project());
        QVERIFY(back.loadJson(stored));
        QCOMPARE(back.entries.size(), h.entries.size());
        for (int i = 0; i < h.entries.size(); ++i) {
            const HistoryEntry &a = h.entries[i];
            const HistoryEntry &b = back.entries[i];
            QCOMPARE(fileText(b.before), fileText(a.before));
            QCOMPARE(fileText(b.after), fileText(a.after));
            QCOMPARE(b.recalled, a.recalled);
            // Times are compared in whole seconds, so nothing here promises that a finer part
            // survives storage.
            QCOMPARE(b.time.toSecsSinceEpoch(), a.time.toSecsSinceEpoch());
            QCOMPARE(b.title(), a.title());
            QCOMPARE(b.changes.size(), a.changes.size());
        }
        // Stored entries are for the dialog; undo and redo stay as they were.
        QCOMPARE(back.undoList.size(), 0);
        QCOMPARE(back.undoPosition, 0);

        // Loading into a history with an undo list leaves it alone.
        History live = h;
        // The undo puts the position one before the end, so the checks below would notice a load
        // that resets it or moves it to the end.
        live.undo();
        const QByteArray current = fileText(live.current);
        // An empty stored history still replaces the log: its old entries go, while the undo list,
        // the position and current stay.
        live.loadJson(QJsonValue(QStringLiteral("")));
        QCOMPARE(live.entries.size(), 0);
        QCOMPARE(live.undoList.size(), h.undoList.size());
        QCOMPARE(live.undoPosition, h.undoPosition - 1);
        QCOMPARE(fileText(live.current), current);
    }

    void storedHistoryInTheProjectFile()
    {
        QTemporaryDir dir;
        History h;
        h.reset(numbered(0));
        h.record(numbered(1));
        h.record(numbered(2));
        const QString path = dir.filePath("with-history.korvestra");
        QString error;
        // The history travels through the file as one JSON value. load() only hands it back, and
        // loadJson() unpacks it in a second step, after reset() has set the project it belongs to.
        QVERIFY(numbered(2).save(path, &error, h.toJson()));
        Project read;
        QJsonValue stored;
        QVERIFY(Project::load(path, &read, &error, &stored));
        History back;
        back.reset(read);
        QVERIFY(back.loadJson(stored));
        QCOMPARE(back.entries.size(), 2);
        QCOMPARE(back.entries[1].after.presets[0].name, QStringLiteral("2"));
    }

    void storedFormStaysUnderItsLimit()
    {
        History h;
        h.reset(numbered(0));
        for (int i = 1; i <= 40; ++i)
            h.record(numbered(i));
        const QJsonArray all = decodeStored(h.toJson());
        QCOMPARE(all.size(), 40);
        // The limit is on the JSON text before compression, so the full size is measured on the
        // unpacked, compact text.
        const qint64 full = QJsonDocument(all).toJson(QJsonDocument::Compact).size();

        // A quarter is small enough to force entries out and large enough to leave more than one.
        const qint64 limit = full / 4;
        const QByteArray text =
            qUncompress(QByteArray::fromBase64(h.toJson(limit).toString().toLatin1()));
        QVERIFY(text.size() <= limit);
        const QJsonArray kept = QJsonDocument::fromJson(text).array();
        QVERIFY(kept.size() > 1);
        QVERIFY(kept.size() < 40);
        // The entry before the first kept one is gone, so this entry has to carry its own before,
        // although it could leave it out in the full list.
        QVERIFY(kept.first().toObject().contains("before"));

        History back;
        QVERIFY(back.loadJson(h.toJson(limit)));
        QCOMPARE(back.entries.size(), kept.size());
        QCOMPARE(back.entries.last().after.presets[0].name, QStringLiteral("40"));
        // The oldest entries are the ones left out. If 9 of 40 are kept, first is 31, and entry 31
        // goes from "31" to "32".
        const int first = 40 - int(kept.size());
        QCOMPARE(fileText(back.entries.first().before), fileText(h.entries[first].before));

        // Nothing fits: an empty list rather than a refused one.
        QCOMPARE(decodeStored(h.toJson(10)).size(), 0);
    }

    void loadDamagedStoredForms_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("readable"); // else the load says the history is damaged

        // Nothing stored: no entries, and nothing to say.
        QTest::newRow("empty string") << QJsonValue(QString()) << 0 << true;
        QTest::newRow("four bytes") << QJsonValue(QStringLiteral("AAAAAQ==")) << 0 << true;
        // Qt's Base64 decoder skips characters outside its alphabet by default, so nothing is left
        // of this text and it counts as nothing stored.
        QTest::newRow("not Base64") << QJsonValue(QStringLiteral("!!!!****????")) << 0 << true;
        // Readable JSON whose values are of the wrong type read as their defaults.
        QTest::newRow("elements not objects")
            << QJsonValue(storedText("[1, \"x\", null]")) << 3 << true;
        // A number is neither a time nor a bool, so the time reads as null and recalled as false;
        // the entry itself is kept.
        QTest::newRow("fields of the wrong type")
            << QJsonValue(storedText(R"([{"time": 5, "after": [], "before": 3, "recalled": 1}])"))
            << 1 << true;
        // An unchanged camera is taken over from the entry before; a number is not.
        QTest::newRow("camera lists of numbers that start alike")
            << QJsonValue(storedText(R"([{"after": {"cameras": [2]}},
                                         {"after": {"cameras": [25]}},
                                         {"after": {"cameras": [25, 2]},
                                          "before": {"cameras": [2e1]}}])"))
            << 3 << true;
        // Damage.
        QTest::newRow("not a string") << QJsonValue(5) << 0 << false;
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << 0 << false;
        // The length is passed because the literal starts with zero bytes, which would otherwise
        // end it at once.
        QTest::newRow("not zlib") << QJsonValue(QString::fromLatin1(
                                         QByteArray("\0\0\0\x10garbage-garbage", 20).toBase64()))
                                  << 0 << false;
        QTest::newRow("truncated stream")
            << QJsonValue(
                   QString::fromLatin1(qCompress(QByteArray(5000, '['), 9).left(30).toBase64()))
            << 0 << false;
        QTest::newRow("not JSON") << QJsonValue(storedText("[{\"after\":")) << 0 << false;
        QTest::newRow("JSON object") << QJsonValue(storedText("{\"after\": {}}")) << 0 << false;
        // The two entries in front of the stray text are complete and are kept, but the load still
        // reports damage. The same goes for the two in front of the cut in the next row.
        QTest::newRow("text after the array") << QJsonValue(storedText("[{}, {}] x")) << 2 << false;
        QTest::newRow("cut inside the third entry")
            << QJsonValue(storedText("[{}, {\"recalled\": false}, {\"after\": {\"shots\": [")) << 2
            << false;
    }

    void loadDamagedStoredForms()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(int, entries);
        QFETCH(bool, readable);
        for (int lang : {English, Japanese}) {
            setLanguage(lang);
            History h;
            h.reset(numbered(0));
            // The history has an entry of its own before the load, so the counts below also show
            // that a failed load does not leave old entries in the log.
            h.record(numbered(1));
            QString error;
            QCOMPARE(h.loadJson(stored, &error), readable);
            QCOMPARE(h.entries.size(), entries);
            if (readable) {
                QVERIFY(error.isEmpty());
            } else {
                // The project opens all the same; the user is told what became of the history.
                QVERIFY(error.contains(lang == English ? QStringLiteral("stored history")
                                                       : QStringLiteral("履歴")));
                QVERIFY(error.contains(lang == English ? QStringLiteral("project itself")
                                                       : QStringLiteral("プロジェクト自体")));
                // The message gives the number of entries saved, but only if there are some: "2"
                // for the two cut texts, and no "0" where nothing could be read.
                QCOMPARE(error.contains(QString::number(entries)), entries > 0);
            }
            // No row stores a usable time, flag or preset, so whatever was read has to hold plain
            // defaults.
            for (const HistoryEntry &e : h.entries) {
                QVERIFY(e.time.isNull());
                QVERIFY(!e.recalled);
                QCOMPARE(e.after.presets.size(), 0);
            }
            QCOMPARE(h.undoList.size(), 1); // untouched
        }
    }

    // A stored history cut short keeps the entries before the cut, and says so.
    void cutStoredHistoryKeepsItsFirstEntries()
    {
        History h;
        h.reset(numbered(0));
        for (int i = 1; i <= 6; ++i)
            h.record(numbered(i));
        const QByteArray packed = QByteArray::fromBase64(h.toJson().toString().toLatin1());
        const QByteArray text = qUncompress(packed);
        QVERIFY(!text.isEmpty());
        // Cut the compressed stream itself, then the JSON text inside a whole stream.
        const QByteArray wholeEntries = text.left(text.indexOf("{\"after\"", 1));
        // The search starts past the match before it and so finds the start of a later entry. The
        // cut at that entry's "format" key falls inside its project, which leaves a valid stream
        // around JSON that breaks off.
        const int fourth = int(text.indexOf(R"({"after")", wholeEntries.size() + 1));
        for (const QByteArray &cut :
             {packed.left(packed.size() - 10),
              qCompress(text.left(text.indexOf("\"format\"", fourth)), 9)}) {
            History back;
            QString error;
            // false means that something was lost, not that nothing was read: the entries in front
            // of the damage are there and can be shown.
            QVERIFY(!back.loadJson(QJsonValue(QString::fromLatin1(cut.toBase64())), &error));
            QVERIFY(!back.entries.isEmpty());
            QVERIFY(back.entries.size() < 6);
            QVERIFY2(error.contains(QString::number(back.entries.size())), qPrintable(error));
            // A cut takes away the end, so what is left lines up with the original from index 0.
            // Limits on size and count work the other way and drop the oldest entries.
            for (int i = 0; i < back.entries.size(); ++i)
                QCOMPARE(fileText(back.entries[i].after), fileText(h.entries[i].after));
        }
    }

    void loadKeepsTheNewest300()
    {
        History h;
        h.reset(numbered(0));
        // Entries are appended by hand because record() stops at 300, and the stored list has to
        // be longer than that.
        for (int i = 1; i <= 305; ++i) {
            HistoryEntry e;
            e.time = QDateTime::currentDateTime();
            e.before = numbered(i - 1);
            e.after = numbered(i);
            h.entries.append(e);
        }
        const QJsonArray array = decodeStored(h.toJson());
        QCOMPARE(array.size(), 305);
        // Entry 5 becomes the oldest one kept, yet its before is not stored. The loader therefore
        // has to read the five entries it drops, or at least the after of entry 4.
        QVERIFY(!array[5].toObject().contains("before"));

        History back;
        QVERIFY(back.loadJson(h.toJson()));
        QCOMPARE(back.entries.size(), 300);
        // The oldest kept entry's before comes from the dropped entry before it.
        QCOMPARE(back.entries.first().before.presets[0].name, QStringLiteral("5"));
        QCOMPARE(back.entries.first().after.presets[0].name, QStringLiteral("6"));
        QCOMPARE(back.entries.last().after.presets[0].name, QStringLiteral("305"));
        // The entries built above were given no list of changes, so the one found here was worked
        // out from the two projects.
        QCOMPARE(back.entries.first().changes.size(), 1);
    }

    void oversizedStoredHistoryIsRefused_data()
    {
        QTest::addColumn<QByteArray>("packed");
        QByteArray huge("\xff\xff\xff\xff", 4);
        // mid(4) takes off the true length, so the stream behind the false header is intact and
        // only the declared size can be the reason for refusal.
        huge += qCompress(QByteArray("[]")).mid(4);
        QTest::newRow("declared 4 GiB") << huge;
        QByteArray over = qCompress(QByteArray("[]"));
        // The length is written with its highest byte first. For the 256 MiB cap named in the
        // message, one byte more is 0x10000001, so the four bytes are 10 00 00 01.
        const quint32 size = quint32(MaxUncompressedSize + 1);
        over[0] = char(size >> 24);
        over[1] = char(size >> 16);
        over[2] = char(size >> 8);
        over[3] = char(size);
        QTest::newRow("declared one byte above the cap") << over;
    }

    void oversizedStoredHistoryIsRefused()
    {
        QFETCH(QByteArray, packed);
        QTemporaryDir dir;
        const QString path = dir.filePath("bomb.korvestra");
        const QJsonValue stored(QString::fromLatin1(packed.toBase64()));
        QString error;
        // save() takes the stored history as it is, without unpacking it, which lets the test
        // write such a file in the ordinary way.
        QVERIFY(richProject().save(path, &error, stored));

        // The project itself still loads; only its history is refused, with a reason.
        Project read;
        QJsonValue history;
        QVERIFY(Project::load(path, &read, &error, &history));
        QCOMPARE(fileText(read), fileText(richProject()));
        History h;
        h.reset(read);
        // An entry is put in beforehand to show that a refused history empties the log instead of
        // leaving it as it was.
        h.entries.append(HistoryEntry());
        QVERIFY(!h.loadJson(history, &error));
        QVERIFY(error.contains("256 MiB"));
        QCOMPARE(h.entries.size(), 0);
        setLanguage(Japanese);
        QVERIFY(!h.loadJson(history, &error));
        QVERIFY(error.contains(QStringLiteral("履歴")));
    }

    void boundedInflate_data()
    {
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("size");

        const QByteArray zeros(1 << 20, '\0');
        const QByteArray good = qCompress(zeros, 9);
        // Same stream, false header. It is used twice: under a 2 MiB limit the output has to grow
        // past the 10 declared bytes, and under 4096 bytes the header looks fine, so the limit has
        // to be noticed while inflating.
        QByteArray lying = good;
        lying[0] = lying[1] = lying[2] = 0;
        lying[3] = 10; // claims 10 bytes, inflates to 1 MiB
        QTest::newRow("honest") << good << qint64(1 << 20) << int(UncompressResult::Ok)
                                << (1 << 20);
        QTest::newRow("honest, small declared size grows")
            << lying << qint64(2 << 20) << int(UncompressResult::Ok) << (1 << 20);
        QTest::newRow("lying size meets the limit")
            << lying << qint64(4096) << int(UncompressResult::TooLarge) << 0;
        QTest::newRow("declared above the limit")
            << good << qint64(1000) << int(UncompressResult::TooLarge) << 0;
        QTest::newRow("truncated")
            << good.left(good.size() / 2) << qint64(2 << 20) << int(UncompressResult::Damaged) << 0;
        // Two bytes cannot even hold the four-byte length, so this is damage and must be caught
        // before the header is read.
        QTest::newRow("too short")
            << QByteArray("\0\0", 2) << qint64(10) << int(UncompressResult::Damaged) << 0;
        // An empty output is a proper result here, so callers have to go by the result code and
        // not by the size to detect a failure.
        QTest::newRow("empty payload")
            << qCompress(QByteArray()) << qint64(10) << int(UncompressResult::Ok) << 0;
        QByteArray claims = qCompress(QByteArray("[]"));
        claims[0] = char(0x0c); // 200 MiB
        claims[1] = claims[2] = claims[3] = 0;
        QTest::newRow("small stream claiming 200 MiB")
            << claims << MaxUncompressedSize << int(UncompressResult::Ok) << 2;
        // The declared length is under the cap, so it is not a reason to refuse. The stream behind
        // it is only two bytes long and ends before any data, which makes it damaged.
        QTest::newRow("six bytes claiming 255 MiB")
            << QByteArray("\x0f\xf0\0\0\x78\xda", 6) << MaxUncompressedSize
            << int(UncompressResult::Damaged) << 0;
    }

    void boundedInflate()
    {
        QFETCH(QByteArray, packed);
        QFETCH(qint64, limit);
        QFETCH(int, result);
        QFETCH(int, size);
        // The output starts with old text, so the size check also proves that a failure clears it
        // rather than leaving something that looks like a result.
        QByteArray out("left over");
        QCOMPARE(int(uncompressBounded(packed, &out, limit)), result);
        // The capacity check that follows allows four times the output, but at least 64 KiB. For
        // the 2-byte result that is 64 KiB, far below the many megabytes its header claims, so
        // reserving the declared length up front would fail.
        QCOMPARE(out.size(), size);
        // Memory follows the data that came, not the length the header claims.
        QVERIFY2(out.capacity() <= std::max(4 * size, 1 << 16),
                 qPrintable(QString::number(out.capacity())));
        // A success must give the same bytes as Qt's own function, which also accepts a stream
        // longer than its header says.
        if (result == int(UncompressResult::Ok))
            QCOMPARE(out, qUncompress(packed));
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
