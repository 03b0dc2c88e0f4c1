/*
 * Checks how a Track gives channel values and velocities at a time, and how a camera's speed
 * tables turn planned moves into limits, steps and view angles. Slots ending in _data fill the
 * rows that the slot of the same name fetches, and that slot runs once per row. The sampling tests
 * share one three-key track and compare its pan with a reference worked out apart from Track. The
 * speed tests build two-key tracks and feed them to segmentTooFast, maxSegmentDuration and
 * peakSpeed with a CameraConfig. The last tests drive SpeedQuantizer, which carries a remainder
 * from call to call when dithering, so there the order of calls matters.
 */
#include "model/project.h"
#include "model/speedsteps.h"
#include "support/curvereference.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace kr;

namespace {

// NaN marks a channel that a key leaves without a value. It compares unequal even to itself, so
// the tests ask std::isnan instead of using ==.
const double unset = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

using curveref::eased;

// The sampling tests use the first two curves, whose uneven shape would show a swapped segment or
// direction. The other two have known peak slopes, 1 and 2, so peak speeds can be worked out by
// hand.
const Curve operatorCurve{0.4, 0, 0.2, 1};
const Curve quickStart{0.15, 0.3, 0.25, 1};
const Curve linear{0, 0, 1, 1};
const Curve softBoth{0.5, 0, 0.5, 1}; // peak slope 2 at the middle

// Sets pan and tilt only. The tests rely on the remaining channels of a new Key being NaN, for
// example when they expect iris to stay unset.
Key key(double t, double pan, double tilt = unset)
{
    Key k;
    k.t = t;
    k.value[Pan] = pan;
    k.value[Tilt] = tilt;
    return k;
}

// Keys at 1, 3 and 7 s; pan 0, 100, -50; tilt 10, unset, 30; zoom 5 throughout.
Track fixture()
{
    Track t;
    t.insertKey(key(1, 0, 10));
    t.insertKey(key(3, 100));
    t.insertKey(key(7, -50, 30));
    for (Key &k : t.keys)
        k.value[Zoom] = 5;
    // segments[i] runs from keys[i] to keys[i + 1], so these entries exist only once the keys are
    // in: three keys give two segments.
    t.segments[0].curve[Pan] = operatorCurve;
    t.segments[1].curve[Pan] = quickStart;
    return t;
}

// Expected pan at one moment: the position, and its rate of change per second.
struct Reference
{
    double value;
    double velocity;
};

// Works out pan from the fixture's numbers alone, without calling Track, so that a mistake in
// sampling cannot hide in the expected value. The spans must be kept in step with fixture(): at t
// = 2 the first one gives u = 0.5 and a value of 100 * eased(0.5).
Reference referencePan(double t)
{
    struct Span
    {
        double t0, t1, a, b;
        Curve c;
    };
    const Span spans[] = {{1, 3, 0, 100, operatorCurve}, {3, 7, 100, -50, quickStart}};
    // On the end keys themselves the pan already counts as at rest, hence <= and >=.
    if (t <= 1)
        return {0, 0};
    if (t >= 7)
        return {-50, 0};
    // The inner key belongs to the segment that ends there. At t = 3 the value is 100 from either
    // side, but the slopes of the two curves need not agree, so the choice decides the expected
    // velocity.
    const Span &s = t <= 3 ? spans[0] : spans[1];
    const double dt = s.t1 - s.t0;
    const double u = (t - s.t0) / dt;
    const double h = 1e-6;
    // Central difference: the slope is measured across 2 * h around u, which is close enough for
    // the 1e-3 tolerance used on velocities.
    const double slope = (eased(s.c, u + h) - eased(s.c, u - h)) / (2 * h);
    // The slope is per unit of u, so it is scaled by change over duration to get units per second:
    // 100 / 2 = 50 in the first span, -150 / 4 = -37.5 in the second.
    return {s.a + eased(s.c, u) * (s.b - s.a), slope * (s.b - s.a) / dt};
}

// Replaces the whole pan calibration, so nothing from the protocol's defaults but the given speeds
// takes part. The other channels keep their defaults.
CameraConfig panCamera(int protocol, const QList<double> &speeds)
{
    CameraConfig c = CameraConfig::defaults(protocol);
    c.calibration[Pan] = ChannelCalibration();
    c.calibration[Pan].speeds = speeds;
    return c;
}

// One segment from pan 0 at time 0. With dt = 0 both keys share a time, and the tests count on
// insertKey keeping both of them.
Track panMove(double dt, double change, const Curve &curve = linear)
{
    Track t;
    t.insertKey(key(0, 0));
    t.insertKey(key(dt, change));
    t.segments[0].curve[Pan] = curve;
    return t;
}

} // namespace

// Lets the speed lists travel as a column type of the data tables. The macro specialises a Qt
// template, so it has to stand at global scope.
Q_DECLARE_METATYPE(QList<double>)

class TestSampling : public QObject
{
    Q_OBJECT

private slots:
    // The times fall before the first key, on each key, close to the keys, well inside both
    // segments, and past the end.
    void sampleAgainstReference_data()
    {
        QTest::addColumn<double>("t");
        for (double t : {-3.0, 0.0, 1.0, 1.01, 1.5, 2.0, 2.999, 3.0, 3.2, 4.5, 6.9, 7.0, 9.0})
            QTest::newRow(qPrintable(QString::number(t))) << t;
    }

    void sampleAgainstReference()
    {
        QFETCH(double, t);
        const Track track = fixture();
        double values[ChannelCount], velocities[ChannelCount];
        track.sample(t, values, velocities);
        const Reference ref = referencePan(t);
        QVERIFY2(std::fabs(values[Pan] - ref.value) < 1e-6,
                 qPrintable(QString("%1 vs %2").arg(values[Pan]).arg(ref.value)));
        // The tolerance is relative above 1 unit per second and absolute below, because the
        // reference velocity is itself a numeric estimate.
        QVERIFY2(std::fabs(velocities[Pan] - ref.velocity) <
                     1e-3 * std::max(1.0, std::fabs(ref.velocity)),
                 qPrintable(QString("%1 vs %2").arg(velocities[Pan]).arg(ref.velocity)));
        QCOMPARE(values[Zoom], 5.0);
        QCOMPARE(velocities[Zoom], 0.0);
        // Tilt is unset at the middle key: NaN inside both segments, set at and beyond the ends.
        if (t <= 1)
            QCOMPARE(values[Tilt], 10.0);
        else if (t >= 7)
            QCOMPARE(values[Tilt], 30.0);
        else
            QVERIFY(std::isnan(values[Tilt]));
        // No key sets iris, so it stays NaN at all times, even where the track holds an end key.
        QVERIFY(std::isnan(values[Iris]));
        // Velocity is 0 and not NaN even where the tilt value is NaN, so a caller can use it
        // without a check.
        QCOMPARE(velocities[Tilt], 0.0);
        const ChannelValues v = track.valueAt(t);
        QCOMPARE(v[Pan], values[Pan]);
    }

    // sampleKeys leaves a velocity untouched where it has nothing to interpolate: outside the
    // keys, or when a channel is unset at one end of the segment. The 42 put in beforehand shows
    // which entries were written. Callers therefore have to fill the array first, while sample
    // gives 0 in those places.
    void sampleKeysWritesVelocityOnlyWhenInterpolating()
    {
        const Track track = fixture();
        double values[ChannelCount], velocities[ChannelCount];
        for (double t : {0.0, 2.0, 8.0}) {
            std::fill(velocities, velocities + ChannelCount, 42.0);
            track.sampleKeys(t, values, velocities);
            QCOMPARE(velocities[Tilt], 42.0);
            if (t == 2.0)
                QVERIFY(std::fabs(velocities[Pan] - referencePan(2).velocity) < 1e-3);
            else
                QCOMPARE(velocities[Pan], 42.0);
        }
    }

    // Without keys each channel reads 0, not NaN. A single key holds at all times, and its unset
    // channels stay NaN.
    void sampleFewKeys()
    {
        Track none;
        ChannelValues v = none.valueAt(3);
        for (double x : v)
            QCOMPARE(x, 0.0);
        Track one;
        one.insertKey(key(2, 40, 3));
        for (double t : {-1.0, 2.0, 100.0}) {
            v = one.valueAt(t);
            QCOMPARE(v[Pan], 40.0);
            QCOMPARE(v[Tilt], 3.0);
            QVERIFY(std::isnan(v[Zoom]));
        }
        Track close;
        close.insertKey(key(1, 0));
        // Keys this close count as having no time between them: halfway, the later key's 10 is
        // expected with no velocity, not the 5 that interpolation would give.
        close.insertKey(key(1 + 1e-10, 10));
        double values[ChannelCount], velocities[ChannelCount];
        close.sample(1 + 0.5e-10, values, velocities);
        QCOMPARE(values[Pan], 10.0);
        QCOMPARE(velocities[Pan], 0.0);
    }

    // Rows follow the points set in automation(). Values run straight between points: at 2.5,
    // halfway from 20 to 16, the result is 18. Before the first and after the last point the end
    // value holds.
    void automation_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("before") << 0.0 << 10.0;
        QTest::newRow("on first") << 1.0 << 10.0;
        QTest::newRow("between") << 1.5 << 15.0;
        QTest::newRow("on inner") << 2.0 << 20.0;
        QTest::newRow("after inner") << 2.5 << 18.0;
        // The points at 3 and 3 + 5e-10 are too close to interpolate, so the later one's 40
        // applies; a straight line would give 25.6 here.
        QTest::newRow("between close twins") << 3.0 + 2e-10 << 40.0;
        QTest::newRow("after twins") << 3.5 << 30.0;
        QTest::newRow("last") << 4.0 << 20.0;
        QTest::newRow("after") << 9.0 << 20.0;
    }

    void automation()
    {
        QFETCH(double, t);
        QFETCH(double, value);
        Track track = fixture();
        track.enabled[Gain] = false; // automation plays whether or not the channel is on
        track.automation[Gain] = {{1, 10}, {2, 20}, {3, 16}, {3 + 5e-10, 40}, {4, 20}};
        // A key value far from the automation's range, so that a result taken from the keys by
        // mistake would stand out.
        for (Key &k : track.keys)
            k.value[Gain] = 99;
        double values[ChannelCount], velocities[ChannelCount];
        track.sample(t, values, velocities);
        QVERIFY2(std::fabs(values[Gain] - value) < 1e-6, qPrintable(QString::number(values[Gain])));
        // Automated channels report no velocity, even between points where the value is changing.
        QCOMPARE(velocities[Gain], 0.0);
        QCOMPARE(track.valueAt(t)[Gain], values[Gain]);
        // Keys still drive the other channels; sampleKeys alone ignores automation.
        QVERIFY(std::fabs(values[Pan] - referencePan(t).value) < 1e-6);
        track.sampleKeys(t, values, velocities);
        QCOMPARE(values[Gain], 99.0);
    }

    // Peak speed is change over duration times the curve's steepest slope. The soft row gives 100
    // / 2 * 2 = 100, while the linear row gives 40 / 2 = 20. The result carries no sign, and a
    // change of 1e-10 counts as none.
    void peakSpeed_data()
    {
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("curve"); // 0 linear, 1 soft both ends
        QTest::addColumn<double>("peak");
        QTest::newRow("linear") << 2.0 << 10.0 << 50.0 << 0 << 20.0;
        QTest::newRow("linear down") << 4.0 << 50.0 << 10.0 << 0 << 10.0;
        QTest::newRow("soft") << 2.0 << 0.0 << 100.0 << 1 << 100.0;
        QTest::newRow("no change") << 2.0 << 7.0 << 7.0 << 1 << 0.0;
        QTest::newRow("tiny change") << 2.0 << 7.0 << 7.0 + 1e-10 << 1 << 0.0;
        // A change with no time for it is infinitely fast, but no change in no time is 0, so 0 / 0
        // must not leak out as NaN.
        QTest::newRow("change in no time") << 0.0 << 0.0 << 5.0 << 0 << infinity;
        QTest::newRow("change in almost no time") << 1e-10 << 0.0 << 5.0 << 0 << infinity;
        QTest::newRow("nothing in no time") << 0.0 << 5.0 << 5.0 << 0 << 0.0;
        QTest::newRow("unset") << 2.0 << unset << 5.0 << 0 << unset;
    }

    void peakSpeed()
    {
        QFETCH(double, dt);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, curve);
        QFETCH(double, peak);
        Track t;
        t.insertKey(key(1, from));
        t.insertKey(key(1 + dt, to));
        t.segments[0].curve[Pan] = curve == 0 ? linear : softBoth;
        const double p = t.peakSpeed(0, Pan);
        // NaN and infinity need their own checks, since a difference with either can never be
        // below a tolerance.
        if (std::isnan(peak))
            QVERIFY(std::isnan(p));
        else if (std::isinf(peak))
            QVERIFY(std::isinf(p) && p > 0);
        else
            QVERIFY2(std::fabs(p - peak) < 1e-6 * std::max(1.0, peak),
                     qPrintable(QString::number(p)));
        // Two keys make one segment, so 1 and -1 lie outside the track and give 0.
        QCOMPARE(t.peakSpeed(1, Pan), 0.0);
        QCOMPARE(t.peakSpeed(-1, Pan), 0.0);
    }

    // The plain rows allow a little over the top speed of 100: 100.05 passes and 100.2 does not. A
    // positive byPosition takes the place of the table's top speed, whether lower (60 against 50)
    // or higher (400 against 500).
    void tooFast_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<double>("byPosition");
        QTest::addColumn<double>("dt");
        QTest::addColumn<double>("change");
        QTest::addColumn<bool>("tooFast");
        const QList<double> table{10, 100};
        QTest::newRow("just within margin") << 0 << table << 0.0 << 1.0 << 100.05 << false;
        QTest::newRow("exactly top") << 0 << table << 0.0 << 2.0 << 200.0 << false;
        QTest::newRow("beyond margin") << 0 << table << 0.0 << 1.0 << 100.2 << true;
        QTest::newRow("backwards beyond") << 4 << table << 0.0 << 1.0 << -100.2 << true;
        QTest::newRow("by position wins") << 0 << table << 50.0 << 1.0 << 60.0 << true;
        QTest::newRow("by position high") << 1 << table << 500.0 << 1.0 << 400.0 << false;
        // With an empty speed table nothing is too fast, even when byPosition is set.
        QTest::newRow("no table") << 0 << QList<double>{} << 50.0 << 1.0 << 1e6 << false;
        QTest::newRow("no time") << 0 << table << 0.0 << 0.0 << 1.0 << true;
        QTest::newRow("no time no change") << 0 << table << 0.0 << 0.0 << 0.0 << false;
        QTest::newRow("unset") << 0 << table << 0.0 << 1.0 << unset << false;
        // A camera with a few fixed speeds: the step that speedStepFor gives must cover it.
        QTest::newRow("fixed speeds, slow step")
            << 3 << QList<double>{75, 225} << 0.0 << 1.0 << 74.0 << false;
        // Here the margin is wider: 0.98 * 229 = 224.42 still fits the 225 step, while 0.98 * 230
        // = 225.4 does not.
        QTest::newRow("fixed speeds, fast step")
            << 3 << QList<double>{75, 225} << 0.0 << 1.0 << 229.0 << false;
        QTest::newRow("fixed speeds, beyond")
            << 3 << QList<double>{75, 225} << 0.0 << 1.0 << 230.0 << true;
        QTest::newRow("fixed speeds, no time")
            << 3 << QList<double>{75, 225} << 0.0 << 0.0 << 1.0 << true;
    }

    void tooFast()
    {
        QFETCH(int, protocol);
        QFETCH(QList<double>, speeds);
        QFETCH(double, byPosition);
        QFETCH(double, dt);
        QFETCH(double, change);
        QFETCH(bool, tooFast);
        CameraConfig cam = panCamera(protocol, speeds);
        cam.calibration[Pan].byPosition = byPosition;
        // The move is linear, so its peak speed is simply change / dt.
        Track t = panMove(dt, change);
        QCOMPARE(t.segmentTooFast(0, Pan, cam), tooFast);
        t.enabled[Pan] = false;
        QVERIFY(!t.segmentTooFast(0, Pan, cam));
        QVERIFY(!t.segmentTooFast(1, Pan, cam));
    }

    // Iris jumps by 100 in no time with a top speed of 1, which would be too fast for pan. Picture
    // channels are exempt even when they are enabled and have a speed table.
    void tooFastSkipsPictureChannels()
    {
        CameraConfig cam = panCamera(0, {1});
        cam.calibration[Iris].speeds = {1};
        Track t = panMove(0, 0);
        t.enabled[Iris] = true;
        t.keys[1].value[Iris] = 100;
        t.keys[0].value[Iris] = 0;
        QVERIFY(!t.segmentTooFast(0, Iris, cam));
    }

    void tooFastFixedZoom()
    {
        // Zoom into the middle of the range runs on the slowest step only.
        CameraConfig cam = CameraConfig::defaults(3); // zoom 187.5, 3125; range 0 to 1000
        Track t;
        t.enabled[Zoom] = true;
        Key a = key(0, 0);
        a.value[Zoom] = 0;
        Key b = key(1, 0);
        b.value[Zoom] = 190;
        t.insertKey(a);
        t.insertKey(b);
        QVERIFY(!t.segmentTooFast(0, Zoom, cam)); // 0.98 * 190 = 186.2
        // 0.98 * 200 = 196 is above the slowest step of 187.5, and a target inside the range
        // cannot use the faster one.
        t.keys[1].value[Zoom] = 200;
        QVERIFY(t.segmentTooFast(0, Zoom, cam));
        t.keys[1].value[Zoom] = 1000; // to the end: the fast step may be used
        QVERIFY(!t.segmentTooFast(0, Zoom, cam));
    }

    // The longest a segment may last before it would have to run below the slowest step, which is
    // 8 here: 72 / 8 = 9 s for pan, 16 / 8 = 2 s for tilt. Moves that are small for their channel
    // set no limit, nor does focus, which goes by position.
    void maxDuration_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("duration");
        QTest::newRow("small pan") << int(Pan) << 7.1 << infinity;
        QTest::newRow("pan") << int(Pan) << 72.0 << 9.0;
        QTest::newRow("tilt back") << int(Tilt) << -16.0 << 2.0;
        // Zoom range 0 to 14937: 0.5 % is 74.685.
        QTest::newRow("small zoom") << int(Zoom) << 74.0 << infinity;
        QTest::newRow("zoom") << int(Zoom) << 80.0 << 10.0;
        QTest::newRow("focus by position") << int(Focus) << 1000.0 << infinity;
    }

    void maxDuration()
    {
        QFETCH(int, channel);
        QFETCH(double, change);
        QFETCH(double, duration);
        CameraConfig cam = CameraConfig::defaults(0);
        // Focus gets a table as well, so its missing limit cannot be put down to missing speeds.
        for (int c = Pan; c <= Focus; ++c)
            cam.calibration[c].speeds = {8, 80};
        Track t;
        t.enabled[Focus] = true;
        Key a = key(0, 0, 0);
        a.value[Zoom] = a.value[Focus] = 0;
        // The second key starts as a copy of the first, so only the channel under test moves and
        // can set the limit. Its time of 30 s does not enter into the result.
        Key b = a;
        b.t = 30;
        b.value[channel] = change;
        t.insertKey(a);
        t.insertKey(b);
        // No channel has this index, so finding it again shows that limiting is left alone when
        // there is no limit.
        int limiting = -5;
        const double d = t.maxSegmentDuration(0, cam, &limiting);
        QCOMPARE(d, duration);
        QCOMPARE(limiting, std::isinf(duration) ? -5 : channel);
        QCOMPARE(t.maxSegmentDuration(0, cam), duration);
        QVERIFY(std::isinf(t.maxSegmentDuration(1, cam)));
        t.enabled[channel] = false;
        QVERIFY(std::isinf(t.maxSegmentDuration(0, cam)));
    }

    // Pan allows 100 / 10 = 10 s and tilt 20 / 4 = 5 s; the shortest wins and its channel is
    // reported.
    void maxDurationPicksTightest()
    {
        CameraConfig cam = CameraConfig::defaults(2);
        cam.calibration[Pan].speeds = {10, 20};
        cam.calibration[Tilt].speeds = {4, 20};
        cam.calibration[Zoom].speeds = {0, 20}; // a slowest step that does not move sets no limit
        Track t;
        t.insertKey(key(0, 0, 0));
        t.insertKey(key(5, 100, 20));
        t.keys[0].value[Zoom] = 0;
        t.keys[1].value[Zoom] = 5000;
        int limiting = -1;
        QCOMPARE(t.maxSegmentDuration(0, cam, &limiting), 5.0);
        QCOMPARE(limiting, int(Tilt));
        // On this protocol no duration is too long, whatever the tables say.
        cam.protocol = 3;
        QVERIFY(std::isinf(t.maxSegmentDuration(0, cam)));
    }

    // Steps count from 1 and carry no direction: -30 in one second needs the 33 of step 3. A speed
    // slightly above a step still gets that step, as 22.4 does with 22. When none is fast enough,
    // the last step is given.
    void speedStepFor_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("step");
        // pan 11, 22, 33, ...; zoom range 0 to 14937.
        QTest::newRow("slowest") << int(Pan) << 0.0 << 10.0 << 1.0 << 1;
        QTest::newRow("second") << int(Pan) << 0.0 << 22.0 << 1.0 << 2;
        QTest::newRow("margin") << int(Pan) << 0.0 << 22.4 << 1.0 << 2;
        QTest::newRow("backwards") << int(Pan) << 0.0 << -30.0 << 1.0 << 3;
        QTest::newRow("none covers") << int(Pan) << 0.0 << 5000.0 << 1.0 << 24;
        // A zoom that stops inside the range gets step 1 however little time it has. Only a move
        // to an end of the range picks by speed, as in the next two rows.
        QTest::newRow("zoom inside") << int(Zoom) << 0.0 << 14000.0 << 0.1 << 1;
        QTest::newRow("zoom to the end") << int(Zoom) << 0.0 << 14937.0 << 10.0 << 4;
        QTest::newRow("zoom to the start") << int(Zoom) << 5000.0 << 0.0 << 10.0 << 1;
        QTest::newRow("no table") << int(Iris) << 0.0 << 5.0 << 1.0 << 1;
    }

    void speedStepFor()
    {
        QFETCH(int, channel);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, seconds);
        QFETCH(int, step);
        QCOMPARE(CameraConfig::defaults(0).speedStepFor(channel, from, to, seconds), step);
    }

    // The table's last entry is the top speed unless byPosition is positive, which wins even when
    // lower. An empty table without it gives 0.
    void topSpeeds()
    {
        ChannelCalibration c;
        QCOMPARE(topSpeed(c), 0.0);
        c.speeds = {3, 9};
        QCOMPARE(topSpeed(c), 9.0);
        c.byPosition = 4;
        QCOMPARE(topSpeed(c), 4.0);
        c.byPosition = -1;
        QCOMPARE(topSpeed(c), 9.0);
    }

    // Without dither the nearest step is taken and halves go up: for 10, 20, 40 the border between
    // steps 2 and 3 is 30. The sign gives the direction. Only a speed at or beyond the top step
    // clears the remainder.
    void stepFor_data()
    {
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("clears"); // else the remainder stays as it was
        const QList<double> t{10, 20, 40};
        QTest::newRow("half to first") << t << 5.0 << 1 << false;
        QTest::newRow("below half") << t << 4.9 << 0 << false;
        QTest::newRow("half between") << t << 15.0 << 2 << false;
        QTest::newRow("on a step") << t << 20.0 << 2 << false;
        QTest::newRow("below half up") << t << 29.0 << 2 << false;
        QTest::newRow("half to top") << t << 30.0 << 3 << false;
        QTest::newRow("top") << t << 40.0 << 3 << true;
        QTest::newRow("beyond backwards") << t << -45.0 << -3 << true;
        QTest::newRow("backwards") << t << -15.0 << -2 << false;
        QTest::newRow("stop") << t << 0.0 << 0 << false;
        QTest::newRow("negative zero") << t << -0.0 << 0 << false;
        QTest::newRow("not a number") << t << unset << 0 << false;
        QTest::newRow("infinite") << t << infinity << 0 << false;
        QTest::newRow("empty table") << QList<double>{} << 30.0 << 0 << false;
        // Leading zeros are steps that do not move the camera. They are passed over but still
        // counted, so the first usable step is 3, reached at half of its speed, 5.
        const QList<double> z{0, 0, 10, 20};
        QTest::newRow("zero-led, stop") << z << 0.0 << 0 << false;
        QTest::newRow("zero-led, slow") << z << 4.0 << 0 << false;
        QTest::newRow("zero-led, half") << z << 5.0 << 3 << false;
        QTest::newRow("zero-led, between") << z << -15.0 << -4 << false;
        QTest::newRow("zero-led, top") << z << 25.0 << 4 << true;
        QTest::newRow("all zero") << QList<double>{0, 0} << 50.0 << 0 << false;
        QTest::newRow("all zero, stop") << QList<double>{0, 0} << 0.0 << 0 << false;
    }

    void stepFor()
    {
        QFETCH(QList<double>, speeds);
        QFETCH(double, speed);
        QFETCH(int, step);
        QFETCH(bool, clears);
        SpeedQuantizer q;
        // A remainder other than 0 shows whether the call cleared it or left it alone.
        q.error = 0.25;
        QCOMPARE(q.stepFor(speed, speeds), step);
        QCOMPARE(q.error, clears ? 0.0 : 0.25);
        // With dither the stop cases keep the remainder too.
        if (step == 0) {
            SpeedQuantizer d;
            d.dither = true;
            d.error = 0.25;
            // True when the stop comes from a speed under the slowest moving step. Dither then
            // adds that fraction to the remainder, so it is not expected to stay: 4.9 of 10 gives
            // 0.25 + 0.49 = 0.74, still short of 1, hence step 0. The other causes of a stop must
            // not touch it.
            const bool below =
                std::isfinite(speed) && speed != 0 && !speeds.isEmpty() && speeds.last() > 0;
            QCOMPARE(d.stepFor(speed, speeds), 0);
            if (!below)
                QCOMPARE(d.error, 0.25);
        }
    }

    // 15 lies halfway between steps 1 and 2, so each call adds 0.5. The first stays on step 1 with
    // 0.5 left over; the second reaches 1, takes step 2 and is back at 0.
    void ditherSequence()
    {
        SpeedQuantizer q;
        q.dither = true;
        const QList<double> t{10, 20, 40};
        QList<int> steps;
        QList<double> errors;
        for (int i = 0; i < 4; ++i) {
            steps << q.stepFor(15, t);
            errors << q.error;
        }
        QCOMPARE(steps, (QList<int>{1, 2, 1, 2}));
        QCOMPARE(errors, (QList<double>{0.5, 0, 0.5, 0}));
        // The remainder carries over a change of direction.
        q.stepFor(15, t);
        // The call before left 0.5, and the remainder counts speed without direction, so another
        // 0.5 reaches 1 and gives the upper step, now negative.
        QCOMPARE(q.stepFor(-15, t), -2);
        QCOMPARE(q.error, 0.0);
    }

    void ditherAverages_data()
    {
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<double>("speed");
        const QList<double> t{10, 20, 40};
        QTest::newRow("below slowest") << t << 3.7;
        QTest::newRow("between") << t << 13.0;
        QTest::newRow("between upper") << t << 37.3;
        QTest::newRow("backwards") << t << -27.5;
        QTest::newRow("zero-led") << QList<double>{0, 0, 10, 20} << 7.0;
        QTest::newRow("zero-led between") << QList<double>{0, 0, 10, 20} << 12.5;
    }

    // Over many ticks the mean of the steps' speeds has to meet the wanted speed, including speeds
    // below the slowest moving step.
    void ditherAverages()
    {
        QFETCH(QList<double>, speeds);
        QFETCH(double, speed);
        SpeedQuantizer q;
        q.dither = true;
        // The sum is off by less than one gap between neighbouring steps. The widest gap is 20, so
        // the mean is within 20 / 2000 = 0.01, inside the 0.02 allowed.
        const int ticks = 2000;
        double sum = 0;
        for (int i = 0; i < ticks; ++i) {
            const int step = q.stepFor(speed, speeds);
            // Dither must not pick a step whose speed is 0. Step 0 is tested first because it has
            // no table entry and would index -1.
            QVERIFY(step == 0 || speeds[std::abs(step) - 1] > 0);
            sum += stepSpeed(step, speeds);
        }
        QVERIFY2(std::fabs(sum / ticks - speed) < 0.02,
                 qPrintable(QString("mean %1").arg(sum / ticks)));
    }

    // The inverse of stepFor: step n reads entry n - 1 and the sign sets the direction. Steps past
    // the end use the last entry, so -7 gives -40, and an empty table gives 0.
    void stepSpeeds()
    {
        const QList<double> t{10, 20, 40};
        QCOMPARE(stepSpeed(-7, t), -40.0);
        QCOMPARE(stepSpeed(0, t), 0.0);
        QCOMPARE(stepSpeed(1, t), 10.0);
        QCOMPARE(stepSpeed(-2, t), -20.0);
        QCOMPARE(stepSpeed(3, {}), 0.0);
    }

    // Zoom is a share of the range from 0 (wide) to 1 (tele). Values outside are held at the
    // nearer end, and NaN gives the tele angle, so the result is a usable number in each row.
    void viewAngle_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("degrees");
        QTest::newRow("wide") << 0.0 << 60.3;
        QTest::newRow("below") << -1.0 << 60.3;
        QTest::newRow("tele") << 1.0 << 5.9;
        QTest::newRow("above") << 2.0 << 5.9;
        QTest::newRow("half") << 0.5 << 26.345;
        QTest::newRow("on a point") << 12000.0 / 15030 << 11.8;
        QTest::newRow("between last two") << 14515.0 / 15030 << 6.6;
        QTest::newRow("not a number") << unset << 5.9;
    }

    void viewAngle()
    {
        QFETCH(double, zoom);
        QFETCH(double, degrees);
        // Twelve digits in the message, because the default six could print two equal-looking
        // numbers at this tolerance.
        QVERIFY2(std::fabs(zoomToViewAngle(zoom) - degrees) < 1e-9,
                 qPrintable(QString::number(zoomToViewAngle(zoom), 'g', 12)));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSampling)
#include "tst_sampling.moc"
