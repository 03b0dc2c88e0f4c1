/*
 * Turns the text of one project object into a ReadProject in a single forward pass. read() walks
 * the members and sends the "cameras" and "shots" arrays to readArray(), while other values go
 * through the tape parser. For each element, readArray() first asks match() whether a reference
 * project holds the same bytes. Only on a miss does it parse the element and build it with
 * readCamera() or readPreset(). References have to be set before read(), and historyValue() works
 * on views into the text last read, so that text must still exist when it is called.
 */
#include "model/projectreader.h"

#include "model/projectfile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstring>

namespace kr {

// Only the pointers are kept, so both projects must outlive the reads that use them. A reference
// must itself have been read with setKeepText(true), because match() looks up the recorded spans
// in its text.
void ProjectReader::setReferences(const ReadProject *first, const ReadProject *second)
{
    m_references[0] = first;
    m_references[1] = second;
    m_lastMatch[0] = m_lastMatch[1] = -1;
}

// *pos moves only on Ok, so after Truncated the caller can retry from the same place with more
// text. *out is emptied at the start and may be half filled after a failure; it must not be one of
// the references, which would be wiped before being compared.
JsonTape::Result ProjectReader::read(std::string_view text, qsizetype *pos, ReadProject *out,
                                     bool moreFollows, int depth)
{
    m_isProjectFile = false;
    m_history = JsonTape::Undefined;
    m_historyEscaped = false;
    m_historyText = {};
    *out = ReadProject();
    m_lastMatch[0] = m_lastMatch[1] = -1;

    const qsizetype size = qsizetype(text.size());
    qsizetype p = JsonTape::skipBlanks(text, *pos);
    if (p == size)
        return JsonTape::Truncated;
    if (text[size_t(p)] != '{')
        return JsonTape::Invalid;
    // Spans are counted from this brace, not from the start of the input, so they fit out->text,
    // which begins here too.
    const qsizetype start = p++;
    p = JsonTape::skipBlanks(text, p);
    if (p == size)
        return JsonTape::Truncated;
    if (text[size_t(p)] == '}') {
        ++p;
    } else {
        for (bool closed = false; !closed;) {
            std::string_view rawKey;
            bool keyEscaped = false;
            if (const JsonTape::Result r = JsonTape::scanKey(text, &p, &rawKey, &keyEscaped);
                r != JsonTape::Ok)
                return r;
            // Decoding is needed only for a key with escapes; other keys are compared as raw bytes
            // without building a string.
            const QString decodedKey =
                keyEscaped ? JsonTape::decodeString(rawKey, true) : QString();
            auto keyIs = [&](std::string_view name) {
                return keyEscaped ? decodedKey == QLatin1String(name.data(), qsizetype(name.size()))
                                  : rawKey == name;
            };

            // A repeated member counts with its last value, as in Qt's reader.
            const bool cameras = keyIs("cameras");
            if ((cameras || keyIs("shots")) && text[size_t(p)] == '[') {
                const Kind kind = cameras ? Kind::Cameras : Kind::Presets;
                if (const JsonTape::Result r =
                        readArray(kind, text, &p, start, out, moreFollows, depth + 1);
                    r != JsonTape::Ok)
                    return r;
            } else {
                // The limit shrinks by the levels already open: with depth 1, the value may nest
                // 1023 deep.
                if (const JsonTape::Result r =
                        m_tape.parse(text, &p, moreFollows, MaxDepth - depth);
                    r != JsonTape::Ok)
                    return r;
                const JsonTape::Value value = m_tape.root();
                if (cameras) {
                    // A value that is no array still overrides an earlier array of the same name,
                    // so the list and its spans are emptied together.
                    out->project.cameras.clear();
                    out->cameras.clear();
                } else if (keyIs("shots")) {
                    out->project.presets.clear();
                    out->presets.clear();
                } else if (keyIs("format")) {
                    m_isProjectFile = value.equals("korvestra-project");
                } else if (keyIs("history")) {
                    m_history = value.type();
                    const std::string_view whole = value.text();
                    m_historyEscaped = false;
                    if (m_history == JsonTape::String) {
                        // Drops the quotes: a five-byte text "abc" with its quotes becomes
                        // substr(1, 3), which is abc.
                        m_historyText = whole.substr(1, whole.size() - 2);
                        m_historyEscaped = m_historyText.find('\\') != std::string_view::npos;
                    } else {
                        m_historyText = whole;
                    }
                }
            }

            if (const JsonTape::Result r = JsonTape::scanSeparator(text, &p, '}', &closed);
                r != JsonTape::Ok)
                return r;
        }
    }
    if (m_keepText)
        out->text = QByteArray(text.data() + start, p - start);
    *pos = p;
    return JsonTape::Ok;
}

JsonTape::Result ProjectReader::readArray(Kind kind, std::string_view text, qsizetype *pos,
                                          qsizetype start, ReadProject *out, bool moreFollows,
                                          int depth)
{
    QList<QPair<qsizetype, qsizetype>> &spans = kind == Kind::Cameras ? out->cameras : out->presets;
    spans.clear();
    if (kind == Kind::Cameras)
        out->project.cameras.clear();
    else
        out->project.presets.clear();

    const qsizetype size = qsizetype(text.size());
    qsizetype p = JsonTape::skipBlanks(text, *pos + 1);
    if (p == size)
        return JsonTape::Truncated;
    // The loop below expects an element on each pass, so an empty array has to end here.
    if (text[size_t(p)] == ']') {
        *pos = p + 1;
        return JsonTape::Ok;
    }
    for (int index = 0;; ++index) {
        p = JsonTape::skipBlanks(text, p);
        if (p == size)
            return JsonTape::Truncated;
        const qsizetype elementStart = p;
        qsizetype matched = 0;
        switch (match(kind, index, text, p, moreFollows, out, &matched)) {
        case Match::NeedMore:
            return JsonTape::Truncated;
        case Match::Found:
            p += matched;
            break;
        case Match::None: {
            if (const JsonTape::Result r = m_tape.parse(text, &p, moreFollows, MaxDepth - depth);
                r != JsonTape::Ok)
                return r;
            // An element that is no object reads as an empty one.
            const JsonTape::Value value = m_tape.root();
            const JsonTape::Value object = value.isObject() ? value : JsonTape::Value();
            if (kind == Kind::Cameras)
                out->project.cameras.append(readCamera(object));
            else
                out->project.presets.append(readPreset(object));
            break;
        }
        }
        // Recorded for taken-over and parsed elements alike, so span i belongs to list entry i.
        // With the object at 10 and an element from 25 to 65, the span is {15, 40}.
        spans.append({elementStart - start, p - elementStart});

        bool closed = false;
        if (const JsonTape::Result r = JsonTape::scanSeparator(text, &p, ']', &closed);
            r != JsonTape::Ok)
            return r;
        if (closed) {
            *pos = p;
            return JsonTape::Ok;
        }
    }
}

// Compares bytes, not meaning: an element that differs only in spacing is a miss and gets parsed,
// which costs time but not correctness.
ProjectReader::Match ProjectReader::match(Kind kind, int index, std::string_view text,
                                          qsizetype pos, bool moreFollows, ReadProject *out,
                                          qsizetype *size)
{
    // Only an object ends where its text does: a number such as 2 is also the start of 25.
    if (text[size_t(pos)] != '{')
        return Match::None;
    const qsizetype available = qsizetype(text.size()) - pos;
    for (int r = 0; r < 2; ++r) {
        const ReadProject *ref = m_references[r];
        if (!ref)
            continue;
        const QList<QPair<qsizetype, qsizetype>> &spans =
            kind == Kind::Cameras ? ref->cameras : ref->presets;
        // The same place first, then the one after the last taken over, then the
        // neighbours: an element was changed, inserted or removed.
        const int candidates[] = {index, m_lastMatch[r] + 1, index + 1, index - 1};
        for (int i = 0; i < 4; ++i) {
            const int c = candidates[i];
            // Skips places outside the reference and those already tried: index 3 after a last
            // match of 2 gives 3, 3, 4, 2, and the second 3 is passed over.
            if (c < 0 || c >= spans.size() ||
                std::find(candidates, candidates + i, c) != candidates + i)
                continue;
            const qsizetype length = spans[c].second;
            const char *known = ref->text.constData() + spans[c].first;
            // The input ends before this candidate does. If everything so far agrees and more may
            // come, the answer is still open; otherwise it cannot match.
            if (available < length) {
                if (moreFollows && std::memcmp(known, text.data() + pos, size_t(available)) == 0)
                    return Match::NeedMore;
                continue;
            }
            if (std::memcmp(known, text.data() + pos, size_t(length)) != 0)
                continue;
            if (kind == Kind::Cameras)
                out->project.cameras.append(ref->project.cameras[c]);
            else
                out->project.presets.append(ref->project.presets[c]);
            // This is just a hint for the next search, as a wrong guess fails the byte comparison.
            m_lastMatch[r] = c;
            *size = length;
            return Match::Found;
        }
    }
    return Match::None;
}

QJsonValue ProjectReader::historyValue() const
{
    switch (m_history) {
    case JsonTape::Undefined:
        return QJsonValue(QJsonValue::Undefined);
    case JsonTape::String: {
        // Below 0x80, Latin-1 and UTF-8 agree, so the bytes can be used directly. Beyond that they
        // differ: é is two bytes in UTF-8 and would turn into two characters.
        const bool ascii =
            !m_historyEscaped && std::all_of(m_historyText.begin(), m_historyText.end(),
                                             [](char c) { return uchar(c) < 0x80; });
        if (ascii)
            return QJsonValue(QLatin1String(m_historyText.data(), qsizetype(m_historyText.size())));
        return QJsonValue(JsonTape::decodeString(m_historyText, m_historyEscaped));
    }
    default: {
        // The value may be a bare number or literal, so it is wrapped to give the document parser
        // an array: 12 becomes [12], and element 0 is the result.
        QByteArray wrapped("[");
        wrapped.append(m_historyText.data(), qsizetype(m_historyText.size()));
        wrapped.append(']');
        return QJsonDocument::fromJson(wrapped).array().at(0);
    }
    }
}

} // namespace kr
