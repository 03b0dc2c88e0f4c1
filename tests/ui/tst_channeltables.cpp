/*
 * Pins the colour and the short caption of each channel, and the white that channelColor() gives
 * for numbers outside the table. One test compares against literal values row by row; another
 * walks all channels and looks for gaps and duplicates. A new channel therefore needs its own row
 * here as well as a table entry.
 */
#include "ui/theme.h"

#include <QSet>
#include <QtTest>
#include <climits>
#include <iterator>

using namespace kr;

class TestChannelTables : public QObject
{
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("caption");

        // The casts give the value the column's declared type, which Qt Test checks for each value
        // streamed into a row.
        QTest::newRow("pan") << int(Pan) << QColor(79, 195, 247) << "P";
        QTest::newRow("tilt") << int(Tilt) << QColor(129, 199, 132) << "T";
        QTest::newRow("zoom") << int(Zoom) << QColor(255, 183, 77) << "Z";
        QTest::newRow("focus") << int(Focus) << QColor(186, 104, 200) << "F";
        QTest::newRow("iris") << int(Iris) << QColor(240, 98, 146) << "I";
        QTest::newRow("color temp") << int(ColorTemp) << QColor(255, 224, 130) << "K";
        QTest::newRow("r gain") << int(RGain) << QColor(239, 106, 96) << "R";
        QTest::newRow("b gain") << int(BGain) << QColor(122, 156, 255) << "B";
        QTest::newRow("saturation") << int(Saturation) << QColor(77, 208, 192) << "S";
        QTest::newRow("brightness") << int(Brightness) << QColor(236, 239, 241) << "Br";
        QTest::newRow("contrast") << int(Contrast) << QColor(200, 170, 150) << "C";
        QTest::newRow("gain") << int(Gain) << QColor(197, 225, 107) << "G";
        QTest::newRow("shutter") << int(Shutter) << QColor(159, 180, 192) << "Sh";
        QTest::newRow("gain limit") << int(GainLimit) << QColor(143, 168, 74) << "GL";
        QTest::newRow("hue") << int(Hue) << QColor(216, 155, 232) << "H";
        QTest::newRow("sharpness") << int(Sharpness) << QColor(127, 216, 234) << "Sp";
        QTest::newRow("wdr") << int(Wdr) << QColor(255, 160, 128) << "W";
    }

    void table()
    {
        QFETCH(int, channel);
        QFETCH(QColor, colour);
        QFETCH(QString, caption);
        const QColor c = channelColor(channel);
        QCOMPARE(c, colour);
        QCOMPARE(c.alpha(), 255);
        QCOMPARE(QString::fromLatin1(channelShortNames[channel]), caption);
    }

    // Every channel has its own colour and caption, so views and deck dials can tell them apart.
    void completeAndDistinct()
    {
        // Comes first because a failed comparison leaves the test, so the loop below cannot index
        // past the end of the captions.
        QCOMPARE(int(std::size(channelShortNames)), ChannelCount);
        QSet<QRgb> colours;
        QSet<QString> captions;
        for (int ch = 0; ch < ChannelCount; ++ch) {
            // An array of fixed size with too few initialisers ends in null pointers, which this
            // catches.
            QVERIFY(channelShortNames[ch] != nullptr);
            colours.insert(channelColor(ch).rgba());
            captions.insert(QString::fromLatin1(channelShortNames[ch]));
        }
        // Sets drop duplicates: two channels sharing a colour would leave one entry fewer than
        // ChannelCount.
        QCOMPARE(colours.size(), ChannelCount);
        QCOMPARE(captions.size(), ChannelCount);
        // White is the answer for an unknown channel, so a real channel must not use it.
        QVERIFY(!colours.contains(QColor(Qt::white).rgba()));
    }

    void outsideTableIsWhite_data()
    {
        QTest::addColumn<int>("channel");
        // One past the last of the 17 rows above, which number from 0 to 16; -1 is the first value
        // below them.
        QTest::newRow("17") << 17;
        QTest::newRow("-1") << -1;
        QTest::newRow("large") << INT_MAX;
        QTest::newRow("most negative") << INT_MIN;
    }

    void outsideTableIsWhite()
    {
        QFETCH(int, channel);
        QCOMPARE(channelColor(channel), QColor(255, 255, 255));
        QCOMPARE(channelColor(channel).alpha(), 255);
    }
};

// Only colours and strings are used, so no application object is created. A test that needs
// widgets could not run here.
QTEST_APPLESS_MAIN(TestChannelTables)
#include "tst_channeltables.moc"
