/*
 * Checks which channels and modes a camera track takes over when a point is added, and how the
 * other cameras' points are moved onto the timing of a chosen track. The inclusion tests open one
 * camera with a prepared track, put the state a camera would have into the fake driver by hand,
 * then call the window or emit a panel signal and read back the track and the log. They share
 * touchedChannels, a map by camera id: live panel signals fill it, includeTouchedChannels uses it
 * up, and turning a chip off takes out one channel. The driver's modes and known channels have to
 * be set before the call, because the window reads them at that moment. The log is compared from a
 * line count taken just before the call.
 */
#include "app/mainwindow.h"
#include "support/appfixture.h"
#include "support/pointkit.h"
#include "widgets/livepanel.h"
#include "widgets/timelinewidget.h"

#include <QtTest>

#include <cmath>

using namespace kr;
using namespace kr::test;

namespace {

using Channels = QList<int>;

// Starts with every flag off, so order and repeats in the list do not matter: {Zoom, Pan, Pan} and
// {Pan, Zoom} give the same flags. The numbers index the flags unchecked and must lie between 0
// and ChannelCount - 1.
ChannelFlags flagsOf(const Channels &channels)
{
    ChannelFlags flags{};
    for (int ch : channels)
        flags[ch] = true;
    return flags;
}

// Walks the flags by rising channel number, so the result is sorted and has no repeats. QList
// compares in order, so an expected list has to be written in channel order too, or it fails with
// the right channels in it.
Channels channelsOf(const ChannelFlags &flags)
{
    Channels channels;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        if (flags[ch])
            channels.append(ch);
    }
    return channels;
}

// The base set of the tracks here. It is in channel order, so a sum such as ptz + Channels{Iris}
// can be compared directly with what channelsOf returns; the sum is a new list and leaves ptz as
// it is.
const Channels ptz = {Pan, Tilt, Zoom};

// One VISCA camera "Stage" with the given track in the preset "Opening"; returns its driver.
FakeDriver *openStage(MainWindow *window, const Track &track)
{
    // The camera gets the id the track already carries. Without that the track would belong to no
    // camera of the project, and looking up the driver by the track's camera would find nothing.
    CameraConfig camera = namedCamera(Protocol::ViscaUdp, QStringLiteral("Stage"));
    camera.id = track.cameraId;
    showProject(window, {{camera}, {presetOf(QStringLiteral("Opening"), {track})}});
    // Puts this camera's driver into the live panel. The tests that emit the panel's signals
    // depend on it, since the window then applies the signal to this camera.
    window->showCamera(camera.id);
    return driverOf(window, camera.id);
}

// Points stand 2 s apart and pan grows by 10: with keys = 2 they are pan 0 at 0 s and pan 10 at 2
// s. Only pan, tilt and zoom get values, so a picture channel in enabled still has to be filled by
// the code under test. Mode 0 is what the rows use for a track without a chosen mode.
Track stageTrack(const Channels &enabled, int keys, int exposure = 0, int whiteBalance = 0)
{
    QList<Key> list;
    for (int k = 0; k < keys; ++k)
        list.append(keyAt(2.0 * k, {{Pan, 10.0 * k}, {Tilt, 0}, {Zoom, 0}}));
    Track track = trackOf(QStringLiteral("stage-id"), list);
    track.enabled = flagsOf(enabled);
    track.exposureMode = exposure;
    track.whiteBalanceMode = whiteBalance;
    return track;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data slot once for every
// row of it. Each test makes its own AppFixture, so no window state passes from one to the next.
// The checks sit in a lambda, where a failed QCOMPARE by default leaves only the lambda; that is
// why runWindow is the last statement in these slots.
class TestInclusion : public QObject
{
    Q_OBJECT

private slots:
    // Which channels and modes a track takes from the camera when a point is taken.
    void include_data()
    {
        // The columns fall into three groups: the track before the call (enabled to
        // trackWhiteBalance), the camera and the user's touches (exposure to touched), and the
        // expected result (after to log). Rows stream their values by position, so a new column
        // has to be added at the same place in each row and fetched in include().
        QTest::addColumn<QString>("language");
        QTest::addColumn<Channels>("enabled");
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("trackExposure");
        QTest::addColumn<int>("trackWhiteBalance");
        QTest::addColumn<int>("exposure");
        QTest::addColumn<int>("whiteBalance");
        QTest::addColumn<Channels>("reported");
        QTest::addColumn<Channels>("unsupported");
        QTest::addColumn<Channels>("touched");
        QTest::addColumn<Channels>("after");
        QTest::addColumn<int>("exposureAfter");
        QTest::addColumn<int>("whiteBalanceAfter");
        QTest::addColumn<QStringList>("log");

        // What a track holds after taking the full set. Color temp and gain limit are not in it.
        // Focus is, although the expected log lines do not name it, so the list and the log text
        // differ by that one channel.
        const Channels all = {Pan,   Tilt,    Zoom,       Focus,      Iris,
                              RGain, BGain,   Saturation, Brightness, Contrast,
                              Gain,  Shutter, Hue,        Sharpness,  Wdr};
        // A copy, so removing gain here leaves the full list for the other row.
        Channels allButGain = all;
        allButGain.removeOne(Gain);

        // The track has no exposure mode, the camera is in mode 1 and there are two points, so the
        // track takes mode 1 and the full set. Only gain is marked as told by the camera: the
        // other picture channels join without it.
        QTest::newRow("full set on the second point")
            << "en" << ptz << 2 << 0 << 0 << 1 << 0 << Channels{Gain} << Channels{} << Channels{}
            << all << 1 << 0
            << QStringList{"Stage: now part of the move: Iris, R gain, B gain, Saturation, "
                           "Brightness, Contrast, Gain, Shutter, Hue, Sharpness, WDR"};
        // Gain is the one channel of the full set that must have been told. It stays out here
        // while the others still join, and the hint about it comes before the line with the new
        // channels; the log is compared in order.
        QTest::newRow("full set, gain not told")
            << "en" << ptz << 2 << 0 << 0 << 4 << 0 << Channels{} << Channels{} << Channels{}
            << allButGain << 4 << 0
            << QStringList{"Stage does not tell its gain, so gain stays out of the move until "
                           "you set it on the Exposure page (exposure: Manual). The next point "
                           "you add or update then includes it",
                           "Stage: now part of the move: Iris, R gain, B gain, Saturation, "
                           "Brightness, Contrast, Shutter, Hue, Sharpness, WDR"};
        // This row and the next two each change one input of the first row: the camera's mode from
        // 1 to 0, the points from two to one, the track's mode from 0 to 2. Each change alone
        // keeps the full set out, and nothing is logged.
        QTest::newRow("full set needs an exposure mode")
            << "en" << ptz << 2 << 0 << 0 << 0 << 0 << Channels{Gain} << Channels{} << Channels{}
            << ptz << 0 << 0 << QStringList{};
        QTest::newRow("full set only from the second point")
            << "en" << ptz << 1 << 0 << 0 << 1 << 0 << Channels{Gain} << Channels{} << Channels{}
            << ptz << 0 << 0 << QStringList{};
        // The track keeps its mode 2 although the camera is in mode 1, so a mode chosen for the
        // move wins over the full set.
        QTest::newRow("full set not over a chosen mode")
            << "en" << ptz << 2 << 2 << 0 << 1 << 0 << Channels{Gain} << Channels{} << Channels{}
            << ptz << 2 << 0 << QStringList{};

        // A touched channel needs neither a second point nor an exposure mode, only a value the
        // camera has told. Both modes stay 0.
        QTest::newRow("touched and told")
            << "en" << ptz << 1 << 0 << 0 << 0 << 0 << Channels{Saturation} << Channels{}
            << Channels{Saturation} << (ptz + Channels{Saturation}) << 0 << 0
            << QStringList{"Stage: now part of the move: Saturation"};
        // Without a told value there is nothing to put into the points, so the channel stays out
        // silently. include() also checks that the touch is used up even so.
        QTest::newRow("touched, not told")
            << "en" << ptz << 1 << 0 << 0 << 0 << 0 << Channels{} << Channels{}
            << Channels{Saturation} << ptz << 0 << 0 << QStringList{};
        // Unsupported outweighs both other signs: hue was told and touched, yet it does not join.
        QTest::newRow("touched, unsupported")
            << "en" << ptz << 1 << 0 << 0 << 0 << 0 << Channels{Hue} << Channels{Hue}
            << Channels{Hue} << ptz << 0 << 0 << QStringList{};
        // In mode 2 only the shutter is set by hand and the iris is the camera's own, so a touched
        // iris has no effect and stays out. The track does not take the mode either.
        QTest::newRow("touched iris under shutter priority")
            << "en" << ptz << 1 << 0 << 0 << 2 << 0 << Channels{Iris} << Channels{}
            << Channels{Iris} << ptz << 0 << 0 << QStringList{};
        // The counterpart in mode 3, where the iris can be set. It joins, and the track takes mode
        // 3 with it; from 0 that is no change of an earlier choice, so the log names only the
        // channel.
        QTest::newRow("touched iris under iris priority")
            << "en" << ptz << 1 << 0 << 0 << 3 << 0 << Channels{Iris} << Channels{}
            << Channels{Iris} << (ptz + Channels{Iris}) << 3 << 0
            << QStringList{"Stage: now part of the move: Iris"};

        // The white balance edge case: turning colour temperature on resets the track's mode,
        // yet the change is logged against the mode the move had.
        QTest::newRow("Temp with R and B gain, two points")
            << "en" << (ptz + Channels{RGain, BGain}) << 2 << 0 << 4 << 0 << 3
            << Channels{ColorTemp} << Channels{} << Channels{} << (ptz + Channels{ColorTemp}) << 0
            << 3
            << QStringList{"Stage: now part of the move: Color temp",
                           "Stage: white balance is now \"Temp\" for the whole move (was "
                           "\"Manual\")"};
        // The same input and result as the row before, in the other language. It shows that the
        // channel and mode names inside the messages are translated too, not only the sentences
        // around them.
        QTest::newRow("Temp with R and B gain, Japanese")
            << "ja" << (ptz + Channels{RGain, BGain}) << 2 << 0 << 4 << 0 << 3
            << Channels{ColorTemp} << Channels{} << Channels{} << (ptz + Channels{ColorTemp}) << 0
            << 3
            << QStringList{QString::fromUtf8("Stage：動きに加わりました：色温度"),
                           QString::fromUtf8("Stage：動き全体のホワイトバランスを「色温度」にしま"
                                             "した（前は「手動」）")};
        // R gain alone is enough to bring in color temp in its place, even though the camera has
        // not told it. With one point there is no line about the mode of the whole move, which the
        // two-point rows do expect.
        QTest::newRow("Temp with R gain, one point")
            << "en" << (ptz + Channels{RGain}) << 1 << 0 << 4 << 0 << 3 << Channels{} << Channels{}
            << Channels{} << (ptz + Channels{ColorTemp}) << 0 << 3
            << QStringList{"Stage: now part of the move: Color temp"};
        // The opposite direction: the track goes from mode 3 to 4, color temp leaves and both
        // gains join. The log names what joined and the change of mode, but not the channel that
        // left.
        QTest::newRow("Manual with colour temperature")
            << "en" << (ptz + Channels{ColorTemp}) << 2 << 0 << 3 << 0 << 4 << Channels{}
            << Channels{} << Channels{} << (ptz + Channels{RGain, BGain}) << 0 << 4
            << QStringList{"Stage: now part of the move: R gain, B gain",
                           "Stage: white balance is now \"Manual\" for the whole move (was "
                           "\"Temp\")"};
        // The swap goes on with what the camera has: R gain is unsupported, so only B gain takes
        // the place of color temp, and the mode still changes to 4.
        QTest::newRow("Manual with colour temperature, R gain unsupported")
            << "en" << (ptz + Channels{ColorTemp}) << 1 << 0 << 3 << 0 << 4 << Channels{}
            << Channels{RGain} << Channels{} << (ptz + Channels{BGain}) << 0 << 4
            << QStringList{"Stage: now part of the move: B gain"};
        // The exposure side of the same swap: the track goes from mode 1 to 4, gain limit leaves,
        // and gain and shutter join. Iris does not join here.
        QTest::newRow("exposure Manual with gain limit")
            << "en" << (ptz + Channels{GainLimit}) << 2 << 1 << 0 << 4 << 0 << Channels{Gain}
            << Channels{} << Channels{} << (ptz + Channels{Gain, Shutter}) << 4 << 0
            << QStringList{"Stage: now part of the move: Gain, Shutter",
                           "Stage: exposure is now \"Manual\" for the whole move (was \"Auto\")"};
        // Gain is again held back until the camera has told it, so shutter joins alone. Unlike the
        // full set, this case expects no hint about the missing gain.
        QTest::newRow("exposure Manual with gain limit, gain not told")
            << "en" << (ptz + Channels{GainLimit}) << 2 << 1 << 0 << 4 << 0 << Channels{}
            << Channels{} << Channels{} << (ptz + Channels{Shutter}) << 4 << 0
            << QStringList{"Stage: now part of the move: Shutter",
                           "Stage: exposure is now \"Manual\" for the whole move (was \"Auto\")"};
        // The modes differ, 3 in the track and 5 in the camera, yet the track keeps its mode and
        // its iris and nothing is logged. A difference alone is therefore not enough to change the
        // track.
        QTest::newRow("exposure mode the camera chose itself is not taken")
            << "en" << (ptz + Channels{Iris}) << 2 << 3 << 0 << 5 << 0 << Channels{} << Channels{}
            << Channels{} << (ptz + Channels{Iris}) << 3 << 0 << QStringList{};
    }

    // Plays one row: build the track, copy the camera's state into the driver, call
    // includeTouchedChannels once, then compare channels, modes, log and the used-up touches.
    void include()
    {
        QFETCH(QString, language);
        QFETCH(Channels, enabled);
        QFETCH(int, keys);
        QFETCH(int, trackExposure);
        QFETCH(int, trackWhiteBalance);
        QFETCH(int, exposure);
        QFETCH(int, whiteBalance);
        QFETCH(Channels, reported);
        QFETCH(Channels, unsupported);
        QFETCH(Channels, touched);
        QFETCH(Channels, after);
        QFETCH(int, exposureAfter);
        QFETCH(int, whiteBalanceAfter);
        QFETCH(QStringList, log);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver =
                openStage(window, stageTrack(enabled, keys, trackExposure, trackWhiteBalance));
            // Only the mark that the camera told the channel is set, without a value, because
            // these rows check which channels join and not what the points hold.
            for (int ch : reported)
                driver->known[ch] = true;
            // The flags exist twice, in the driver's config and in the project's camera. Both are
            // set, so that the two agree whichever one is read.
            driver->config.unsupported = flagsOf(unsupported);
            window->project.cameras[0].unsupported = flagsOf(unsupported);
            driver->exposureMode = exposure;
            driver->whiteBalanceMode = whiteBalance;
            const QString id = window->project.cameras[0].id;
            // With nothing touched the map gets no entry at all, as in normal use, instead of an
            // entry with all flags off.
            if (!touched.isEmpty())
                window->touchedChannels.insert(id, flagsOf(touched));
            const int lines = int(logLines(window).size());
            // A reference into the window's own project, so the checks below see what the call
            // changed. It holds only while the lists of presets and tracks are not altered.
            Track &track = window->project.presets[0].tracks[0];
            window->includeTouchedChannels(track);
            QCOMPARE(channelsOf(track.enabled), after);
            QCOMPARE(track.exposureMode, exposureAfter);
            QCOMPARE(track.whiteBalanceMode, whiteBalanceAfter);
            QCOMPARE(logSince(window, lines), log);
            // The touched channels are used up by the point.
            QVERIFY(!window->touchedChannels.contains(id));
        });
    }

    // A camera without a driver keeps its touched channels for later.
    void noDriverKeepsTouched()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // The returned driver is not kept, because removeDriver below disposes of it.
            openStage(window, stageTrack(ptz, 1));
            const QString id = window->project.cameras[0].id;
            window->touchedChannels.insert(id, flagsOf({Saturation}));
            window->removeDriver(id);
            Track &track = window->project.presets[0].tracks[0];
            // Without a driver there is no told value and no mode to read, so the call has to
            // leave both the track and the touches alone; using them up here would lose the user's
            // change.
            window->includeTouchedChannels(track);
            QCOMPARE(channelsOf(track.enabled), ptz);
            QVERIFY(window->touchedChannels.contains(id));
        });
    }

    // A value changed in the live panel joins the move with the next point; the point after
    // that does not bring it back once it was turned off.
    void touchThenPoint()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, stageTrack(ptz, 1));
            // Gives the camera a known value for saturation, without which the touch would not
            // join, and positions for the new point to take.
            report(driver, {{Pan, 5}, {Tilt, 6}, {Zoom, 7}, {Focus, 8}, {Saturation, 130}});
            const QString id = window->project.cameras[0].id;
            emit window->livePanel->valueTouched(Saturation, 130);
            QVERIFY(window->touchedChannels.value(id)[Saturation]);
            // 4 s is away from the only point at 0 s, so addPoint makes a second one, keys[1],
            // instead of changing the first.
            window->timeline->setPlayhead(4);
            window->addPoint();
            Track &track = window->project.presets[0].tracks[0];
            QVERIFY(track.enabled[Saturation]);
            // The earlier point gets the camera's value too, so the channel holds.
            QCOMPARE(track.keys[0].value[Saturation], 130.0);
            QCOMPARE(track.keys[1].value[Saturation], 130.0);
            QVERIFY(!window->touchedChannels.contains(id));

            // Switched off in the track directly, without the timeline's signal. The camera still
            // reports 130, so what keeps saturation out at 8 s is that the first new point used up
            // the touch.
            track.enabled[Saturation] = false;
            window->timeline->setPlayhead(8);
            window->addPoint();
            QVERIFY(!window->project.presets[0].tracks[0].enabled[Saturation]);
        });
    }

    // Choosing a mode marks the channels it makes adjustable; gain and gain limit never.
    void modeChosenMarks_data()
    {
        // exposurePage is the argument of the panel's signal and tells which page the mode was
        // chosen on: true for exposure, false for white balance.
        QTest::addColumn<bool>("exposurePage");
        QTest::addColumn<int>("exposure");
        QTest::addColumn<int>("whiteBalance");
        QTest::addColumn<Channels>("marked");
        QTest::newRow("exposure Manual") << true << 4 << 0 << Channels{Iris, Shutter};
        QTest::newRow("shutter priority") << true << 2 << 0 << Channels{Shutter};
        QTest::newRow("iris priority") << true << 3 << 0 << Channels{Iris};
        QTest::newRow("exposure Auto") << true << 1 << 0 << Channels{};
        // The camera is also in exposure mode 4 here, which would mark iris and shutter. Only
        // color temp is expected, so the page named by the signal alone decides.
        QTest::newRow("white balance Temp") << false << 4 << 3 << Channels{ColorTemp};
        QTest::newRow("white balance Manual") << false << 0 << 4 << Channels{RGain, BGain};
        QTest::newRow("white balance Auto") << false << 0 << 1 << Channels{};
    }

    void modeChosenMarks()
    {
        QFETCH(bool, exposurePage);
        QFETCH(int, exposure);
        QFETCH(int, whiteBalance);
        QFETCH(Channels, marked);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, stageTrack(ptz, 1));
            // The signal carries only the page, so the window reads the mode from the driver and
            // it has to be there first. The slots run within the emit, and the result can be
            // checked at once.
            driver->exposureMode = exposure;
            driver->whiteBalanceMode = whiteBalance;
            emit window->livePanel->modeChosen(exposurePage);
            const QString id = window->project.cameras[0].id;
            // value() gives flags that are all off for a missing id, so the comparison after this
            // one cannot tell an empty entry from none. This line makes sure that a mode without
            // adjustable channels leaves no entry.
            QCOMPARE(window->touchedChannels.contains(id), !marked.isEmpty());
            QCOMPARE(channelsOf(window->touchedChannels.value(id)), marked);
        });
    }

    void modeChosenWithoutDriver()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, stageTrack(ptz, 1));
            driver->exposureMode = ExposureMode::Manual;
            // Only the panel loses its driver; the window still has one in Manual, which would
            // mark iris and shutter. The whole map is checked, so an entry under some other id
            // would show as well.
            window->livePanel->setDriver(nullptr);
            emit window->livePanel->modeChosen(true);
            emit window->livePanel->valueTouched(Saturation, 100);
            QVERIFY(window->touchedChannels.isEmpty());
        });
    }

    // Turning a chip off in the timeline forgets that it was touched; turning a picture chip on
    // fills the points from the camera.
    void timelineChips()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            FakeDriver *driver = openStage(window, stageTrack(ptz, 2));
            const QString id = window->project.cameras[0].id;
            // Nothing was touched yet, so turning a chip off must not create an entry for the
            // camera.
            emit window->timeline->channelTurnedOff(0, Saturation);
            QVERIFY(!window->touchedChannels.contains(id));
            window->touchedChannels.insert(id, flagsOf({Saturation, Hue}));
            emit window->timeline->channelTurnedOff(0, Saturation);
            QCOMPARE(channelsOf(window->touchedChannels.value(id)), Channels{Hue});

            report(driver, {{Brightness, 40}});
            Track &track = window->project.presets[0].tracks[0];
            // Emitting the signal by hand skips the click on the chip, so the channel is enabled
            // here first. Both points exist already, and both get 40 from the camera.
            track.setChannelEnabled(Brightness, true);
            emit window->timeline->channelTurnedOn(0, Brightness);
            QCOMPARE(track.keys[0].value[Brightness], 40.0);
            QCOMPARE(track.keys[1].value[Brightness], 40.0);
        });
    }

    // Picture values come from the camera only where it told them and they take effect;
    // otherwise the track fills them itself.
    void fillLookValues()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            // Iris and contrast are enabled but have no values in the points, and only iris is
            // reported. The first fill gives both their defaults: contrast was not told, and the
            // told iris has no effect in Auto.
            FakeDriver *driver = openStage(window, stageTrack(ptz + Channels{Iris, Contrast}, 2));
            report(driver, {{Iris, 9}});
            driver->exposureMode = ExposureMode::Auto; // the camera's own iris
            window->fillTrackLookValues(0);
            const Track &track = window->project.presets[0].tracks[0];
            QCOMPARE(track.keys[0].value[Iris], channelDefault(Iris));
            QCOMPARE(track.keys[0].value[Contrast], channelDefault(Contrast));
            driver->exposureMode = ExposureMode::Manual;
            // NaN marks a point without a value. The first fill left the default there, so the
            // value is taken out again to give the second fill something to do; in Manual it takes
            // the reported 9.
            window->project.presets[0].tracks[0].keys[1].value[Iris] = std::nan("");
            window->fillTrackLookValues(0);
            QCOMPARE(window->project.presets[0].tracks[0].keys[1].value[Iris], 9.0);
        });
    }

    // Aligning reports how many cameras took the timing, which only at their ends, and a
    // lengthened preset.
    void align()
    {
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            Project project;
            const CameraConfig a = namedCamera(Protocol::Simulator, QStringLiteral("Lead"));
            const CameraConfig b = namedCamera(Protocol::Simulator, QStringLiteral("Same"));
            const CameraConfig c = namedCamera(Protocol::Simulator, QStringLiteral("Other"));
            project.cameras = {a, b, c};
            // Lead has three points at 0, 1 and 2 s. Same has three as well and can follow each of
            // them; Other has two, so only its start and end can. Other's last point at 6 s sets
            // the preset's length.
            const Track lead =
                trackOf(a.id, {keyAt(0, {{Pan, 0}}), keyAt(1, {{Pan, 10}}), keyAt(2, {{Pan, 20}})});
            // Pan 3000 has to be reached in one second once the points follow Lead. That is too
            // fast for the camera and forces the longer preset this test needs.
            const Track same = trackOf(
                b.id, {keyAt(0, {{Pan, 0}}), keyAt(3, {{Pan, 3000}}), keyAt(5, {{Pan, 0}})});
            const Track other = trackOf(c.id, {keyAt(0, {{Pan, 0}}), keyAt(6, {{Pan, 5}})});
            project.presets = {presetOf(QStringLiteral("Opening"), {lead, same, other})};
            showProject(window, project);

            // A copy is aligned directly first, so the window's result is compared with the length
            // worked out there and not with a fixed number that depends on camera speeds. If it
            // were not stretched, the last log line would be missing.
            Preset expected = project.presets[0];
            const AlignResult result = expected.alignTo(0, project);
            QVERIFY(result.stretched);
            // Chooses track 0, Lead, as the one whose timing the others take.
            window->timeline->setSelection(0, -1, -1);
            const int lines = int(logLines(window).size());
            window->alignCameras();
            QCOMPARE(logSince(window, lines),
                     (QStringList{"Aligned with Lead: 2 cameras",
                                  "1 of them have another number of points: only start and end "
                                  "match. Use the same number of points to match the curves as "
                                  "well",
                                  QStringLiteral("Not every camera is fast enough: the preset was "
                                                 "made longer for all of them, 6.0 s → %1 s")
                                      .arg(expected.duration(), 0, 'f', 1)}));
            QCOMPARE(window->project.presets[0].duration(), expected.duration());
            // The middle point of Same was at 3 s and Lead's at 1 s. They are compared with each
            // other because the lengthening moves Lead's points too.
            QCOMPARE(window->project.presets[0].tracks[1].keys[1].t,
                     window->project.presets[0].tracks[0].keys[1].t);
            QVERIFY(window->modified);
        });
    }

    void alignNothing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("log");
        QTest::newRow("English") << "en"
                                 << "There is no other camera with two or more points to align";
        QTest::newRow("Japanese") << "ja"
                                  << QString::fromUtf8("点が 2 つ以上あるほかのカメラがないので、"
                                                       "合わせるものがありません");
    }

    void alignNothing()
    {
        QFETCH(QString, language);
        QFETCH(QString, log);
        AppFixture app(language);
        app.runWindow([&](MainWindow *window) {
            // The added camera has a single point, one too few to be aligned, so the chosen track
            // has no partner. The attempt is explained in the log and must not mark the project as
            // modified.
            Project project = twoPointProject();
            const CameraConfig b = namedCamera(Protocol::Simulator, QStringLiteral("Single"));
            project.cameras.append(b);
            project.presets[0].tracks.append(trackOf(b.id, {keyAt(1, {{Pan, 1}})}));
            showProject(window, project);
            window->timeline->setSelection(0, -1, -1);
            const int lines = int(logLines(window).size());
            window->alignCameras();
            QCOMPARE(logSince(window, lines), QStringList{log});
            QVERIFY(!window->modified);
        });
    }

    // Not in preset run mode, while calibrating, while cameras move, or without a chosen track.
    void alignRefused_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("preset run mode") << "runMode";
        QTest::newRow("calibrating") << "calibrating";
        QTest::newRow("no track chosen") << "noTrack";
    }

    // The second track has two points and could be aligned, so an empty log and its last point
    // still at 9 s come from the refusal alone. Each row sets exactly one of the three obstacles.
    void alignRefused()
    {
        QFETCH(QString, when);
        AppFixture app;
        app.runWindow([&](MainWindow *window) {
            Project project = twoPointProject();
            const CameraConfig b = namedCamera(Protocol::Simulator, QStringLiteral("Second"));
            project.cameras.append(b);
            project.presets[0].tracks.append(
                trackOf(b.id, {keyAt(1, {{Pan, 1}}), keyAt(9, {{Pan, 2}})}));
            showProject(window, project);
            window->timeline->setSelection(when == "noTrack" ? -1 : 0, -1, -1);
            window->presetRunMode = when == "runMode";
            window->calibrating = when == "calibrating";
            const int lines = int(logLines(window).size());
            window->alignCameras();
            QCOMPARE(logSince(window, lines), QStringList{});
            QCOMPARE(window->project.presets[0].tracks[1].keys[1].t, 9.0);
            // Both states were set by hand with nothing running behind them, so they are taken
            // back before the window is left.
            window->presetRunMode = false;
            window->calibrating = false;
        });
    }
};

// Provides main() with the application object the widgets need. The moc file is included after it
// because a class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestInclusion)
#include "tst_inclusion.moc"
