#include "model/storedhistory.h"

#include "model/compressed.h"
#include "model/history.h"
#include "model/jsontape.h"
#include "model/jsonwriter.h"
#include "model/pieceinflater.h"
#include "model/projectfile.h"
#include "model/projectreader.h"
#include "model/rawdeflater.h"

#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kr {

namespace {

// Below this much text, one stream over everything compresses far better, its window
// reaching back into the entry before, and at the best level it is still quick to make.
constexpr qint64 OneStreamSize = qint64(4) << 20;
constexpr int OneStreamLevel = 9;
// Pieces compress on their own, and a save after opening compresses every one: the default
// level is nearly twice as fast as the best and leaves them 4 % larger.
constexpr int PieceLevel = 6;
// Deflate with a 32 KiB window, and the level in the header's two informative bits.
constexpr char OneStreamHeader[] = {char(0x78), char(0xda)};
constexpr char PiecesHeader[] = {char(0x78), char(0x9c)};
constexpr char FinalBlock[] = {char(0x03), char(0x00)}; // an empty last block
constexpr qsizetype StoredBlockMax = 0xffff;

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits.
struct PairTable
{
    char pair[4096][2];
    constexpr PairTable() : pair()
    {
        for (int i = 0; i < 4096; ++i) {
            pair[i][0] = Alphabet[i >> 6];
            pair[i][1] = Alphabet[i & 63];
        }
    }
};
constexpr PairTable Base64Pairs;

// Base64 with padding, handed to the sink in pieces.
class Base64Encoder
{
public:
    explicit Base64Encoder(const StoredHistory::Sink &sink) : m_sink(sink)
    {
        m_out.resize(OutSize);
    }

    void add(const char *data, qsizetype size)
    {
        const auto *p = reinterpret_cast<const uchar *>(data);
        const uchar *const end = p + size;
        while (m_pending > 0 && m_pending < 3 && p != end)
            m_group[m_pending++] = *p++;
        if (m_pending == 3) {
            encode(m_group);
            m_pending = 0;
        }
        while (end - p >= 3) {
            qsizetype groups = std::min<qsizetype>((end - p) / 3, (OutSize - m_used) / 4);
            if (groups == 0) {
                m_sink(m_out.constData(), m_used);
                m_used = 0;
                continue;
            }
            char *out = m_out.data() + m_used;
            m_used += 4 * groups;
            for (; groups > 0; --groups, p += 3, out += 4) {
                const quint32 v = quint32(p[0]) << 16 | quint32(p[1]) << 8 | p[2];
                std::memcpy(out, Base64Pairs.pair[v >> 12], 2);
                std::memcpy(out + 2, Base64Pairs.pair[v & 0xfff], 2);
            }
        }
        while (p != end)
            m_group[m_pending++] = *p++;
    }

    void finish()
    {
        if (m_pending > 0) {
            uchar group[3] = {m_group[0], m_pending > 1 ? m_group[1] : uchar(0), 0};
            encode(group);
            m_used -= 3 - m_pending;
            std::memset(m_out.data() + m_used, '=', size_t(3 - m_pending));
            m_used += 3 - m_pending;
            m_pending = 0;
        }
        if (m_used > 0)
            m_sink(m_out.constData(), m_used);
        m_used = 0;
    }

private:
    static constexpr qsizetype OutSize = 1 << 16;

    void encode(const uchar *g)
    {
        if (m_used + 4 > OutSize) {
            m_sink(m_out.constData(), m_used);
            m_used = 0;
        }
        char *out = m_out.data() + m_used;
        out[0] = Alphabet[g[0] >> 2];
        out[1] = Alphabet[((g[0] & 3) << 4) | (g[1] >> 4)];
        out[2] = Alphabet[((g[1] & 15) << 2) | (g[2] >> 6)];
        out[3] = Alphabet[g[2] & 63];
        m_used += 4;
    }

    const StoredHistory::Sink &m_sink;
    QByteArray m_out;
    qsizetype m_used = 0;
    uchar m_group[3] = {};
    int m_pending = 0;
};

} // namespace

// The uncompressed text as runs of literal text and compressed pieces.
class StoredHistory::Plan
{
public:
    void literal(std::string_view text)
    {
        if (m_items.isEmpty() || m_items.last().piece)
            m_items.append(Item());
        m_items.last().text.append(text.data(), qsizetype(text.size()));
        m_size += qsizetype(text.size());
    }

    void piece(const PiecePtr &piece)
    {
        m_items.append(Item{piece, QByteArray()});
        m_size += piece->text.size();
    }

    void append(const Plan &other)
    {
        for (const Item &item : other.m_items) {
            if (item.piece)
                piece(item.piece);
            else
                literal(std::string_view(item.text.constData(), size_t(item.text.size())));
        }
    }

    qint64 size() const { return m_size; }

    // The zlib stream of the text: one stream over it all, or the pieces compressed on
    // their own with the literal runs in stored blocks. False when zlib failed and the
    // stream is incomplete.
    bool writeTo(Base64Encoder &out) const
    {
        const bool oneStream = m_size <= OneStreamSize;
        RawDeflater deflater(oneStream ? OneStreamLevel : PieceLevel);
        out.add(oneStream ? OneStreamHeader : PiecesHeader, 2);
        const auto add = [&out](const char *data, qsizetype size) { out.add(data, size); };
        quint32 adler = 1;
        for (const Item &item : m_items) {
            const QByteArray &text = item.piece ? item.piece->text : item.text;
            const std::string_view view(text.constData(), size_t(text.size()));
            if (oneStream) {
                deflater.stream(view, false, add);
                adler = item.piece ? adler32Combine(adler, item.piece->adler, text.size())
                                   : adler32Of(view, adler);
                continue;
            }
            if (item.piece) {
                if (item.piece->deflated.isEmpty()) {
                    QByteArray deflated = deflater.deflate(view);
                    if (deflater.failed())
                        return false; // not kept: a later save tries again
                    item.piece->deflated = deflated;
                }
                out.add(item.piece->deflated.constData(), item.piece->deflated.size());
                adler = adler32Combine(adler, item.piece->adler, text.size());
                continue;
            }
            adler = adler32Of(view, adler);
            for (qsizetype at = 0; at < item.text.size(); at += StoredBlockMax) {
                const qsizetype n = std::min(StoredBlockMax, item.text.size() - at);
                // A stored block that is not the last: header bits 000, then LEN and ~LEN.
                const char head[5] = {0, char(n & 0xff), char(n >> 8), char(~n & 0xff),
                                      char((~n >> 8) & 0xff)};
                out.add(head, 5);
                out.add(item.text.constData() + at, n);
            }
        }
        if (oneStream)
            deflater.stream(std::string_view(), true, add);
        else
            out.add(FinalBlock, 2);
        char tail[4];
        qToBigEndian(adler, tail);
        out.add(tail, 4);
        return !deflater.failed();
    }

private:
    struct Item
    {
        PiecePtr piece;
        QByteArray text;
    };
    QList<Item> m_items;
    qint64 m_size = 0;
};

template <typename T>
StoredHistory::PiecePtr StoredHistory::piece(const T &value, const void *key, KeptPieces<T> &used,
                                             const KeptPieces<T> &last,
                                             bool (*same)(const T &, const T &),
                                             void (*write)(JsonWriter &, const T &))
{
    QList<Kept<T>> &kept = used[key];
    for (const Kept<T> &known : kept) {
        if (same(known.value, value))
            return known.piece;
    }
    for (const Kept<T> &known : last.value(key)) {
        if (same(known.value, value)) {
            kept.append(known);
            return known.piece;
        }
    }
    JsonWriter out(JsonWriter::Compact);
    write(out, value);
    auto made = std::make_shared<Piece>();
    made->text = out.take();
    made->adler = adler32Of(std::string_view(made->text.constData(), size_t(made->text.size())));
    kept.append(Kept<T>{value, made});
    return made;
}

namespace {

bool samePreset(const Preset &a, const Preset &b)
{
    return a.tracks.isSharedWith(b.tracks) && a.id == b.id && a.name == b.name &&
           a.finalSettle == b.finalSettle;
}

bool sameCameras(const QList<CameraConfig> &a, const QList<CameraConfig> &b)
{
    return a.isSharedWith(b);
}

} // namespace

bool StoredHistory::write(const QList<HistoryEntry> &entries, qint64 limit, const Sink &sink)
{
    auto project = [&](Plan &plan, const Project &p) {
        plan.literal(R"({"cameras":)");
        plan.piece(piece(p.cameras, p.cameras.constData(), m_usedCameras, m_cameras, &sameCameras,
                         &writeCameras));
        plan.literal(R"(,"format":"korvestra-project","shots":[)");
        for (qsizetype i = 0; i < p.presets.size(); ++i) {
            if (i > 0)
                plan.literal(",");
            plan.piece(piece(p.presets[i], p.presets[i].tracks.constData(), m_usedPresets,
                             m_presets, &samePreset, &writePreset));
        }
        plan.literal(R"(],"version":1})");
    };
    auto entryPlan = [&](const HistoryEntry &entry, bool withBefore) {
        Plan plan;
        plan.literal(R"({"after":)");
        project(plan, entry.after);
        if (withBefore) {
            plan.literal(R"(,"before":)");
            project(plan, entry.before);
        }
        if (entry.recalled)
            plan.literal(R"(,"recalled":true)");
        plan.literal(R"(,"time":")");
        plan.literal(entry.time.toString(Qt::ISODate).toStdString());
        plan.literal(R"("})");
        return plan;
    };

    const int n = int(entries.size());
    QList<Plan> plans;
    QList<bool> hasBefore;
    plans.reserve(n);
    qint64 total = 2; // the brackets
    for (int i = 0; i < n; ++i) {
        hasBefore.append(i == 0 || !sameFileForm(entries[i].before, entries[i - 1].after));
        plans.append(entryPlan(entries[i], hasBefore.last()));
        total += plans.last().size() + (i > 0 ? 1 : 0);
    }

    // A history the loader would refuse is no use to anyone: keep the newest entries that
    // fit, the oldest of them then carrying its own before state.
    int first = 0;
    if (total > limit) {
        qint64 suffix = total;
        for (first = 0; first < n; ++first) {
            Plan head = hasBefore[first] ? plans[first] : entryPlan(entries[first], true);
            if (suffix - plans[first].size() + head.size() <= limit) {
                plans[first] = head;
                break;
            }
            suffix -= plans[first].size() + (first + 1 < n ? 1 : 0);
        }
    }

    Plan all;
    all.literal("[");
    for (int i = first; i < n; ++i) {
        if (i > first)
            all.literal(",");
        all.append(plans[i]);
    }
    all.literal("]");

    Base64Encoder out(sink);
    char length[4];
    qToBigEndian(quint32(std::min<qint64>(all.size(), 0xffffffff)), length);
    out.add(length, 4);
    const bool whole = all.writeTo(out);
    out.finish();

    m_presets = std::move(m_usedPresets);
    m_cameras = std::move(m_usedCameras);
    m_usedPresets.clear();
    m_usedCameras.clear();
    return whole;
}

// ---- reading ----

namespace {

// Values of the Base64 alphabet; -1 for every other character.
struct Base64Table
{
    signed char value[256];
    constexpr Base64Table() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int i = 0; i < 64; ++i)
            value[uchar(Alphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr Base64Table Base64Values;

// Decodes as QByteArray::fromBase64 does: every character outside the alphabet, padding
// included, is skipped.
template <typename Char> class Base64Decoder
{
public:
    Base64Decoder(const Char *begin, const Char *end) : m_p(begin), m_end(end) {}

    qsizetype decode(char *out, qsizetype capacity)
    {
        qsizetype n = 0;
        while (n < capacity && m_p != m_end) {
            // Whole groups of four where nothing is skipped, the common case.
            if (m_count == 0) {
                while (capacity - n >= 3 && m_end - m_p >= 4) {
                    const int a = value(m_p[0]), b = value(m_p[1]), c = value(m_p[2]),
                              d = value(m_p[3]);
                    if ((a | b | c | d) < 0)
                        break;
                    const quint32 v =
                        quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
                    out[n++] = char(v >> 16);
                    out[n++] = char(v >> 8);
                    out[n++] = char(v);
                    m_p += 4;
                }
                if (n == capacity || m_p == m_end)
                    break;
            }
            const int d = value(*m_p++);
            if (d < 0)
                continue;
            m_bits = (m_bits << 6) | quint32(d);
            m_count += 6;
            if (m_count >= 8) {
                m_count -= 8;
                out[n++] = char(m_bits >> m_count);
                m_bits &= (1u << m_count) - 1;
            }
        }
        return n;
    }

private:
    static int value(Char c)
    {
        const auto u = std::make_unsigned_t<Char>(c);
        return u < 256 ? Base64Values.value[u] : -1;
    }

    const Char *m_p;
    const Char *m_end;
    quint32 m_bits = 0;
    int m_count = 0; // bits waiting in m_bits
};

using Result = StoredHistory::Result;

// The JSON text of the entries as it comes: from the stream, or all at once.
class EntryText
{
public:
    // Text already at hand, such as Qt's rewriting of a lenient one.
    explicit EntryText(QByteArray text) : m_buffer(std::move(text)), m_ended(true) {}

    // The zlib stream: its first byte, already decoded, then the rest from the decoder.
    template <typename Char>
    EntryText(Base64Decoder<Char> &decoder, char first, qint64 limit)
        : m_limit(limit),
          m_inflater(std::make_unique<PieceInflater>(
              [&decoder, first, start = true](char *out, qsizetype capacity) mutable {
                  qsizetype n = 0;
                  if (start && capacity > 0) {
                      out[n++] = first;
                      start = false;
                  }
                  return n + decoder.decode(out + n, capacity - n);
              }))
    {}

    std::string_view text() const
    {
        return std::string_view(m_buffer.constData() + m_start, size_t(m_buffer.size() - m_start));
    }
    bool ended() const { return m_ended; }

    // Makes at least wanted bytes available, or as many as the stream still holds.
    Result fill(qsizetype wanted)
    {
        while (!m_ended && m_buffer.size() - m_start < wanted) {
            // What was read goes, but for the last 32 KiB that later blocks may refer to.
            const qsizetype drop = std::min(m_start, m_buffer.size() - Window);
            if (drop > 0) {
                m_buffer.remove(0, drop);
                m_start -= drop;
            }
            const qsizetype before = m_buffer.size();
            const PieceInflater::Status status = m_inflater->inflate(
                m_buffer, std::max<qsizetype>(wanted - (before - m_start), 1 << 16));
            m_total += m_buffer.size() - before;
            if (m_total > m_limit)
                return Result::TooLarge;
            if (status == PieceInflater::Error)
                damage();
            else
                m_ended = status == PieceInflater::End;
        }
        return Result::Ok;
    }

    // The text ends where the stream broke; what came before it is still read.
    bool damaged() const { return m_damaged; }

    void consume(qsizetype n) { m_start += n; }

    // An entry is read: the pieces of the one before it are of no more use.
    void entryDone()
    {
        if (m_inflater)
            m_inflater->nextRound();
    }

private:
    static constexpr qsizetype Window = 32 * 1024;

    void damage()
    {
        m_damaged = true;
        m_ended = true;
    }

    QByteArray m_buffer;
    qsizetype m_start = 0;
    bool m_ended = false;
    bool m_damaged = false;
    qint64 m_total = 0;
    qint64 m_limit = 0;
    std::unique_ptr<PieceInflater> m_inflater;
};

// Reads the entries of the array one by one, each against the one before.
class EntryReader
{
public:
    EntryReader(EntryText &text, QList<HistoryEntry> *entries) : m_text(text), m_entries(entries) {}

    // Ok, Damaged (the stream or the JSON) or TooLarge; invalid JSON also sets jsonInvalid.
    Result read()
    {
        if (const Result r = next(1); r != Result::Ok)
            return r;
        if (current() != '[')
            return invalid();
        m_text.consume(1);
        if (const Result r = next(1); r != Result::Ok)
            return r;
        if (current() != ']') {
            for (;;) {
                if (const Result r = entry(); r != Result::Ok)
                    return r;
                if (const Result r = next(1); r != Result::Ok)
                    return r;
                if (current() == ']')
                    break;
                if (current() != ',')
                    return invalid();
                m_text.consume(1);
            }
        }
        m_text.consume(1);
        // Nothing but blanks after the array, and a stream that ends whole.
        for (;;) {
            if (const Result r = m_text.fill(1 << 16); r != Result::Ok)
                return r;
            const std::string_view rest = m_text.text();
            if (JsonTape::skipBlanks(rest, 0) != qsizetype(rest.size()))
                return invalid();
            m_text.consume(qsizetype(rest.size()));
            if (m_text.ended())
                return m_text.damaged() ? Result::Damaged : Result::Ok;
        }
    }

    // The JSON itself was refused, in a stream that is whole.
    bool jsonInvalid() const { return m_jsonInvalid && !m_text.damaged(); }

private:
    Result invalid()
    {
        m_jsonInvalid = true;
        return Result::Damaged;
    }

    char current() const { return m_text.text()[0]; }

    // Skips blanks until at least `wanted` bytes follow, or the text ends.
    Result next(qsizetype wanted)
    {
        for (;;) {
            if (const Result r = m_text.fill(wanted); r != Result::Ok)
                return r;
            const std::string_view t = m_text.text();
            const qsizetype p = JsonTape::skipBlanks(t, 0);
            m_text.consume(p);
            if (qsizetype(t.size()) - p >= wanted)
                return Result::Ok;
            if (m_text.ended())
                return invalid(); // cut short
        }
    }

    Result entry()
    {
        // Most entries are about as long as the one before; read again with more text
        // when one is longer.
        qsizetype wanted = std::max<qsizetype>(m_lastSize + m_lastSize / 2, 1 << 16);
        for (;;) {
            if (const Result r = m_text.fill(wanted); r != Result::Ok)
                return r;
            const std::string_view t = m_text.text();
            qsizetype pos = 0;
            HistoryEntry entry;
            const JsonTape::Result r = parse(t, &pos, !m_text.ended(), &entry);
            if (r == JsonTape::Ok) {
                m_text.consume(pos);
                m_text.entryDone();
                m_lastSize = pos;
                m_entries->append(entry);
                if (m_entries->size() > History::MaxEntries)
                    m_entries->removeFirst();
                return Result::Ok;
            }
            if (r == JsonTape::Invalid || m_text.ended())
                return invalid();
            wanted = std::max(wanted * 2, qsizetype(t.size()) + 1);
        }
    }

    // One element of the array: an entry object, or anything else read as an empty one.
    JsonTape::Result parse(std::string_view t, qsizetype *pos, bool more, HistoryEntry *entry)
    {
        ReadProject after, before;
        bool hasBefore = false;
        QString time;
        bool recalled = false;
        qsizetype p = JsonTape::skipBlanks(t, *pos);
        if (p == qsizetype(t.size()))
            return JsonTape::Truncated;
        // The array stands at depth 1, its elements at 2, their members at 3.
        if (t[size_t(p)] != '{') {
            if (const JsonTape::Result r = m_tape.parse(t, &p, more, ProjectReader::MaxDepth - 1);
                r != JsonTape::Ok)
                return r;
        } else {
            p = JsonTape::skipBlanks(t, p + 1);
            if (p == qsizetype(t.size()))
                return JsonTape::Truncated;
            bool closed = t[size_t(p)] == '}';
            if (closed)
                ++p;
            while (!closed) {
                std::string_view rawKey;
                bool escaped = false;
                if (const JsonTape::Result r = JsonTape::scanKey(t, &p, &rawKey, &escaped);
                    r != JsonTape::Ok)
                    return r;
                const QString key = JsonTape::decodeString(rawKey, escaped);
                const bool isAfter = key == QLatin1String("after");
                const bool isBefore = key == QLatin1String("before");
                if ((isAfter || isBefore) && t[size_t(p)] == '{') {
                    ReadProject &into = isAfter ? after : before;
                    m_reader.setKeepText(isAfter);
                    m_reader.setReferences(&m_previousAfter, isBefore ? &after : nullptr);
                    if (const JsonTape::Result r = m_reader.read(t, &p, &into, more, 3);
                        r != JsonTape::Ok)
                        return r;
                } else {
                    if (const JsonTape::Result r =
                            m_tape.parse(t, &p, more, ProjectReader::MaxDepth - 2);
                        r != JsonTape::Ok)
                        return r;
                    const JsonTape::Value value = m_tape.root();
                    if (isAfter)
                        after = ReadProject();
                    else if (isBefore)
                        before = ReadProject();
                    else if (key == QLatin1String("time"))
                        time = value.toString();
                    else if (key == QLatin1String("recalled"))
                        recalled = value.toBool(false);
                }
                hasBefore = hasBefore || isBefore;
                if (const JsonTape::Result r = JsonTape::scanSeparator(t, &p, '}', &closed);
                    r != JsonTape::Ok)
                    return r;
            }
        }
        entry->time = QDateTime::fromString(time, Qt::ISODate);
        entry->before = hasBefore ? before.project : m_previousAfter.project;
        entry->after = after.project;
        entry->recalled = recalled;
        entry->changes = diffProjects(entry->before, entry->after);
        m_previousAfter = std::move(after);
        *pos = p;
        return JsonTape::Ok;
    }

    EntryText &m_text;
    QList<HistoryEntry> *m_entries;
    ProjectReader m_reader;
    JsonTape m_tape;
    ReadProject m_previousAfter;
    qsizetype m_lastSize = 0;
    bool m_jsonInvalid = false;
};

// What Qt's reader makes of the whole text, written back strictly; empty when it refuses it.
QByteArray qtRewritten(const QByteArray &packed, qint64 limit)
{
    QByteArray text;
    if (uncompressBounded(packed, &text, limit) != UncompressResult::Ok)
        return QByteArray();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray())
        return QByteArray();
    return document.toJson(QJsonDocument::Compact);
}

template <typename Char>
Result readStored(const Char *begin, const Char *end, QList<HistoryEntry> *entries, qint64 limit)
{
    entries->clear();
    Base64Decoder<Char> decoder(begin, end);
    char head[5];
    const qsizetype n = decoder.decode(head, 5);
    if (n <= 4)
        return Result::Ok; // nothing stored: no stream to read
    const quint32 declared = qFromBigEndian<quint32>(head);
    if (qint64(declared) > limit)
        return Result::TooLarge;

    Result result;
    bool jsonInvalid;
    {
        EntryText text(decoder, head[4], limit);
        EntryReader reader(text, entries);
        result = reader.read();
        jsonInvalid = reader.jsonInvalid();
    }
    if (result == Result::TooLarge) {
        entries->clear();
        return result;
    }
    if (result == Result::Ok || !jsonInvalid)
        return result;

    // The strict reader refused the JSON; Qt's reader takes a few liberties, and what it
    // takes, it can write back strictly.
    Base64Decoder<Char> again(begin, end);
    QByteArray packed;
    packed.resize((end - begin) * 3 / 4 + 3);
    packed.resize(again.decode(packed.data(), packed.size()));
    QByteArray rewritten = qtRewritten(packed, limit);
    if (rewritten.isEmpty())
        return Result::Damaged;
    QList<HistoryEntry> readAgain;
    EntryText text(std::move(rewritten));
    EntryReader reader(text, &readAgain);
    if (reader.read() != Result::Ok)
        return Result::Damaged;
    *entries = readAgain;
    return Result::Ok;
}

} // namespace

StoredHistory::Result StoredHistory::read(std::string_view base64, QList<HistoryEntry> *entries,
                                          qint64 limit)
{
    return readStored(base64.data(), base64.data() + base64.size(), entries, limit);
}

StoredHistory::Result StoredHistory::read(QStringView base64, QList<HistoryEntry> *entries,
                                          qint64 limit)
{
    return readStored(base64.utf16(), base64.utf16() + base64.size(), entries, limit);
}

} // namespace kr
