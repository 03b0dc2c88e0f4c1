#pragma once

#include "model/project.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <string_view>

namespace kr {

struct HistoryEntry;
class JsonWriter;

// The stored form of a history: Base64 of a 4-byte big-endian length and one zlib stream of
// the compact JSON array of entries, each with its whole after state.
//
// Every entry repeats the whole project, so the text grows with the history while only a
// preset or two differ from one entry to the next. The text is kept in pieces, one per
// camera list and one per preset, for as long as an entry shares that list or preset. A
// small history is compressed as one stream, whose window reaches back into the entry
// before. A large one is written from the pieces compressed on their own, each ending on a
// byte boundary and leaning on nothing before it, with the short text between them in
// stored blocks: a save then compresses only what changed since the last one. Reading goes
// the other way as a stream: a piece met before is copied rather than inflated again, a
// camera or preset whose text equals the previous entry's is taken over without being read
// again, and never is the whole text in memory at once.
class StoredHistory
{
public:
    using Sink = std::function<void(const char *data, qsizetype size)>;

    // Hands the Base64 text to sink in pieces, keeping the newest entries whose JSON text
    // fits in limit bytes (the oldest kept one then stores its before state). False when
    // zlib failed (out of memory): what went to sink is then no readable history.
    bool write(const QList<HistoryEntry> &entries, qint64 limit, const Sink &sink);

    enum class Result { Ok, TooLarge, Damaged };
    // Replaces entries from the Base64 text; no more than limit bytes of JSON are taken in.
    // Damaged leaves the entries read before the damage.
    static Result read(std::string_view base64, QList<HistoryEntry> *entries, qint64 limit);
    static Result read(QStringView base64, QList<HistoryEntry> *entries, qint64 limit);

private:
    struct Piece
    {
        QByteArray text;
        QByteArray deflated; // made when first needed
        quint32 adler = 1;   // of the text
    };
    using PiecePtr = std::shared_ptr<Piece>;
    // The value is held with its piece: data it shares cannot be freed, so a pointer match
    // with a live value is a match of content.
    template <typename T> struct Kept
    {
        T value;
        PiecePtr piece;
    };
    template <typename T> using KeptPieces = QHash<const void *, QList<Kept<T>>>;
    class Plan;

    template <typename T>
    static PiecePtr piece(const T &value, const void *key, KeptPieces<T> &used,
                          const KeptPieces<T> &last, bool (*same)(const T &, const T &),
                          void (*write)(JsonWriter &, const T &));

    // The pieces of the last write; a write keeps only those it used.
    KeptPieces<Preset> m_presets, m_usedPresets;
    KeptPieces<QList<CameraConfig>> m_cameras, m_usedCameras;
};

} // namespace kr
