// The writer must give Qt's bytes for the same values: files and stored histories compare
// and round-trip as text, and files written before it open alike.
#include "model/jsonwriter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>

using namespace kr;

namespace {

QByteArray written(const QList<double> &numbers, JsonWriter::Style style)
{
    JsonWriter out(style);
    out.beginArray();
    for (double v : numbers)
        out.number(v);
    out.endArray();
    // Qt's indented text ends with a line break and its compact text does not, so the document's
    // end is a step apart from closing the array. randomStrings() compares compact text without
    // this call.
    out.endDocument();
    return out.take();
}

// The reference side: the same numbers through Qt's own writer, in the matching format.
QByteArray byQt(const QList<double> &numbers, JsonWriter::Style style)
{
    QJsonArray array;
    for (double v : numbers)
        array.append(v);
    return QJsonDocument(array).toJson(style == JsonWriter::Compact ? QJsonDocument::Compact
                                                                    : QJsonDocument::Indented);
}

// Copies the bits instead of converting the number, and memcpy does so without breaking the
// aliasing rules. Any pattern is allowed, so the result can be a NaN or an infinity.
double fromBits(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace

class TestJsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        // Up to here every whole number has a double of its own. Above it the step is 2: adding 1
        // would round back to 2^53, so the row past the edge adds 2.
        const double largest = 9007199254740992.0; // 2^53
        // The rows lie around the places where the written form may change: whole numbers,
        // decimals, exponents and the ends of the range. JSON has no NaN or infinity, and Qt
        // writes null for them.
        const struct
        {
            const char *name;
            double value;
        } rows[] = {
            {"zero", 0.0},
            {"negative zero", -0.0},
            {"integer", -2448},
            {"half", 0.5},
            {"third", 1.0 / 3},
            {"sum that is not exact", 0.1 + 0.2},
            {"1e15 is an integer", 1e15},
            {"8e15 is an integer", 8e15},
            {"2^53", largest},
            {"-2^53", -largest},
            {"2^53 - 1", largest - 1},
            {"2^53 + 2", largest + 2},
            {"1e16 in exponent form", 1e16},
            {"2^60 in decimals", 1152921504606846976.0},
            {"9.2e18", 9.2e18},
            {"21 digits", 123456789012345680000.0},
            {"1e21", 1e21},
            {"1e22", 1e22},
            {"1e100", 1e100},
            {"1e300", 1e300},
            {"largest double", 1.7976931348623157e308},
            {"1e-4", 1e-4},
            {"1.234e-4 as decimals", 0.0001234},
            {"1e-5", 1e-5},
            {"1.5e-7", 1.5e-7},
            {"smallest normal", 2.2250738585072014e-308},
            {"smallest subnormal", 5e-324},
            {"subnormal", 1e-320},
            {"4294967296.5", 4294967296.5},
            {"12345678.9", 12345678.9},
            {"negative small", -1e-7},
            {"NaN", std::nan("")},
            {"infinity", INFINITY},
            {"negative infinity", -INFINITY},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << row.value;
    }

    void numbers()
    {
        // Each value goes alone into an array, since Qt's document needs a container at the top.
        QFETCH(double, value);
        for (JsonWriter::Style style : {JsonWriter::Compact, JsonWriter::Indented})
            QCOMPARE(written({value}, style), byQt({value}, style));
    }

    // Every magnitude and every bit pattern: the shortest digits and the choice between
    // decimals and exponent must be Qt's.
    void randomNumbers()
    {
        // The fixed seed gives the same numbers on each run, so a failure can be repeated.
        std::mt19937_64 rng(53);
        QList<double> values;
        for (int i = 0; i < 20000; ++i) {
            // The four kinds take turns, 5000 values of each.
            switch (i % 4) {
            case 0:
                values.append(fromBits(rng()));
                break;
            case 1:
                // The shift leaves 53 random bits, which a double holds exactly. The exponent from
                // -150 to 49 then moves them across middling magnitudes, which raw bit patterns
                // seldom hit.
                values.append(std::ldexp(double(rng() >> 11), int(rng() % 200) - 150));
                break;
            case 2: // short decimals, as a user types them
                // From -1000000 to 1000000, divided by 10^0 to 10^11: 1234 over 10^2 gives 12.34.
                values.append(double(qint64(rng() % 2000001) - 1000000) /
                              std::pow(10.0, double(rng() % 12)));
                break;
            default: // integers around where Qt stops taking them for integers
                // A power from 2^50 to 2^63, moved by -32 to 31. Past 2^53 the doubles are more
                // than 1 apart, so the sum may round; at 2^63 the offset vanishes altogether.
                values.append(std::ldexp(1.0, 50 + int(rng() % 14)) +
                              double(qint64(rng() % 64) - 32));
                break;
            }
        }
        const QByteArray mine = written(values, JsonWriter::Compact);
        const QByteArray qt = byQt(values, JsonWriter::Compact);
        // Only to get a readable failure: without the brackets and split at the commas, the first
        // number that differs is reported instead of two huge texts.
        if (mine != qt) {
            const QList<QByteArray> a = mine.mid(1, mine.size() - 2).split(',');
            const QList<QByteArray> b = qt.mid(1, qt.size() - 2).split(',');
            for (int i = 0; i < std::min(a.size(), b.size()); ++i)
                QCOMPARE(a[i], b[i]);
        }
        // Still needed after the loop, which stops at the shorter list and so would not notice a
        // missing or extra number.
        QCOMPARE(mine, qt);
    }

    void strings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("Camera 1");
        QTest::newRow("quote and backslash") << QStringLiteral("say \"hi\" \\ there");
        QTest::newRow("named escapes") << QStringLiteral("\b\f\n\r\t");
        // U+001F is the last character that JSON requires to be escaped; U+007F is a control
        // character outside that range.
        QTest::newRow("other control characters") << QString::fromUtf16(u"\x01\x1f\x7f");
        QTest::newRow("placeholders") << QStringLiteral("100%2 %1");
        QTest::newRow("Japanese") << QStringLiteral("カメラ 1 — 入口");
        QTest::newRow("surrogate pair") << QString::fromUtf16(u"\U0001F600");
        // A QString holds UTF-16 units and may contain half a pair, for which there is no valid
        // UTF-8. The output must still equal Qt's.
        QTest::newRow("lone high surrogate") << QString(QChar(0xd800)) + "x";
        QTest::newRow("lone low surrogate") << QString(QChar(0xdc00));
        QTest::newRow("high surrogate at the end") << QStringLiteral("x") + QChar(0xdbff);
        // Only the second high surrogate pairs with the low one; the first stays alone and must
        // not swallow its neighbour.
        QTest::newRow("two high surrogates")
            << QString(QChar(0xd800)) + QChar(0xd800) + QChar(0xdc00);
        QTest::newRow("noncharacters") << QString(QChar(0xfffe)) + QChar(0xffff);
        // A QString carries its length, so a zero character is content and the "a" after it must
        // be written too.
        QTest::newRow("NUL") << QString(QChar(0)) + "a";
        // 70000 characters of three UTF-8 bytes each, then a surrogate pair, then 70000 quotes
        // that each grow to two bytes when escaped.
        QTest::newRow("long, past one slice") << QString(70000, QChar(0x3042)) + QChar(0xd83d) +
                                                     QChar(0xde00) + QString(70000, QChar('"'));
    }

    void strings()
    {
        QFETCH(QString, text);
        for (JsonWriter::Style style : {JsonWriter::Compact, JsonWriter::Indented}) {
            JsonWriter out(style);
            out.beginArray();
            out.string(text);
            out.endArray();
            out.endDocument();
            QCOMPARE(out.take(),
                     QJsonDocument(QJsonArray{text})
                         .toJson(style == JsonWriter::Compact ? QJsonDocument::Compact
                                                              : QJsonDocument::Indented));
        }
    }

    void randomStrings()
    {
        std::mt19937 rng(16);
        QJsonArray array;
        JsonWriter out(JsonWriter::Compact);
        out.beginArray();
        for (int i = 0; i < 2000; ++i) {
            QString s;
            // Lengths run from 0 to 11, so empty strings occur too.
            for (int n = int(rng() % 12); n > 0; --n) {
                const unsigned pick = rng() % 6;
                // One pick in six is a control character, one a surrogate of either half, one any
                // unit at all; the other three are from 0x20 to 0x7f. Neighbouring surrogates can
                // thus form a pair or stay single.
                s += QChar(char16_t(pick == 0   ? rng() % 0x20
                                    : pick == 1 ? 0xd800 + rng() % 0x800
                                    : pick == 2 ? rng() % 0x10000
                                                : 0x20 + rng() % 0x60));
            }
            array.append(s);
            out.string(s);
        }
        out.endArray();
        QCOMPARE(out.take(), QJsonDocument(array).toJson(QJsonDocument::Compact));
    }

    // Separators and indentation, empty containers included, at several depths.
    void structure()
    {
        // QJsonObject keeps its keys sorted, while the writer is called key by key, so the calls
        // below must name the keys in sorted order for the bytes to agree.
        QJsonObject inner{{"a", QJsonArray()}, {"b", QJsonObject()}, {"c", true}};
        QJsonObject top{{"empty", QJsonArray()},
                        {"list", QJsonArray{1, QJsonArray{}, QJsonObject{}, inner, false}},
                        {"object", inner},
                        {"z", QJsonValue()}};
        for (JsonWriter::Style style : {JsonWriter::Compact, JsonWriter::Indented}) {
            JsonWriter out(style);
            out.beginObject();
            out.key("empty");
            out.beginArray();
            out.endArray();
            out.key("list");
            out.beginArray();
            out.number(1);
            out.beginArray();
            out.endArray();
            out.beginObject();
            out.endObject();
            // Called at two depths, once inside the list and once as a member of the top object,
            // so that the same content needs different indentation.
            auto writeInner = [&out] {
                out.beginObject();
                out.key("a");
                out.beginArray();
                out.endArray();
                out.key("b");
                out.beginObject();
                out.endObject();
                out.key("c");
                out.boolean(true);
                out.endObject();
            };
            writeInner();
            out.boolean(false);
            out.endArray();
            out.key("object");
            writeInner();
            out.key("z");
            // The counterpart of the null under "z": a number that is not finite comes out as
            // null.
            out.number(std::nan(""));
            out.endObject();
            out.endDocument();
            QCOMPARE(out.take(), QJsonDocument(top).toJson(style == JsonWriter::Compact
                                                               ? QJsonDocument::Compact
                                                               : QJsonDocument::Indented));
        }
    }

    // Written to a device, the text goes out in pieces and is the same.
    void toADevice()
    {
        QByteArray sent;
        QBuffer device(&sent);
        QVERIFY(device.open(QIODevice::WriteOnly));
        JsonWriter out(JsonWriter::Indented, &device);
        // Has no device and keeps the whole text, as the reference for what reaches the buffer.
        JsonWriter kept(JsonWriter::Indented);
        // Both writers get identical calls, so a difference can only come from sending the text
        // out in pieces.
        for (JsonWriter *w : {&out, &kept}) {
            w->beginArray();
            for (int i = 0; i < 300000; ++i)
                w->number(i * 0.25);
            // One string value built from 100 appended parts of 50000 letters, 5000000 in all. The
            // letter changes with each part, so a lost or swapped part would show.
            w->beginAsciiString();
            for (int i = 0; i < 100; ++i)
                w->appendAscii(QByteArray(50000, 'A' + i % 26).constData(), 50000);
            w->endAsciiString();
            w->endArray();
            w->endDocument();
        }
        // Must come before the comparison, so that text the writer still holds reaches the buffer.
        QVERIFY(out.flush());
        QCOMPARE(sent, kept.take());
        // The shift binds tighter than the comparison: more than 8388608 bytes must have gone out,
        // so the test cannot shrink unnoticed to a text that fits in one small piece.
        QVERIFY(sent.size() > 8 << 20);
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
