// ctest-labels: sanitize
#include "deck/linux/reportdescriptor.h"
#include "support/hex.h"

#include <QtTest>

using namespace kr::deck;
using namespace kr::deck::test;

// Feeds hand-written HID report descriptors to the parser and compares the longest report of each
// kind.
class TestReportDescriptor : public QObject
{
    Q_OBJECT

private slots:
    void lengths_data()
    {
        // Expected lengths are in bytes and include the report id byte; 0 means no report of that
        // kind. In the deck row, "96 ff 01" is a count of 511, which makes 512.
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("feature");

        // A deck's layout: input 1, output 2, two feature reports of which 3 is longest.
        QTest::newRow("deck") << "05 0c 09 01 a1 01 85 01 75 08 96 ff 01 15 00 26 ff 00 81 02"
                                 " 85 02 96 ff 03 91 02 85 03 95 1f b1 04 85 04 95 0f b1 04 c0"
                              << 512 << 1024 << 32;
        QTest::newRow("longest id wins, not the last")
            << "85 01 75 08 95 07 81 02 85 02 95 3f 81 02 85 03 95 10 81 02" << 64 << 0 << 0;
        // 4 * 8 + 3 + 2 = 37 bits, rounded up to 5 bytes, plus the id byte: 6.
        QTest::newRow("items of one id add up, bits round up")
            << "85 05 75 08 95 04 81 02 75 01 95 03 81 02 95 02 81 01" << 6 << 0 << 0;
        // Id 2 has 20 input bytes, so 21. The pop brings back id 1 with count 10, so the output is
        // 11.
        QTest::newRow("pop restores size, count and id")
            << "85 01 75 08 95 0a a4 85 02 95 14 81 02 b4 91 02" << 21 << 11 << 0;
        QTest::newRow("pop without push is ignored") << "b4 75 08 95 02 81 02" << 3 << 0 << 0;
        QTest::newRow("unnumbered reports still count the id byte")
            << "75 08 95 40 81 02 95 08 91 02" << 65 << 9 << 0;
        // The two data bytes "95 7f" would read as a count of 127 if the long item were not
        // skipped whole.
        QTest::newRow("long item skipped") << "75 08 95 10 fe 02 10 95 7f 81 02" << 17 << 0 << 0;
        // The count is little-endian: 00 02 00 00 is 512, plus the id byte 513.
        QTest::newRow("four-byte count") << "75 08 97 00 02 00 00 b1 02" << 0 << 0 << 513;
        QTest::newRow("collections add nothing")
            << "75 08 95 10 a1 01 a1 02 c0 c0 91 02" << 0 << 17 << 0;
        // "96" announces two data bytes but one follows; the input found before it still counts.
        QTest::newRow("truncated item ends the parse") << "75 08 95 10 81 02 96 ff" << 17 << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0 << 0;
    }

    void lengths()
    {
        QFETCH(QString, descriptor);
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(int, feature);
        const ReportLengths lengths = hidraw::reportLengths(hexBytes(descriptor.remove(' ')));
        QCOMPARE(int(lengths.input), input);
        QCOMPARE(int(lengths.output), output);
        QCOMPARE(int(lengths.feature), feature);
    }
};

QTEST_GUILESS_MAIN(TestReportDescriptor)
#include "tst_reportdescriptor.moc"
