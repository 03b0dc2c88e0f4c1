#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace kr {

// Inflates a zlib stream in steps, taking over pieces it has inflated before. A piece is a
// run of deflate blocks that starts and ends on a byte boundary and leans on nothing before
// it (checked by inflating it alone once); met again byte for byte, its text is copied
// instead of inflated. A stored history written in pieces repeats nearly all of them from
// one entry to the next. Stored blocks are copied out directly. Any other stream inflates
// as zlib would, and nothing is allocated from what the stream claims about itself.
class PieceInflater
{
public:
    // Hands over the next compressed bytes; 0 when there are no more.
    using Pull = std::function<qsizetype(char *out, qsizetype capacity)>;
    enum Status { More, End, Error };

    explicit PieceInflater(Pull pull);
    ~PieceInflater();
    PieceInflater(const PieceInflater &) = delete;
    PieceInflater &operator=(const PieceInflater &) = delete;

    // Appends about `wanted` bytes of text to out, or fewer at the end of the stream. out
    // must still hold the last 32 KiB it was given: later blocks may refer back to them.
    Status inflate(QByteArray &out, qsizetype wanted);

    // Pieces met since the last call stay known; those met only before it are dropped.
    void nextRound();

    // Known pieces compared with the stream so far: the cost of looking them up, which
    // stays within a few per piece the stream holds.
    qint64 piecesCompared() const { return m_compared; }

private:
    struct Piece
    {
        QByteArray compressed;
        QByteArray text;
        quint32 adler = 1;
        int round = 0;
    };

    bool ensureInput(qsizetype bytes);
    Status atBoundary(QByteArray &out, bool *handled);
    Status inflateBlocks(QByteArray &out, qsizetype room);
    void remember();
    bool standsAlone(const char *compressed, qsizetype size, const QByteArray &text);
    Status finish();

    struct State;
    std::unique_ptr<State> d;
    Pull m_pull;
    QByteArray m_in;
    qsizetype m_inPos = 0;
    bool m_inputEnded = false;
    bool m_started = false;
    bool m_boundary = true;   // the next byte starts a block
    bool m_zlibStale = true;  // zlib's window lags behind the text
    qsizetype m_pieceIn = -1; // where the blocks being inflated began, in m_in; -1 none
    QByteArray m_pieceText;   // and their text so far
    quint32 m_adler = 1;
    int m_round = 0;
    int m_misses = 0; // pieces in a row that did not stand alone
    qint64 m_compared = 0;
    QHash<quint64, QList<std::shared_ptr<Piece>>> m_pieces;
};

} // namespace kr
