/*
 * Checks how a preset's tracks are aligned in time to a chosen one, how a polyline is thinned out,
 * and how recorded samples become an automation curve. The alignment tests build pan-only tracks,
 * align them against two cameras with very different top speeds, and compare the key times that
 * result. The recording tests feed samples to a track and read the curve back through valueAt,
 * allowing for the small error that thinning leaves. Each test builds its own data, so their order
 * does not matter.
 */
#include "model/project.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace kr;

namespace {

// Passed as the fallback of a recording, NaN means that there is none.
const double unset = std::numeric_limits<double>::quiet_NaN();
// Both control points lie on the diagonal, so progress equals time and the speed within a segment
// is constant.
const Curve linear{0, 0, 1, 1};

// Needs at least as many pans as times; surplus pans are ignored, which lets a test shorten only
// the times. With linear curves the peak speed is simply change over duration, so 300 units in 2 s
// is 150 per second.
Track panTrack(const QString &camera, const QList<double> &times, const QList<double> &pans)
{
    Track t;
    t.cameraId = camera;
    for (int i = 0; i < times.size(); ++i) {
        Key k;
        k.t = times[i];
        k.value[Pan] = pans[i];
        t.insertKey(k);
    }
    // The segments come into being as keys are inserted, so the curves can be set only now.
    for (Segment &s : t.segments)
        s.curve[Pan] = linear;
    return t;
}

QList<double> times(const Track &t)
{
    QList<double> out;
    for (const Key &k : t.keys)
        out << k.t;
    return out;
}

bool closeTimes(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // Written as a negated "less than" so that a NaN time counts as a mismatch.
        if (!(std::fabs(a[i] - b[i]) < 1e-9))
            return false;
    }
    return true;
}

// Camera "fast" moves pan at up to 10000 units/s, camera "slow" at 100.
Project cameras()
{
    Project p;
    CameraConfig fast = CameraConfig::defaults(2);
    fast.id = "fast";
    // The last entry is the top speed. The ids must equal the cameraId of the tracks, or no speed
    // limit applies to them.
    fast.calibration[Pan].speeds = {10, 10000};
    CameraConfig slow = CameraConfig::defaults(2);
    slow.id = "slow";
    slow.calibration[Pan].speeds = {10, 100};
    p.cameras << fast << slow;
    return p;
}

double automationAt(const Track &t, int channel, double time)
{
    return t.valueAt(time)[channel];
}

// The expected smoothing at grid point k: a weighted mean over 17 points, 0.05 s apart, with a
// standard deviation of 0.15 s. It reaches 0.4 s to each side. A neighbour three steps away has d
// = 1 and weighs about 0.61. The grid must not be empty.
double gaussianMean(const QList<double> &grid, int k)
{
    double sum = 0, total = 0;
    for (int o = -8; o <= 8; ++o) {
        // Beyond either end the outermost value is repeated, so a curve is not pulled towards zero
        // there.
        const int j = std::clamp(k + o, 0, int(grid.size()) - 1);
        const double d = o * 0.05 / 0.15;
        const double w = std::exp(-0.5 * d * d);
        sum += w * grid[j];
        total += w;
    }
    // Dividing by the summed weights leaves a constant grid unchanged.
    return sum / total;
}

} // namespace

class TestAlignment : public QObject
{
    Q_OBJECT

private slots:
    void nothingToAlign_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("chosenKeys");
        QTest::addColumn<int>("otherKeys");
        QTest::newRow("chosen has one key") << 0 << 1 << 3;
        QTest::newRow("others have one key") << 0 << 3 << 1;
        QTest::newRow("negative index") << -1 << 3 << 3;
        // With two tracks the valid indexes are 0 and 1, so 2 is the first one past the end.
        QTest::newRow("index beyond") << 2 << 3 << 3;
    }

    void nothingToAlign()
    {
        QFETCH(int, index);
        QFETCH(int, chosenKeys);
        QFETCH(int, otherKeys);
        Preset p;
        // The slow track asks for 900 units within 2 s, far above its limit of 100 per second.
        // Times that stay put therefore also show that no stretching takes place when there is
        // nothing to align.
        p.tracks << panTrack("fast", QList<double>{0, 1, 2}.mid(0, chosenKeys), {0, 1, 2})
                 << panTrack("slow", QList<double>{3, 5, 9}.mid(0, otherKeys), {0, 900, 0});
        const Preset before = p;
        const AlignResult r = p.alignTo(index, cameras());
        QCOMPARE(r.matched, 0);
        QCOMPARE(r.endsOnly, 0);
        QVERIFY(!r.stretched);
        QCOMPARE(times(p.tracks[0]), times(before.tracks[0]));
        QCOMPARE(times(p.tracks[1]), times(before.tracks[1]));
    }

    void matchedTakesTimesFlagsAndCurves()
    {
        // With equal key counts, keys are paired by index. The chosen track is the second one
        // here, which shows that it need not come first.
        Track chosen = panTrack("fast", {0, 1, 2}, {5, 6, 5});
        chosen.keys[1].smooth = true;
        chosen.segments[0].curve[Tilt] = Curve{0.15, 0.3, 0.25, 1};
        chosen.segments[1].curve[Tilt] = Curve{0.6, 0, 0.85, 0.7};
        // No camera has this id, so speed limits cannot disturb the times expected below.
        Track other = panTrack("elsewhere", {3, 4.5, 7}, {0, 10, 20});
        Preset p;
        p.tracks << other << chosen;
        const AlignResult r = p.alignTo(1, cameras());
        QCOMPARE(r.matched, 1);
        QCOMPARE(r.endsOnly, 0);
        QVERIFY(!r.stretched);
        const Track &t = p.tracks[0];
        QCOMPARE(times(t), (QList<double>{0, 1, 2}));
        QVERIFY(t.keys[1].smooth && !t.keys[0].smooth);
        QCOMPARE(t.keys[1].value[Pan], 10.0);
        // Neither track has tilt values, yet the tilt curves are copied, so copying does not
        // depend on a channel being in use.
        QCOMPARE(t.segments[0].curve[Tilt], chosen.segments[0].curve[Tilt]);
        QCOMPARE(t.segments[1].curve[Tilt], chosen.segments[1].curve[Tilt]);
        // Its own values now pass the smooth key on a ramp of 10 per second.
        QVERIFY(qFuzzyCompare(t.segments[0].curve[Pan].y2, 2.0 / 3));
        QVERIFY(qFuzzyCompare(t.segments[1].curve[Pan].y1, 1.0 / 3));
        // The chosen track is left as it was.
        QCOMPARE(times(p.tracks[1]), times(chosen));
    }

    void endsOnlyMapsLinearly()
    {
        Preset p;
        // Key counts differ, so only the first and last keys are matched and the rest keep their
        // proportions. The key at 3 lies a quarter of the way from 2 to 6 and lands at a quarter
        // of 0 to 8, which is 2.
        p.tracks << panTrack("fast", {0, 8}, {0, 10}) << panTrack("other", {2, 3, 6}, {1, 2, 3})
                 << panTrack("x", {4, 4, 4}, {1, 1, 1}) << panTrack("y", {5}, {1});
        const AlignResult r = p.alignTo(0, cameras());
        QCOMPARE(r.matched, 0);
        // Counts the tracks with three keys, including the one without a span, but not the one
        // with a single key.
        QCOMPARE(r.endsOnly, 2);
        QVERIFY(!r.stretched);
        QCOMPARE(times(p.tracks[1]), (QList<double>{0, 2, 8}));
        // No span of its own: every key goes to the chosen start. Fewer than two keys: untouched.
        QCOMPARE(times(p.tracks[2]), (QList<double>{0, 0, 0}));
        QCOMPARE(times(p.tracks[3]), (QList<double>{5}));
    }

    void matchedStretchesTheSlowSegment()
    {
        // The slow camera needs 300 units in segment 1 (2 s): 1.5 times its top speed.
        Preset p;
        p.tracks << panTrack("fast", {0, 2, 4, 6}, {0, 1, 2, 3})
                 << panTrack("slow", {0, 2, 4, 6}, {0, 50, 350, 350});
        p.tracks[1].segments = p.tracks[0].segments;
        const AlignResult r = p.alignTo(0, cameras());
        QCOMPARE(r.matched, 1);
        QVERIFY(r.stretched);
        // The factor is the overload of 1.5 times a margin of 1.01, so 1.515. Segment 1 grows from
        // 2 s to 3.03 s, while segment 2 keeps its 2 s and just moves later: the keys end up at 0,
        // 2, 5.03 and 7.03.
        const QList<double> expected{0, 2, 2 + 2 * 1.515, 4 + 2 * 1.515};
        QVERIFY2(closeTimes(times(p.tracks[0]), expected),
                 qPrintable(QString::number(p.tracks[0].keys[2].t)));
        // The chosen track is stretched too, otherwise the two would no longer run in step.
        QVERIFY(closeTimes(times(p.tracks[1]), expected));
        // 300 units in 3.03 s is about 99 per second, just below the limit.
        QVERIFY(p.tracks[1].peakSpeed(1, Pan) <= 100);
    }

    void endsOnlyStretchesEveryTouchedTrack()
    {
        Preset p;
        p.tracks << panTrack("fast", {1, 9}, {0, 10}) << panTrack("slow", {2, 3, 6}, {0, 300, 300});
        // Mapped onto 1..9: keys at 1, 3, 9; 300 units in 2 s is 1.5 times the top speed.
        const AlignResult r = p.alignTo(0, cameras());
        QCOMPARE(r.endsOnly, 1);
        QVERIFY(r.stretched);
        // Without paired segments, one factor stretches everything from the common start at 1. The
        // end at 9 moves to 1 + 8 * 1.515 = 13.12 and the middle key at 3 moves to 4.03.
        const double f = 1.5 * 1.01;
        QVERIFY(closeTimes(times(p.tracks[0]), {1, 1 + 8 * f}));
        QVERIFY(closeTimes(times(p.tracks[1]), {1, 1 + 2 * f, 1 + 8 * f}));
    }

    void changeInNoTimeDoesNotBreakTimes()
    {
        // A jump at one instant cannot be cured by stretching; the times must stay finite.
        Preset p;
        p.tracks << panTrack("fast", {0, 0, 4}, {0, 0, 1})
                 << panTrack("slow", {1, 2, 3}, {0, 500, 500});
        const AlignResult r = p.alignTo(0, cameras());
        QCOMPARE(r.matched, 1);
        QVERIFY(!r.stretched);
        QCOMPARE(times(p.tracks[1]), (QList<double>{0, 0, 4}));
        // 500 units in no time give an infinite speed. A stretch factor made from it would turn
        // the key times infinite as well.
        QVERIFY(std::isinf(p.tracks[1].peakSpeed(0, Pan)));
    }

    void trackWithoutCameraCountsAsFast()
    {
        Preset p;
        // Alignment squeezes the second track's million units into 1 s. Its camera is not in the
        // project, so there is no limit to exceed.
        p.tracks << panTrack("fast", {0, 1}, {0, 1}) << panTrack("gone", {0, 5}, {0, 1e6});
        QVERIFY(!p.alignTo(0, cameras()).stretched);
    }

    void simplify_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QList<QPointF>>("kept");
        // Measured from the line between the ends, (2, 2) is farthest off, by 1, and splits the
        // run. The points left in each half are then off by 0.05 and 0.1, below the tolerance. The
        // start point is never part of the expected output.
        QTest::newRow("drops near points")
            << QList<QPointF>{{0, 0}, {1, 1.05}, {2, 2}, {3, 2.1}, {4, 2}} << 0.2
            << QList<QPointF>{{2, 2}, {4, 2}};
        // Both middle points are off by 1 and the earlier one wins. From there to the end, (2, 1)
        // is off by no more than 0.5, which does not exceed the tolerance.
        QTest::newRow("earliest on ties") << QList<QPointF>{{0, 0}, {1, 1}, {2, 1}, {3, 0}} << 0.5
                                          << QList<QPointF>{{1, 1}, {3, 0}};
        // A deviation equal to the tolerance is dropped; only a larger one is kept.
        QTest::newRow("strictly above")
            << QList<QPointF>{{0, 0}, {1, 0.2}, {2, 0}} << 0.2 << QList<QPointF>{{2, 0}};
        QTest::newRow("two points")
            << QList<QPointF>{{0, 0}, {1, 9}} << 0.2 << QList<QPointF>{{1, 9}};
        QTest::newRow("one point") << QList<QPointF>{{3, 4}} << 0.2 << QList<QPointF>{{3, 4}};
        QTest::newRow("keeps a spike") << QList<QPointF>{{0, 0}, {1, 0}, {2, 5}, {3, 0}, {4, 0}}
                                       << 0.2 << QList<QPointF>{{1, 0}, {2, 5}, {3, 0}, {4, 0}};
    }

    void simplify()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, tolerance);
        QFETCH(QList<QPointF>, kept);
        // The list starts with a marker point, to prove that results are appended and that earlier
        // content survives.
        QList<QPointF> out{{-1, -1}};
        simplifyPolyline(points, 0, int(points.size()) - 1, tolerance, out);
        QCOMPARE(out.mid(1), kept);
        QCOMPARE(out.first(), QPointF(-1, -1));
    }

    void simplifyLongRun()
    {
        // A zig-zag far above the tolerance keeps every point, in order.
        QList<QPointF> points;
        for (int i = 0; i < 5000; ++i)
            points << QPointF(i, (i % 2) * 10.0 + i * 1e-3);
        QList<QPointF> out;
        simplifyPolyline(points, 0, int(points.size()) - 1, 0.2, out);
        // One fewer than the input, because the start point is left to the caller.
        QCOMPARE(out.size(), points.size() - 1);
        QCOMPARE(out.last(), points.last());
        QCOMPARE(out.first(), points[1]);
    }

    void recordingKeepsOwnValuesBefore()
    {
        // Own iris: 0 until 1 s, 100 from 1.05 s. Samples only from 3 s on.
        Track t;
        t.enabled[Iris] = true;
        for (auto [time, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.05, 100.0}, {4.0, 100.0}}) {
            Key k;
            k.t = time;
            k.value[Iris] = v;
            t.insertKey(k);
        }
        for (Segment &s : t.segments)
            s.curve[Iris] = linear;
        // The samples start at 3 s but the curve must cover 0 to 5 s. Up to the first sample the
        // track's own iris keys fill in; after the last one its value is held to the end.
        t.setRecordedAutomation(Iris, {{3.0, 50}, {3.5, 50}}, 5.0, unset);
        const QList<QPointF> &a = t.automation[Iris];
        QCOMPARE(a.first(), QPointF(0, 0));
        QVERIFY(qFuzzyCompare(a.last().x(), 5.0));
        QCOMPARE(a.last().y(), 50.0);
        // The step of the keys is kept sharp: no smoothing before 2.55 s.
        QVERIFY(std::fabs(automationAt(t, Iris, 1.0)) < 1e-9);
        QVERIFY(std::fabs(automationAt(t, Iris, 1.05) - 100) < 1e-6);
        QVERIFY(std::fabs(automationAt(t, Iris, 0.5)) < 0.2);
        QVERIFY(std::fabs(automationAt(t, Iris, 2.0) - 100) < 0.2);
        // Around the first sample the held values are eased.
        QList<double> grid;
        // Index k stands for k * 0.05 s, so 60 is the first sample at 3 s. The own step at 1.05 s
        // can be left out: the earliest point checked, 56, looks back only to index 48, which is
        // 2.4 s.
        for (int k = 0; k <= 100; ++k)
            grid << (k < 60 ? 100.0 : 50.0);
        // At the step itself the mean is about 71.7, not 75, since the centre point already has
        // the new value 50. The 0.2 leaves room for the thinning of the curve.
        QVERIFY(std::fabs(automationAt(t, Iris, 3.0) - gaussianMean(grid, 60)) < 0.2);
        QVERIFY(std::fabs(automationAt(t, Iris, 2.8) - gaussianMean(grid, 56)) < 0.2);
        QVERIFY(std::fabs(automationAt(t, Iris, 3.3) - gaussianMean(grid, 66)) < 0.2);
        QVERIFY(std::fabs(automationAt(t, Iris, 4.5) - 50) < 0.2);
        QVERIFY(t.enabled[Iris]);
    }

    void recordingConstant()
    {
        Track t;
        t.setRecordedAutomation(Brightness, {{1, 40}, {2, 40}}, 3.0, unset);
        // The first sample's value also covers the second before it, and a flat line thins out to
        // its two ends.
        QCOMPARE(t.automation[Brightness], (QList<QPointF>{{0, 40}, {3, 40}}));
        QVERIFY(t.enabled[Brightness]);
    }

    void recordingFallbackAndHeldSamples()
    {
        // Key values of a channel that is off do not count: the fallback fills in.
        Track t;
        Key k;
        k.value[Hue] = 30;
        t.insertKey(k);
        // The value 20 is held at the grid point 4.0 only, because the sample at 4.02 takes over
        // from 4.05 on. The fallback of 5 applies until the first sample at 2 s.
        t.setRecordedAutomation(Hue, {{2, 9}, {4, 20}, {4.02, 3}}, 5.0, 5);
        QVERIFY(std::fabs(automationAt(t, Hue, 0.5) - 5) < 0.2);
        QVERIFY(std::fabs(automationAt(t, Hue, 1.0) - 5) < 0.2);
        QVERIFY(std::fabs(automationAt(t, Hue, 3.2) - 9) < 0.2);
        // Samples are held, not interpolated: the last one rules from the next grid point on.
        QVERIFY(std::fabs(automationAt(t, Hue, 4.5) - 3) < 0.2);
        QVERIFY(qFuzzyCompare(t.automation[Hue].last().x(), 5.0));
        QVERIFY(std::fabs(t.automation[Hue].last().y() - 3) < 1e-9);
        // Without a fallback the first sample's value stands in before it.
        Track u;
        u.setRecordedAutomation(Hue, {{2, 9}}, 3.0, unset);
        QVERIFY(std::fabs(automationAt(u, Hue, 0.5) - 9) < 1e-9);
        // The grid only reaches the longer of the first sample time and the length.
        Track w;
        // The length of 1 s is shorter than the first sample time of 2 s, so the grid ends at 2
        // and the sample at 4 has no effect on its extent.
        w.setRecordedAutomation(Hue, {{2, 9}, {4, 20}}, 1.0, unset);
        QVERIFY(qFuzzyCompare(w.automation[Hue].last().x(), 2.0));
    }

    void recordingColourTemperatureCouplings()
    {
        Track t;
        t.whiteBalanceMode = WhiteBalanceMode::Manual;
        t.enabled[RGain] = t.enabled[BGain] = true;
        t.setRecordedAutomation(ColorTemp, {{0, 4000}, {1, 4500}}, 2.0, unset);
        QVERIFY(t.enabled[ColorTemp]);
        // Recording a colour temperature switches both gain channels off and takes the white
        // balance out of manual mode.
        QVERIFY(!t.enabled[RGain] && !t.enabled[BGain]);
        QCOMPARE(t.whiteBalanceMode, 0);
        QVERIFY(!t.automation[ColorTemp].isEmpty());
        // The tolerance follows the channel's step: 2 for colour temperature.
        for (int k = 0; k <= 40; ++k) {
            const double time = k * 0.05;
            QVERIFY(std::isfinite(automationAt(t, ColorTemp, time)));
        }
    }

    void recordingIgnoredCases()
    {
        Track t;
        // A pan recording, an empty list of samples and channel 17 each leave the track without
        // automation, and the empty recording does not enable its channel either.
        t.setRecordedAutomation(Pan, {{0, 1}}, 2.0, 0);
        t.setRecordedAutomation(Gain, {}, 2.0, 0);
        t.setRecordedAutomation(17, {{0, 1}}, 2.0, 0);
        for (const auto &a : t.automation)
            QVERIFY(a.isEmpty());
        QVERIFY(!t.enabled[Gain]);
    }

    void recordingReplacesEarlierAutomation()
    {
        Track t;
        t.automation[Gain] = {{0, 1}, {1, 2}, {2, 3}};
        t.setRecordedAutomation(Gain, {{0, 7}}, 0.0, unset);
        // The old points are replaced, not merged. Even a length of zero yields one grid step of
        // 0.05 s, so the curve still has two points.
        QCOMPARE(t.automation[Gain], (QList<QPointF>{{0, 7}, {0.05, 7}}));
    }
};

// Provides a main function without a GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestAlignment)
#include "tst_alignment.moc"
