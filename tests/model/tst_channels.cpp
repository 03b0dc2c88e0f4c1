/*
 * Checks the channel functions against fixed tables: rounding and clamping first, then key, names,
 * step, unit, default and range, and last the language codes. Each function ending in _data fills
 * rows, and Qt Test runs the function of the same name once for each of them. The language is
 * state shared by the whole process, and names depend on it at the moment of the call, so a test
 * sets it before it reads text.
 */
#include "model/bilingual.h"
#include "model/channels.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace kr;

class TestChannels : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also after a failure, so a test that stops
    // in Japanese does not change the names the next one reads.
    void cleanup() { setLanguage(English); }

    void roundValue_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("expected");
        QTest::newRow("saturation up to step") << int(Saturation) << 44.0 << 50.0;
        // 95 / 10 is 9.5 steps, and the half goes up to 10 steps, so 100.
        QTest::newRow("saturation half step") << int(Saturation) << 95.0 << 100.0;
        QTest::newRow("saturation clamped high") << int(Saturation) << 215.0 << 200.0;
        QTest::newRow("colour temp raised to minimum") << int(ColorTemp) << 994.0 << 2000.0;
        QTest::newRow("colour temp step") << int(ColorTemp) << 5604.9 << 5600.0;
        QTest::newRow("colour temp clamped high") << int(ColorTemp) << 20000.0 << 15000.0;
        // The table below gives Iris a range of 0 to 100, yet 250 comes back: for Iris, Pan and
        // Focus the range is not applied when rounding.
        QTest::newRow("iris rounded, never clamped") << int(Iris) << 250.4 << 250.0;
        // Halves go away from zero; floor(x + 0.5) would give -2 here.
        QTest::newRow("pan half away from zero") << int(Pan) << -2.5 << -3.0;
        QTest::newRow("pan positive half") << int(Pan) << 2.5 << 3.0;
        QTest::newRow("pan not clamped") << int(Pan) << -20000.4 << -20000.0;
        QTest::newRow("focus not clamped") << int(Focus) << 99999.6 << 100000.0;
        QTest::newRow("gain clamped low") << int(Gain) << -1.0 << 0.0;
        QTest::newRow("wdr clamped high") << int(Wdr) << 9.0 << 8.0;
        QTest::newRow("r gain high") << int(RGain) << 300.0 << 255.0;
        QTest::newRow("outside table: step 1, no clamp") << 17 << 1000.5 << 1001.0;
        QTest::newRow("negative channel") << -1 << -7.5 << -8.0;
    }

    void roundValue()
    {
        QFETCH(int, channel);
        QFETCH(double, input);
        QFETCH(double, expected);
        // The kr:: prefix is needed, since this method has the same name and would hide the
        // function under test.
        QCOMPARE(kr::roundValue(channel, input), expected);
    }

    void roundValueKeepsNaN()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The loop starts one below the table and ends one above it, so the fallback for unknown
        // channels has to pass NaN through too.
        for (int ch = -1; ch <= ChannelCount; ++ch)
            QVERIFY(std::isnan(kr::roundValue(ch, nan)));
    }

    void table_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("def");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        auto row = [](int ch, const char *key, const char *en, const char *ja, double step,
                      const char *unit, double def, double mn, double mx) {
            QTest::newRow(key) << ch << QString(key) << QString::fromUtf8(en)
                               << QString::fromUtf8(ja) << step << QString(unit) << def << mn << mx;
        };
        row(Pan, "pan", "Pan", "パン", 1, "", 7, 0, 14);
        row(Tilt, "tilt", "Tilt", "チルト", 1, "", 7, 0, 14);
        row(Zoom, "zoom", "Zoom", "ズーム", 1, "", 7, 0, 14);
        row(Focus, "focus", "Focus", "フォーカス", 1, "", 7, 0, 14);
        row(Iris, "iris", "Iris", "アイリス", 1, "", 8, 0, 100);
        row(ColorTemp, "colorTemp", "Color temp", "色温度", 10, " K", 5600, 2000, 15000);
        row(RGain, "rGain", "R gain", "R ゲイン", 1, "", 128, 0, 255);
        row(BGain, "bGain", "B gain", "B ゲイン", 1, "", 128, 0, 255);
        row(Saturation, "saturation", "Saturation", "彩度", 10, " %", 100, 50, 200);
        row(Brightness, "brightness", "Brightness", "明るさ", 1, "", 7, 0, 100);
        row(Contrast, "contrast", "Contrast", "コントラスト", 1, "", 7, 0, 14);
        row(Gain, "gain", "Gain", "ゲイン", 1, "", 0, 0, 50);
        row(Shutter, "shutter", "Shutter", "シャッター", 1, "", 5, 0, 40);
        row(GainLimit, "gainLimit", "Gain limit", "ゲインリミット", 1, "", 3, 0, 15);
        row(Hue, "hue", "Hue", "色相", 1, "", 7, 0, 62);
        row(Sharpness, "sharpness", "Sharpness", "シャープネス", 1, "", 5, 0, 15);
        row(Wdr, "wdr", "WDR", "WDR", 1, "", 1, 0, 8);
        // Outside the table the numbers fall back to step 1, default 7 and range 0 to 14, and the
        // texts are empty. The key only names the row here.
        row(-1, "below the table", "", "", 1, "", 7, 0, 14);
        row(17, "above the table", "", "", 1, "", 7, 0, 14);
        row(99, "far above the table", "", "", 1, "", 7, 0, 14);
    }

    void table()
    {
        QFETCH(int, channel);
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, japanese);
        QFETCH(double, step);
        QFETCH(QString, unit);
        QFETCH(double, def);
        QFETCH(double, min);
        QFETCH(double, max);
        const bool inside = channel >= 0 && channel < ChannelCount;
        QCOMPARE(QString(channelKey(channel)), inside ? key : QString());
        setLanguage(English);
        QCOMPARE(channelName(channel), english);
        setLanguage(Japanese);
        QCOMPARE(channelName(channel), japanese);
        QCOMPARE(channelStep(channel), step);
        QCOMPARE(channelUnit(channel), unit);
        QCOMPARE(channelDefault(channel), def);
        QCOMPARE(channelMin(channel), min);
        QCOMPARE(channelMax(channel), max);
    }

    void languageCodes()
    {
        QCOMPARE(languageCode(Japanese), QStringLiteral("ja"));
        QCOMPARE(languageCode(English), QStringLiteral("en"));
        // An unknown language number falls back to English, as an unknown code does below.
        QCOMPARE(languageCode(7), QStringLiteral("en"));
        QCOMPARE(languageFromCode("ja"), int(Japanese));
        // The code is matched exactly: upper case or a trailing blank is enough to get English.
        QCOMPARE(languageFromCode("JA"), int(English));
        QCOMPARE(languageFromCode("ja "), int(English));
        QCOMPARE(languageFromCode("en"), int(English));
        QCOMPARE(languageFromCode(QString()), int(English));
    }

    void textsKeepTheirLanguage()
    {
        setLanguage(Japanese);
        QCOMPARE(language(), int(Japanese));
        // The text is chosen when the call is made. Both strings stay Japanese after the switch,
        // so a caller that wants the new language has to ask again.
        const QString before = bilingual("Stop", "停止");
        const QString name = channelName(Focus);
        setLanguage(English);
        QCOMPARE(before, QStringLiteral("停止"));
        QCOMPARE(name, QStringLiteral("フォーカス"));
        QCOMPARE(bilingual("Stop", "停止"), QStringLiteral("Stop"));
        QCOMPARE(channelName(Focus), QStringLiteral("Focus"));
    }
};

QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
