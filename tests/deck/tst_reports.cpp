/*
 * Checks the bytes of the reports that set brightness, reset a device and carry key or screen
 * images, for each kind of model. Rows give the model as a number that is cast to ModelKind, and
 * expected bytes as hex text. Image tests send a generated pattern, compare the headers with the
 * listed ones, and then put the chunks together again with payloadOf to see that nothing is lost,
 * repeated or out of order. Several slots share their name with the function they test, so those
 * calls spell out the namespace.
 */
#include "deck/reports.h"
#include "support/hex.h"

#include <QtTest>

using namespace kr::deck;
using namespace kr::deck::test;

namespace {

// Reassembles the payload of image reports, checking that every byte after a chunk is 0.
QByteArray payloadOf(const QList<QByteArray> &reports, int headerLength,
                     const std::function<int(const QByteArray &)> &chunkLength)
{
    // The chunk length comes from the caller because models store it differently, or not at all.
    // On a stray byte the function returns a text instead of the payload, so the caller's
    // comparison with the image fails and shows the reason.
    QByteArray out;
    for (const QByteArray &r : reports) {
        const int length = chunkLength(r);
        out.append(r.mid(headerLength, length));
        const QByteArray tail = r.mid(headerLength + length);
        if (tail.count('\0') != tail.size())
            return "non-zero tail";
    }
    return out;
}

int newChunkLength(const QByteArray &r)
{
    // The length is stored low byte first: f8 03 gives 248 + 3 * 256 = 1016. This relies on byteAt
    // returning unsigned values, as a negative low byte would set all the higher bits.
    return byteAt(r, 4) | byteAt(r, 5) << 8;
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs only a slot here,
// plus one ending in _data if it has rows.
class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void featureReports_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("percent"); // -1000: the reset report
        QTest::addColumn<QString>("expected");
        // The kinds are 0 mini, 1 neo, 2 mk2, 3 xl and 4 plus, so reordering the enum would make
        // the rows test other models. Percentages are limited to 0 to 100: 150 becomes 64 in hex
        // and -5 becomes 00.
        QTest::newRow("mini brightness") << 0 << 42 << "05 55 aa d1 01 2a|17";
        QTest::newRow("mini brightness clamped high") << 0 << 150 << "05 55 aa d1 01 64|17";
        QTest::newRow("mini brightness clamped low") << 0 << -5 << "05 55 aa d1 01 00|17";
        QTest::newRow("mk2 brightness") << 2 << 70 << "03 08 46|32";
        QTest::newRow("mk2 brightness clamped low") << 2 << -5 << "03 08 00|32";
        QTest::newRow("plus brightness clamped high") << 4 << 150 << "03 08 64|32";
        QTest::newRow("neo brightness full") << 1 << 100 << "03 08 64|32";
        QTest::newRow("xl brightness") << 3 << 5 << "03 08 05|32";
        QTest::newRow("mini reset") << 0 << -1000 << "0b 63|17";
        QTest::newRow("mk2 reset") << 2 << -1000 << "03 02|32";
        QTest::newRow("plus reset") << 4 << -1000 << "03 02|32";
        QTest::newRow("xl reset") << 3 << -1000 << "03 02|32";
        QTest::newRow("neo reset") << 1 << -1000 << "03 02|32";
    }

    void featureReports()
    {
        QFETCH(int, kind);
        QFETCH(int, percent);
        QFETCH(QString, expected);
        const ModelInfo &m = modelInfo(ModelKind(kind));
        // The marker -1000 is kept apart from -5, which is a real input for the lower limit.
        const QByteArray report = percent == -1000 ? resetReport(m) : brightnessReport(m, percent);
        QCOMPARE(toHex(report), toHex(hexBytes(expected)));
    }

    void blankOutputReport_data()
    {
        QTest::addColumn<int>("kind");
        for (ModelKind kind : allModels())
            QTest::newRow(qPrintable(modelInfo(kind).id)) << int(kind);
    }

    void blankOutputReport()
    {
        QFETCH(int, kind);
        QCOMPARE(toHex(kr::deck::blankOutputReport(modelInfo(ModelKind(kind)))),
                 toHex(hexBytes("02|1024")));
    }

    void keyImageReports_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("imageLength");
        QTest::addColumn<int>("count");
        // Header of the report at each listed index ("index: hex").
        QTest::addColumn<QStringList>("headers");

        // In this layout byte 2 is the key, byte 3 the last flag, bytes 4 and 5 the chunk length
        // and bytes 6 and 7 the page, low byte first. After these 8 bytes a report of 1024 has
        // room for 1016, so 1017 bytes need a second page holding 1.
        QTest::newRow("mk2 exactly one page")
            << 2 << 0 << 1016 << 1 << QStringList{"0: 02 07 00 01 f8 03 00 00"};
        QTest::newRow("mk2 one byte past a page, largest key")
            << 2 << 14 << 1017 << 2
            << QStringList{"0: 02 07 0e 00 f8 03 00 00", "1: 02 07 0e 01 01 00 01 00"};
        QTest::newRow("mk2 one past the largest key") << 2 << 15 << 1016 << 0 << QStringList{};
        QTest::newRow("negative key") << 2 << -1 << 1016 << 0 << QStringList{};
        QTest::newRow("empty image") << 2 << 0 << 0 << 0 << QStringList{};
        QTest::newRow("xl three pages, largest key")
            << 3 << 31 << 3000 << 3
            << QStringList{"0: 02 07 1f 00 f8 03 00 00", "1: 02 07 1f 00 f8 03 01 00",
                           "2: 02 07 1f 01 c8 03 02 00"};
        QTest::newRow("xl one past the largest key") << 3 << 32 << 100 << 0 << QStringList{};
        QTest::newRow("plus small image")
            << 4 << 7 << 5 << 1 << QStringList{"0: 02 07 07 01 05 00 00 00"};
        QTest::newRow("neo largest key, two full pages")
            << 1 << 7 << 2032 << 2
            << QStringList{"0: 02 07 07 00 f8 03 00 00", "1: 02 07 07 01 f8 03 01 00"};
        QTest::newRow("neo one past the largest key") << 1 << 8 << 100 << 0 << QStringList{};
        // The mini uses a 16 byte header with the page in byte 2, the last flag in byte 4 and the
        // key plus one in byte 5, so key 5 appears as 06. That leaves 1008 bytes per page: 19254
        // is 19 full pages and 102 bytes, which makes 20 reports.
        QTest::newRow("mini 80x80 bitmap, first middle last")
            << 0 << 5 << 19254 << 20
            << QStringList{"0: 02 01 00 00 00 06 00 00 00 00 00 00 00 00 00 00",
                           "10: 02 01 0a 00 00 06 00 00 00 00 00 00 00 00 00 00",
                           "19: 02 01 13 00 01 06 00 00 00 00 00 00 00 00 00 00"};
        QTest::newRow("mini exactly one page")
            << 0 << 0 << 1008 << 1
            << QStringList{"0: 02 01 00 00 01 01 00 00 00 00 00 00 00 00 00 00"};
        QTest::newRow("mini one byte past a page")
            << 0 << 0 << 1009 << 2
            << QStringList{"0: 02 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00",
                           "1: 02 01 01 00 01 01 00 00 00 00 00 00 00 00 00 00"};
        QTest::newRow("mini one past the largest key") << 0 << 6 << 100 << 0 << QStringList{};
        // Page 256 is sent as 00 and the carry does not go into byte 3. Only the last flag tells
        // it apart from page 0.
        QTest::newRow("mini chunk number wraps at 8 bits")
            << 0 << 2 << 1008 * 257 << 257
            << QStringList{"255: 02 01 ff 00 00 03 00 00 00 00 00 00 00 00 00 00",
                           "256: 02 01 00 00 01 03 00 00 00 00 00 00 00 00 00 00"};
    }

    void keyImageReports()
    {
        QFETCH(int, kind);
        QFETCH(int, key);
        QFETCH(int, imageLength);
        QFETCH(int, count);
        QFETCH(QStringList, headers);
        const ModelInfo &m = modelInfo(ModelKind(kind));
        const QByteArray image = patternBytes(imageLength);
        const QList<QByteArray> reports = kr::deck::keyImageReports(m, key, image);
        QCOMPARE(reports.size(), count);
        // A key out of range or an empty image gives no reports, and nothing is left to compare.
        if (count == 0)
            return;
        for (const QByteArray &r : reports)
            QCOMPARE(r.size(), 1024);
        for (const QString &h : headers) {
            const int index = h.section(':', 0, 0).toInt();
            const QByteArray header = hexBytes(h.section(':', 1));
            QCOMPARE(toHex(reports.at(index).left(header.size())), toHex(header));
        }
        // For the mini the last chunk is what the full pages leave over: 1009 bytes in 2 reports
        // give 1009 - 1008 = 1. The choice depends on the last flag, which the loop at the end
        // checks on each report.
        const int payload = 1024 - m.imageHeaderLength;
        const auto length = [&](const QByteArray &r) {
            if (m.newProtocol)
                return newChunkLength(r);
            // The Mini's header has no length: every chunk is full but the last.
            return byteAt(r, 4) ? imageLength - payload * (count - 1) : payload;
        };
        QCOMPARE(payloadOf(reports, m.imageHeaderLength, length), image);
        for (int i = 0; i < count; ++i) {
            const int lastFlag = byteAt(reports.at(i), m.newProtocol ? 3 : 4);
            QCOMPARE(lastFlag, i == count - 1 ? 1 : 0);
        }
    }

    void miniKeyImageLastChunk()
    {
        // 102 bytes remain in the twentieth report of an 80x80 bitmap.
        const QByteArray image = patternBytes(19254);
        // Here the last chunk is checked at fixed offsets, without trusting the last flag. The 906
        // bytes behind it must be zero, and key 3 must show as 4 in each report.
        const QList<QByteArray> reports = kr::deck::keyImageReports(modelInfo(mini), 3, image);
        QCOMPARE(reports.size(), 20);
        const QByteArray last = reports.last();
        QCOMPARE(last.mid(16, 102), image.right(102));
        QCOMPARE(last.mid(16 + 102).count('\0'), 1024 - 16 - 102);
        for (const QByteArray &r : reports)
            QCOMPARE(byteAt(r, 5), 4);
    }

    void screenImageReports_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("imageLength");
        QTest::addColumn<QStringList>("headers"); // one per report

        // The plus header has 16 bytes: x, y, width and height from byte 2, the last flag in byte
        // 10, the page in 11 and 12 and the length in 13 and 14. An invalid rectangle stands for
        // the whole strip, 20 03 by 64 00, which is 800 by 100. Of 2000 bytes, 1008 go first and
        // 992 (e0 03) follow.
        QTest::newRow("plus whole strip when the rect is invalid")
            << 4 << QRect() << 2000
            << QStringList{"02 0c 00 00 00 00 20 03 64 00 00 00 00 f0 03 00",
                           "02 0c 00 00 00 00 20 03 64 00 01 01 00 e0 03 00"};
        QTest::newRow("plus part of the strip")
            << 4 << QRect(300, 2, 200, 98) << 500
            << QStringList{"02 0c 2c 01 02 00 c8 00 62 00 01 00 00 f4 01 00"};
        QTest::newRow("plus exactly one page")
            << 4 << QRect() << 1008
            << QStringList{"02 0c 00 00 00 00 20 03 64 00 01 00 00 f0 03 00"};
        QTest::newRow("neo one byte past a page")
            << 1 << QRect() << 1017
            << QStringList{"02 0b 00 00 f8 03 00 00", "02 0b 00 01 01 00 01 00"};
        QTest::newRow("neo ignores the rect")
            << 1 << QRect(10, 10, 20, 20) << 3 << QStringList{"02 0b 00 01 03 00 00 00"};
        QTest::newRow("mk2 has no screen") << 2 << QRect() << 100 << QStringList{};
        QTest::newRow("xl has no screen") << 3 << QRect() << 100 << QStringList{};
        QTest::newRow("mini has no screen") << 0 << QRect() << 100 << QStringList{};
        QTest::newRow("plus empty image") << 4 << QRect() << 0 << QStringList{};
    }

    void screenImageReports()
    {
        QFETCH(int, kind);
        QFETCH(QRect, rect);
        QFETCH(int, imageLength);
        QFETCH(QStringList, headers);
        const ModelInfo &m = modelInfo(ModelKind(kind));
        const QByteArray image = patternBytes(imageLength);
        const QList<QByteArray> reports = kr::deck::screenImageReports(m, image, rect);
        QCOMPARE(reports.size(), headers.size());
        if (reports.isEmpty())
            return;
        // Only plus and neo rows get this far, as the other models have no screen and return no
        // reports.
        const int headerLength = kind == plus ? 16 : 8;
        for (int i = 0; i < reports.size(); ++i) {
            QCOMPARE(reports.at(i).size(), 1024);
            QCOMPARE(toHex(reports.at(i).left(headerLength)), toHex(hexBytes(headers.at(i))));
        }
        const auto length = [kind](const QByteArray &r) {
            return kind == plus ? (byteAt(r, 13) | byteAt(r, 14) << 8) : newChunkLength(r);
        };
        QCOMPARE(payloadOf(reports, headerLength, length), image);
    }

    void byteAtReadsUnsigned_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        // The other tests read lengths and flags through byteAt, so its edges are fixed here: ff
        // is 255 and not -1, and an index outside the data gives 0.
        QTest::newRow("high byte unsigned") << "01 ff" << 1 << 255;
        QTest::newRow("first") << "7f" << 0 << 127;
        QTest::newRow("past the end") << "01 ff" << 2 << 0;
        QTest::newRow("negative") << "01 ff" << -1 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }

    void byteAtReadsUnsigned()
    {
        QFETCH(QString, report);
        QFETCH(int, index);
        QFETCH(int, expected);
        QCOMPARE(byteAt(hexBytes(report), index), expected);
    }
};

// Only byte arrays and plain rectangles are handled, so the tests run without a GUI application or
// a display.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
