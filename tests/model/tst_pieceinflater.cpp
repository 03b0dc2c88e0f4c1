// ctest-labels: sanitize
// Taking over a piece met before must never change what the stream says: the text is
// always what zlib itself inflates.
#include "model/compressed.h"
#include "model/pieceinflater.h"
#include "model/rawdeflater.h"

#include <QtTest>

#include <zlib.h>

#include <random>

using namespace kr;

namespace {

QByteArray randomText(std::mt19937 &rng, int size)
{
    static const char words[][8] = {"pan", "tilt", "zoom", "\"x1\":", "0.42", ",", "[", "]"};
    QByteArray text;
    while (text.size() < size) {
        text += words[rng() % 8];
        text += QByteArray::number(int(rng() % 1000));
    }
    text.truncate(size);
    return text;
}

// A zlib stream assembled from parts: raw deflate data, or text in stored blocks.
class Stream
{
public:
    void deflated(const QByteArray &raw) { m_data += raw; }
    void stored(const QByteArray &text)
    {
        const quint16 n = quint16(text.size());
        const char head[5] = {0, char(n & 0xff), char(n >> 8), char(~n & 0xff),
                              char((~n >> 8) & 0xff)};
        m_data.append(head, 5);
        m_data += text;
    }

    // With the final block, and the checksum of what zlib inflates it to.
    QByteArray finished() const
    {
        QByteArray s("\x78\x9c", 2);
        s += m_data;
        s.append("\x03\x00", 2);
        const QByteArray text = inflatedByZlib(s);
        const quint32 adler = adler32Of(std::string_view(text.constData(), size_t(text.size())));
        for (int i = 3; i >= 0; --i)
            s.append(char(adler >> (8 * i)));
        return s;
    }

    static QByteArray inflatedByZlib(const QByteArray &stream)
    {
        z_stream zs{};
        inflateInit2(&zs, -MAX_WBITS);
        QByteArray out(16 << 20, '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData() + 2));
        zs.avail_in = uInt(stream.size() - 2);
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        ::inflate(&zs, Z_FINISH);
        out.truncate(out.size() - qsizetype(zs.avail_out));
        inflateEnd(&zs);
        return out;
    }

private:
    QByteArray m_data;
};

// Reads a whole stream in steps of `step` bytes, dropping what was read but for the last
// 32 KiB, as the history reader does; a new round every `round` bytes.
PieceInflater::Status inflateAll(const QByteArray &stream, qsizetype step, qsizetype round,
                                 QByteArray *text, qsizetype feed = 1 << 16,
                                 qint64 *compared = nullptr)
{
    qsizetype given = 0;
    PieceInflater inflater([&](char *out, qsizetype capacity) {
        const qsizetype n = std::min({capacity, feed, stream.size() - given});
        std::memcpy(out, stream.constData() + given, size_t(n));
        given += n;
        return n;
    });
    QByteArray out;
    text->clear();
    qsizetype sinceRound = 0;
    for (;;) {
        const qsizetype before = out.size();
        const PieceInflater::Status status = inflater.inflate(out, step);
        text->append(out.constData() + before, out.size() - before);
        sinceRound += out.size() - before;
        if (sinceRound >= round) {
            inflater.nextRound();
            sinceRound = 0;
        }
        if (out.size() > (64 << 10))
            out.remove(0, out.size() - (32 << 10));
        if (compared)
            *compared = inflater.piecesCompared();
        if (status != PieceInflater::More)
            return status;
    }
}

} // namespace

class TestPieceInflater : public QObject
{
    Q_OBJECT

private slots:
    // A stream that is one piece after another, each met many times over.
    void repeatedPieces_data()
    {
        QTest::addColumn<qsizetype>("step");
        QTest::addColumn<qsizetype>("feed");
        QTest::newRow("large steps") << qsizetype(1 << 20) << qsizetype(1 << 16);
        QTest::newRow("small steps") << qsizetype(700) << qsizetype(1 << 16);
        QTest::newRow("one byte of input at a time") << qsizetype(1 << 16) << qsizetype(1);
    }

    void repeatedPieces()
    {
        QFETCH(qsizetype, step);
        QFETCH(qsizetype, feed);
        std::mt19937 rng(7);
        QList<QByteArray> texts;
        for (int i = 0; i < 6; ++i)
            texts.append(randomText(rng, 600 + int(rng() % 40000)));
        RawDeflater deflater(6);
        Stream stream;
        QByteArray expected;
        for (int entry = 0; entry < 20; ++entry) {
            stream.stored(QByteArray("{entry ") + QByteArray::number(entry) + ":");
            expected += QByteArray("{entry ") + QByteArray::number(entry) + ":";
            for (int p = 0; p < texts.size(); ++p) {
                // Now and then a piece changes, as an edit changes a preset.
                if (rng() % 5 == 0)
                    texts[p] = randomText(rng, texts[p].size() + 13);
                const QByteArray &t = texts[p];
                stream.deflated(
                    deflater.deflate(std::string_view(t.constData(), size_t(t.size()))));
                expected += t;
                if (p + 1 < texts.size()) {
                    stream.stored(",");
                    expected += ",";
                }
            }
        }
        const QByteArray whole = stream.finished();
        QCOMPARE(Stream::inflatedByZlib(whole), expected);
        QByteArray text;
        QCOMPARE(int(inflateAll(whole, step, 200000, &text, feed)), int(PieceInflater::End));
        QCOMPARE(text, expected);
    }

    // Blocks that refer to text before them inflate to something else in another place:
    // met again byte for byte, they must be inflated again, not taken over.
    void piecesThatLeanOnWhatCameBefore()
    {
        std::mt19937 rng(11);
        const QByteArray first = randomText(rng, 4000);
        const QByteArray second = randomText(rng, 4000);
        // Blocks made against `first` as the text before them: mostly references back.
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(first.constData()),
                             uInt(first.size()));
        const QByteArray body = first.mid(100, 3000);
        QByteArray leaning(8192, '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
        zs.avail_in = uInt(body.size());
        zs.next_out = reinterpret_cast<Bytef *>(leaning.data());
        zs.avail_out = uInt(leaning.size());
        deflate(&zs, Z_SYNC_FLUSH);
        leaning.truncate(leaning.size() - qsizetype(zs.avail_out));
        deflateEnd(&zs);

        Stream stream;
        stream.stored(first);
        stream.deflated(leaning);
        stream.stored(second);
        stream.deflated(leaning); // the same bytes, now over `second`
        stream.stored(first);
        stream.deflated(leaning);
        const QByteArray whole = stream.finished();
        const QByteArray expected = Stream::inflatedByZlib(whole);
        QVERIFY(expected.contains(body));
        QVERIFY(expected.size() > 3 * 4000);
        QByteArray text;
        QCOMPARE(int(inflateAll(whole, 1 << 20, 1 << 30, &text)), int(PieceInflater::End));
        QCOMPARE(text.size(), expected.size());
        QVERIFY(text == expected);
    }

    // Thousands of pieces that all begin alike, in one entry: looking each one up must not
    // compare it with every piece before it.
    void piecesThatBeginAlike()
    {
        std::mt19937 rng(13);
        const QByteArray common = randomText(rng, 600);
        z_stream zs{};
        // Fixed codes: the same text gives the same leading bytes in every piece.
        deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_FIXED);
        Stream stream;
        const int pieces = 4000;
        for (int i = 0; i < pieces; ++i) {
            const QByteArray text = common + QByteArray::number(1000000 + i);
            QByteArray raw(2 * text.size() + 64, '\0');
            deflateReset(&zs);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
            zs.avail_in = uInt(text.size());
            zs.next_out = reinterpret_cast<Bytef *>(raw.data());
            zs.avail_out = uInt(raw.size());
            deflate(&zs, Z_SYNC_FLUSH);
            raw.truncate(raw.size() - qsizetype(zs.avail_out));
            stream.deflated(raw);
        }
        deflateEnd(&zs);
        const QByteArray whole = stream.finished();
        const QByteArray expected = Stream::inflatedByZlib(whole);
        QCOMPARE(expected.size(), pieces * (common.size() + 7));
        QByteArray text;
        qint64 compared = 0;
        QCOMPARE(int(inflateAll(whole, 1 << 16, 1 << 30, &text, 1 << 16, &compared)),
                 int(PieceInflater::End));
        QVERIFY(text == expected);
        QVERIFY2(compared <= 10 * pieces, qPrintable(QString::number(compared)));
    }

    // Streams made by qCompress, with no pieces at all, inflate as zlib inflates them.
    void ordinaryStreams_data()
    {
        QTest::addColumn<QByteArray>("text");
        std::mt19937 rng(3);
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("repetitive") << QByteArray(3 << 20, 'a');
        QTest::newRow("varied") << randomText(rng, 2 << 20);
    }

    void ordinaryStreams()
    {
        QFETCH(QByteArray, text);
        for (int level : {1, 6, 9}) {
            const QByteArray stream = qCompress(text, level).mid(4);
            QByteArray out;
            QCOMPARE(int(inflateAll(stream, 5000, 100000, &out)), int(PieceInflater::End));
            QCOMPARE(out, text);
        }
    }

    void damage_data()
    {
        QTest::addColumn<QByteArray>("stream");
        std::mt19937 rng(5);
        const QByteArray text = randomText(rng, 100000);
        const QByteArray good = qCompress(text, 9).mid(4);
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("cut before the checksum") << good.left(good.size() - 4);
        QByteArray checksum = good;
        checksum[checksum.size() - 1] = char(checksum[checksum.size() - 1] ^ 1);
        QTest::newRow("wrong checksum") << checksum;
        QByteArray header = good;
        header[1] = char(header[1] ^ 1);
        QTest::newRow("wrong header") << header;
        QTest::newRow("preset dictionary asked for") << QByteArray("\x78\xbb\0\0\0\0", 6);
        QTest::newRow("stored block with a wrong length check")
            << QByteArray("\x78\x9c\x00\x05\x00\x00\x00hello\x03\x00\0\0\0\0", 16);
        QTest::newRow("empty") << QByteArray();
    }

    void damage()
    {
        QFETCH(QByteArray, stream);
        QByteArray text;
        QCOMPARE(int(inflateAll(stream, 1 << 16, 1 << 20, &text)), int(PieceInflater::Error));
    }
};

QTEST_GUILESS_MAIN(TestPieceInflater)
#include "tst_pieceinflater.moc"
