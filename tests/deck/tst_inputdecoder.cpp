// ctest-labels: sanitize
#include "deck/reports.h"
#include "support/hex.h"

#include <QtTest>

using namespace kr::deck;
using namespace kr::deck::test;

namespace {

// Turns an event into one line of text, such as swipe 0 700,50 100,40, so that the tables below
// can state whole events as strings. A stray value in an unused field adds a word with an
// exclamation mark, which makes the comparison fail.
QString describe(const InputEvent &e)
{
    // Indexed by the event type, so the order must follow the enum. The comparisons with tap below
    // also need tap, longPress and swipe to be its last values.
    static const char *names[] = {"keyDown",     "keyUp", "dialTurn",  "dialPress",
                                  "dialRelease", "tap",   "longPress", "swipe"};
    QString text = QString("%1 %2").arg(names[e.type]).arg(e.index);
    if (e.type == InputEvent::dialTurn)
        text += QString(" %1").arg(e.value);
    if (e.type >= InputEvent::tap)
        text += QString(" %1,%2").arg(e.x).arg(e.y);
    if (e.type == InputEvent::swipe)
        text += QString(" %1,%2").arg(e.x2).arg(e.y2);
    // Fields an event does not carry must stay 0.
    if (e.type != InputEvent::dialTurn && e.value != 0)
        text += " value!";
    if (e.type < InputEvent::tap && (e.x || e.y))
        text += " xy!";
    if (e.type != InputEvent::swipe && (e.x2 || e.y2))
        text += " x2y2!";
    return text;
}

// An empty list gives an empty string, which is how the tables say that a report causes no event.
QString describe(const QList<InputEvent> &events)
{
    QStringList parts;
    for (const InputEvent &e : events)
        parts << describe(e);
    return parts.join("; ");
}

} // namespace

// The decoder remembers which keys and dials are held, so most behaviour shows only over a
// sequence of reports.
class TestInputDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<int>("kind");
        // Reports fed one after the other to the same decoder, and the events of each.
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("events");

        // In the report strings, the number after the bar is the total length, the rest being
        // zeros. An mk2 report holds 15 keys from byte 4, so it needs 19 bytes, and byte 6 is key
        // 2. The repeated report changes nothing and gives no event.
        QTest::newRow("mk2 down, repeat, up")
            << 2 << QStringList{"01 00 00 00 00 00 01|19", "01 00 00 00 00 00 01|19", "01|19"}
            << QStringList{"keyDown 2", "", "keyUp 2"};
        // A key is down when its byte is not 0. Key 14 goes from 07 to 01 here, which is no
        // change, so only key 0 is reported.
        QTest::newRow("mk2 several keys change at once")
            << 2
            << QStringList{"01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 07",
                           "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"}
            << QStringList{"keyDown 0; keyDown 14", "keyUp 0"};
        // Key 0 is set, but a key report that does not cover every key is dropped as a whole.
        QTest::newRow("mk2 report one byte short")
            << 2 << QStringList{"01 00 00 00 01|18"} << QStringList{""};
        QTest::newRow("mk2 longer report")
            << 2 << QStringList{"01 00 00 00 00 01|1024"} << QStringList{"keyDown 1"};
        // Six keys from byte 1 need 7 bytes, and byte 6 is key 5.
        QTest::newRow("mini keys start at byte 1")
            << 0 << QStringList{"01 01 00 00 00 00 01", "01 00 00 00 00 00 01"}
            << QStringList{"keyDown 0; keyDown 5", "keyUp 0"};
        QTest::newRow("mini report one byte short")
            << 0 << QStringList{"01 01 00 00 00 00"} << QStringList{""};
        // The limit is 4 + 32 = 36 bytes. The second report is long enough but has no key down, so
        // it is silent as well.
        QTest::newRow("xl report one byte short")
            << 3 << QStringList{"01 00 00 00|35", "01|36"} << QStringList{"", ""};
        QTest::newRow("xl key 31")
            << 3
            << QStringList{"01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"}
            << QStringList{"keyDown 31"};
        // The two touch points follow the 8 keys at bytes 12 and 13 and are numbered on from them.
        // Both count towards the required length of 14.
        QTest::newRow("neo first touch point is key 8")
            << 1 << QStringList{"01 00 00 00 00 00 00 00 00 00 00 00 01 00"}
            << QStringList{"keyDown 8"};
        QTest::newRow("neo second touch point is key 9")
            << 1 << QStringList{"01 00 00 00 00 00 00 00 00 00 00 00 00 01", "01|14"}
            << QStringList{"keyDown 9", "keyUp 9"};
        QTest::newRow("neo 13 bytes are too short")
            << 1 << QStringList{"01 00 00 00 00 00 00 00 00 00 00 00 01"} << QStringList{""};
        QTest::newRow("plus keys from byte 4")
            << 4 << QStringList{"01 00 00 00 00 00 00 00 00 00 00 01"} << QStringList{"keyDown 7"};
        // Without a byte 1 there is no event type to read, and the report must be ignored without
        // reading past its end.
        QTest::newRow("plus single byte report is a short key report")
            << 4 << QStringList{"01"} << QStringList{""};
        // Byte 1 is 03 for dials, byte 4 is 01 for turning, and the dials start at byte 5. Each is
        // a signed byte: ff is -1, 80 is -128 and 7f is 127. A dial at 0 gives no event.
        QTest::newRow("plus dial turns are signed")
            << 4 << QStringList{"01 03 00 00 01 ff 00 02 00", "01 03 00 00 01 80 7f 00 01"}
            << QStringList{"dialTurn 0 -1; dialTurn 2 2", "dialTurn 0 -128; dialTurn 1 127; "
                                                          "dialTurn 3 1"};
        // Turns are steps and not states, so two equal reports give two events, unlike keys and
        // dial presses.
        QTest::newRow("plus dial turns repeat")
            << 4 << QStringList{"01 03 00 00 01 00 03", "01 03 00 00 01 00 03"}
            << QStringList{"dialTurn 1 3", "dialTurn 1 3"};
        // With 00 in byte 4 the dial bytes are states and are compared with the previous ones.
        // Dial 2 stays held in the third report, so only dial 0 is released.
        QTest::newRow("plus dial press, repeat, release")
            << 4
            << QStringList{"01 03 00 00 00 01 00 02 00", "01 03 00 00 00 01 00 02 00",
                           "01 03 00 00 00 00 00 01 00"}
            << QStringList{"dialPress 0; dialPress 2", "", "dialRelease 0"};
        // Unlike a short key report, a short dial report is used and its missing bytes count as 0.
        // The last one has no dial bytes at all and so releases dial 0.
        QTest::newRow("plus short dial report reads 0")
            << 4 << QStringList{"01 03 00 00 01 05", "01 03 00 00 00 01", "01 03 00 00 00"}
            << QStringList{"dialTurn 0 5", "dialPress 0", "dialRelease 0"};
        QTest::newRow("plus unknown dial mode")
            << 4 << QStringList{"01 03 00 00 02 01 01 01 01"} << QStringList{""};
        // Byte 4 holds the gesture. The position is two little-endian 16-bit numbers at bytes 6
        // and 8: 64 00 is 100 and 32 00 is 50. The bytes after them matter only to a swipe and
        // must not leak into a tap.
        QTest::newRow("plus tap") << 4 << QStringList{"01 02 00 00 01 00 64 00 32 00 11 11 22 22"}
                                  << QStringList{"tap 0 100,50"};
        // Needs both bytes of the number: 20 03 is 0x0320, which is 800.
        QTest::newRow("plus long press") << 4 << QStringList{"01 02 00 00 02 00 20 03 05 00"}
                                         << QStringList{"longPress 0 800,5"};
        // The end point follows at bytes 10 and 12. Here bc 02 is 0x02bc, which is 700.
        QTest::newRow("plus swipe") << 4 << QStringList{"01 02 00 00 03 00 bc 02 32 00 64 00 28 00"}
                                    << QStringList{"swipe 0 700,50 100,40"};
        QTest::newRow("plus short swipe reads 0")
            << 4 << QStringList{"01 02 00 00 03 00 bc 02"} << QStringList{"swipe 0 700,0 0,0"};
        QTest::newRow("plus unknown gesture")
            << 4 << QStringList{"01 02 00 00 04 00 bc 02|14"} << QStringList{""};
        QTest::newRow("plus unknown event type")
            << 4 << QStringList{"01 05 00 00 01 01 01 01|14"} << QStringList{""};
        // The fourth report repeats the first and gives no event, which shows that the dial and
        // touch reports in between left the stored key states as they were.
        QTest::newRow("plus touch and dials leave keys alone")
            << 4
            << QStringList{"01 00 00 00 01|12", "01 03 00 00 00 01", "01 02 00 00 01|14",
                           "01 00 00 00 01|12", "01|12"}
            << QStringList{"keyDown 0", "dialPress 0", "tap 0 0,0", "", "keyUp 0"};
        // Byte 0 must be 01; other reports are ignored even if their length fits.
        QTest::newRow("output report id")
            << 2 << QStringList{"02 00 00 00 01|19"} << QStringList{""};
        QTest::newRow("empty report") << 4 << QStringList{""} << QStringList{""};
        // Only the plus rows give byte 1 a meaning. Here the same 03 is skipped and byte 4 is
        // still key 0.
        QTest::newRow("mk2 reads byte 1 as header")
            << 2 << QStringList{"01 03 00 00 01|19"} << QStringList{"keyDown 0"};
    }

    void decode()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, events);
        // One decoder serves the whole row, because later reports are judged against the states
        // left by earlier ones.
        InputDecoder decoder(modelInfo(ModelKind(kind)));
        for (int i = 0; i < reports.size(); ++i)
            QCOMPARE(describe(decoder.decode(hexBytes(reports.at(i)))), events.at(i));
    }

    void startsReleased_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("keyBytes");
        QTest::addColumn<int>("dialBytes");
        QTest::newRow("mini") << 0 << 6 << 0;
        // Its 8 keys and 2 touch points share one array with a byte for each.
        QTest::newRow("neo") << 1 << 10 << 0;
        QTest::newRow("mk2") << 2 << 15 << 0;
        QTest::newRow("xl") << 3 << 32 << 0;
        QTest::newRow("plus") << 4 << 8 << 4;
    }

    void startsReleased()
    {
        QFETCH(int, kind);
        QFETCH(int, keyBytes);
        QFETCH(int, dialBytes);
        InputDecoder decoder(modelInfo(ModelKind(kind)));
        QCOMPARE(decoder.keyStates, QByteArray(keyBytes, '\0'));
        QCOMPARE(decoder.dialStates, QByteArray(dialBytes, '\0'));
    }

    void resetReportsHeldKeysAgain()
    {
        // After a device reopens, keys and dials already held count as new presses.
        InputDecoder decoder(modelInfo(plus));
        // Byte 5 is key 1, and in the dial report below byte 8 is dial 3.
        const QByteArray keys = hexBytes("01 00 00 00 00 01|12");
        const QByteArray dials = hexBytes("01 03 00 00 00 00 00 00 01");
        QCOMPARE(describe(decoder.decode(keys)), QString("keyDown 1"));
        QCOMPARE(describe(decoder.decode(dials)), QString("dialPress 3"));
        // Without this the same two reports would give no events, as nothing would have changed.
        // The arrays are cleared but keep their length.
        decoder.reset();
        QCOMPARE(decoder.keyStates, QByteArray(8, '\0'));
        QCOMPARE(decoder.dialStates, QByteArray(4, '\0'));
        QCOMPARE(describe(decoder.decode(keys)), QString("keyDown 1"));
        QCOMPARE(describe(decoder.decode(dials)), QString("dialPress 3"));
    }
};

// Needs no display, since the decoder works on bytes alone.
QTEST_GUILESS_MAIN(TestInputDecoder)
#include "tst_inputdecoder.moc"
