/*
 * Records committed project states and moves between them. record compares the new state with the
 * current one by file form, and only a real difference becomes an entry, which goes both to the
 * undo list and to the full list of entries. undo and redo move a position through the undo list
 * and make the entry's before or after state current, leaving the full list alone. Saving and
 * loading concern the full list only and are handed to StoredHistory, whose result is turned into
 * a text for the user.
 */
#include "model/history.h"

#include "model/bilingual.h"

#include <cmath>

namespace kr {

// ---- file-form comparison ----

namespace {

// Numbers are written as null when not finite, so all non-finite values look alike.
bool sameNumber(double a, double b)
{
    // NaN and infinity count as equal here, NaN and 1 do not. A plain == would find NaN different
    // from itself and report a change on every comparison.
    const bool fa = std::isfinite(a), fb = std::isfinite(b);
    return fa == fb && (!fa || a == b);
}

template <std::size_t N>
bool sameNumbers(const std::array<double, N> &a, const std::array<double, N> &b)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (!sameNumber(a[i], b[i]))
            return false;
    }
    return true;
}

bool sameNumbers(const QList<double> &a, const QList<double> &b)
{
    // Lists that share one data block are equal without a look at their elements. Unshared lists
    // may still be equal, so they go through the full comparison.
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameNumber(a[i], b[i]))
            return false;
    }
    return true;
}

bool sameCurve(const Curve &a, const Curve &b)
{
    return sameNumber(a.x1, b.x1) && sameNumber(a.y1, b.y1) && sameNumber(a.x2, b.x2) &&
           sameNumber(a.y2, b.y2);
}

bool sameQuick(const QuickPosition &a, const QuickPosition &b)
{
    return a.number == b.number && a.name == b.name && sameNumber(a.pan, b.pan) &&
           sameNumber(a.tilt, b.tilt) && sameNumber(a.zoom, b.zoom) && sameNumber(a.focus, b.focus);
}

// A camera field that is written to the file must also be compared here. Otherwise record takes a
// change of that field alone for no change and makes no entry.
bool sameCamera(const CameraConfig &a, const CameraConfig &b)
{
    if (a.protocol != b.protocol || a.id != b.id || a.name != b.name || a.host != b.host ||
        a.port != b.port || a.address != b.address || a.mac != b.mac || a.model != b.model ||
        a.firmware != b.firmware || a.reversePan != b.reversePan ||
        a.reverseTilt != b.reverseTilt || a.reverseZoom != b.reverseZoom ||
        a.unsupported != b.unsupported)
        return false;
    // The ranges go through sameNumbers because == on the arrays would treat two NaN limits as
    // different.
    if (!sameNumbers(a.rangeMin, b.rangeMin) || !sameNumbers(a.rangeMax, b.rangeMax))
        return false;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const ChannelCalibration &ca = a.calibration[ch];
        const ChannelCalibration &cb = b.calibration[ch];
        if (ca.minLevel != cb.minLevel || ca.inverted != cb.inverted ||
            ca.measured != cb.measured || !sameNumber(ca.byPosition, cb.byPosition) ||
            !sameNumber(ca.delay, cb.delay) || !sameNumbers(ca.speeds, cb.speeds))
            return false;
    }
    if (!a.quick.isSharedWith(b.quick)) {
        if (a.quick.size() != b.quick.size())
            return false;
        for (qsizetype i = 0; i < a.quick.size(); ++i) {
            if (!sameQuick(a.quick[i], b.quick[i]))
                return false;
        }
    }
    return true;
}

// Modes outside 1 to 4 count as 0, so a track with mode 7 equals one with mode 0, while 0 and 1
// differ.
int storedMode(int mode)
{
    return mode >= 1 && mode <= 4 ? mode : 0;
}

bool sameTrack(const Track &a, const Track &b)
{
    if (a.cameraId != b.cameraId || storedMode(a.exposureMode) != storedMode(b.exposureMode) ||
        storedMode(a.whiteBalanceMode) != storedMode(b.whiteBalanceMode) || a.enabled != b.enabled)
        return false;
    if (!a.keys.isSharedWith(b.keys)) {
        if (a.keys.size() != b.keys.size())
            return false;
        for (qsizetype i = 0; i < a.keys.size(); ++i) {
            const Key &ka = a.keys[i];
            const Key &kb = b.keys[i];
            if (ka.smooth != kb.smooth || !sameNumber(ka.t, kb.t) ||
                !sameNumbers(ka.value, kb.value))
                return false;
        }
    }
    if (!a.segments.isSharedWith(b.segments)) {
        if (a.segments.size() != b.segments.size())
            return false;
        for (qsizetype i = 0; i < a.segments.size(); ++i) {
            for (int ch = 0; ch < ChannelCount; ++ch) {
                if (!sameCurve(a.segments[i].curve[ch], b.segments[i].curve[ch]))
                    return false;
            }
        }
    }
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const QList<QPointF> &pa = a.automation[ch];
        const QList<QPointF> &pb = b.automation[ch];
        // Each channel has its own list, so sharing one says nothing about the next: go on instead
        // of returning.
        if (pa.isSharedWith(pb))
            continue;
        if (pa.size() != pb.size())
            return false;
        for (qsizetype i = 0; i < pa.size(); ++i) {
            if (!sameNumber(pa[i].x(), pb[i].x()) || !sameNumber(pa[i].y(), pb[i].y()))
                return false;
        }
    }
    return true;
}

bool samePreset(const Preset &a, const Preset &b)
{
    if (a.id != b.id || a.name != b.name || a.finalSettle != b.finalSettle)
        return false;
    // Returning true at this point is right only because the other fields were compared above. A
    // new field's check belongs before this line.
    if (a.tracks.isSharedWith(b.tracks))
        return true;
    if (a.tracks.size() != b.tracks.size())
        return false;
    for (qsizetype i = 0; i < a.tracks.size(); ++i) {
        if (!sameTrack(a.tracks[i], b.tracks[i]))
            return false;
    }
    return true;
}

} // namespace

// Cameras and presets are compared by place in their lists, so the same items in another order
// count as a change.
bool sameFileForm(const Project &a, const Project &b)
{
    if (!a.cameras.isSharedWith(b.cameras)) {
        if (a.cameras.size() != b.cameras.size())
            return false;
        for (qsizetype i = 0; i < a.cameras.size(); ++i) {
            if (!sameCamera(a.cameras[i], b.cameras[i]))
                return false;
        }
    }
    if (!a.presets.isSharedWith(b.presets)) {
        if (a.presets.size() != b.presets.size())
            return false;
        for (qsizetype i = 0; i < a.presets.size(); ++i) {
            if (!samePreset(a.presets[i], b.presets[i]))
                return false;
        }
    }
    return true;
}

// ---- entries ----

QString HistoryEntry::title() const
{
    if (changes.isEmpty())
        return bilingual("Change", "変更");
    const Change &first = changes.first();
    QString text = first.label;
    // The two-argument arg fills both places in one pass, so a name that itself contains "%2"
    // stays as typed.
    if (!first.name.isEmpty())
        text = bilingual("%1 — %2", "%1 — %2").arg(first.label, first.name);
    // Only the first change is spelled out: three changes give its text followed by "(+2 more)".
    if (changes.size() >= 2)
        text = bilingual("%1 (+%2 more)", "%1（ほか %2 件）")
                   .arg(text, QString::number(changes.size() - 1));
    return text;
}

bool History::record(const Project &state, bool recalled)
{
    // Leaving before anything is touched keeps the redo list intact when nothing changed.
    if (sameFileForm(current, state))
        return false;
    HistoryEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.before = current;
    entry.after = state;
    // The old state is needed for both the before copy and the diff, so current may be replaced
    // only after them.
    entry.changes = diffProjects(current, state);
    entry.recalled = recalled;
    current = state;

    // A new state ends the redo branch. With 5 entries and position 3, entries 3 and 4 go, the new
    // one lands at index 3 and the position becomes 4.
    undoList.erase(undoList.begin() + undoPosition, undoList.end());
    undoList.append(entry);
    while (undoList.size() > MaxEntries)
        undoList.removeFirst();
    // Set after the trimming, because removing the oldest entries shifts the indexes. The position
    // then stands at the end, with nothing to redo.
    undoPosition = int(undoList.size());

    // Entries cut from the redo list stay in this one, which has its own cap of 300.
    entries.append(entry);
    while (entries.size() > MaxEntries)
        entries.removeFirst();
    return true;
}

HistoryEntry History::undo()
{
    if (undoPosition <= 0)
        return HistoryEntry();
    // The position moves first because it points one past the last applied entry: from 3, entry 2
    // is undone. The entry stays in the list so that redo can use it.
    --undoPosition;
    const HistoryEntry &entry = undoList[undoPosition];
    current = entry.before;
    return entry;
}

HistoryEntry History::redo()
{
    // At the end of the list there is nothing to redo. The default entry returned has a null time,
    // by which the caller can tell.
    if (undoPosition >= undoList.size())
        return HistoryEntry();
    const HistoryEntry &entry = undoList[undoPosition];
    current = entry.after;
    // Moves only after the entry was read, the reverse of undo, so an undo followed by a redo
    // handles the same entry.
    ++undoPosition;
    return entry;
}

// Clears the undo list and the entries as well, so stored entries have to be loaded after this
// call, not before it.
void History::reset(const Project &project)
{
    current = project;
    undoList.clear();
    undoPosition = 0;
    entries.clear();
}

void History::setCurrent(const Project &project)
{
    current = project;
}

// ---- stored form ----

QJsonValue History::toJson() const
{
    return toJson(MaxUncompressedSize);
}

QJsonValue History::toJson(qint64 limit) const
{
    QByteArray text;
    // The pieces are collected in memory. If writing fails, whatever text has arrived is dropped
    // and null is returned.
    if (!m_stored.write(entries, limit,
                        [&text](const char *data, qsizetype size) { text.append(data, size); }))
        return QJsonValue();
    return QJsonValue(QLatin1String(text));
}

bool History::writeStored(const StoredHistory::Sink &sink, qint64 limit) const
{
    // m_stored is mutable, so this call can change it although the method is const.
    return m_stored.write(entries, limit, sink);
}

bool History::loadJson(const QJsonValue &value, QString *error)
{
    // A project without a stored history is no error: it loads as an empty list.
    if (value.isUndefined() || value.isNull()) {
        entries.clear();
        return true;
    }
    if (!value.isString()) {
        // Cleared before loaded is called, because loaded picks its message by whether entries is
        // empty.
        entries.clear();
        return loaded(StoredHistory::Result::Damaged, error);
    }
    // The view passed to read does not own its characters, so the string needs a name that lives
    // through the call.
    const QString text = value.toString();
    return loaded(StoredHistory::read(QStringView(text), &entries, MaxUncompressedSize), error);
}

bool History::loadStored(std::string_view base64, QString *error)
{
    return loaded(StoredHistory::read(base64, &entries, MaxUncompressedSize), error);
}

// Must run after the read has filled entries, since the damage message counts what was recovered.
// The error pointer may be null.
bool History::loaded(StoredHistory::Result result, QString *error)
{
    switch (result) {
    case StoredHistory::Result::Ok:
        return true;
    case StoredHistory::Result::TooLarge:
        if (error)
            *error = bilingual("The stored history is larger than %1 MiB and was not loaded; "
                               "the project itself is unaffected.",
                               "保存された履歴が %1 MiB を超えるため読み込みませんでした。"
                               "プロジェクト自体には影響ありません。")
                         .arg(MaxUncompressedSize / (1024 * 1024));
        return false;
    case StoredHistory::Result::Damaged:
        if (error) {
            if (entries.isEmpty())
                *error = bilingual("The stored history could not be read; the project itself is "
                                   "unaffected.",
                                   "保存された履歴を読み込めませんでした。"
                                   "プロジェクト自体には影響ありません。");
            else
                *error = bilingual("The stored history is damaged: only %1 of its entries could "
                                   "be read. The project itself is unaffected.",
                                   "保存された履歴が壊れています。読み込めたのは %1 件だけです。"
                                   "プロジェクト自体には影響ありません。")
                             .arg(entries.size());
        }
        return false;
    }
    // The three results all return inside the switch, so this is reached only by a value outside
    // the enum, which counts as a failure.
    return false;
}

} // namespace kr
