/*
 * Checks how a camera move is edited in memory: inserting and removing keys, fitting curves at
 * smooth keys, switching channels along with the camera modes, filling unset values and reversing
 * a preset. Helpers build tracks whose segments carry a number and turn channel flags into bit
 * masks, so a test can state a whole result as short lists or one integer. Table-driven cases come
 * in pairs: a _data slot lays out rows, and the slot of the same name fetches one, builds a fresh
 * Track, edits it and compares. The language set by setLanguage outlives a test, so cleanup puts
 * it back.
 */
#include "model/bilingual.h"
#include "model/project.h"

#include <QtTest>

#include <cmath>

using namespace kr;

namespace {

// NaN stands for "no value here". It is unequal even to itself, so tests look for it with
// std::isnan and not with ==.
const double unset = std::numeric_limits<double>::quiet_NaN();

// Fills in the pan value alone; the other channels stay NaN as a fresh Key has them, which keeps
// them out of whatever the test does with pan.
Key key(double t, double pan = unset, bool smooth = false)
{
    Key k;
    k.t = t;
    k.value[Pan] = pan;
    k.smooth = smooth;
    return k;
}

// A segment whose curves are tagged with a number, to follow it through edits.
Segment tagged(int tag)
{
    Segment s;
    // The number sits in y1 as tenths, so tag 3 gives 0.3. The x1 of 0.1 differs from the 0.4 of
    // the standard curve, but tagOf does not look at it: a standard segment has y1 = 0 and reads
    // as tag 0.
    s.curve.fill(Curve{0.1, tag / 10.0, 0.9, 1});
    return s;
}

int tagOf(const Segment &s)
{
    // Rounded, not truncated, because tag / 10.0 has no exact binary form and ten times it may
    // land just below the whole number.
    const int tag = int(std::lround(s.curve[0].y1 * 10));
    for (const Curve &c : s.curve) {
        // A segment whose channels no longer agree has no single tag. The -1 therefore also
        // reveals an edit that changed the curve of one channel only.
        if (c != s.curve[0])
            return -1;
    }
    return tag;
}

QList<int> tags(const Track &t)
{
    QList<int> out;
    for (const Segment &s : t.segments)
        out << tagOf(s);
    return out;
}

// Tests that fetch a column called times hide this function behind a local variable and have to
// call it as ::times.
QList<double> times(const Track &t)
{
    QList<double> out;
    for (const Key &k : t.keys)
        out << k.t;
    return out;
}

// Appends keys directly and does not go through insertKey, so the times must be given in ascending
// order. track({0, 2, 4}) has pans 100, 101, 102 and segments tagged 1 (from 0 to 2) and 2 (from 2
// to 4).
Track track(const QList<double> &keyTimes)
{
    Track t;
    for (int i = 0; i < keyTimes.size(); ++i) {
        t.keys << key(keyTimes[i], 100 + i);
        // A segment joins a key to the one before it, so the first key adds none and the track
        // keeps one segment fewer than it has keys.
        if (i > 0)
            t.segments << tagged(i);
    }
    return t;
}

// Packs the flags with channel c at bit c, so a failed comparison covers all channels at once.
// Channels 0 to 16 fit easily in an int.
int flagsMask(const ChannelFlags &f)
{
    int m = 0;
    for (int c = 0; c < ChannelCount; ++c)
        m |= f[c] ? 1 << c : 0;
    return m;
}

// The inverse of flagsMask. Bits at ChannelCount and above have no channel and are dropped.
ChannelFlags flagsOf(int mask)
{
    ChannelFlags f{};
    for (int c = 0; c < ChannelCount; ++c)
        f[c] = mask & (1 << c);
    return f;
}

constexpr int bit(int c)
{
    return 1 << c;
}

} // namespace

class TestProject : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also when a check has failed
    // and left the function early. Without it a test that switched to Japanese would change the
    // names and messages seen by the next one.
    void cleanup() { setLanguage(English); }

    void blankValues()
    {
        const Key k;
        QCOMPARE(k.t, 0.0);
        for (double v : k.value)
            QVERIFY(std::isnan(v));
        QVERIFY(!k.smooth);
        const Track t;
        // A new track moves pan, tilt and zoom only. Tests that build a Track without touching
        // enabled rely on this.
        QCOMPARE(flagsMask(t.enabled), bit(Pan) | bit(Tilt) | bit(Zoom));
        QVERIFY(t.keys.isEmpty() && t.segments.isEmpty());
        for (const auto &a : t.automation)
            QVERIFY(a.isEmpty());
        QCOMPARE(t.exposureMode, 0);
        QCOMPARE(t.whiteBalanceMode, 0);
        const Preset p;
        QVERIFY(p.finalSettle);
        QVERIFY(!p.reversed);
        QCOMPARE(p.minDuration, 0.0);
        QCOMPARE(p.duration(), 0.0);
        const ChannelFlags d = defaultChannels();
        // Everything on except colour temperature and the gain limit. These two are the channels
        // that setChannelEnabled treats as exclusive, one with R and B gain, the other with gain
        // and shutter, so the default set holds no conflicting pair.
        QCOMPARE(flagsMask(d), (bit(ChannelCount) - 1) & ~bit(ColorTemp) & ~bit(GainLimit));
        const Segment s = Segment::standard();
        for (const Curve &c : s.curve)
            QCOMPARE(c, (Curve{0.4, 0, 0.2, 1}));
    }

    void modeNames()
    {
        const QStringList exposure = {"unknown",       "Auto",   "Shutter priority",
                                      "Iris priority", "Manual", "unknown"};
        // The lists run one past the last named mode: both 0 and 5 must give a name and not read
        // outside a table.
        for (int m = 0; m < exposure.size(); ++m)
            QCOMPARE(exposureModeName(m), exposure[m]);
        const QStringList wb = {"unknown", "Auto", "One push", "Temp", "Manual", "unknown"};
        for (int m = 0; m < wb.size(); ++m)
            QCOMPARE(whiteBalanceModeName(m), wb[m]);
        // The names are looked up at the time of the call, so the same mode number gives another
        // text as soon as the language changes.
        setLanguage(Japanese);
        QCOMPARE(exposureModeName(2), QStringLiteral("シャッター優先"));
        QCOMPARE(exposureModeName(5), QStringLiteral("不明"));
        QCOMPARE(whiteBalanceModeName(2), QStringLiteral("ワンプッシュ"));
        QCOMPARE(whiteBalanceModeName(3), QStringLiteral("色温度"));
    }

    // The starting track has tags 1 and 2. A key put inside a segment splits it, and both halves
    // keep its curves: time 1 in {0, 2, 4} gives 1, 1, 2. A key before the first or after the last
    // repeats the nearest segment instead.
    void insertKey_data()
    {
        QTest::addColumn<QList<double>>("start");
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("segments");
        QTest::addColumn<QList<double>>("times");
        const QList<double> three{0, 2, 4};
        QTest::newRow("front") << three << -1.0 << 0 << QList<int>{1, 1, 2}
                               << QList<double>{-1, 0, 2, 4};
        QTest::newRow("end") << three << 5.0 << 3 << QList<int>{1, 2, 2}
                             << QList<double>{0, 2, 4, 5};
        QTest::newRow("middle of first")
            << three << 1.0 << 1 << QList<int>{1, 1, 2} << QList<double>{0, 1, 2, 4};
        QTest::newRow("middle of second")
            << three << 3.0 << 2 << QList<int>{1, 2, 2} << QList<double>{0, 2, 3, 4};
        // A new key goes after an existing one with the same time. Here it lands at index 2,
        // behind the key at 2, so the second segment is the one that is split: 1, 2, 2.
        QTest::newRow("equal to inner")
            << three << 2.0 << 2 << QList<int>{1, 2, 2} << QList<double>{0, 2, 2, 4};
        QTest::newRow("equal to first")
            << three << 0.0 << 1 << QList<int>{1, 1, 2} << QList<double>{0, 0, 2, 4};
        QTest::newRow("equal to last")
            << three << 4.0 << 3 << QList<int>{1, 2, 2} << QList<double>{0, 2, 4, 4};
        // One key has no segment to copy. The test compares with the standard curve in this row,
        // and the 0 in the column is just the tag such a segment would show.
        QTest::newRow("second key")
            << QList<double>{3} << 1.0 << 0 << QList<int>{0} << QList<double>{1, 3};
        QTest::newRow("first key")
            << QList<double>{} << 1.0 << 0 << QList<int>{} << QList<double>{1};
    }

    void insertKey()
    {
        QFETCH(QList<double>, start);
        QFETCH(double, time);
        QFETCH(int, index);
        QFETCH(QList<int>, segments);
        QFETCH(QList<double>, times);
        Track t = track(start);
        // The returned index is how a caller finds its key again when times are equal. The pan of
        // -7, which track() does not hand out, proves that the index points at the new key and not
        // at its twin.
        QCOMPARE(t.insertKey(key(time, -7)), index);
        QCOMPARE(::times(t), times);
        QCOMPARE(t.keys[index].value[Pan], -7.0);
        QCOMPARE(t.segments.size(), t.keys.size() - 1);
        // A new segment between the only two keys is the standard one, tagged 0 here.
        if (start.size() == 1)
            QCOMPARE(t.segments[0].curve, Segment::standard().curve);
        else
            QCOMPARE(tags(t), segments);
    }

    // insertKey also restores the rule of one segment fewer than keys when a track arrives with a
    // wrong count.
    void insertKeyMendsSegmentCount()
    {
        Track t = track({0, 2, 4});
        // Five segments for three keys. After the split the list is cut from the back, so 8, 9 and
        // 7 go and the segments that belong to real gaps stay.
        t.segments << tagged(8) << tagged(9) << tagged(7);
        t.insertKey(key(1));
        QCOMPARE(tags(t), (QList<int>{1, 1, 2}));
        Track short_ = track({0, 2, 4});
        short_.segments.clear();
        short_.segments << tagged(5);
        short_.insertKey(key(6));
        QCOMPARE(short_.segments.size(), 3);
        // The result is that of copying first and filling up afterwards: {5} becomes 5, 5 and then
        // gets a standard segment. Filling up first would have left 5 followed by two standard
        // ones.
        QCOMPARE(tagOf(short_.segments[0]), 5);
        QCOMPARE(tagOf(short_.segments[1]), 5);
        QCOMPARE(short_.segments[2].curve, Segment::standard().curve);
    }

    // Segments 1, 2 and 3 join the keys at 0, 2, 4 and 6. Removing an inner key drops the segment
    // that leads to it, and the one after it then spans the wider gap: without the key at 2,
    // segment 3 keeps its place and segment 2 runs from 0 to 4. Removing the first key has to drop
    // the segment after it. An index outside the list changes nothing.
    void removeKey_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("segments");
        QTest::addColumn<QList<double>>("times");
        QTest::newRow("first") << 0 << QList<int>{2, 3} << QList<double>{2, 4, 6};
        QTest::newRow("second") << 1 << QList<int>{2, 3} << QList<double>{0, 4, 6};
        QTest::newRow("third") << 2 << QList<int>{1, 3} << QList<double>{0, 2, 6};
        QTest::newRow("last") << 3 << QList<int>{1, 2} << QList<double>{0, 2, 4};
        QTest::newRow("outside") << 4 << QList<int>{1, 2, 3} << QList<double>{0, 2, 4, 6};
        QTest::newRow("negative") << -1 << QList<int>{1, 2, 3} << QList<double>{0, 2, 4, 6};
    }

    void removeKey()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, segments);
        QFETCH(QList<double>, times);
        Track t = track({0, 2, 4, 6});
        for (Key &k : t.keys)
            k.smooth = true; // also the ends, to see them cleared
        t.removeKey(index);
        QCOMPARE(::times(t), times);
        // The inner keys are smooth here and have pan values, so refitting would alter the pan
        // curves and turn tags into -1. removeKey leaves refitting to the caller, who has
        // updateSmoothHandles for it.
        QCOMPARE(tags(t), segments);
        // Three keys remain, so index 1 is the one inner key and keeps its flag. A key that has
        // become an end has no neighbour on one side to be smooth with.
        if (index >= 0 && index < 4) {
            QVERIFY(!t.keys.first().smooth);
            QVERIFY(!t.keys.last().smooth);
            QVERIFY(t.keys[1].smooth);
        }
    }

    void removeKeyDownToNothing()
    {
        Track t = track({0, 1, 2});
        t.keys[1].smooth = true;
        // The smooth key itself goes. The key at 2 moves to index 1 and joins the first one
        // through segment 2, the segment that followed the removed key.
        t.removeKey(1);
        QCOMPARE(tags(t), QList<int>{2});
        QVERIFY(!t.keys[0].smooth && !t.keys[1].smooth);
        t.removeKey(1);
        QCOMPARE(t.keys.size(), 1);
        QVERIFY(t.segments.isEmpty());
        t.removeKey(0);
        QVERIFY(t.keys.isEmpty() && t.segments.isEmpty());
        // Index 0 is outside an empty list, and the call must pass without effect.
        t.removeKey(0);
        QVERIFY(t.keys.isEmpty());
    }

    // A segment includes its end time but not its start, except for the first: time 2 in {0, 2, 5}
    // still belongs to segment 0, and 2.1 to segment 1. Times outside the keys give -1.
    void segmentAt_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("segment");
        QTest::newRow("first key") << 0.0 << 0;
        QTest::newRow("inner key") << 2.0 << 0;
        QTest::newRow("after inner") << 2.1 << 1;
        QTest::newRow("last key") << 5.0 << 1;
        QTest::newRow("after") << 5.1 << -1;
        QTest::newRow("before") << -0.1 << -1;
    }

    void segmentAt()
    {
        QFETCH(double, t);
        QFETCH(int, segment);
        QCOMPARE(track({0, 2, 5}).segmentAt(t), segment);
        // A single key has no segment, so even its own time gives -1.
        QCOMPARE(track({2}).segmentAt(2), -1);
    }

    // The expected numbers follow from one speed m at the middle key: the value change between its
    // neighbours over the time between them. The handles lie a third of a segment away from the
    // key, so x2 = 2/3 and x1 = 1/3, with y2 = 1 - m/3 * duration / change on the way in and y1 =
    // m/3 * duration / change on the way out.
    void smoothHandles_data()
    {
        QTest::addColumn<QList<double>>("keyTimes");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y2");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y1");
        // Both neighbours are at 0, so m = 0 and the move comes to rest at the peak: y2 = 1, y1 =
        // 0.
        QTest::newRow("peak") << QList<double>{0, 1, 2} << QList<double>{0, 10, 0} << 2.0 / 3 << 1.0
                              << 1.0 / 3 << 0.0;
        QTest::newRow("ramp") << QList<double>{0, 1, 2} << QList<double>{0, 10, 20} << 2.0 / 3
                              << 2.0 / 3 << 1.0 / 3 << 1.0 / 3;
        // m = (40 - 0) / (3 - 0) = 40/3. In, over 1 s and 10 units: 1 - 40/9 / 10, about 0.556.
        // Out, over 2 s and 30 units: 40/9 * 2 / 30, about 0.296.
        QTest::newRow("uneven") << QList<double>{0, 1, 3} << QList<double>{0, 10, 40} << 2.0 / 3
                                << 1 - (40.0 / 9) / 10 << 1.0 / 3 << (40.0 / 9) * 2 / 30;
        // A flat side keeps its curve there; the other side turns flat.
        QTest::newRow("flat side")
            << QList<double>{0, 1, 2} << QList<double>{5, 5, 9} << 0.5 << 0.5 << 1.0 / 3 << 0.0;
        // Overshooting handles are clamped into the curve's range.
        QTest::newRow("clamped") << QList<double>{0, 0.1, 10} << QList<double>{0, 9.99, 10}
                                 << 2.0 / 3 << 1 - (1.0 / 3) * 0.1 / 9.99 << 1.0 / 3 << 2.0;
    }

    void smoothHandles()
    {
        QFETCH(QList<double>, keyTimes);
        QFETCH(QList<double>, values);
        QFETCH(double, x2);
        QFETCH(double, y2);
        QFETCH(double, x1);
        QFETCH(double, y1);
        Track t;
        for (int i = 0; i < 3; ++i) {
            // Times ascend, so the key just inserted is the last one. Tilt is set at two keys and
            // unset at the third, and zoom is set at none, to show that a channel needs all three
            // values.
            t.insertKey(key(keyTimes[i], values[i], i == 1));
            t.keys.last().value[Tilt] = i == 2 ? unset : 1.0;
        }
        const Curve plain{0.5, 0.5, 0.5, 0.5};
        for (Segment &s : t.segments)
            s.curve.fill(plain);
        t.updateSmoothHandles();
        const Curve in = t.segments[0].curve[Pan];
        const Curve out = t.segments[1].curve[Pan];
        QVERIFY(qFuzzyCompare(in.x2, x2));
        // qFuzzyCompare is relative and useless near zero, where some rows expect their handle.
        // Adding 1 to both sides moves the comparison away from it.
        QVERIFY(qFuzzyCompare(1 + in.y2, 1 + y2));
        QVERIFY(qFuzzyCompare(out.x1, x1));
        QVERIFY(qFuzzyCompare(1 + out.y1, 1 + y1));
        // The handles at the outer keys belong to keys that are not smooth, and refitting must not
        // touch them.
        QCOMPARE(in.x1, 0.5);
        QCOMPARE(out.x2, 0.5);
        // An unset value at one of the keys leaves the channel's handles alone.
        QCOMPARE(t.segments[0].curve[Tilt], plain);
        QCOMPARE(t.segments[1].curve[Tilt], plain);
        QCOMPARE(t.segments[0].curve[Zoom], plain);
    }

    void smoothKeyKeepsSpeed()
    {
        // The move passes the key at the same speed on both sides.
        Track t;
        t.insertKey(key(0, 0));
        t.insertKey(key(1, 10, true));
        t.insertKey(key(3, 40));
        t.updateSmoothHandles();
        const double m = 40.0 / 3;
        // A curve's slope is in fractions of change per fraction of duration; times change over
        // duration it becomes units per second. In: 4/3 * 10 / 1; out: 8/9 * 30 / 2; both are
        // 40/3.
        QVERIFY(qFuzzyCompare(t.segments[0].curve[Pan].slopeAt(1) * 10 / 1, m));
        QVERIFY(qFuzzyCompare(t.segments[1].curve[Pan].slopeAt(0) * 30 / 2, m));
        // Clearing the flag does not bring the earlier handles back. The fitted curve stays as it
        // is until someone edits it.
        t.keys[1].smooth = false;
        const Track before = t;
        t.updateSmoothHandles();
        QCOMPARE(t.segments[0].curve[Pan], before.segments[0].curve[Pan]);
    }

    // Turning a channel on does two things: it turns off the channels that exclude it, and it
    // resets a mode to 0 if the channel would take no effect under that mode. The other mode stays
    // as it was.
    void channelCoupling_data()
    {
        QTest::addColumn<int>("exposure");
        QTest::addColumn<int>("whiteBalance");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("exposureAfter");
        QTest::addColumn<int>("whiteBalanceAfter");
        QTest::addColumn<int>("after");
        const int base = bit(Pan);
        QTest::newRow("gain limit drops gain and shutter")
            << 1 << 0 << (base | bit(Gain) | bit(Shutter)) << int(GainLimit) << true << 1 << 0
            << (base | bit(GainLimit));
        // The gain limit has no effect under manual exposure, so mode 4 gives way to 0. In the row
        // before, auto exposure (1) suits it and stays.
        QTest::newRow("gain limit under manual")
            << 4 << 0 << base << int(GainLimit) << true << 0 << 0 << (base | bit(GainLimit));
        QTest::newRow("gain drops gain limit") << 4 << 0 << (base | bit(GainLimit)) << int(Gain)
                                               << true << 4 << 0 << (base | bit(Gain));
        QTest::newRow("shutter under auto")
            << 1 << 0 << base << int(Shutter) << true << 0 << 0 << (base | bit(Shutter));
        QTest::newRow("shutter under shutter priority")
            << 2 << 0 << base << int(Shutter) << true << 2 << 0 << (base | bit(Shutter));
        QTest::newRow("iris under shutter priority")
            << 2 << 0 << base << int(Iris) << true << 0 << 0 << (base | bit(Iris));
        QTest::newRow("r gain under temperature") << 0 << 3 << (base | bit(ColorTemp)) << int(RGain)
                                                  << true << 0 << 0 << (base | bit(RGain));
        QTest::newRow("b gain under manual") << 0 << 4 << (base | bit(ColorTemp)) << int(BGain)
                                             << true << 0 << 4 << (base | bit(BGain));
        QTest::newRow("colour temperature under one push")
            << 0 << 2 << (base | bit(RGain) | bit(BGain)) << int(ColorTemp) << true << 0 << 0
            << (base | bit(ColorTemp));
        QTest::newRow("colour temperature under temperature")
            << 0 << 3 << (base | bit(RGain)) << int(ColorTemp) << true << 0 << 3
            << (base | bit(ColorTemp));
        // Turning off clears one bit. Mode 2 stays, although it would have been reset had gain
        // been turned on.
        QTest::newRow("turning off touches nothing else")
            << 2 << 3 << (base | bit(Gain) | bit(ColorTemp)) << int(Gain) << false << 2 << 3
            << (base | bit(ColorTemp));
        QTest::newRow("hue has no couplings") << 4 << 4 << (base | bit(Gain)) << int(Hue) << true
                                              << 4 << 4 << (base | bit(Gain) | bit(Hue));
        // 17 is one past the last channel index and must be ignored, not written behind the array.
        QTest::newRow("outside the channels") << 1 << 1 << base << 17 << true << 1 << 1 << base;
    }

    void channelCoupling()
    {
        QFETCH(int, exposure);
        QFETCH(int, whiteBalance);
        QFETCH(int, before);
        QFETCH(int, channel);
        QFETCH(bool, on);
        QFETCH(int, exposureAfter);
        QFETCH(int, whiteBalanceAfter);
        QFETCH(int, after);
        Track t;
        t.exposureMode = exposure;
        t.whiteBalanceMode = whiteBalance;
        // Set directly, so the starting set is exactly that of the row and no coupling has acted
        // on it yet.
        t.enabled = flagsOf(before);
        t.setChannelEnabled(channel, on);
        QCOMPARE(t.exposureMode, exposureAfter);
        QCOMPARE(t.whiteBalanceMode, whiteBalanceAfter);
        QCOMPARE(flagsMask(t.enabled), after);
    }

    // Mode 5 is unknown in both lists but is treated differently: all four exposure channels stay
    // adjustable under it, while colour temperature and R and B gain do not.
    void adjustable_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QList<int>>("exposures"); // modes 0 to 5 under which it takes effect
        QTest::addColumn<QList<int>>("whiteBalances");
        const QList<int> all{0, 1, 2, 3, 4, 5};
        QTest::newRow("iris") << int(Iris) << QList<int>{0, 3, 4, 5} << all;
        QTest::newRow("gain") << int(Gain) << QList<int>{0, 4, 5} << all;
        QTest::newRow("shutter") << int(Shutter) << QList<int>{0, 2, 4, 5} << all;
        QTest::newRow("gain limit") << int(GainLimit) << QList<int>{0, 1, 2, 3, 5} << all;
        QTest::newRow("colour temperature") << int(ColorTemp) << all << QList<int>{0, 3};
        QTest::newRow("r gain") << int(RGain) << all << QList<int>{0, 4};
        QTest::newRow("b gain") << int(BGain) << all << QList<int>{0, 4};
        QTest::newRow("pan") << int(Pan) << all << all;
        QTest::newRow("wdr") << int(Wdr) << all << all;
    }

    void adjustable()
    {
        QFETCH(int, channel);
        QFETCH(QList<int>, exposures);
        QFETCH(QList<int>, whiteBalances);
        for (int e = 0; e <= 5; ++e) {
            for (int w = 0; w <= 5; ++w) {
                // Each channel is tried under all 36 pairs of modes, so a channel tied to one mode
                // is also shown to ignore the other.
                const bool expected = exposures.contains(e) && whiteBalances.contains(w);
                QVERIFY2(channelAdjustable(channel, e, w) == expected,
                         qPrintable(QString("exposure %1, white balance %2").arg(e).arg(w)));
            }
        }
    }

    // usesChannel asks for three things together: the channel is on, it is adjustable under the
    // current mode, and a key or an automation point gives it a value.
    void usesAndWithout()
    {
        Track t;
        t.enabled =
            flagsOf(bit(Pan) | bit(Iris) | bit(Gain) | bit(ColorTemp) | bit(Hue) | bit(Saturation));
        t.exposureMode = 4;
        t.whiteBalanceMode = 3;
        t.insertKey(key(0, 1));
        t.insertKey(key(1, 2));
        t.keys[1].value[Iris] = 5;
        t.keys[0].value[Gain] = 3;
        t.keys[0].value[ColorTemp] = 4000;
        t.automation[Hue] = {{0.5, 3}};
        QVERIFY(t.usesChannel(Pan));
        QVERIFY(!t.usesChannel(Tilt)); // off
        QVERIFY(t.usesChannel(Iris));
        QVERIFY(t.usesChannel(Hue));         // by automation only
        QVERIFY(!t.usesChannel(Saturation)); // on but without values
        QVERIFY(!t.usesChannel(-1));
        t.exposureMode = 2;
        QVERIFY(!t.usesChannel(Gain)); // not adjustable under shutter priority
        t.exposureMode = 4;

        ChannelFlags drop{};
        drop[ColorTemp] = true;
        drop[Pan] = true;
        const Track w = t.withoutChannels(drop);
        // Saturation goes too, though nobody asked for it: it is on but has no values, and
        // channels without use are turned off in the copy.
        QCOMPARE(flagsMask(w.enabled), bit(Iris) | bit(Gain) | bit(Hue));
        QCOMPARE(w.exposureMode, 4);
        // With colour temperature gone no white balance channel is on, so that mode falls back to
        // 0. Exposure stays at 4 because iris and gain remain.
        QCOMPARE(w.whiteBalanceMode, 0);

        ChannelFlags exposureOnes{};
        for (int c : {Iris, Gain, Shutter, GainLimit})
            exposureOnes[c] = true;
        const Track x = t.withoutChannels(exposureOnes);
        QCOMPARE(x.exposureMode, 0);
        QCOMPARE(x.whiteBalanceMode, 3);
        QCOMPARE(flagsMask(x.enabled), bit(Pan) | bit(ColorTemp) | bit(Hue));
        QCOMPARE(x.keys.size(), 2);
    }

    void usesUnderModeChangedByDrop()
    {
        // Gain still on keeps shutter priority, under which gain takes no effect: it goes.
        Track t;
        t.enabled = flagsOf(bit(Pan) | bit(Gain));
        t.exposureMode = 2;
        t.insertKey(key(0, 1));
        t.keys[0].value[Gain] = 6;
        ChannelFlags drop{};
        drop[Shutter] = true;
        QVERIFY(!t.usesChannel(Gain));
        const Track w = t.withoutChannels(drop);
        // The mode is decided while gain still counts as on, and gain is turned off as unused in
        // the same copy. The order matters: clearing gain first would leave nothing to hold mode
        // 2.
        QCOMPARE(w.exposureMode, 2); // gain is still on
        QVERIFY(!w.enabled[Gain]);
    }

    // An unset value is filled from the camera's current value if there is one, then from the
    // nearest key that has one, then from the channel's default. Values already set are not
    // replaced.
    void fillLook_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QList<double>>("values"); // per key, NaN unset
        QTest::addColumn<double>("current");
        QTest::addColumn<QList<double>>("expected");
        QTest::addColumn<bool>("wrote");
        // The current 6.4 is rounded to 6 and goes into both gaps; the last key takes it too, and
        // not the 4 before it.
        QTest::newRow("current wins")
            << int(Iris) << QList<double>{unset, 4, unset} << 6.4 << QList<double>{6, 4, 6} << true;
        QTest::newRow("first from later, rest from previous")
            << int(Iris) << QList<double>{unset, 4, unset, 9, unset} << unset
            << QList<double>{4, 4, 4, 9, 9} << true;
        QTest::newRow("default") << int(ColorTemp) << QList<double>{unset, unset} << unset
                                 << QList<double>{5600, 5600} << true;
        // 444 comes out as 200, so a current value is also brought down to the top of the
        // channel's range.
        QTest::newRow("rounded") << int(Saturation) << QList<double>{unset, unset} << 444.0
                                 << QList<double>{200, 200} << true;
        // Gain has no default to fall back on. With no current value and no key to copy from it
        // stays unset, and the call reports that it wrote nothing.
        QTest::newRow("gain never from default") << int(Gain) << QList<double>{unset, unset}
                                                 << unset << QList<double>{unset, unset} << false;
        QTest::newRow("gain from current")
            << int(Gain) << QList<double>{unset, 2} << 12.0 << QList<double>{12, 2} << true;
        QTest::newRow("nothing missing")
            << int(Hue) << QList<double>{1, 2} << 30.0 << QList<double>{1, 2} << false;
    }

    void fillLook()
    {
        QFETCH(int, channel);
        QFETCH(QList<double>, values);
        QFETCH(double, current);
        QFETCH(QList<double>, expected);
        QFETCH(bool, wrote);
        Track t;
        // A new track has only motion channels on besides this one, so the returned bool speaks
        // for the channel of the row.
        t.enabled[channel] = true;
        for (int i = 0; i < values.size(); ++i) {
            t.insertKey(key(i, 1));
            t.keys[i].value[channel] = values[i];
        }
        ChannelValues now = unsetValues();
        now[channel] = current;
        QCOMPARE(t.fillLookValues(now.data()), wrote);
        for (int i = 0; i < values.size(); ++i) {
            const double v = t.keys[i].value[channel];
            QVERIFY2(std::isnan(expected[i]) ? std::isnan(v) : v == expected[i],
                     qPrintable(QString("key %1: %2").arg(i).arg(v)));
            QCOMPARE(t.keys[i].value[Pan], 1.0);
        }
    }

    void fillLookSkips()
    {
        Track t;
        t.insertKey(key(0, 1));
        t.enabled[Iris] = true;
        t.enabled[Brightness] = false;
        t.exposureMode = 2; // iris follows the camera under shutter priority
        // A null pointer means that no current values are known. Iris is on but not adjustable
        // under mode 2, and brightness is off, so neither is filled.
        QVERIFY(!t.fillLookValues(nullptr));
        QVERIFY(std::isnan(t.keys[0].value[Iris]));
        QVERIFY(std::isnan(t.keys[0].value[Brightness]));
        t.exposureMode = 0;
        QVERIFY(t.fillLookValues(nullptr));
        QCOMPARE(t.keys[0].value[Iris], 8.0);
    }

    // Reversing maps each time t to duration - t, with one duration for the whole preset, so the
    // tracks stay in step with each other. Here it is 10: keys at 0, 2, 7 go to 10, 8, 3, and the
    // automation points at 1 and 4 go to 9 and 6, listed in ascending order again.
    void reversed()
    {
        Preset p;
        p.id = "p";
        Track a;
        a.cameraId = "a";
        a.insertKey(key(0, 0));
        a.insertKey(key(2, 10, true));
        a.insertKey(key(7, 30));
        a.segments[0].curve[Pan] = Curve{0.15, 0.3, 0.25, 1};
        a.segments[1].curve[Pan] = Curve{0.6, 0, 0.85, 0.7};
        a.automation[Gain] = {{1, 3}, {4, 5}};
        Track b;
        b.cameraId = "b";
        b.insertKey(key(1, 5));
        b.insertKey(key(4, 6));
        p.tracks << a << b;
        // Longer than the last key at 7, so it sets the duration, and the wait at the end of the
        // move becomes a wait at its start.
        p.minDuration = 10;
        QCOMPARE(p.duration(), 10.0);
        const Preset r = p.reversedCopy();
        QVERIFY(r.reversed);
        QCOMPARE(r.minDuration, 10.0);
        const Track &ra = *r.findTrack("a");
        QCOMPARE(times(ra), (QList<double>{3, 8, 10}));
        QCOMPARE(ra.keys[0].value[Pan], 30.0);
        QVERIFY(ra.keys[1].smooth);
        QCOMPARE(ra.automation[Gain], (QList<QPointF>{{6, 5}, {9, 3}}));
        QCOMPARE(times(*r.findTrack("b")), (QList<double>{6, 9}));
        // Segment order reverses and each curve is mirrored.
        for (int s = 0; s < 2; ++s) {
            // Segment 0 of the copy comes from segment 1. Mirroring swaps the two handles and
            // subtracts each coordinate from 1: (0.6, 0, 0.85, 0.7) becomes (0.15, 0.3, 0.4, 1).
            const Curve &orig = a.segments[1 - s].curve[Pan];
            const Curve &mirror = ra.segments[s].curve[Pan];
            for (int i = 0; i <= 20; ++i) {
                const double x = i / 20.0;
                QVERIFY(std::fabs(mirror.valueAt(x) - (1 - orig.valueAt(1 - x))) < 1e-7);
            }
        }
        // The reversed move passes the same positions backwards.
        for (double t : {0.5, 2.5, 5.5, 9.0})
            QVERIFY(std::fabs(ra.valueAt(10 - t)[Pan] - a.valueAt(t)[Pan]) < 1e-6);
        // The minimum duration is carried over, so the second reversal subtracts from the same 10
        // and gets the old times back.
        const Preset back = r.reversedCopy();
        QVERIFY(!back.reversed);
        QCOMPARE(times(back.tracks[0]), times(a));
        const Curve twice = back.tracks[0].segments[1].curve[Pan];
        const Curve once = a.segments[1].curve[Pan];
        // 1 - (1 - x) may miss x in its last bits, hence a tolerance here where the whole-numbered
        // times above compare exactly.
        QVERIFY(std::fabs(twice.x1 - once.x1) + std::fabs(twice.y1 - once.y1) +
                    std::fabs(twice.x2 - once.x2) + std::fabs(twice.y2 - once.y2) <
                1e-12);
        QCOMPARE(back.tracks[0].automation[Gain], a.automation[Gain]);
    }

    void durationAndLookups()
    {
        Preset p;
        Track empty;
        empty.cameraId = "x";
        Track one;
        one.cameraId = "y";
        one.insertKey(key(3.5));
        p.tracks << empty << one;
        // A track without keys adds nothing to the duration, and a key counts by its time even
        // when none of its values are set.
        QCOMPARE(p.duration(), 3.5);
        // The lookup gives a pointer into the list itself, not to a copy, so it holds only until
        // the list changes. std::as_const below picks the const overload. Ids are compared with
        // case.
        QCOMPARE(p.findTrack("y"), &p.tracks[1]);
        QVERIFY(!std::as_const(p).findTrack("Y"));
        Project project;
        project.cameras << CameraConfig::defaults(0) << CameraConfig::defaults(2);
        QCOMPARE(project.findCamera(project.cameras[1].id), &project.cameras[1]);
        QVERIFY(!std::as_const(project).findCamera(project.cameras[1].id.toUpper()));
        QVERIFY(!project.findCamera(QString()));
    }
};

// Needs no display, as nothing here opens a window. The moc file is included at the end because
// the class with Q_OBJECT is defined in this source file and must be known first.
QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
