/*
 * Checks how points on a camera's track are added, updated, deleted and driven to, and how a
 * camera's current values are read for them. Tests put a small project into the window and let a
 * FakeDriver report values as the camera would. They then call the window's methods and compare
 * the track's points, the calls the driver recorded, the log or the boxes shown. The driver is
 * looked up after the project is shown, and values must be reported before a point is read. NaN in
 * a point or in a reading means that the channel is unset.
 */
#include "app/mainwindow.h"
#include "support/appfixture.h"
#include "support/pointkit.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QListWidget>
#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

namespace {

// "Stage left" and one preset "Opening" whose track has points at the given times (pan = 10 t,
// tilt 0, zoom 100 t); the camera is live and has told pan, tilt, zoom and focus.
FakeDriver *openStage(MainWindow *window, const QList<double> &times, int protocol = 2)
{
    // The same id links the camera, its track and its driver, so it is taken from this one object
    // throughout.
    const CameraConfig camera = namedCamera(protocol, QStringLiteral("Stage left"));
    QList<Key> keys;
    for (double t : times)
        keys.append(keyAt(t, {{Pan, 10 * t}, {Tilt, 0}, {Zoom, 100 * t}}));
    showProject(window,
                {{camera}, {presetOf(QStringLiteral("Opening"), {trackOf(camera.id, keys)})}});
    window->showCamera(camera.id);
    FakeDriver *driver = driverOf(window, camera.id);
    // These values lie far from those of the points, so a test can tell where a number came from:
    // a point at 4 s has pan 40 and zoom 400, the camera says 700 and 7000.
    report(driver, {{Pan, 700}, {Tilt, 70}, {Zoom, 7000}, {Focus, 77}});
    return driver;
}

// Gives a reference into the window's own project, not a copy, so it shows edits as they are made.
// The first preset must have a track already.
const Track &stageTrack(MainWindow *window)
{
    return window->project.presets[0].tracks[0];
}

// The times stay in stored order, so comparing them also checks that a new point was put in its
// sorted place.
QList<double> keyTimes(const Track &track)
{
    QList<double> times;
    for (const Key &key : track.keys)
        times.append(key.t);
    return times;
}

} // namespace

class TestPoints : public QObject
{
    Q_OBJECT

private slots:
    // Where a point from the live panel lands: at the playhead, or 3 s after the last point
    // when the playhead sits on that point or has not left the start.
    void addPointTime_data()
    {
        QTest::addColumn<QList<double>>("keys");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<QList<double>>("after");
        QTest::addColumn<double>("playheadAfter");
        // An empty track has no last point to count 3 s from, so the playhead's own time is used
        // even at 0.
        QTest::newRow("empty track, playhead 0")
            << QList<double>{} << 0.0 << QList<double>{0.0} << 0.0;
        QTest::newRow("empty track, playhead 0.03")
            << QList<double>{} << 0.03 << QList<double>{0.03} << 0.03;
        QTest::newRow("empty track, playhead 2.5")
            << QList<double>{} << 2.5 << QList<double>{2.5} << 2.5;
        // The playhead has not left the start, so the time is counted from the last point: 4 + 3 =
        // 7, and the playhead moves there.
        QTest::newRow("playhead at the start")
            << QList<double>{0.0, 4.0} << 0.0 << QList<double>{0.0, 4.0, 7.0} << 7.0;
        // 4.03 is 0.03 s past the last point, and 3.96 in the next row 0.04 s before it; both
        // count as sitting on it and lead to 7.
        QTest::newRow("playhead just after the last point")
            << QList<double>{0.0, 4.0} << 4.03 << QList<double>{0.0, 4.0, 7.0} << 7.0;
        QTest::newRow("playhead just before the last point")
            << QList<double>{0.0, 4.0} << 3.96 << QList<double>{0.0, 4.0, 7.0} << 7.0;
        // Clear of both points, the playhead's time is taken as it is and the new point goes
        // between them.
        QTest::newRow("playhead between the points")
            << QList<double>{0.0, 4.0} << 2.0 << QList<double>{0.0, 2.0, 4.0} << 2.0;
        QTest::newRow("playhead after the last point")
            << QList<double>{0.0, 4.0} << 9.0 << QList<double>{0.0, 4.0, 9.0} << 9.0;
        // Counted from the point at 0, which is also the last one: 0 + 3 = 3.
        QTest::newRow("only a point at 0, playhead 0")
            << QList<double>{0.0} << 0.0 << QList<double>{0.0, 3.0} << 3.0;
    }

    void addPointTime()
    {
        QFETCH(QList<double>, keys);
        QFETCH(double, playhead);
        QFETCH(QList<double>, after);
        QFETCH(double, playheadAfter);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            openStage(window, keys);
            window->timeline->setPlayhead(playhead);
            window->addPoint();
            QCOMPARE(keyTimes(stageTrack(window)), after);
            QCOMPARE(window->timeline->playhead(), playheadAfter);
            // In each row the playhead ends on the new point, so its final time also finds the
            // point's index.
            const int added = int(after.indexOf(playheadAfter));
            QCOMPARE(window->timeline->selectedKey(), added);
            // 700 is what the camera reported; 10 times the point's time would mean the value came
            // from the move instead.
            QCOMPARE(stageTrack(window).keys[added].value[Pan], 700.0);
            QVERIFY(window->modified);
        });
    }

    // A camera without a track in the preset gets one for its first point.
    void addPointMakesTrack()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(Protocol::Simulator, QStringLiteral("Wide"));
            // The preset starts with no tracks at all, so addPoint() has to make one before it can
            // hold a point.
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {})}});
            window->showCamera(camera.id);
            FakeDriver *driver = driverOf(window, camera.id);
            report(driver, {{Pan, 5}, {Tilt, 6}, {Zoom, 7}, {Focus, 8}, {Gain, 3}});
            window->timeline->setPlayhead(1.5);
            window->addPoint();
            const Preset &preset = window->project.presets[0];
            QCOMPARE(preset.tracks.size(), 1);
            QCOMPARE(preset.tracks[0].cameraId, camera.id);
            QCOMPARE(keyTimes(preset.tracks[0]), QList<double>{1.5});
            // The entry in the list is refreshed as well: one camera, and a length equal to the
            // time of the last point.
            QCOMPARE(window->presetList->item(0)->text(),
                     QStringLiteral("Opening\nCameras: 1 · 1.5 s"));

            // Offline: the box, no point, but the track is kept (and recorded).
            window->project.presets[0].tracks.clear();
            driver->goOnline(false);
            // Cleared so that the check at the end sees the flag set by the second addPoint() and
            // not by the first.
            window->modified = false;
            app.answers.on(QStringLiteral("Cannot read the position"),
                           DialogAnswerer::press(QMessageBox::Ok));
            window->addPoint();
            // The refused reading takes back nothing: the new track stays, without points, and the
            // project counts as changed.
            QCOMPARE(window->project.presets[0].tracks.size(), 1);
            QVERIFY(window->project.presets[0].tracks[0].keys.isEmpty());
            QVERIFY(window->modified);
        });
    }

    // A point within 0.05 s of the wanted time is updated instead; the distance is taken in
    // double precision, so 4.05 against 4.0 is still within.
    void addKeyTime_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<QList<double>>("after");
        // Index of the point that holds the camera's values afterwards, whether it was updated or
        // added: 4.03 changes the point at index 2, 4.06 becomes index 3.
        QTest::addColumn<int>("updated");
        QTest::newRow("4.03 updates 4.0") << 4.03 << QList<double>{0, 1, 4} << 2;
        QTest::newRow("4.05 updates 4.0") << 4.05 << QList<double>{0, 1, 4} << 2;
        QTest::newRow("3.95 updates 4.0") << 3.95 << QList<double>{0, 1, 4} << 2;
        QTest::newRow("4.06 adds") << 4.06 << QList<double>{0, 1, 4, 4.06} << 3;
        // The nearest double to 1.05 lies slightly above it, so the distance to 1.0 comes out a
        // hair over 0.05 and a point is added. For 4.05 the rounding goes the other way, which is
        // why that row updates.
        QTest::newRow("1.05 adds after 1.0") << 1.05 << QList<double>{0, 1, 1.05, 4} << 2;
        QTest::newRow("0.97 updates 1.0") << 0.97 << QList<double>{0, 1, 4} << 1;
        QTest::newRow("0.02 updates 0") << 0.02 << QList<double>{0, 1, 4} << 0;
        // The distance is exactly the limit here, so the limit itself no longer counts as within:
        // the comparison has to be "less than", not "less or equal".
        QTest::newRow("0.05 adds after 0") << 0.05 << QList<double>{0, 0.05, 1, 4} << 1;
    }

    void addKeyTime()
    {
        QFETCH(double, t);
        QFETCH(QList<double>, after);
        QFETCH(int, updated);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 1, 4});
            window->addKey(0, t);
            const Track &track = stageTrack(window);
            QCOMPARE(keyTimes(track), after);
            QCOMPARE(track.keys[updated].value[Pan], 700.0);
            QCOMPARE(track.keys[updated].value[Zoom], 7000.0);
            // A segment joins two neighbouring points, so there must be one fewer than points
            // after an update as well as after an insertion.
            QCOMPARE(track.segments.size(), track.keys.size() - 1);
            QVERIFY(window->modified);
            // The other points keep their values.
            for (int k = 0; k < track.keys.size(); ++k) {
                // openStage() gave each point a pan of 10 times its time, so an untouched point
                // can be checked from its time alone.
                if (k != updated)
                    QCOMPARE(track.keys[k].value[Pan], 10 * track.keys[k].t);
            }
        });
    }

    void addKeyBadIndex()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 4});
            // Cleared after the setup, so that a true at the end can come only from the calls
            // under test.
            window->modified = false;
            // The preset has one track, so 1 is just past the end and -1 just before the
            // beginning.
            window->addKey(1, 2);
            window->addKey(-1, 2);
            // Without a selected preset even track 0 and point 0 refer to nothing, and the four
            // calls after this must leave the project alone. The check below still works because
            // stageTrack() reads the project and not the selection.
            window->selectPresetRow(-1);
            window->addKey(0, 2);
            window->updatePoint(0, 0);
            window->deleteKey(0, 0);
            window->goToKey(0, 0);
            QCOMPARE(stageTrack(window).keys.size(), 2);
            QVERIFY(!window->modified);
        });
    }

    // Go to a point: pan and tilt at half their tables, zoom at half its table, the modes, the
    // focus and the picture values; the playhead follows.
    void goToKey_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QStringList>("calls");
        // The expected calls are compared as a whole list, so their order counts and an extra call
        // fails the test. The first two numbers of gotoPanTilt are the pan and tilt of the point;
        // the last two differ between the protocols.
        QTest::newRow("VISCA") << int(Protocol::ViscaUdp)
                               << QStringList{"gotoPanTilt 100 50 12 10", "gotoZoom 300 4",
                                              "setManualFocus 1", "gotoFocus 200", "setLook 8 120"};
        // The same point holds a focus of 200, yet no focus call is expected, since this protocol
        // does not support focus.
        QTest::newRow("AW-UE4") << int(Protocol::PanasonicUe4)
                                << QStringList{"gotoPanTilt 100 50 1 1", "gotoZoom 300 1",
                                               "setLook 8 120"};
    }

    void goToKey()
    {
        QFETCH(int, protocol);
        QFETCH(QStringList, calls);
        AppFixture app;
        // Called before the window runs, so it is in effect by the time the project's camera gets
        // its driver.
        usePointDrivers(app);
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(protocol, QStringLiteral("Stage left"));
            // The target is the second point, and the first is all zeros, so going to the wrong
            // one would show in the calls.
            Track track = trackOf(
                camera.id,
                {keyAt(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 0}}),
                 keyAt(2.5,
                       {{Pan, 100}, {Tilt, 50}, {Zoom, 300}, {Focus, 200}, {Saturation, 120}})});
            track.enabled[Focus] = true;
            track.enabled[Saturation] = true;
            track.enabled[Iris] = true; // no value in the point: nothing sent
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {track})}});
            FakeDriver *driver = driverOf(window, camera.id);
            // Drops whatever was recorded while the project was set up, so the list holds just the
            // calls of goToKey().
            driver->calls.clear();
            window->goToKey(0, 1);
            QCOMPARE(driver->calls, calls);
            QCOMPARE(window->timeline->playhead(), 2.5);
            // Driving the camera is no edit, so the project must not ask to be saved.
            QVERIFY(!window->modified);

            // Offline: nothing.
            driver->goOnline(false);
            driver->calls.clear();
            // Moved away from 2.5 first, as otherwise a playhead that wrongly followed the point
            // could not be told from one that stayed.
            window->timeline->setPlayhead(0);
            window->goToKey(0, 1);
            QVERIFY(driver->calls.isEmpty());
            QCOMPARE(window->timeline->playhead(), 0.0);
        });
    }

    // A point from a file may lack pan, tilt or zoom: an unset pan or tilt stays where the
    // camera is, an unset zoom is not sent; with neither pan nor tilt nothing turns.
    void goToKeyUnsetAxes_data()
    {
        QTest::addColumn<double>("pan");
        QTest::addColumn<double>("tilt");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("panTold");
        QTest::addColumn<QStringList>("calls");
        const double nan = std::nan("");
        QTest::newRow("all set") << 100.0 << 50.0 << 300.0 << true
                                 << QStringList{"gotoPanTilt 100 50 12 10", "gotoZoom 300 4"};
        // The 700 is the pan the camera last reported, put in so that the tilt can still move to
        // 50.
        QTest::newRow("pan unset") << nan << 50.0 << 300.0 << true
                                   << QStringList{"gotoPanTilt 700 50 12 10", "gotoZoom 300 4"};
        // The other way round: pan goes to 100 and the tilt keeps the reported 70.
        QTest::newRow("tilt unset") << 100.0 << nan << 300.0 << true
                                    << QStringList{"gotoPanTilt 100 70 12 10", "gotoZoom 300 4"};
        // gotoPanTilt needs both numbers. With no pan in the point and none from the camera, the
        // whole turn is left out, even though the tilt is known.
        QTest::newRow("pan unset and not told")
            << nan << 50.0 << 300.0 << false << QStringList{"gotoZoom 300 4"};
        QTest::newRow("pan and tilt unset")
            << nan << nan << 300.0 << true << QStringList{"gotoZoom 300 4"};
        // The camera has told its zoom here, but it is not filled in as pan and tilt are: the call
        // is left out.
        QTest::newRow("zoom unset")
            << 100.0 << 50.0 << nan << true << QStringList{"gotoPanTilt 100 50 12 10"};
    }

    void goToKeyUnsetAxes()
    {
        QFETCH(double, pan);
        QFETCH(double, tilt);
        QFETCH(double, zoom);
        QFETCH(bool, panTold);
        QFETCH(QStringList, calls);
        AppFixture app;
        usePointDrivers(app);
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(Protocol::ViscaUdp, QStringLiteral("Stage"));
            const Track track =
                trackOf(camera.id, {keyAt(1, {{Pan, pan}, {Tilt, tilt}, {Zoom, zoom}})});
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {track})}});
            FakeDriver *driver = driverOf(window, camera.id);
            // Tilt and zoom are told in every row and pan just where the row says so, which leaves
            // the driver without a known pan in one case.
            report(driver, {{Tilt, 70}, {Zoom, 7000}});
            if (panTold)
                report(driver, {{Pan, 700}});
            driver->calls.clear();
            window->goToKey(0, 0);
            QCOMPARE(driver->calls, calls);
        });
    }

    // Reading a camera that is not there or not connected shows a box and takes no point.
    void readRefused_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("inProject");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("offline") << "en" << true << "Cannot read the position"
                                 << "Stage left is not connected, so its current position "
                                    "cannot be read";
        // An unknown id has no camera name to insert, so the expected text begins with the blank
        // that would follow the name.
        QTest::newRow("not in the project")
            << "en" << false << "Cannot read the position"
            << " is not connected, so its current position cannot be read";
        QTest::newRow("Japanese") << "ja" << true << QString::fromUtf8("位置を読めません")
                                  << QString::fromUtf8(
                                         "Stage left がつながっていないため、今の位置を読めません");
    }

    void readRefused()
    {
        QFETCH(QString, language);
        QFETCH(bool, inProject);
        QFETCH(QString, title);
        QFETCH(QString, text);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {0, 4});
            // Offline in all rows, including the one that then asks for an id the project does not
            // have.
            driver->goOnline(false);
            app.answers.on(title, DialogAnswerer::press(QMessageBox::Ok));
            double values[ChannelCount];
            const QString id = inProject ? window->project.cameras[0].id : QStringLiteral("gone");
            // The result says whether the values may be used; after false no point may be made
            // from the array.
            QVERIFY(!window->readCameraValues(id, values));
            QCOMPARE(app.answers.last(title).text, text);
        });
    }

    // What the camera has not told is named in the log; without pan there is no point.
    void readUnreported_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<ValueList>("told");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("log");
        // A missing zoom is logged but does not stop the reading; the next row, without pan, is
        // refused.
        QTest::newRow("VISCA without zoom")
            << "en" << int(Protocol::ViscaUdp) << ValueList{{Pan, 1}, {Tilt, 2}, {Focus, 3}} << true
            << "Stage left: no value received yet for Zoom";
        QTest::newRow("VISCA without pan")
            << "en" << int(Protocol::ViscaUdp) << ValueList{{Tilt, 2}, {Zoom, 3}, {Focus, 4}}
            << false << "Stage left: no value received yet for Pan";
        // All four motion channels are named in one line, joined by the Japanese middle dot.
        QTest::newRow("VISCA with nothing told, Japanese")
            << "ja" << int(Protocol::ViscaUdp) << ValueList{} << false
            << QString::fromUtf8(
                   "Stage left：パン・チルト・ズーム・フォーカス の値をまだ受け取っていません");
        // With nothing told, this protocol gets a hint on what to do instead of a list of
        // channels.
        QTest::newRow("AW-UE4 with nothing told")
            << "en" << int(Protocol::PanasonicUe4) << ValueList{} << false
            << "Stage left: the position is not known yet. Press \"Home position\" first, then "
               "frame the picture";
        QTest::newRow("AW-UE4 with nothing told, Japanese")
            << "ja" << int(Protocol::PanasonicUe4) << ValueList{} << false
            << QString::fromUtf8("Stage left：位置がまだわかりません。先に「ホームに戻る」を押して"
                                 "から、構図を決めてください");
        // Its focus is unsupported, so not missing.
        QTest::newRow("AW-UE4 with pan, tilt and zoom")
            << "en" << int(Protocol::PanasonicUe4) << ValueList{{Pan, 1}, {Tilt, 2}, {Zoom, 3}}
            << true << QString();
    }

    void readUnreported()
    {
        QFETCH(QString, language);
        QFETCH(int, protocol);
        QFETCH(ValueList, told);
        QFETCH(bool, taken);
        QFETCH(QString, log);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(protocol, QStringLiteral("Stage left"));
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {})}});
            FakeDriver *driver = driverOf(window, camera.id);
            report(driver, told);
            // Counted before the reading, so lines already written during the setup do not matter:
            // the test expects one more line, or none where the row's text is empty.
            const int lines = int(logLines(window).size());
            double values[ChannelCount];
            QCOMPARE(window->readCameraValues(camera.id, values), taken);
            if (log.isEmpty()) {
                QCOMPARE(int(logLines(window).size()), lines);
            } else {
                QCOMPARE(int(logLines(window).size()), lines + 1);
                QCOMPARE(lastLogText(window), log);
            }
            // Missing values go to the log alone; a box is for a camera that cannot be reached, as
            // in readRefused().
            QVERIFY(app.answers.seen.isEmpty());
        });
    }

    // Picture values that the camera has not told, or that its modes make it ignore, are not
    // read; motion channels it has not told are unset rather than the cache's start value.
    void readValues()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            const CameraConfig camera = namedCamera(Protocol::ViscaUdp, QStringLiteral("Stage"));
            showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {})}});
            FakeDriver *driver = driverOf(window, camera.id);
            // Zoom, focus, blue gain and gain are left out on purpose, to come back as NaN below.
            report(driver,
                   {{Pan, 1}, {Tilt, 2}, {Iris, 5}, {Shutter, 9}, {Saturation, 110}, {RGain, 140}});
            // The iris was reported as 5 above and must still come back unset, because in this
            // mode it is not the user's value. The shutter is, so its 9 is read.
            driver->exposureMode = ExposureMode::ShutterPriority; // the camera sets the iris
            driver->whiteBalanceMode = WhiteBalanceMode::Manual;
            double values[ChannelCount];
            // True although zoom and focus are missing: pan and tilt are there.
            QVERIFY(window->readCameraValues(camera.id, values));
            QCOMPARE(values[Pan], 1.0);
            QCOMPARE(values[Tilt], 2.0);
            QVERIFY(std::isnan(values[Zoom]));
            QVERIFY(std::isnan(values[Focus]));
            QVERIFY(std::isnan(values[Iris]));
            QCOMPARE(values[Shutter], 9.0);
            QCOMPARE(values[Saturation], 110.0);
            QCOMPARE(values[RGain], 140.0);
            // Manual white balance lets both gains count, so RGain is read, while BGain is unset
            // because it was never told.
            QVERIFY(std::isnan(values[BGain]));
            QVERIFY(std::isnan(values[Gain]));
        });
    }

    // A motion channel the camera has not told takes the move's own value at that time (its
    // cache would say 0, full wide for zoom); on an empty track it stays unset; an update
    // keeps the point's old value.
    void unreportedMotion()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {0, 4});
            // openStage() reported a zoom of 7000, so it is marked as unknown again, with the 0
            // that the cache would hold.
            driver->known[Zoom] = false;
            driver->value[Zoom] = 0;
            window->addKey(0, 2);
            const Track &track = stageTrack(window);
            QCOMPARE(keyTimes(track), (QList<double>{0, 2, 4}));
            QCOMPARE(track.keys[1].value[Pan], 700.0);
            // The expected value is worked out by the track code from the two zoom points, 0 at 0
            // s and 400 at 4 s, so the test does not depend on the shape of the curve between
            // them.
            QCOMPARE(track.keys[1].value[Zoom],
                     trackOf(QString(), {keyAt(0, {{Zoom, 0}}), keyAt(4, {{Zoom, 400}})})
                         .valueAt(2)[Zoom]);
            // Shows that the cached 0 was not used, which the comparison above would miss if both
            // sides were 0.
            QVERIFY(track.keys[1].value[Zoom] > 0);
            QCOMPARE(lastLogText(window),
                     QStringLiteral("Stage left: no value received yet for Zoom"));

            // After the insertion at 2 s, index 2 is the point at 4 s. Its zoom of 100 * 4 = 400
            // stays, while pan takes the reported 700.
            window->updatePoint(0, 2);
            QCOMPARE(stageTrack(window).keys[2].value[Zoom], 400.0);
            QCOMPARE(stageTrack(window).keys[2].value[Pan], 700.0);

            // The same camera with an empty track: there is no move to take a zoom from, so the
            // next point has to keep it unset.
            window->project.presets[0].tracks[0] = trackOf(track.cameraId, {});
            window->addKey(0, 1);
            QVERIFY(std::isnan(stageTrack(window).keys[0].value[Zoom]));
            QCOMPARE(stageTrack(window).keys[0].value[Pan], 700.0);
        });
    }

    // An update takes the camera's values and keeps time, smoothness and what was not read.
    void updatePoint()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {0, 2, 4});
            // A reference that can be written, to prepare the points directly without going
            // through the window's own editing.
            Track &track = window->project.presets[0].tracks[0];
            track.enabled[Saturation] = true;
            track.enabled[Brightness] = true;
            for (Key &key : track.keys) {
                key.value[Saturation] = 100;
                key.value[Brightness] = 30;
            }
            track.keys[1].smooth = true;
            // Saturation is told and brightness is not, so after the update the point must read
            // 150 for the one and keep its 30 for the other.
            report(driver, {{Saturation, 150}});
            window->updatePoint(0, 1);
            const Key &key = stageTrack(window).keys[1];
            QCOMPARE(key.t, 2.0);
            QVERIFY(key.smooth);
            QCOMPARE(key.value[Pan], 700.0);
            // The point had no focus before; the update fills it in from the camera.
            QCOMPARE(key.value[Focus], 77.0);
            QCOMPARE(key.value[Saturation], 150.0);
            QCOMPARE(key.value[Brightness], 30.0);
            // The neighbouring point keeps its 100, so the update reached just the point it was
            // given.
            QCOMPARE(stageTrack(window).keys[0].value[Saturation], 100.0);
            QVERIFY(window->modified);
        });
    }

    void deleteKey()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            openStage(window, {0, 2, 4});
            // Selects the point that is about to go, so that the test can see what becomes of the
            // selection.
            window->timeline->setSelection(0, 1, -1);
            window->deleteKey(0, 1);
            QCOMPARE(keyTimes(stageTrack(window)), (QList<double>{0, 4}));
            // The two segments on either side of the removed point become one, keeping the count
            // at one fewer than the points.
            QCOMPARE(stageTrack(window).segments.size(), 1);
            QCOMPARE(window->timeline->selectedTrack(), 0);
            // The track stays selected but no point does; an index left at 1 would now mean the
            // point at 4 s.
            QCOMPARE(window->timeline->selectedKey(), -1);
            QVERIFY(window->modified);
        });
    }

    // The live panel's buttons reach the timeline's selected point.
    void livePanelButtons()
    {
        AppFixture app;
        usePointDrivers(app);
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, {0, 2, 4});
            window->timeline->setSelection(0, 1, -1);
            driver->calls.clear();
            // The panel's signals are emitted directly, which tests their connection to the window
            // without clicking the buttons.
            emit window->livePanel->gotoPointRequested();
            // The selected point is the one at 2 s, so its pan is 10 * 2 = 20 and its tilt 0.
            QCOMPARE(driver->callsOf({"gotoPanTilt"}), QStringList{"gotoPanTilt 20 0 12 10"});
            emit window->livePanel->updatePointRequested();
            QCOMPARE(stageTrack(window).keys[1].value[Pan], 700.0);
            // On the last point again, so the new one lands at 4 + 3 = 7, as in addPointTime().
            window->timeline->setPlayhead(4);
            emit window->livePanel->addPointRequested();
            QCOMPARE(keyTimes(stageTrack(window)), (QList<double>{0, 2, 4, 7}));
        });
    }
};

QTEST_MAIN(TestPoints)
#include "tst_points.moc"
