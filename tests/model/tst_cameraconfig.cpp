/*
 * Checks the camera configuration: the defaults for each protocol, geometric speed tables,
 * switching a camera from one protocol to another, and the list of quick positions. Most tests are
 * table driven, with a _data slot that supplies rows and a slot of the same name that Qt Test runs
 * once for each row. Expected values are written out or computed here, so a changed default shows
 * up as a failure. The language is shared global state, which two tests change and a cleanup step
 * restores.
 */
#include "model/bilingual.h"
#include "model/cameraconfig.h"

#include <QUuid>
#include <QtTest>

#include <cmath>

using namespace kr;

namespace {

// Compares just the parts that depend on the protocol. Id, name, host and the like are left out,
// so a camera can be compared with fresh defaults whose id differs.
bool sameCalibrationPart(const CameraConfig &a, const CameraConfig &b)
{
    return a.calibration == b.calibration && a.rangeMin == b.rangeMin && a.rangeMax == b.rangeMax &&
           a.unsupported == b.unsupported;
}

// Computes the expected table separately from ChannelCalibration::geometric. Neighbours differ by
// a constant ratio: 3 steps from 10 to 40 give 10, 20, 40. Both speeds must be above zero for the
// logarithm.
QList<double> geometricList(int steps, double slowest, double fastest)
{
    QList<double> out;
    // The divisor is at least 1, so a single step gives the slowest speed instead of dividing zero
    // by zero. With zero or fewer steps the loop does not run and the list stays empty.
    for (int i = 0; i < steps; ++i)
        out << slowest * std::exp(std::log(fastest / slowest) * i / std::max(1, steps - 1));
    return out;
}

bool closeLists(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // The tolerance is relative for values above 1 and absolute below, so speeds in the
        // thousands and fractions can share one check.
        if (std::fabs(a[i] - b[i]) > 1e-9 * std::max(1.0, std::fabs(b[i])))
            return false;
    }
    return true;
}

// These three tables follow no constant ratio, so they are spelled out instead of being computed
// by geometricList. They hold 24 pan, 20 tilt and 8 zoom speeds, slowest first.
const QList<double> viscaPan = {11,  22,  33,  44,  55,  65,  82,  104, 126, 155, 185, 240,
                                253, 295, 340, 389, 440, 502, 560, 648, 735, 785, 855, 915};
const QList<double> viscaTilt = {8,   15,  23,  30,  37,  45,  56,  72,  86,  105,
                                 128, 139, 191, 210, 239, 290, 296, 350, 431, 452};
const QList<double> viscaZoom = {780, 966, 1266, 1771, 2011, 2451, 3159, 3492};

} // namespace

// Makes the list type known to Qt's meta-type system, through which test columns store and fetch
// their values.
Q_DECLARE_METATYPE(QList<double>)

class TestCameraConfig : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, even after a failure. Without
    // it, a test that switched to Japanese would make later checks of English names fail.
    void cleanup() { setLanguage(English); }

    // A plainly constructed camera differs from one made by defaults(): it has no id or name, and
    // its ranges are all zero.
    void blankCamera()
    {
        const CameraConfig c;
        QVERIFY(c.id.isEmpty() && c.name.isEmpty() && c.host.isEmpty());
        QCOMPARE(c.protocol, 0);
        QCOMPARE(c.port, 52381);
        QCOMPARE(c.address, 1);
        for (int ch = 0; ch < ChannelCount; ++ch) {
            QCOMPARE(c.calibration[ch], ChannelCalibration());
            QCOMPARE(c.rangeMin[ch], 0.0);
            QCOMPARE(c.rangeMax[ch], 0.0);
            QVERIFY(!c.unsupported[ch]);
        }
        // The lowest drive level starts at 1, not 0, even without any calibration.
        QCOMPARE(c.calibration[Pan].minLevel, 1);
        QVERIFY(!c.reversePan && !c.reverseTilt && !c.reverseZoom);
        QVERIFY(c.quick.isEmpty());
        // NaN marks a quick position that has no focus stored.
        QVERIFY(std::isnan(QuickPosition().focus));
    }

    void protocols_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<int>("port");
        QTest::newRow("0") << 0 << "VISCA over IP (UDP)"
                           << "VISCA over IP（UDP）" << 52381;
        QTest::newRow("1") << 1 << "IP VISCA (TCP)"
                           << "IP VISCA（TCP）" << 5678;
        QTest::newRow("2") << 2 << "Simulator"
                           << "シミュレーター" << 0;
        QTest::newRow("3") << 3 << "Panasonic HTTP (AW-UE4)"
                           << "Panasonic HTTP（AW-UE4）" << 80;
        QTest::newRow("4") << 4 << "Panasonic HTTP (PTZ)"
                           << "Panasonic HTTP（首振り）" << 80;
        // Unknown protocol numbers, above or below the known ones, give an empty name and port 0.
        // The simulator has port 0 as well, so the port alone does not reveal an unknown protocol.
        QTest::newRow("9") << 9 << ""
                           << "" << 0;
        QTest::newRow("-1") << -1 << ""
                            << "" << 0;
    }

    void protocols()
    {
        QFETCH(int, protocol);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        QFETCH(int, port);
        // The English name has to be checked before the switch, because the name is looked up in
        // the language set at the time of the call.
        QCOMPARE(protocolName(protocol), english);
        setLanguage(Japanese);
        QCOMPARE(protocolName(protocol), japanese);
        QCOMPARE(defaultPort(protocol), port);
    }

    void identity_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        // The simulator, number 2, is the only protocol with a preset host and a name of its own.
        for (int p = 0; p <= 4; ++p)
            QTest::newRow(qPrintable(QString::number(p)))
                << p << (p == 2 ? "Virtual camera" : "Camera") << (p == 2 ? "sim" : "");
    }

    void identity()
    {
        QFETCH(int, protocol);
        QFETCH(QString, name);
        QFETCH(QString, host);
        const CameraConfig c = CameraConfig::defaults(protocol);
        QCOMPARE(c.protocol, protocol);
        QCOMPARE(c.name, name);
        QCOMPARE(c.host, host);
        QCOMPARE(c.port, defaultPort(protocol));
        QCOMPARE(c.address, 1);
        // The parser accepts ids with and without braces, so the next check is needed to pin down
        // the form without them.
        QVERIFY(!QUuid::fromString(c.id).isNull());
        QVERIFY(!c.id.startsWith('{'));
        // Each call makes a new id, so two cameras of the same protocol stay distinct.
        QVERIFY(CameraConfig::defaults(protocol).id != c.id);
        setLanguage(Japanese);
        // The name is fixed when the camera is made, so a new camera is needed to see the Japanese
        // one.
        QCOMPARE(CameraConfig::defaults(protocol).name,
                 protocol == 2 ? QStringLiteral("仮想カメラ") : QStringLiteral("カメラ"));
    }

    // One row per protocol and motion channel (plus iris): the whole calibration and range.
    void defaultChannels_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("minLevel");
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<double>("byPosition");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<bool>("unsupported");

        const QList<double> none;
        // Protocols 0 and 1 differ in transport and port but share their whole calibration, so one
        // set of rows serves both.
        for (int p : {0, 1}) {
            const QByteArray n = QByteArray::number(p);
            QTest::newRow(n + " pan") << p << 0 << 1 << viscaPan << true << false << 0.0 << 0.0
                                      << -2448.0 << 2448.0 << false;
            QTest::newRow(n + " tilt") << p << 1 << 1 << viscaTilt << false << false << 0.0 << 0.0
                                       << -432.0 << 1296.0 << false;
            QTest::newRow(n + " zoom") << p << 2 << 0 << viscaZoom << false << false << 0.0 << 0.0
                                       << 0.0 << 14937.0 << false;
            // All sixteen focus levels have the same speed here. This is also the only kind of row
            // with a byPosition value other than zero.
            QTest::newRow(n + " focus") << p << 3 << 0 << QList<double>(16, 61.0) << true << false
                                        << 480.0 << 0.0 << 0.0 << 2157.0 << false;
            QTest::newRow(n + " iris")
                << p << 4 << 0 << none << false << false << 0.0 << 0.0 << 0.0 << 12.0 << false;
        }
        // The simulator's 24 pan speeds rise from 20.16 to 576 by about 15.7 percent a step.
        QTest::newRow("2 pan") << 2 << 0 << 1 << geometricList(24, 20.16, 576) << false << false
                               << 0.0 << 0.0 << -2448.0 << 2448.0 << false;
        QTest::newRow("2 tilt") << 2 << 1 << 1 << geometricList(20, 41.76, 432) << false << false
                                << 0.0 << 0.0 << -432.0 << 1296.0 << false;
        QTest::newRow("2 zoom") << 2 << 2 << 0 << geometricList(8, 600, 6000) << false << false
                                << 0.0 << 0.0 << 0.0 << 16384.0 << false;
        QTest::newRow("2 focus") << 2 << 3 << 0 << geometricList(16, 150, 4000) << false << false
                                 << 0.0 << 0.0 << 0.0 << 16384.0 << false;
        QTest::newRow("2 iris") << 2 << 4 << 0 << none << false << false << 0.0 << 0.0 << 0.0
                                << 12.0 << false;
        // Protocol 3 is the only one whose defaults already count as measured on its first four
        // channels, each with a start delay of 0.045 s.
        QTest::newRow("3 pan") << 3 << 0 << 1 << QList<double>{75, 225, 375} << false << true << 0.0
                               << 0.045 << -400.0 << 400.0 << false;
        QTest::newRow("3 tilt") << 3 << 1 << 1 << QList<double>{50, 150, 250} << false << true
                                << 0.0 << 0.045 << -225.0 << 225.0 << false;
        QTest::newRow("3 zoom") << 3 << 2 << 1 << QList<double>{187.5, 3125} << false << true << 0.0
                                << 0.045 << 0.0 << 1000.0 << false;
        // Being unsupported does not clear the other fields: focus has no speeds here but still
        // carries its range, its delay and the measured flag.
        QTest::newRow("3 focus") << 3 << 3 << 1 << none << false << true << 0.0 << 0.045 << 0.0
                                 << 2157.0 << true;
        QTest::newRow("3 iris") << 3 << 4 << 0 << none << false << false << 0.0 << 0.0 << 0.0
                                << 12.0 << true;
        QTest::newRow("4 pan") << 4 << 0 << 1 << geometricList(24, 5.76, 864) << false << false
                               << 0.0 << 0.0 << -2520.0 << 2520.0 << false;
        QTest::newRow("4 tilt") << 4 << 1 << 1 << geometricList(24, 5.76, 864) << false << false
                                << 0.0 << 0.0 << -432.0 << 1296.0 << false;
        QTest::newRow("4 zoom") << 4 << 2 << 1 << geometricList(24, 300, 5000) << false << false
                                << 0.0 << 0.0 << 0.0 << 16380.0 << false;
        QTest::newRow("4 focus") << 4 << 3 << 1 << geometricList(12, 30, 900) << false << false
                                 << 0.0 << 0.0 << 0.0 << 2730.0 << false;
        // The iris range ends at 100 for this protocol and at 12 for the others.
        QTest::newRow("4 iris") << 4 << 4 << 0 << none << false << false << 0.0 << 0.0 << 0.0
                                << 100.0 << false;
    }

    void defaultChannels()
    {
        QFETCH(int, protocol);
        QFETCH(int, channel);
        QFETCH(int, minLevel);
        QFETCH(QList<double>, speeds);
        QFETCH(bool, inverted);
        QFETCH(bool, measured);
        QFETCH(double, byPosition);
        QFETCH(double, delay);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(bool, unsupported);
        const CameraConfig c = CameraConfig::defaults(protocol);
        const ChannelCalibration &cal = c.calibration[channel];
        QCOMPARE(cal.minLevel, minLevel);
        // Speeds are compared with a tolerance because the geometric tables come from exp and log.
        // The message uses value(0), which returns 0 for an empty list where at(0) would be out of
        // bounds.
        QVERIFY2(
            closeLists(cal.speeds, speeds),
            qPrintable(
                QString("%1 speeds, first %2").arg(cal.speeds.size()).arg(cal.speeds.value(0))));
        QCOMPARE(cal.inverted, inverted);
        QCOMPARE(cal.measured, measured);
        QCOMPARE(cal.byPosition, byPosition);
        QCOMPARE(cal.delay, delay);
        QCOMPARE(c.rangeMin[channel], low);
        QCOMPARE(c.rangeMax[channel], high);
        QCOMPARE(c.unsupported[channel], unsupported);
    }

    void defaultPictureChannels()
    {
        for (int p = 0; p <= 4; ++p) {
            const CameraConfig c = CameraConfig::defaults(p);
            // From ColorTemp upwards the defaults hold a blank calibration and take their range
            // from the channel itself, whatever the protocol.
            for (int ch = ColorTemp; ch < ChannelCount; ++ch) {
                QCOMPARE(c.calibration[ch], ChannelCalibration());
                QCOMPARE(c.rangeMin[ch], channelMin(ch));
                QCOMPARE(c.rangeMax[ch], channelMax(ch));
                // Protocol 3 is the exception for support: it lacks both gains and the hue.
                const bool lacking = p == 3 && (ch == RGain || ch == BGain || ch == Hue);
                QCOMPARE(c.unsupported[ch], lacking);
            }
        }
        int lacking = 0;
        for (bool u : CameraConfig::defaults(3).unsupported)
            lacking += u;
        // Counted over all channels: the three above plus focus and iris, which have rows of their
        // own in defaultChannels_data. A further unsupported channel would break this count.
        QCOMPARE(lacking, 5);
    }

    void geometric_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("slowest");
        QTest::addColumn<double>("fastest");
        QTest::addColumn<QList<double>>("speeds");
        // With a single step the fastest speed is ignored and the slowest one is used.
        QTest::newRow("one step") << 1 << 7.0 << 99.0 << QList<double>{7};
        QTest::newRow("no steps") << 0 << 1.0 << 2.0 << QList<double>{};
        QTest::newRow("negative") << -3 << 1.0 << 2.0 << QList<double>{};
        QTest::newRow("three") << 3 << 10.0 << 40.0 << QList<double>{10, 20, 40};
        // From 1 to 16 in five steps there are four equal ratios, each the fourth root of 16,
        // which is 2.
        QTest::newRow("five") << 5 << 1.0 << 16.0 << QList<double>{1, 2, 4, 8, 16};
    }

    void geometric()
    {
        QFETCH(int, steps);
        QFETCH(double, slowest);
        QFETCH(double, fastest);
        QFETCH(QList<double>, speeds);
        // The level 3 is none of the defaults, so it shows that the argument is passed on. The
        // remaining fields must stay as in a blank calibration.
        const ChannelCalibration c = ChannelCalibration::geometric(3, steps, slowest, fastest);
        QCOMPARE(c.minLevel, 3);
        QVERIFY(closeLists(c.speeds, speeds));
        QVERIFY(!c.inverted && !c.measured);
        QCOMPARE(c.byPosition, 0.0);
        QCOMPARE(c.delay, 0.0);
    }

    // Every ordered pair of protocols, from a camera with a measured pan and a custom
    // identity, against what the switch must keep and what it must replace.
    void switchProtocol_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // 25 rows, including the five where the protocol stays the same.
        for (int a = 0; a <= 4; ++a)
            for (int b = 0; b <= 4; ++b)
                QTest::newRow(qPrintable(QString("%1 to %2").arg(a).arg(b))) << a << b;
    }

    void switchProtocol()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        CameraConfig c = CameraConfig::defaults(from);
        c.name = "Left";
        c.host = "10.0.0.9";
        c.port = 1234;
        c.address = 3;
        c.reverseTilt = true;
        c.mac = "00:11";
        c.setQuickPosition(QuickPosition{4, "desk", 1, 2, 3, 4});
        ChannelCalibration measuredPan;
        measuredPan.speeds = {1, 2, 3};
        // The measured flag decides whether this table may survive a switch, so pan gets it and
        // tilt, changed below, does not.
        measuredPan.measured = true;
        c.calibration[Pan] = measuredPan;
        c.rangeMin[Pan] = -100;
        c.rangeMax[Pan] = 100;
        c.calibration[Tilt].speeds = {5, 6}; // not measured
        c.rangeMax[Tilt] = 77;
        // Taken after all the edits, so "unchanged" below means the customised camera and not the
        // defaults.
        const CameraConfig before = c;

        c.setProtocol(to);
        QCOMPARE(c.protocol, to);
        QCOMPARE(c.id, before.id);
        QCOMPARE(c.name, before.name);
        QCOMPARE(c.host, before.host);
        // A custom port is kept even when the new protocol has a different default port.
        QCOMPARE(c.port, before.port);
        QCOMPARE(c.address, before.address);
        QCOMPARE(c.reverseTilt, true);
        QCOMPARE(c.mac, before.mac);
        QCOMPARE(c.quick.size(), 1);

        // Protocols 3 and 4 on either side make the old calibration useless, measured or not.
        const bool panasonic = from >= 3 || to >= 3;
        const CameraConfig d = CameraConfig::defaults(to);
        // Has to be tested first: going from 3 to 3 must keep everything, though the Panasonic
        // case would also match.
        if (from == to) {
            QVERIFY(sameCalibrationPart(c, before));
        } else if (panasonic) {
            QVERIFY(sameCalibrationPart(c, d));
        } else if (from == 2) {
            // Measured channels stay; the others take the VISCA defaults with their ranges.
            QCOMPARE(c.calibration[Pan], measuredPan);
            QCOMPARE(c.rangeMin[Pan], -100.0);
            QCOMPARE(c.rangeMax[Pan], 100.0);
            // Tilt was edited but not measured, so its speeds 5 and 6 and its limit of 77 give way
            // to the new defaults, along with zoom and focus.
            for (int ch = Tilt; ch <= Focus; ++ch) {
                QCOMPARE(c.calibration[ch], d.calibration[ch]);
                QCOMPARE(c.rangeMin[ch], d.rangeMin[ch]);
                QCOMPARE(c.rangeMax[ch], d.rangeMax[ch]);
            }
            // The simulator's focus is not inverted, so this proves that the VISCA table really
            // was taken over.
            QVERIFY(c.calibration[Focus].inverted);
            // From iris upwards nothing is replaced, as the switch from the simulator touches only
            // the motion channels.
            for (int ch = Iris; ch < ChannelCount; ++ch) {
                QCOMPARE(c.calibration[ch], before.calibration[ch]);
                QCOMPARE(c.rangeMax[ch], before.rangeMax[ch]);
            }
            QCOMPARE(c.unsupported, before.unsupported);
        } else {
            // What remains is a change between 0 and 1, or from either to the simulator.
            // Calibration stays as it was, even for the unmeasured tilt.
            QVERIFY(sameCalibrationPart(c, before));
        }
    }

    void quickPositions()
    {
        CameraConfig c;
        QVERIFY(!c.findQuickPosition(5));
        // The sixth field is left out, so focus keeps its default of NaN.
        c.setQuickPosition({5, "a", 1, 1, 1});
        c.setQuickPosition({7, "b", 2, 2, 2});
        // A number that is already in use replaces the old entry, and the new one goes to the end.
        // The order is therefore 7, then 5.
        c.setQuickPosition({5, "c", 3, 3, 3});
        QCOMPARE(c.quick.size(), 2);
        QCOMPARE(c.quick.at(0).number, 7);
        QCOMPARE(c.quick.at(1).name, QStringLiteral("c"));
        QCOMPARE(c.findQuickPosition(5)->pan, 3.0);
        // The lookup returns a pointer into the list, so writing through it changes the stored
        // entry. It must not be kept across calls that add or remove entries.
        c.findQuickPosition(7)->name = "renamed";
        QCOMPARE(std::as_const(c).findQuickPosition(7)->name, QStringLiteral("renamed"));
        // Appending directly bypasses the replacement in setQuickPosition and creates a second
        // entry numbered 7.
        c.quick.append({7, "twin", 0, 0, 0});
        // Removing a number that does not exist leaves the list alone.
        c.removeQuickPosition(41);
        QCOMPARE(c.quick.size(), 3);
        // Removal takes out every entry with the number, so both sevens go and the size drops from
        // 3 to 1.
        c.removeQuickPosition(7);
        QCOMPARE(c.quick.size(), 1);
        QCOMPARE(c.quick.at(0).number, 5);
    }
};

// The moc file included after this is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestCameraConfig)
#include "tst_cameraconfig.moc"
