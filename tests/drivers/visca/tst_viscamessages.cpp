// ctest-labels: sanitize
#include "drivers/visca/viscamessages.h"
#include "model/bilingual.h"
#include "support/viscafakecamera.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kr;
using namespace kr::visca;
using kr::testing::hexBytes;

// Checks the plain functions that build and take apart VISCA bytes, with no driver or socket
// involved. A slot ending in _data fills the table for the slot of the same name, which Qt Test
// then runs once per row.
class TestViscaMessages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row and after a failed check too, so a language chosen in
    // errorTexts can't leak into a later row.
    void cleanup() { setLanguage(English); }

    // Each byte carries four bits in its low half, highest nibble first. For example 0F 0F 0C 0D
    // joins to 0xFFCD = 65485, and read as signed 16 bits that is 65485 - 65536 = -51.
    void nibbles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<qint64>("value");
        QTest::newRow("zoom 0x1234") << hexBytes("01 02 03 04") << false << qint64(0x1234);
        QTest::newRow("four F is -1") << hexBytes("0F 0F 0F 0F") << true << qint64(-1);
        QTest::newRow("four F unsigned") << hexBytes("0F 0F 0F 0F") << false << qint64(0xFFFF);
        QTest::newRow("-51 in four") << hexBytes("0F 0F 0C 0D") << true << qint64(-51);
        // The sign bit moves with the number of nibbles: five of them make 20 bits, so 0xFFFCD =
        // 1048525 has 1048576 taken off, not 65536.
        QTest::newRow("-51 in five") << hexBytes("0F 0F 0F 0C 0D") << true << qint64(-51);
        QTest::newRow("largest positive") << hexBytes("07 0F 0F 0F") << true << qint64(32767);
        QTest::newRow("most negative") << hexBytes("08 00 00 00") << true << qint64(-32768);
        // The upper halves F and A are dropped, which leaves 1 and 2, or 0x12.
        QTest::newRow("high bits ignored") << hexBytes("F1 A2") << false << qint64(0x12);
    }
    void nibbles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isSigned);
        QFETCH(qint64, value);
        QCOMPARE(fromNibbles(bytes, 0, int(bytes.size()), isSigned), value);
        // The way back is skipped for the F1 A2 row because encoding writes zero upper halves and
        // would give 01 02. For negative values the cast wraps to 32 bits and the lowest nibbles
        // are kept, so -51 in four gives 0F 0F 0C 0D again.
        if (!bytes.startsWith(char(0xF1)))
            QCOMPARE(toNibbles(quint32(value), int(bytes.size())), bytes);
    }

    // A key is the payload without its leading 01 and without the value bytes, so two commands
    // that set the same thing to different values share it. It has two bytes, or three when the
    // payload goes on with 7E.
    void keys_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<double>("pacing");
        QTest::newRow("zoom") << hexBytes("01 04 47 01 02 03 04") << hexBytes("04 47") << false
                              << 0.0;
        QTest::newRow("extended R gain")
            << hexBytes("01 7E 04 46 02 00 01 02 03") << hexBytes("7E 04 46") << false << 0.0;
        QTest::newRow("white balance")
            << hexBytes("01 04 35 00") << hexBytes("04 35") << true << 0.0;
        // Being a mode key and needing pacing are separate properties: exposure has both, white
        // balance only the first and gain only the second.
        QTest::newRow("exposure") << hexBytes("01 04 39 0A") << hexBytes("04 39") << true << 0.1;
        QTest::newRow("auto gain")
            << hexBytes("01 7E 01 75 02") << hexBytes("7E 01 75") << true << 0.0;
        QTest::newRow("auto iris") << hexBytes("01 05 34 02") << hexBytes("05 34") << true << 0.0;
        QTest::newRow("gain") << hexBytes("01 04 4C 00 00 00 01") << hexBytes("04 4C") << false
                              << 0.1;
        QTest::newRow("shutter") << hexBytes("01 04 4A 00 00 00 01") << hexBytes("04 4A") << false
                                 << 0.1;
        QTest::newRow("iris") << hexBytes("01 04 4B 00 00 00 01") << hexBytes("04 4B") << false
                              << 0.1;
        QTest::newRow("gain limit") << hexBytes("01 04 2C 05") << hexBytes("04 2C") << false << 0.1;
        QTest::newRow("wdr") << hexBytes("01 04 51 00 00 00 01") << hexBytes("04 51") << false
                             << 0.1;
        QTest::newRow("saturation")
            << hexBytes("01 04 49 00 00 00 04") << hexBytes("04 49") << false << 0.0;
    }
    // isModeKey gets the short key while commandPacing gets the whole payload. QCOMPARE on doubles
    // allows a relative error, which is nil at zero, so rows that expect 0.0 need exactly 0.
    void keys()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, key);
        QFETCH(bool, mode);
        QFETCH(double, pacing);
        QCOMPARE(commandKey(payload), key);
        QCOMPARE(isModeKey(key), mode);
        QCOMPARE(commandPacing(payload), pacing);
    }

    // The flag selects between two sets of questions for the same index, so callers must pass the
    // one that matches the commands they send. Keys are compared with real command payloads and
    // not with literals, which keeps both sides in step.
    void inquiryKeysMatchTheirCommands()
    {
        // A command and the inquiry of the same value must share a key, or stale answers
        // slip through.
        QCOMPARE(inquiryKey(1, false), commandKey(hexBytes("01 04 47 00 00 00 00")));
        QCOMPARE(inquiryKey(10, false), commandKey(hexBytes("01 04 4C 00 00 00 00")));
        QCOMPARE(inquiryKey(5, true), commandKey(hexBytes("01 7E 04 46 02 00 00 00 00")));
        QCOMPARE(inquiryKey(17, true), commandKey(hexBytes("01 7E 01 75 02")));
        // The bytes are the bare question, without the 81 09 in front and the FF behind. The
        // version question has no channel and is passed as an index of its own.
        QCOMPARE(inquiryBytes(VersionInquiry, false), hexBytes("00 02"));
        QCOMPARE(inquiryBytes(19, true), hexBytes("05 43 01"));
        QCOMPARE(inquiryBytes(16, true), hexBytes("05 34"));
        // Index 16 again, yet other bytes: only the flag differs from the line above.
        QCOMPARE(inquiryBytes(16, false), hexBytes("04 39"));
    }

    // The header is eight bytes, highest byte first: two for the type, two for the length of what
    // follows and four for the sequence. The number 0x01020304 has four different bytes, so a
    // swapped order would show.
    void udpHeader()
    {
        QCOMPARE(udpPacket(PayloadInquiry, 0x01020304, hexBytes("81 09 06 12 FF")),
                 hexBytes("01 10 00 05 01 02 03 04 81 09 06 12 FF"));
        QCOMPARE(udpPacket(PayloadControl, 0, hexBytes("01")),
                 hexBytes("02 00 00 01 00 00 00 00 01"));
    }

    // The sequence is -1 when a reply came without a header. A row with an empty reply list checks
    // only the count, since the sequence is compared per reply.
    void datagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<qint64>("sequence");
        QTest::newRow("acknowledgement with header")
            << hexBytes("01 11 00 03 00 00 00 05 90 41 FF")
            << QList<QByteArray>{hexBytes("90 41 FF")} << qint64(5);
        QTest::newRow("control reply")
            << hexBytes("02 01 00 01 00 00 00 05 01") << QList<QByteArray>{} << qint64(-1);
        QTest::newRow("bare completion")
            << hexBytes("90 50 FF") << QList<QByteArray>{hexBytes("90 50 FF")} << qint64(-1);
        // Both replies share the one header and so both carry sequence 7.
        QTest::newRow("two replies")
            << hexBytes("01 11 00 06 00 00 00 07 90 41 FF 90 51 FF")
            << QList<QByteArray>{hexBytes("90 41 FF"), hexBytes("90 51 FF")} << qint64(7);
        // The unfinished 90 51 is thrown away, since a datagram has no continuation.
        // takeStreamReplies keeps such a tail for its next call instead.
        QTest::newRow("bytes after the last terminator dropped")
            << hexBytes("90 41 FF 90 51") << QList<QByteArray>{hexBytes("90 41 FF")} << qint64(-1);
        // The length field wins over the size of the datagram: 3 covers 90 41 FF, and the complete
        // reply behind it is ignored.
        QTest::newRow("length field shorter than the data")
            << hexBytes("01 11 00 03 00 00 00 09 90 41 FF 90 51 FF")
            << QList<QByteArray>{hexBytes("90 41 FF")} << qint64(9);
        // All bits set must read as 4294967295. Sign extension would turn it into -1, the mark for
        // a reply without a header.
        QTest::newRow("large sequence stays positive")
            << hexBytes("01 11 00 03 FF FF FF FF 90 41 FF")
            << QList<QByteArray>{hexBytes("90 41 FF")} << qint64(0xFFFFFFFFLL);
    }
    void datagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(qint64, sequence);
        const QList<Reply> got = splitDatagram(datagram);
        // QCOMPARE leaves the function on failure, so checking the count first keeps replies[i] in
        // range below.
        QCOMPARE(got.size(), replies.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].bytes, replies[i]);
            QCOMPARE(got[i].sequence, sequence);
        }
    }

    // The caller owns the buffer and must pass the same one each time. Here 90 50 00 waits in it,
    // the next piece completes a seven-byte reply, and 90 41 stays behind for a later call.
    void streamHoldsPartialReplies()
    {
        QByteArray buffer;
        QVERIFY(takeStreamReplies(buffer, hexBytes("90 50 00")).isEmpty());
        const QList<QByteArray> got = takeStreamReplies(buffer, hexBytes("00 01 00 FF 90 41"));
        QCOMPARE(got, QList<QByteArray>{hexBytes("90 50 00 00 01 00 FF")});
        QCOMPARE(buffer, hexBytes("90 41"));
    }

    // Feeds 1000 pieces of 97 bytes, 97000 in all, without a single FF. The limit is checked after
    // each call, so the buffer may not exceed it even for a while.
    void streamWithoutTerminatorIsBounded()
    {
        QByteArray buffer;
        for (int i = 0; i < 1000; ++i) {
            takeStreamReplies(buffer, QByteArray(97, '\x12'));
            QVERIFY(buffer.size() <= MaxPendingTcpBytes);
        }
        // A reply after the flood still comes out whole at the end of the last piece.
        const QList<QByteArray> got = takeStreamReplies(buffer, hexBytes("90 41 FF"));
        // The pending 0x12 bytes have no terminator of their own, so they come out in front of the
        // answer as part of one reply. That is why only its end is compared and its size may reach
        // the limit plus the three new bytes.
        QCOMPARE(got.size(), 1);
        QVERIFY(got[0].endsWith(hexBytes("90 41 FF")));
        QVERIFY(got[0].size() <= MaxPendingTcpBytes + 3);
        QVERIFY(buffer.isEmpty());
    }

    // Lengths count the whole reply, with two bytes in front and the FF behind. Four nibbles each
    // for pan and tilt make 2 + 8 + 1 = 11, five each make 13, one zoom value makes 7 and a mode
    // makes 4.
    void answerLengths_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fits");
        QTest::newRow("pan/tilt 4+4") << 0 << 11 << true;
        QTest::newRow("pan/tilt 5+5") << 0 << 13 << true;
        QTest::newRow("zoom answer as pan/tilt") << 0 << 7 << false;
        QTest::newRow("pan/tilt answer as zoom") << 1 << 11 << false;
        QTest::newRow("zoom") << 1 << 7 << true;
        QTest::newRow("mode answer as zoom") << 1 << 4 << false;
        QTest::newRow("white balance") << 4 << 4 << true;
        QTest::newRow("value answer as white balance") << 4 << 7 << false;
        QTest::newRow("gain limit short") << 12 << 4 << true;
        QTest::newRow("hue long") << 13 << 7 << true;
        QTest::newRow("version") << int(VersionInquiry) << 10 << true;
        // Four bytes still count as a version answer, though they are too few to name a model; the
        // driver then settles on the generic kind. Lengths 7 and 11 are refused because they
        // belong to zoom and pan/tilt answers.
        QTest::newRow("short version answer") << int(VersionInquiry) << 4 << true;
        QTest::newRow("pan/tilt answer as version") << int(VersionInquiry) << 11 << false;
        QTest::newRow("zoom answer as version") << int(VersionInquiry) << 7 << false;
    }
    void answerLengths()
    {
        QFETCH(int, index);
        QFETCH(int, length);
        QFETCH(bool, fits);
        QCOMPARE(answerFits(index, length), fits);
    }

    // The bytes don't rise with the temperature: 2400 gives 12 but 3000 gives 1. They can't be
    // compared or interpolated as numbers. Outside 2400 to 7100 the nearest end is used, so 1000
    // also gives 12.
    void temperatures_data()
    {
        QTest::addColumn<double>("kelvin");
        QTest::addColumn<int>("byte");
        QTest::newRow("5600") << 5600.0 << 0x27;
        QTest::newRow("2400") << 2400.0 << 12;
        QTest::newRow("below range") << 1000.0 << 12;
        QTest::newRow("7100") << 7100.0 << 51;
        QTest::newRow("above range") << 9000.0 << 51;
        QTest::newRow("3000") << 3000.0 << 1;
        QTest::newRow("4800 skips 32") << 4800.0 << 33;
    }
    void temperatures()
    {
        QFETCH(double, kelvin);
        QFETCH(int, byte);
        QCOMPARE(temperatureByte(kelvin), byte);
        // Only values within the range survive the way back: 1000 becomes 12, and 12 reads as
        // 2400.
        if (kelvin >= 2400 && kelvin <= 7100)
            QCOMPARE(double(temperatureOfByte(byte)), kelvin);
    }

    // From 3000 to 7100 r grows from 3 to 137 while b shrinks from 198 to 5. The 5600 row has no
    // table entry of its own and must land between its neighbours; 9000 gives the same pair as
    // 7100.
    void fmkGainTable_data()
    {
        QTest::addColumn<double>("kelvin");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("b");
        QTest::newRow("5600 between rows") << 5600.0 << 92 << 57;
        QTest::newRow("row 3000") << 3000.0 << 3 << 198;
        QTest::newRow("row 7100") << 7100.0 << 137 << 5;
        QTest::newRow("above clamps") << 9000.0 << 137 << 5;
        QTest::newRow("row 4200") << 4200.0 << 52 << 114;
    }
    void fmkGainTable()
    {
        QFETCH(double, kelvin);
        QFETCH(int, r);
        QFETCH(int, b);
        const GainPair g = fmkGains(kelvin);
        QCOMPARE(g.r, r);
        QCOMPARE(g.b, b);
    }

    // Speeds grow by a constant factor and not by a constant amount. Step 8 of 24 is 256 * (32766
    // / 256)^(7 / 23), about 1121, where even spacing would give about 10150.
    void extendedZoomSpeeds()
    {
        QCOMPARE(extendedZoomSpeed(1, 24), 256);
        QCOMPARE(extendedZoomSpeed(8, 24), 1121);
        QCOMPARE(extendedZoomSpeed(24, 24), 32766);
        // A step beyond the last one gets the top speed, and so does any step when the step count
        // is 0, where no ratio can be formed.
        QCOMPARE(extendedZoomSpeed(99, 24), 32766);
        QCOMPARE(extendedZoomSpeed(2, 0), 32766);
    }

    // UDP needs an IPv4 address wherever it stands in the list, while TCP takes the first entry of
    // either family. An empty expected string stands for a null address.
    void addresses_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("udp");
        QTest::addColumn<QString>("picked");
        QTest::newRow("IPv6 first, UDP takes IPv4")
            << QStringList{"::1", "fe80::1", "192.168.0.10"} << true << "192.168.0.10";
        QTest::newRow("only IPv6 for UDP") << QStringList{"::1", "2001:db8::5"} << true << "";
        // An IPv4 address wrapped in IPv6 counts as IPv4 and has to come back unwrapped.
        QTest::newRow("mapped form for UDP")
            << QStringList{"::ffff:10.1.2.3"} << true << "10.1.2.3";
        QTest::newRow("TCP takes the first") << QStringList{"::1", "10.0.0.1"} << false << "::1";
        QTest::newRow("nothing") << QStringList{} << true << "";
    }
    void addresses()
    {
        QFETCH(QStringList, addresses);
        QFETCH(bool, udp);
        QFETCH(QString, picked);
        QList<QHostAddress> list;
        for (const QString &a : addresses)
            list.append(QHostAddress(a));
        const QHostAddress got = pickAddress(list, udp);
        if (picked.isEmpty())
            QVERIFY(got.isNull());
        else
            QCOMPARE(got, QHostAddress(picked));
    }

    // The plain and the wrapped form of one IPv4 address are the same host, whichever side has
    // which form.
    void senders_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<bool>("same");
        QTest::newRow("same IPv4") << "192.168.0.10"
                                   << "192.168.0.10" << true;
        QTest::newRow("mapped sender") << "::ffff:192.168.0.10"
                                       << "192.168.0.10" << true;
        QTest::newRow("mapped camera") << "192.168.0.10"
                                       << "::ffff:192.168.0.10" << true;
        QTest::newRow("other host") << "192.168.0.11"
                                    << "192.168.0.10" << false;
        QTest::newRow("loopback neighbour") << "127.0.0.2"
                                            << "127.0.0.1" << false;
        // An empty string gives a null QHostAddress, which must not match the camera.
        QTest::newRow("no sender") << ""
                                   << "192.168.0.10" << false;
    }
    void senders()
    {
        QFETCH(QString, sender);
        QFETCH(QString, camera);
        QFETCH(bool, same);
        QCOMPARE(sameHost(QHostAddress(sender), QHostAddress(camera)), same);
    }

    // Language 0 is English and 1 is Japanese. Codes without a text of their own, here 0x77 and
    // 0x00, fall back to the general word.
    void errorTexts_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("syntax en") << 0 << 0x02 << "syntax error";
        QTest::newRow("buffer en") << 0 << 0x03 << "too many commands (buffer full)";
        QTest::newRow("cancelled en") << 0 << 0x04 << "cancelled";
        QTest::newRow("socket en") << 0 << 0x05 << "no socket";
        QTest::newRow("not executable en") << 0 << 0x41 << "not executable now";
        QTest::newRow("other en") << 0 << 0x77 << "other";
        QTest::newRow("syntax ja") << 1 << 0x02 << QString::fromUtf8("構文エラー");
        QTest::newRow("buffer ja")
            << 1 << 0x03 << QString::fromUtf8("コマンドが多すぎる（バッファー満杯）");
        QTest::newRow("not executable ja") << 1 << 0x41 << QString::fromUtf8("今は実行できない");
        QTest::newRow("other ja") << 1 << 0x00 << QString::fromUtf8("その他");
    }
    void errorTexts()
    {
        QFETCH(int, language);
        QFETCH(int, code);
        QFETCH(QString, text);
        setLanguage(language);
        QCOMPARE(errorText(code), text);
    }

    // Random and mutated input into the splitters: every reply they give ends in a
    // terminator and the stream buffer stays bounded.
    void splitterFuzz()
    {
        // The fixed seed gives the same inputs on each run, so a failure can be repeated.
        QRandomGenerator rng(20261221);
        // An acknowledgement, an 11-byte answer with its header, a bare answer, and a control
        // header that breaks off after the length field.
        const QList<QByteArray> seeds = {hexBytes("01 11 00 03 00 00 00 05 90 41 FF"),
                                         hexBytes("01 11 00 0B 00 00 00 01 90 50 00 00 00 00 00 "
                                                  "00 00 00 FF"),
                                         hexBytes("90 50 01 02 03 04 FF"), hexBytes("02 01 00 01")};
        // Lives across all rounds, so what one input leaves behind is joined to the next.
        QByteArray stream;
        for (int i = 0; i < 5000; ++i) {
            QByteArray d;
            if (i % 2) {
                d = seeds[rng.bounded(int(seeds.size()))];
                // Counts down to 0 inclusive, so one to four positions are overwritten; the same
                // one may be hit twice.
                for (int m = rng.bounded(4); m >= 0; --m)
                    if (!d.isEmpty())
                        d[rng.bounded(int(d.size()))] = char(rng.bounded(256));
            } else {
                // Sizes run from 0 to 39, so empty input and cut headers occur too.
                d.resize(rng.bounded(40));
                for (char &c : d)
                    c = char(rng.bounded(256));
            }
            for (const Reply &r : splitDatagram(d))
                QVERIFY(r.bytes.endsWith(char(0xFF)));
            for (const QByteArray &r : takeStreamReplies(stream, d))
                QVERIFY(r.endsWith(char(0xFF)));
            QVERIFY(stream.size() <= MaxPendingTcpBytes);
        }
    }
};

// A QCoreApplication is enough because nothing here opens a window. The moc output is included
// below since the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestViscaMessages)
#include "tst_viscamessages.moc"
