/*
 * Pins down what CameraDriver gives the drivers built on it: directions and speed codes, the
 * position cache, the online state, the commands behind modes and looks, limits and neutral
 * values, the adjusting of a camera's configuration, and the factory. Most tests build a
 * RecordingDriver, set its overrides or public fields directly, call one base method and compare
 * the recorded calls or the cached state. A _data function supplies the rows for the test of the
 * same name.
 */
#include "drivers/cameradriver.h"
#include "drivers/manualtime.h"
#include "drivers/sim/simdriver.h"
#include "support/recordingdriver.h"

#include "model/channels.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using kr::test::RecordingDriver;

namespace {

// As an override in a row it keeps the driver's own limit. In the adjustConfig tests it stands for
// a number that was not set. NaN does not equal itself, so a plain comparison would see a
// difference where there is none.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A configuration where one channel has a known first code and table length. Three entries give
// the speeds 10, 20, 30; the tests that use it depend on the number of entries, not on the speeds.
kr::CameraConfig cameraWith(int ch, int minLevel, int entries, bool inverted)
{
    kr::CameraConfig c;
    c.calibration[ch].minLevel = minLevel;
    for (int i = 0; i < entries; ++i)
        c.calibration[ch].speeds << 10.0 * (i + 1);
    c.calibration[ch].inverted = inverted;
    return c;
}

} // namespace

// Qt Test runs each private slot as a test and calls its _data slot first. The drivers are local
// to the test functions, so no row sees state left by another.
class TestCameraDriver : public QObject
{
    Q_OBJECT

private slots:
    void clockRunsForwardAndCanBeReplaced();

    void direction_data();
    void direction();
    void viscaSpeed_data();
    void viscaSpeed();
    void speedStepsCountsTheTable();

    void reportPositionFillsTheCache();
    void setOnlineEmitsOnlyOnChange();
    void rememberWhiteBalanceMode_data();
    void rememberWhiteBalanceMode();

    void applyModes_data();
    void applyModes();
    void applyLook_data();
    void applyLook();
    void limits_data();
    void limits();
    void neutral_data();
    void neutral();
    void zoomSpeedOverloadForwards();

    void adjustConfigReplacesOnlyUnmeasuredMotionChannels();
    void adjustConfigReportsNoChange();
    void adjustConfigOnlySetsUnsupportedFlags();
    void adjustConfigComparesTheStoredForm_data();
    void adjustConfigComparesTheStoredForm();

    void factory_data();
    void factory();
};

void TestCameraDriver::clockRunsForwardAndCanBeReplaced()
{
    const double a = kr::now();
    QVERIFY(a >= 0);
    // Polls until 20 ms have gone by on the program clock, with up to two seconds for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(kr::now() > a + 0.02, 2000);
    {
        // The replacement lasts as long as this object, so the closing brace gives the real clock
        // back.
        kr::testing::ManualTime clock(42.0);
        QCOMPARE(kr::now(), 42.0);
        clock.advance(0.5);
        QCOMPARE(kr::now(), 42.5);
    }
    const double b = kr::now();
    // The real clock has to carry on from a as if the block had not been there.
    QVERIFY(b > a + 0.02);
    QVERIFY(b < a + 60);
}

void TestCameraDriver::direction_data()
{
    // The result is the sign of step, turned round when the channel is inverted: -3 becomes 1 and
    // 24 becomes -1. Zero stays 0 either way, because a stop has no direction to turn.
    QTest::addColumn<int>("ch");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");

    QTest::newRow("stop") << 0 << false << 0 << 0;
    QTest::newRow("stop inverted") << 0 << true << 0 << 0;
    QTest::newRow("positive") << 1 << false << 5 << 1;
    QTest::newRow("negative") << 1 << false << -3 << -1;
    QTest::newRow("negative inverted") << 3 << true << -3 << 1;
    QTest::newRow("positive inverted") << 0 << true << 24 << -1;
}

void TestCameraDriver::direction()
{
    QFETCH(int, ch);
    QFETCH(bool, inverted);
    QFETCH(int, step);
    QFETCH(int, expected);

    RecordingDriver d(cameraWith(ch, 1, 24, inverted));
    QCOMPARE(d.direction(ch, step), expected);
}

void TestCameraDriver::viscaSpeed_data()
{
    // The code is minLevel + |step| - 1, held between the table's first and last code. With codes
    // from 0 and 8 entries, step 3 gives 2, and -9 gives 8, which is cut to 7. Step 0 would fall
    // below the first code and is raised to it.
    QTest::addColumn<int>("minLevel");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");

    QTest::newRow("step 0 is the first code") << 1 << 24 << 0 << 1;
    QTest::newRow("step 1") << 1 << 24 << 1 << 1;
    QTest::newRow("negative top step") << 1 << 24 << -24 << 24;
    QTest::newRow("beyond the table") << 1 << 24 << 30 << 24;
    QTest::newRow("middle, negative") << 1 << 24 << -5 << 5;
    QTest::newRow("codes from 0") << 0 << 8 << 3 << 2;
    QTest::newRow("codes from 0, beyond") << 0 << 8 << -9 << 7;
    // An empty table has no last code to hold the result to, so the answer must stay at minLevel,
    // here 5, and not slip to 4.
    QTest::newRow("empty table") << 5 << 0 << 10 << 5;
    QTest::newRow("one entry") << 5 << 1 << 3 << 5;
    QTest::newRow("two entries") << 0 << 2 << -9 << 1;
}

void TestCameraDriver::viscaSpeed()
{
    QFETCH(int, minLevel);
    QFETCH(int, entries);
    QFETCH(int, step);
    QFETCH(int, expected);

    // The channel is not inverted in these rows: the speed code carries only the size of a step,
    // and direction supplies the sign.
    RecordingDriver d(cameraWith(kr::Tilt, minLevel, entries, false));
    QCOMPARE(d.viscaSpeed(kr::Tilt, step), expected);
}

void TestCameraDriver::speedStepsCountsTheTable()
{
    RecordingDriver d(kr::CameraConfig::defaults(0));
    QCOMPARE(d.speedSteps(kr::Pan), 24);
    QCOMPARE(d.speedSteps(kr::Tilt), 20);
    QCOMPARE(d.speedSteps(kr::Zoom), 8);
    // A channel without a speed table has zero steps.
    QCOMPARE(d.speedSteps(kr::Iris), 0);
    // A calibration that rewrites the configuration changes the count.
    d.config.calibration[kr::Zoom].speeds = {1, 2, 3};
    QCOMPARE(d.speedSteps(kr::Zoom), 3);
}

void TestCameraDriver::reportPositionFillsTheCache()
{
    RecordingDriver d;
    QSignalSpy spy(&d, &kr::CameraDriver::positionReceived);

    // Value and time are different numbers, so a mix-up of the two would show in the cache or in
    // the signal.
    d.reportPosition(kr::Zoom, 1234.5, 17.25);

    QVERIFY(d.known[kr::Zoom]);
    QCOMPARE(d.value[kr::Zoom], 1234.5);
    QCOMPARE(d.sampleTime[kr::Zoom], 17.25);
    // A report for one channel must not make another one known.
    QVERIFY(!d.known[kr::Pan]);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(kr::Zoom));
    QCOMPARE(spy.at(0).at(1).toDouble(), 1234.5);
    QCOMPARE(spy.at(0).at(2).toDouble(), 17.25);
}

void TestCameraDriver::setOnlineEmitsOnlyOnChange()
{
    RecordingDriver d;
    QSignalSpy spy(&d, &kr::CameraDriver::onlineChanged);

    // A new driver is offline, so being told so again is no change and must not signal.
    d.setOnline(false);
    QCOMPARE(spy.count(), 0);
    d.setOnline(true);
    d.setOnline(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(d.online);
    d.setOnline(false);
    d.setOnline(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QVERIFY(!d.online);
}

void TestCameraDriver::rememberWhiteBalanceMode_data()
{
    // Only mode 3 keeps the cached colour temperature. In the other modes the last value says
    // nothing reliable about the picture, so it has to be forgotten.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("temperatureKnown");

    QTest::newRow("unknown") << 0 << false;
    QTest::newRow("auto") << 1 << false;
    QTest::newRow("one push") << 2 << false;
    QTest::newRow("colour temperature") << 3 << true;
    QTest::newRow("manual gains") << 4 << false;
}

void TestCameraDriver::rememberWhiteBalanceMode()
{
    QFETCH(int, mode);
    QFETCH(bool, temperatureKnown);

    RecordingDriver d;
    // Both channels are made known first, as otherwise forgetting could not be told from never
    // having known.
    d.reportPosition(kr::ColorTemp, 5600, 1.0);
    d.reportPosition(kr::RGain, 100, 1.0);

    d.rememberWhiteBalanceMode(mode);

    QCOMPARE(d.whiteBalanceMode, mode);
    QCOMPARE(d.known[kr::ColorTemp], temperatureKnown);
    // The gains stay known in each mode, also outside manual gains.
    QVERIFY(d.known[kr::RGain]);
    // Remembering a mode is bookkeeping and must not send a command.
    QVERIFY(d.calls.isEmpty());
}

void TestCameraDriver::applyModes_data()
{
    // used lists the channels a movement needs, exposure and whiteBalance are the modes asked for,
    // and the two camera columns are what the driver believes is set now. Expected are the calls
    // in the order they must be made.
    QTest::addColumn<QList<int>>("used");
    QTest::addColumn<int>("exposure");
    QTest::addColumn<int>("whiteBalance");
    QTest::addColumn<int>("cameraExposure");
    QTest::addColumn<int>("cameraWhiteBalance");
    QTest::addColumn<QStringList>("expected");

    using L = QList<int>;
    using S = QStringList;
    const QString manual = "setExposureMode(4)";
    const QString irisPriority = "setExposureMode(3)";

    QTest::newRow("nothing used") << L{kr::Pan, kr::Tilt, kr::Zoom} << 0 << 0 << 0 << 0 << S{};
    QTest::newRow("focus takes manual focus")
        << L{kr::Focus} << 0 << 0 << 0 << 0 << S{"setManualFocus(true)"};
    // With exposure 0, as with 5 in the shutter row, the channels decide. Gain and shutter need
    // manual, mode 4, and it is sent only if the camera is in another mode.
    QTest::newRow("gain asks manual") << L{kr::Gain} << 0 << 0 << 3 << 0 << S{manual};
    QTest::newRow("gain, already manual") << L{kr::Gain} << 0 << 0 << 4 << 0 << S{};
    QTest::newRow("shutter, reported other mode")
        << L{kr::Shutter} << 5 << 0 << 1 << 0 << S{manual};
    // Iris alone would settle for mode 3, but gain works only in manual, so one command for mode 4
    // covers both.
    QTest::newRow("gain wins over iris") << L{kr::Iris, kr::Gain} << 0 << 0 << 3 << 0 << S{manual};
    QTest::newRow("iris asks iris priority") << L{kr::Iris} << 0 << 0 << 1 << 0 << S{irisPriority};
    // Unlike manual for gain, iris priority is sent again even when the camera is already in it.
    // Manual is left alone in the next row, because the iris can be set there too.
    QTest::newRow("iris, already iris priority")
        << L{kr::Iris} << 0 << 0 << 3 << 0 << S{irisPriority};
    QTest::newRow("iris, manual stays") << L{kr::Iris} << 0 << 0 << 4 << 0 << S{};
    // The gain limit takes away the exception for manual: with it in use, a camera in mode 4 is
    // moved to 3. By itself, as in the next row, it asks for nothing.
    QTest::newRow("iris and gain limit leave manual")
        << L{kr::Iris, kr::GainLimit} << 5 << 0 << 4 << 0 << S{irisPriority};
    QTest::newRow("gain limit alone") << L{kr::GainLimit} << 0 << 0 << 4 << 0 << S{};
    // A named mode overrules the channels. The iris would ask for 3, yet 2 is sent, and gain does
    // not force manual when 2 was named and is already set.
    QTest::newRow("named mode differs")
        << L{kr::Iris} << 2 << 0 << 3 << 0 << S{"setExposureMode(2)"};
    QTest::newRow("named mode already set") << L{kr::Gain} << 2 << 0 << 2 << 0 << S{};
    QTest::newRow("named auto") << L{} << 1 << 0 << 4 << 0 << S{"setExposureMode(1)"};
    // A mode number that does not exist is ignored and not passed on to the camera.
    QTest::newRow("mode out of range") << L{} << 7 << 0 << 1 << 0 << S{};
    // A gain channel asks for mode 4 whatever mode was named, and even when the camera is believed
    // to be there already.
    QTest::newRow("R gain always asks manual gains")
        << L{kr::RGain} << 0 << 3 << 0 << 4 << S{"setWhiteBalanceMode(4)"};
    QTest::newRow("B gain under auto")
        << L{kr::BGain} << 1 << 1 << 1 << 1 << S{"setWhiteBalanceMode(4)"};
    QTest::newRow("auto white balance") << L{} << 0 << 1 << 0 << 3 << S{"setWhiteBalanceMode(1)"};
    QTest::newRow("auto white balance already") << L{} << 0 << 1 << 0 << 1 << S{};
    // Without gain channels only auto, mode 1, is sent. Modes 2, 3 and 4 by themselves leave the
    // camera as it is.
    QTest::newRow("temperature mode is not sent") << L{kr::ColorTemp} << 0 << 3 << 0 << 1 << S{};
    QTest::newRow("one push is not sent") << L{} << 0 << 2 << 0 << 1 << S{};
    QTest::newRow("manual gains without gains") << L{} << 0 << 4 << 0 << 1 << S{};
    // Focus comes first, then exposure, then white balance. The lists are compared in order, so
    // swapping two commands fails this row.
    QTest::newRow("all three, in order")
        << L{kr::Focus, kr::Shutter, kr::BGain} << 0 << 0 << 3 << 1
        << S{"setManualFocus(true)", manual, "setWhiteBalanceMode(4)"};
}

void TestCameraDriver::applyModes()
{
    QFETCH(QList<int>, used);
    QFETCH(int, exposure);
    QFETCH(int, whiteBalance);
    QFETCH(int, cameraExposure);
    QFETCH(int, cameraWhiteBalance);
    QFETCH(QStringList, expected);

    RecordingDriver d;
    // The fields are written directly, so that setting the scene records no call of its own.
    d.exposureMode = cameraExposure;
    d.whiteBalanceMode = cameraWhiteBalance;
    kr::ChannelFlags flags{};
    for (int ch : used)
        flags[ch] = true;

    d.applyModes(flags, exposure, whiteBalance);

    QCOMPARE(d.calls, expected);
}

void TestCameraDriver::applyLook_data()
{
    // The two limit columns replace the driver's limits for that channel, and NaN keeps them. An
    // empty list means that nothing may be sent.
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("markedUnsupported");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QStringList>("expected");

    using S = QStringList;
    QTest::newRow("iris rounds") << int(kr::Iris) << 7.6 << false << NaN << NaN << S{"setIris(8)"};
    // The iris goes to setIris rounded but unlimited: 25 passes although the base maximum is 17.
    QTest::newRow("iris is not clamped")
        << int(kr::Iris) << 25.0 << false << NaN << NaN << S{"setIris(25)"};
    // Halves go away from zero, so -2.5 becomes -3, not -2.
    QTest::newRow("iris half away from zero")
        << int(kr::Iris) << -2.5 << false << NaN << NaN << S{"setIris(-3)"};
    QTest::newRow("temperature above maximum")
        << int(kr::ColorTemp) << 8000.0 << false << NaN << NaN << S{"setLook(5, 7100)"};
    QTest::newRow("temperature below minimum")
        << int(kr::ColorTemp) << 2000.0 << false << NaN << NaN << S{"setLook(5, 2400)"};
    // The value is brought to the channel's step before it is sent, so 5604 goes out as 5600.
    QTest::newRow("temperature to its step")
        << int(kr::ColorTemp) << 5604.0 << false << NaN << NaN << S{"setLook(5, 5600)"};
    // Rounding comes before the limits, so the result cannot be rounded back out of the range: 44
    // ends at the minimum of 60.
    QTest::newRow("saturation rounded then raised")
        << int(kr::Saturation) << 44.0 << false << NaN << NaN << S{"setLook(8, 60)"};
    QTest::newRow("brightness") << int(kr::Brightness) << 50.0 << false << NaN << NaN
                                << S{"setLook(9, 14)"};
    QTest::newRow("gain to the driver's maximum")
        << int(kr::Gain) << 30.0 << false << NaN << NaN << S{"setLook(11, 15)"};
    QTest::newRow("shutter") << int(kr::Shutter) << 16.4 << false << NaN << NaN
                             << S{"setLook(12, 16)"};
    QTest::newRow("hue") << int(kr::Hue) << 20.0 << false << NaN << NaN << S{"setLook(14, 14)"};
    QTest::newRow("wdr to the table")
        << int(kr::Wdr) << 9.0 << false << NaN << NaN << S{"setLook(16, 8)"};
    QTest::newRow("inside") << int(kr::RGain) << 99.4 << false << NaN << NaN << S{"setLook(6, 99)"};
    // With the minimum above the maximum, the maximum is tested first and settles it: 7 exceeds 5
    // and becomes 5. In the next row 3 does not exceed 5, so it is raised to 10. std::clamp is
    // undefined for such limits.
    QTest::newRow("crossed limits, above")
        << int(kr::Contrast) << 7.0 << false << 10.0 << 5.0 << S{"setLook(10, 5)"};
    QTest::newRow("crossed limits, below")
        << int(kr::Contrast) << 3.0 << false << 10.0 << 5.0 << S{"setLook(10, 10)"};
    QTest::newRow("unsupported picture channel")
        << int(kr::ColorTemp) << 5600.0 << true << NaN << NaN << S{};
    QTest::newRow("unsupported iris") << int(kr::Iris) << 5.0 << true << NaN << NaN << S{};
    // Motion channels have their own commands, so a look value for one is dropped.
    QTest::newRow("motion channel") << int(kr::Zoom) << 500.0 << false << NaN << NaN << S{};
    // 17 and -1 lie just outside the channel range of 0 to 16 and must be ignored without touching
    // a table.
    QTest::newRow("no such channel") << 17 << 5.0 << false << NaN << NaN << S{};
    QTest::newRow("negative channel") << -1 << 5.0 << false << NaN << NaN << S{};
}

void TestCameraDriver::applyLook()
{
    QFETCH(int, ch);
    QFETCH(double, value);
    QFETCH(bool, markedUnsupported);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(QStringList, expected);

    RecordingDriver d;
    // The override arrays have 17 entries, so the rows with an invalid channel must skip this
    // set-up.
    if (ch >= 0 && ch < 17) {
        d.config.unsupported[ch] = markedUnsupported;
        d.minimumOverride[ch] = minimum;
        d.maximumOverride[ch] = maximum;
        // Only the configuration's flag decides; what the driver would answer does not.
        d.lacks[ch] = !markedUnsupported;
    }

    d.applyLook(ch, value);

    QCOMPARE(d.calls, expected);
}

void TestCameraDriver::limits_data()
{
    // The base class's own ranges, which hold as long as a driver neither overrides them nor
    // changes irisMax or gainMax.
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("iris") << int(kr::Iris) << 0.0 << 17.0;
    QTest::newRow("colour temperature") << int(kr::ColorTemp) << 2400.0 << 7100.0;
    QTest::newRow("R gain") << int(kr::RGain) << 0.0 << 255.0;
    QTest::newRow("saturation") << int(kr::Saturation) << 60.0 << 200.0;
    QTest::newRow("brightness") << int(kr::Brightness) << 0.0 << 14.0;
    QTest::newRow("contrast") << int(kr::Contrast) << 0.0 << 14.0;
    QTest::newRow("gain") << int(kr::Gain) << 0.0 << 15.0;
    QTest::newRow("shutter") << int(kr::Shutter) << 0.0 << 16.0;
    QTest::newRow("gain limit") << int(kr::GainLimit) << 0.0 << 15.0;
    QTest::newRow("hue") << int(kr::Hue) << 0.0 << 14.0;
    QTest::newRow("wdr") << int(kr::Wdr) << 0.0 << 8.0;
}

void TestCameraDriver::limits()
{
    QFETCH(int, ch);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    RecordingDriver d;
    QCOMPARE(d.minimum(ch), minimum);
    QCOMPARE(d.maximum(ch), maximum);
    QVERIFY(!d.unsupported(ch));

    // The iris and gain tops follow the members a driver sets for its model.
    d.irisMax = 12;
    // One top is lowered, 17 to 12, and the other raised, 15 to 20, so the members must be read
    // afresh on each call and not merely narrow a fixed range.
    d.gainMax = 20;
    // The gain limit has the same range as gain, 0 to 15, but must not follow gainMax; it is
    // checked in the last branch with the other channels.
    if (ch == kr::Iris)
        QCOMPARE(d.maximum(ch), 12.0);
    else if (ch == kr::Gain)
        QCOMPARE(d.maximum(ch), 20.0);
    else
        QCOMPARE(d.maximum(ch), maximum);
}

void TestCameraDriver::neutral_data()
{
    // The neutral value is the channel's default held within the driver's limits, which a row can
    // replace.
    QTest::addColumn<int>("ch");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("expected");

    QTest::newRow("colour temperature") << int(kr::ColorTemp) << NaN << NaN << 5600.0;
    QTest::newRow("iris") << int(kr::Iris) << NaN << NaN << 8.0;
    QTest::newRow("saturation") << int(kr::Saturation) << NaN << NaN << 100.0;
    QTest::newRow("gain") << int(kr::Gain) << NaN << NaN << 0.0;
    QTest::newRow("shutter") << int(kr::Shutter) << NaN << NaN << 5.0;
    // The default of 8 does not fit below a top of 5, so the top is the answer.
    QTest::newRow("iris above a small top") << int(kr::Iris) << NaN << 5.0 << 5.0;
    QTest::newRow("temperature below a high bottom")
        << int(kr::ColorTemp) << 6000.0 << NaN << 6000.0;
    QTest::newRow("crossed limits, default above") << int(kr::Contrast) << 2.0 << 5.0 << 5.0;
    // The contrast default lies above 6 but not above 8. A maximum of 6 therefore cuts it and ends
    // there, while with a maximum of 8 it passes and is then raised to the minimum of 9. This is
    // the order applyLook uses as well.
    QTest::newRow("crossed limits, maximum wins") << int(kr::Contrast) << 9.0 << 6.0 << 6.0;
    QTest::newRow("crossed limits, default below") << int(kr::Contrast) << 9.0 << 8.0 << 9.0;
}

void TestCameraDriver::neutral()
{
    QFETCH(int, ch);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, expected);

    RecordingDriver d;
    d.minimumOverride[ch] = minimum;
    d.maximumOverride[ch] = maximum;
    QCOMPARE(d.neutral(ch), expected);
    QVERIFY(d.calls.isEmpty());
}

void TestCameraDriver::zoomSpeedOverloadForwards()
{
    RecordingDriver d;
    // The call goes through the base class, whose two-argument form has to drop the speed of 3 and
    // reach the one-argument override.
    kr::CameraDriver &base = d;
    base.gotoZoom(512.0, 3);
    QCOMPARE(d.calls, QStringList{"gotoZoom(512)"});
}

void TestCameraDriver::adjustConfigReplacesOnlyUnmeasuredMotionChannels()
{
    RecordingDriver d(kr::CameraConfig::defaults(0));
    // Writes one channel more than adjustConfig may take over, so a copied iris would show. The
    // ranges grow with the channel number, so values landing on the wrong channel would show too.
    d.modelDefaults = [](kr::CameraConfig &c) {
        for (int ch = kr::Pan; ch <= kr::Iris; ++ch) {
            c.calibration[ch] = kr::ChannelCalibration::geometric(3, 4, 1, 8);
            c.rangeMin[ch] = -10 * (ch + 1);
            c.rangeMax[ch] = 10 * (ch + 1);
        }
    };

    // Built for another protocol than the driver's own configuration, so that the two can be told
    // apart.
    kr::CameraConfig camera = kr::CameraConfig::defaults(1);
    camera.name = "Stage left";
    kr::ChannelCalibration tilt = kr::ChannelCalibration::geometric(1, 5, 2, 50);
    // Measured values come from the real camera and must win over the model's table.
    tilt.measured = true;
    tilt.delay = 0.2;
    camera.calibration[kr::Tilt] = tilt;
    const kr::CameraConfig original = camera;

    QVERIFY(d.adjustConfig(camera));

    const kr::ChannelCalibration model = kr::ChannelCalibration::geometric(3, 4, 1, 8);
    // Tilt is left out because it is marked as measured.
    for (int ch : {kr::Pan, kr::Zoom, kr::Focus}) {
        QCOMPARE(camera.calibration[ch], model);
        QCOMPARE(camera.rangeMin[ch], -10.0 * (ch + 1));
        QCOMPARE(camera.rangeMax[ch], 10.0 * (ch + 1));
    }
    // Measured channels, the iris and everything else stay as they were.
    QCOMPARE(camera.calibration[kr::Tilt], tilt);
    QCOMPARE(camera.rangeMin[kr::Tilt], original.rangeMin[kr::Tilt]);
    QCOMPARE(camera.rangeMax[kr::Tilt], original.rangeMax[kr::Tilt]);
    QCOMPARE(camera.calibration[kr::Iris], original.calibration[kr::Iris]);
    QCOMPARE(camera.rangeMax[kr::Iris], original.rangeMax[kr::Iris]);
    QCOMPARE(camera.name, QString("Stage left"));
    QCOMPARE(camera.id, original.id);
    // The driver's own copy is not the one adjusted.
    QCOMPARE(d.config.calibration[kr::Pan], kr::CameraConfig::defaults(0).calibration[kr::Pan]);
}

void TestCameraDriver::adjustConfigReportsNoChange()
{
    RecordingDriver d;
    kr::CameraConfig camera = kr::CameraConfig::defaults(0);
    // An unset range must not count as a change, though NaN != NaN would make a plain comparison
    // say so.
    camera.rangeMax[kr::Zoom] = std::numeric_limits<double>::quiet_NaN();

    // No model recognised: the copy keeps the camera's own values.
    QVERIFY(!d.adjustConfig(camera));

    // A model that only differs on measured channels and the iris changes nothing either.
    for (int ch = kr::Pan; ch <= kr::Focus; ++ch)
        camera.calibration[ch].measured = true;
    // Taken after the flags are set, so that the comparison below covers only what adjustConfig
    // does.
    const kr::CameraConfig before = camera;
    d.modelDefaults = [](kr::CameraConfig &c) {
        for (int ch = kr::Pan; ch <= kr::Iris; ++ch) {
            c.calibration[ch].speeds = {1, 2};
            c.rangeMax[ch] = 5;
        }
    };
    QVERIFY(!d.adjustConfig(camera));
    for (int ch = kr::Pan; ch <= kr::Iris; ++ch) {
        QCOMPARE(camera.calibration[ch], before.calibration[ch]);
        QCOMPARE(camera.rangeMin[ch], before.rangeMin[ch]);
    }
    // The model's 5 must not have replaced the unset value on a measured channel.
    QVERIFY(std::isnan(camera.rangeMax[kr::Zoom]));
}

void TestCameraDriver::adjustConfigOnlySetsUnsupportedFlags()
{
    RecordingDriver d;
    kr::CameraConfig camera = kr::CameraConfig::defaults(0);
    // The driver does support this channel, yet the flag in the camera has to survive.
    camera.unsupported[kr::Hue] = true;

    // A flag that is already set is no change, and flags are never cleared.
    QVERIFY(!d.adjustConfig(camera));
    QVERIFY(camera.unsupported[kr::Hue]);

    d.lacks[kr::Wdr] = true;
    QVERIFY(d.adjustConfig(camera));
    QVERIFY(camera.unsupported[kr::Wdr]);
    QVERIFY(camera.unsupported[kr::Hue]);
    for (int ch = 0; ch < kr::ChannelCount; ++ch) {
        // No flag but these two may be set; the message names the channel that breaks this.
        if (ch != kr::Wdr && ch != kr::Hue)
            QVERIFY2(!camera.unsupported[ch], kr::channelKey(ch));
    }
    // A second run finds the flag already set and reports no change, so adjusting again is
    // harmless.
    QVERIFY(!d.adjustConfig(camera));
}

void TestCameraDriver::adjustConfigComparesTheStoredForm_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("changed");

    QTest::newRow("same tables") << "same" << false;
    // JSON has no number for NaN or infinity, so exchanging one for the other leaves the stored
    // form as it was.
    QTest::newRow("infinite range over an unset one") << "infinite range" << false;
    QTest::newRow("infinite speed over an unset one") << "infinite speed" << false;
    QTest::newRow("one speed differs") << "speed" << true;
    QTest::newRow("delay differs") << "delay" << true;
    QTest::newRow("only fields it does not copy") << "name and iris" << false;
    QTest::newRow("a channel the driver lacks") << "lacks" << true;
}

void TestCameraDriver::adjustConfigComparesTheStoredForm()
{
    QFETCH(QString, model);
    QFETCH(bool, changed);

    kr::CameraConfig camera = kr::CameraConfig::defaults(0);
    // NaN sits exactly where the two infinity rows write, which makes them replace one unstorable
    // number by another.
    camera.rangeMax[kr::Focus] = NaN;
    camera.calibration[kr::Zoom].speeds[3] = NaN;
    // This NaN lies in a part that adjustConfig does not copy. It is there in each row and must
    // not by itself turn the answer to true.
    camera.quick.append({3, "Desk", 10, 20, 30, NaN});
    const kr::CameraConfig before = camera;

    RecordingDriver d;
    if (model == "lacks")
        d.lacks[kr::Sharpness] = true;
    // Changes one detail of the configuration it is given. For "same" and "lacks" no branch
    // applies and nothing is written; "lacks" works through the driver's array instead.
    d.modelDefaults = [model](kr::CameraConfig &c) {
        if (model == "infinite range")
            c.rangeMax[kr::Focus] = std::numeric_limits<double>::infinity();
        else if (model == "infinite speed")
            c.calibration[kr::Zoom].speeds[3] = -std::numeric_limits<double>::infinity();
        else if (model == "speed")
            c.calibration[kr::Pan].speeds[0] += 0.5;
        else if (model == "delay")
            c.calibration[kr::Tilt].delay = 0.1;
        else if (model == "name and iris") {
            // These are written but not taken over, so the answer has to stay false.
            c.name = "Model name";
            c.rangeMax[kr::Iris] = 25;
            c.calibration[kr::Iris].speeds = {1};
        }
    };

    QCOMPARE(d.adjustConfig(camera), changed);
    // The answer is whether the project file would now store the camera differently.
    QCOMPARE(camera.toJson() != before.toJson(), changed);
}

void TestCameraDriver::factory_data()
{
    // className is the full name from the meta object, namespace included; an empty one means that
    // create must return null.
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("className");

    QTest::newRow("VISCA over UDP") << 0 << QByteArray("kr::ViscaDriver");
    QTest::newRow("IP VISCA") << 1 << QByteArray("kr::ViscaDriver");
    QTest::newRow("simulator") << 2 << QByteArray("kr::SimDriver");
    QTest::newRow("Panasonic AW-UE4") << 3 << QByteArray("kr::PanasonicDriver");
    QTest::newRow("Panasonic PTZ") << 4 << QByteArray("kr::PanasonicPtzDriver");
    QTest::newRow("unknown protocol") << 7 << QByteArray();
    // 5 is the first number past the known protocols and -1 the one just below them.
    QTest::newRow("next protocol") << 5 << QByteArray();
    QTest::newRow("negative protocol") << -1 << QByteArray();
}

void TestCameraDriver::factory()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, className);

    // Each row starts from the same defaults and changes only the protocol, so that number alone
    // must pick the class.
    kr::CameraConfig config = kr::CameraConfig::defaults(2);
    config.protocol = protocol;
    config.name = "Made";
    // As the parent it deletes the driver when the function ends, also when a failed check returns
    // early.
    QObject owner;
    kr::CameraDriver *d = kr::CameraDriver::create(config, &owner);
    if (className.isEmpty()) {
        QVERIFY(d == nullptr);
        return;
    }
    QVERIFY(d != nullptr);
    QCOMPARE(QByteArray(d->metaObject()->className()), className);
    QCOMPARE(d->parent(), &owner);
    QCOMPARE(d->config.name, QString("Made"));
    QCOMPARE(d->config.id, config.id);
    // Made, not opened.
    QVERIFY(!d->online);
    // Only the simulator has a running state to ask for; for the other classes the cast gives null
    // and the check is skipped.
    if (auto *sim = qobject_cast<kr::SimDriver *>(d))
        QVERIFY(!sim->running());
}

// Runs the tests under a QCoreApplication, which gives timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestCameraDriver)
#include "tst_cameradriver.moc"
