#pragma once

#include "model/compressed.h"
#include "model/historydiff.h"
#include "model/project.h"
#include "model/storedhistory.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>

namespace kr {

struct HistoryEntry
{
    QDateTime time; // null: nothing to undo or redo
    Project before;
    Project after;
    QList<Change> changes;
    bool recalled = false; // the new state was brought back from the history

    QString title() const;
};

// Every committed state of the project: an undo list, and the full list of entries that
// the history dialog shows and the project file keeps. GUI thread only.
class History
{
public:
    static constexpr int MaxEntries = 300;

    Project current; // the state after the last record, undo, redo or setCurrent
    QList<HistoryEntry> undoList;
    int undoPosition = 0; // entries at and after it can be redone
    QList<HistoryEntry> entries;

    // False when the state holds nothing the file would store differently.
    bool record(const Project &state, bool recalled = false);
    HistoryEntry undo();
    HistoryEntry redo();
    void reset(const Project &project);

    // Takes the project as the current state without making an entry. The window uses it
    // when the project it holds after undo, redo or recall differs from the recorded state
    // in things it keeps on purpose (quick positions, camera identity): without it the next
    // record would make a spurious entry and cut the redo list.
    void setCurrent(const Project &project);

    // The stored form of the entries: Base64 of the zlib-compressed compact JSON; null when
    // zlib failed (out of memory).
    QJsonValue toJson() const;
    // The same, keeping only the newest entries whose JSON text fits in limit bytes (the
    // oldest kept one then stores its before state), so the loader never refuses it.
    QJsonValue toJson(qint64 limit) const;
    // The same text handed to sink in pieces, never whole in memory: how a save writes it.
    // False when zlib failed: the text is then no readable history.
    bool writeStored(const StoredHistory::Sink &sink, qint64 limit = MaxUncompressedSize) const;

    // Replaces the entries from the stored form, keeping at most the newest MaxEntries;
    // the undo list and the current state are untouched. False, with a text for the user
    // in *error, when the stored history was refused as too large or could not be read
    // whole; the entries then hold what could be read before the damage.
    bool loadJson(const QJsonValue &value, QString *error = nullptr);
    // The same from the Base64 text itself, as it stands in the file.
    bool loadStored(std::string_view base64, QString *error = nullptr);

private:
    bool loaded(StoredHistory::Result result, QString *error);

    mutable StoredHistory m_stored; // compressed pieces of the last save
};

// The two projects would be written to the same file content; fast (shared data is not
// compared) and equal in result to comparing their toJson objects.
bool sameFileForm(const Project &a, const Project &b);

} // namespace kr
