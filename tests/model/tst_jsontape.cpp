// ctest-labels: sanitize
// The strict reader takes exactly JSON: what it takes, Qt's reader reads the same way; what
// it refuses goes to Qt's reader, which must not make it lose anything.
#include "model/jsontape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using namespace kr;

namespace {

// The tape's value as a Qt value, to compare with what Qt's reader makes of the same text.
QJsonValue toQt(const JsonTape::Value &v)
{
    switch (v.type()) {
    case JsonTape::Null:
        return QJsonValue(QJsonValue::Null);
    case JsonTape::True:
    case JsonTape::False:
        // A value with neither literal would give the argument back. This branch runs only for
        // true and false, so the fallback cannot show in the result.
        return v.toBool(false);
    case JsonTape::Number:
        return v.toNumber(0);
    case JsonTape::String:
        return v.toString();
    case JsonTape::Array: {
        QJsonArray a;
        // The recursion goes one call deeper for each nested container, so the text's own depth
        // bounds it.
        for (const JsonTape::Value e : v)
            a.append(toQt(e));
        return a;
    }
    case JsonTape::Object: {
        // Members in order, a repeated key keeping its last value, as QJsonObject does.
        QJsonObject o;
        // Walking an object yields members that carry both key and value, so the same m serves
        // key() and toQt(). With "i": 7 and later "i": 8, the second insert replaces the first and
        // 8 remains.
        for (const JsonTape::Value m : v)
            o.insert(m.key(), toQt(m));
        return o;
    }
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

// Gives only the result and the position: the tape dies on return, so a test that needs the values
// parses with a tape of its own. The position starts at 0 in each call and pos is only written, so
// one variable can serve several calls.
JsonTape::Result parsed(const QByteArray &text, qsizetype *pos = nullptr, bool more = false,
                        int depth = 1024)
{
    JsonTape tape;
    qsizetype at = 0;
    const JsonTape::Result r =
        tape.parse(std::string_view(text.constData(), size_t(text.size())), &at, more, depth);
    if (pos)
        *pos = at;
    return r;
}

} // namespace

// QtTest runs the private slots as tests; a slot named like another with _data added fills that
// one's table and is not run as a test itself.
class TestJsonTape : public QObject
{
    Q_OBJECT

private slots:
    void strictness_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The results travel as int, and strictness() casts the parser's answer to int too, since
        // QCOMPARE wants the same type on both sides.
        QTest::addColumn<int>("result");
        const int ok = JsonTape::Ok, invalid = JsonTape::Invalid, cut = JsonTape::Truncated;

        // Blanks stand on both sides, so this row also checks that the position left by the parser
        // leads to the end once the blanks after it are skipped.
        QTest::newRow("object") << QByteArray(" {\"a\": [1, -2.5e+3, true, false, null]} ") << ok;
        QTest::newRow("empty containers") << QByteArray("[{}, [], \"\"]") << ok;
        QTest::newRow("all escapes")
            << QByteArray("[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\uD83D\\uDE00\"]") << ok;
        QTest::newRow("lone surrogate escape") << QByteArray("[\"\\ud800\"]") << ok;
        // These are the edges of each length: U+007F, U+0080, U+0800, U+FFFF, U+10000 and
        // U+10FFFF.
        QTest::newRow("UTF-8 of every length")
            << QByteArray("[\"\x7f \xc2\x80 \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 "
                          "\xf4\x8f\xbf\xbf\"]")
            << ok;
        QTest::newRow("integer beyond 64 bits")
            << QByteArray("[123456789012345678901234567890]") << ok;
        QTest::newRow("subnormal") << QByteArray("[5e-324]") << ok;

        // Qt takes these; the strict reader leaves them to it.
        QTest::newRow("point without digits") << QByteArray("[1.]") << invalid;
        QTest::newRow("no leading digit") << QByteArray("[.5]") << invalid;
        QTest::newRow("raw control character") << QByteArray("[\"a\x01\"]") << invalid;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[1]") << invalid;
        // The smallest double above zero is about 4.94e-324. 2e-324 is less than half of that and
        // becomes 0, while 5e-324 above survives as that smallest value.
        QTest::newRow("rounds to zero") << QByteArray("[2e-324]") << invalid;
        QTest::newRow("too large") << QByteArray("[1e400]") << invalid;

        // Neither reader takes these.
        QTest::newRow("leading zero") << QByteArray("[01]") << invalid;
        QTest::newRow("plus sign") << QByteArray("[+1]") << invalid;
        // The bracket proves that no digit will come. In "[1e" below the digits may still follow,
        // so that text counts as cut short instead.
        QTest::newRow("exponent without digits") << QByteArray("[1e]") << invalid;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << invalid;
        QTest::newRow("trailing comma in object") << QByteArray("{\"a\":1,}") << invalid;
        QTest::newRow("key not a string") << QByteArray("{a:1}") << invalid;
        QTest::newRow("unknown escape") << QByteArray("[\"\\x\"]") << invalid;
        QTest::newRow("short unicode escape") << QByteArray("[\"\\u12g4\"]") << invalid;
        // C0 80 would spell U+0000 in two bytes, though one is enough.
        QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\x80\"]") << invalid;
        // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
        QTest::newRow("UTF-8 surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << invalid;
        QTest::newRow("UTF-8 past U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << invalid;
        QTest::newRow("stray continuation byte") << QByteArray("[\"\x80\"]") << invalid;
        QTest::newRow("misspelt literal") << QByteArray("[nul]") << invalid;

        // Cut short.
        QTest::newRow("empty text") << QByteArray() << cut;
        QTest::newRow("open array") << QByteArray("[1, 2") << cut;
        QTest::newRow("open string") << QByteArray("[\"abc") << cut;
        QTest::newRow("open escape") << QByteArray("[\"\\u00") << cut;
        // E3 opens a sequence of three bytes and only two are there, so the text is unfinished
        // rather than wrong.
        QTest::newRow("open UTF-8 sequence") << QByteArray("[\"\xe3\x81") << cut;
        QTest::newRow("open literal") << QByteArray("[tr") << cut;
        QTest::newRow("open exponent") << QByteArray("[1e") << cut;
        QTest::newRow("key without value") << QByteArray("{\"a\":") << cut;
    }

    void strictness()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        qsizetype pos = 0;
        QCOMPARE(int(parsed(text, &pos)), result);
        if (result != JsonTape::Ok)
            return;
        // Taken text reads as Qt reads it.
        JsonTape tape;
        // Parsed a second time because parsed() keeps no tape.
        qsizetype at = 0;
        tape.parse(std::string_view(text.constData(), size_t(text.size())), &at);
        const QJsonDocument qt = QJsonDocument::fromJson(text);
        QVERIFY(!qt.isNull());
        if (qt.isArray())
            QCOMPARE(toQt(tape.root()).toArray(), qt.array());
        else
            QCOMPARE(toQt(tape.root()).toObject(), qt.object());
        // The parser stops right behind the value, so only blanks may lie between pos and the end
        // of the text.
        QCOMPARE(JsonTape::skipBlanks(std::string_view(text.constData(), size_t(text.size())), pos),
                 text.size());
    }

    void numbersReadAsQtReadsThem_data()
    {
        // The rows sit at edges: 9007199254740993 is 2^53 + 1, which no double holds;
        // 9223372036854775807 is the largest signed 64-bit integer and the next row is one past
        // it. 4e-324 is nearer to the smallest subnormal than to zero, so it is taken.
        QTest::addColumn<QByteArray>("text");
        for (const char *n : {"0", "-0", "-0.0", "1e5", "1E+5", "-1.5e-7", "0.1", "123.456e2",
                              "9007199254740993", "9223372036854775807", "9223372036854775808",
                              "-9223372036854775809", "99999999999999999999",
                              "1.7976931348623157e308", "2.2250738585072014e-308", "4e-324"})
            QTest::newRow(n) << QByteArray(n);
    }

    void numbersReadAsQtReadsThem()
    {
        QFETCH(QByteArray, text);
        JsonTape tape;
        qsizetype pos = 0;
        // Wrapped in an array because QJsonDocument holds only an array or an object at the top.
        const QByteArray array = "[" + text + "]";
        QCOMPARE(int(tape.parse(std::string_view(array.constData(), size_t(array.size())), &pos)),
                 int(JsonTape::Ok));
        // With NaN as the fallback, an element not read as a number cannot pass for Qt's value; a
        // fallback of 0 would match the row "0".
        const double mine = tape.root().at(0).toNumber(NAN);
        const double qt = QJsonDocument::fromJson(array).array().at(0).toDouble();
        QCOMPARE(mine, qt);
        QCOMPARE(std::signbit(mine), std::signbit(qt)); // "-0" is an integer 0 to Qt
    }

    // In a stream the text may go on: a number at its end is not finished yet.
    void moreFollows()
    {
        qsizetype pos = 0;
        // The next bytes could be "3", making it 123, so the number is not given out yet.
        QCOMPARE(int(parsed("12", &pos, true)), int(JsonTape::Truncated));
        QCOMPARE(int(parsed("12", &pos, false)), int(JsonTape::Ok));
        QCOMPARE(pos, 2);
        QCOMPARE(int(parsed("12 ", &pos, true)), int(JsonTape::Ok));
        // A closing bracket ends the value by itself, so nothing after it is needed even when more
        // may come.
        QCOMPARE(int(parsed("[1]", &pos, true)), int(JsonTape::Ok));
        // One blank and two braces put the position at 3. The x behind the value is not an error
        // here: what follows is left to the caller.
        QCOMPARE(int(parsed(" {} x", &pos, false)), int(JsonTape::Ok));
        QCOMPARE(pos, 3);
    }

    void depthLimit()
    {
        const QByteArray deep = QByteArray(1024, '[') + QByteArray(1024, ']');
        QCOMPARE(int(parsed(deep)), int(JsonTape::Ok));
        QVERIFY(!QJsonDocument::fromJson(deep).isNull());
        // One level past the default limit both readers refuse, so handing the text on to Qt's
        // reader gains and loses nothing.
        const QByteArray deeper = QByteArray(1025, '[') + QByteArray(1025, ']');
        QCOMPARE(int(parsed(deeper)), int(JsonTape::Invalid));
        QVERIFY(QJsonDocument::fromJson(deeper).isNull());
        QCOMPARE(int(parsed(deep, nullptr, false, 10)), int(JsonTape::Invalid));
    }

    void readersOfValues()
    {
        const QByteArray text =
            "{\"i\": 7, \"big\": 1e10, \"frac\": 2.5, \"s\": \"a\\u0041\\n\", \"b\": true,\n       "
            "     \"n\": null, \"a\": [1, \"x\", {}], \"i\": 8, \"k\\u0065y\": 1}";
        JsonTape tape;
        qsizetype pos = 0;
        QCOMPARE(int(tape.parse(std::string_view(text.constData(), size_t(text.size())), &pos)),
                 int(JsonTape::Ok));
        const JsonTape::Value root = tape.root();
        // These names index f by position, so they must keep the order of the keys in the next
        // line, and the 9 there must match their number.
        enum { I, Big, Frac, S, B, N, A, Key, Missing };
        const JsonFields<9> f(root, {"i", "big", "frac", "s", "b", "n", "a", "key", "missing"});
        QCOMPARE(f[I].toInt(-1), 8); // the last of a repeated key, as Qt keeps it
        // 1e10 is whole but does not fit an int, so the fallback comes back rather than a clipped
        // number.
        QCOMPARE(f[Big].toInt(-1), -1);
        QCOMPARE(f[Frac].toInt(-1), -1);
        QCOMPARE(f[Frac].toNumber(0), 2.5);
        QCOMPARE(f[S].toString(), QStringLiteral("aA\n"));
        // The value has a line break after "aA", so a matching beginning is not enough.
        QVERIFY(!f[S].equals("aA"));
        QCOMPARE(f[B].toBool(false), true);
        // null is not a boolean: the true seen here is the fallback.
        QCOMPARE(f[N].toBool(true), true);
        QVERIFY(f[N].type() == JsonTape::Null);
        QCOMPARE(f[A].size(), 3);
        QCOMPARE(f[A].at(1).toString(), QStringLiteral("x"));
        QVERIFY(f[A].at(2).isObject());
        // Index 3 is one past the end of three elements and gives an undefined value instead of
        // failing.
        QVERIFY(f[A].at(3).isUndefined());
        QCOMPARE(f[Key].toInt(0), 1); // a key written with an escape
        QVERIFY(f[Missing].isUndefined());
        QCOMPARE(f[Missing].toNumber(3), 3.0);
        QCOMPARE(f[Missing].size(), 0);
        QCOMPARE(f[A].text(), std::string_view("[1, \"x\", {}]"));
        // text() is the source as written, with quotes and escapes kept, where toString() above
        // gives the decoded characters.
        QCOMPARE(f[S].text(), std::string_view("\"a\\u0041\\n\""));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestJsonTape)
#include "tst_jsontape.moc"
