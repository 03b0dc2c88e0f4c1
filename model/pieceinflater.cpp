#include "model/pieceinflater.h"

#include "model/compressed.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kr {

namespace {

constexpr qsizetype Window = 32 * 1024;
// Shorter runs cost more to look up than to inflate.
constexpr qsizetype SmallestPiece = 512;
// Longer runs are not kept: a stream without pieces may go a long way between boundaries.
constexpr qsizetype LargestPiece = 8 << 20;
// After this many runs in a row that lean on what came before, the stream is not one of
// pieces and none are looked for.
constexpr int MissesBeforeGivingUp = 8;
// Pieces are looked up by their first bytes: the block header and enough of its code
// tables to tell presets of one project apart.
constexpr qsizetype KeyBytes = 32;
// Pieces kept under one key at most: a stream crafted so that all its pieces begin alike
// must not make each boundary compare against every piece before it.
constexpr int PiecesPerKey = 8;

quint64 prefixKey(const char *p)
{
    return quint64(qHashBits(p, size_t(KeyBytes)));
}

} // namespace

struct PieceInflater::State
{
    z_stream zs{};
    z_stream alone{};
    bool ready = false;
};

PieceInflater::PieceInflater(Pull pull) : d(std::make_unique<State>()), m_pull(std::move(pull))
{
    // Raw inflate: the header and the checksum are read here, so that the state can be set
    // afresh at any block boundary.
    d->ready = inflateInit2(&d->zs, -MAX_WBITS) == Z_OK;
    if (d->ready && inflateInit2(&d->alone, -MAX_WBITS) != Z_OK) {
        inflateEnd(&d->zs);
        d->ready = false;
    }
}

PieceInflater::~PieceInflater()
{
    if (d->ready) {
        inflateEnd(&d->zs);
        inflateEnd(&d->alone);
    }
}

bool PieceInflater::ensureInput(qsizetype bytes)
{
    while (m_in.size() - m_inPos < bytes && !m_inputEnded) {
        // Keep the compressed bytes of the blocks being inflated: they may become a piece.
        const qsizetype keep = m_pieceIn >= 0 ? std::min(m_pieceIn, m_inPos) : m_inPos;
        if (keep > 0) {
            m_in.remove(0, keep);
            m_inPos -= keep;
            if (m_pieceIn >= 0)
                m_pieceIn -= keep;
        }
        const qsizetype at = m_in.size();
        const qsizetype room = std::max<qsizetype>(bytes - (at - m_inPos), 1 << 16);
        m_in.resize(at + room);
        const qsizetype got = m_pull(m_in.data() + at, room);
        m_in.resize(at + got);
        if (got == 0)
            m_inputEnded = true;
    }
    return m_in.size() - m_inPos >= bytes;
}

PieceInflater::Status PieceInflater::inflate(QByteArray &out, qsizetype wanted)
{
    if (!d->ready)
        return Error;
    if (!m_started) {
        // The zlib header: deflate with a window of at most 32 KiB, no preset dictionary.
        if (!ensureInput(2))
            return Error;
        const uchar cmf = uchar(m_in[m_inPos]), flg = uchar(m_in[m_inPos + 1]);
        if ((cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 ||
            (flg & 0x20))
            return Error;
        m_inPos += 2;
        m_started = true;
    }
    const qsizetype target = out.size() + wanted;
    while (out.size() < target) {
        if (m_boundary) {
            bool handled = false;
            const Status status = atBoundary(out, &handled);
            if (status != More)
                return status;
            if (handled)
                continue;
        }
        const Status status = inflateBlocks(out, target - out.size());
        if (status != More)
            return status;
    }
    return More;
}

// At a block boundary: a stored block is copied out, a piece known before is taken over.
PieceInflater::Status PieceInflater::atBoundary(QByteArray &out, bool *handled)
{
    if (!ensureInput(5))
        return Error; // no stream ends at a boundary: the last block is still to come
    const char *p = m_in.constData() + m_inPos;
    if ((uchar(p[0]) & 7) == 0) {
        // A stored block that is not the last: after the three header bits, LEN and ~LEN.
        const quint16 len = quint16(uchar(p[1]) | uchar(p[2]) << 8);
        const quint16 nlen = quint16(uchar(p[3]) | uchar(p[4]) << 8);
        if (quint16(~len) != nlen)
            return Error;
        if (!ensureInput(5 + len))
            return Error;
        const char *data = m_in.constData() + m_inPos + 5;
        out.append(data, len);
        m_adler = adler32Of(std::string_view(data, len), m_adler);
        m_inPos += 5 + len;
        m_zlibStale = true;
        *handled = true;
        return More;
    }
    if (m_misses < MissesBeforeGivingUp && ensureInput(KeyBytes)) {
        const auto found = m_pieces.constFind(prefixKey(m_in.constData() + m_inPos));
        if (found != m_pieces.cend()) {
            for (const std::shared_ptr<Piece> &piece : found.value()) {
                const qsizetype size = piece->compressed.size();
                ++m_compared;
                if (!ensureInput(size) ||
                    std::memcmp(m_in.constData() + m_inPos, piece->compressed.constData(),
                                size_t(size)) != 0)
                    continue;
                out.append(piece->text);
                m_adler = adler32Combine(m_adler, piece->adler, piece->text.size());
                m_inPos += size;
                piece->round = m_round;
                m_zlibStale = true;
                *handled = true;
                return More;
            }
        }
    }
    // Inflate from here: zlib takes up the last 32 KiB of text as its window.
    if (m_zlibStale) {
        inflateReset(&d->zs);
        const qsizetype window = std::min(out.size(), Window);
        if (window > 0)
            inflateSetDictionary(
                &d->zs, reinterpret_cast<const Bytef *>(out.constData() + out.size() - window),
                uInt(window));
        m_zlibStale = false;
    }
    m_boundary = false;
    m_pieceIn = m_misses < MissesBeforeGivingUp ? m_inPos : -1;
    m_pieceText.clear();
    return More;
}

PieceInflater::Status PieceInflater::inflateBlocks(QByteArray &out, qsizetype room)
{
    if (m_in.size() - m_inPos == 0 && !ensureInput(1))
        return Error; // cut short
    z_stream &zs = d->zs;
    const qsizetype at = out.size();
    room = std::max<qsizetype>(room, 4096);
    out.resize(at + room);
    zs.next_in = reinterpret_cast<Bytef *>(m_in.data() + m_inPos);
    zs.avail_in = uInt(std::min<qsizetype>(m_in.size() - m_inPos, 1 << 30));
    zs.next_out = reinterpret_cast<Bytef *>(out.data() + at);
    zs.avail_out = uInt(room);
    const uInt inBefore = zs.avail_in;
    // Z_BLOCK stops at the end of each block, where a piece may end.
    const int rc = ::inflate(&zs, Z_BLOCK);
    const qsizetype produced = room - qsizetype(zs.avail_out);
    m_inPos += qsizetype(inBefore - zs.avail_in);
    out.resize(at + produced);
    const std::string_view text(out.constData() + at, size_t(produced));
    m_adler = adler32Of(text, m_adler);
    if (m_pieceIn >= 0) {
        if (m_pieceText.size() + produced > LargestPiece)
            m_pieceIn = -1;
        else
            m_pieceText.append(text.data(), produced);
    }
    if (rc == Z_STREAM_END)
        return finish();
    if (rc != Z_OK && rc != Z_BUF_ERROR)
        return Error;
    // A block boundary on a byte boundary: the next block starts afresh there.
    if (zs.data_type == 128) {
        remember();
        m_boundary = true;
    }
    return More;
}

// The blocks inflated since the last boundary become a piece, if they stand alone.
void PieceInflater::remember()
{
    const qsizetype start = m_pieceIn;
    m_pieceIn = -1;
    if (start < 0 || m_pieceText.size() < SmallestPiece)
        return;
    const char *compressed = m_in.constData() + start;
    const qsizetype size = m_inPos - start;
    if (size < KeyBytes)
        return;
    if (!standsAlone(compressed, size, m_pieceText)) {
        ++m_misses;
        return;
    }
    m_misses = 0;
    auto piece = std::make_shared<Piece>();
    piece->compressed = QByteArray(compressed, size);
    piece->text = m_pieceText;
    piece->adler = adler32Of(std::string_view(m_pieceText.constData(), size_t(m_pieceText.size())));
    piece->round = m_round;
    QList<std::shared_ptr<Piece>> &alike = m_pieces[prefixKey(compressed)];
    if (alike.size() >= PiecesPerKey) {
        // The one met longest ago makes room.
        alike.erase(std::min_element(alike.begin(), alike.end(), [](const auto &a, const auto &b) {
            return a->round < b->round;
        }));
    }
    alike.append(piece);
}

// Inflated with nothing before them, the blocks give the same text and end where they did.
bool PieceInflater::standsAlone(const char *compressed, qsizetype size, const QByteArray &text)
{
    z_stream &zs = d->alone;
    inflateReset(&zs);
    QByteArray check(text.size() + 1, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef *>(check.data());
    zs.avail_out = uInt(check.size());
    while (zs.avail_in > 0) {
        const int rc = ::inflate(&zs, Z_BLOCK);
        if (rc != Z_OK)
            return false;
    }
    return zs.data_type == 128 && qsizetype(check.size() - zs.avail_out) == text.size() &&
           std::memcmp(check.constData(), text.constData(), size_t(text.size())) == 0;
}

// After the last block: the Adler-32 of the text, big-endian, on the next byte boundary.
PieceInflater::Status PieceInflater::finish()
{
    // Whole bytes that zlib took in but did not use go back.
    m_inPos -= qsizetype((d->zs.data_type & 63) / 8);
    if (!ensureInput(4))
        return Error;
    return qFromBigEndian<quint32>(m_in.constData() + m_inPos) == m_adler ? End : Error;
}

void PieceInflater::nextRound()
{
    ++m_round;
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        it->removeIf([this](const std::shared_ptr<Piece> &p) { return p->round < m_round - 1; });
        it = it->isEmpty() ? m_pieces.erase(it) : std::next(it);
    }
}

} // namespace kr
