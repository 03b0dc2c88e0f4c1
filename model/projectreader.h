#pragma once

#include "model/jsontape.h"
#include "model/project.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

#include <string_view>

namespace kr {

// A project read from the text of its object. When asked, it keeps that text and where each
// camera's and preset's text lies in it, so that a later reading can take them over.
struct ReadProject
{
    Project project;
    QByteArray text;
    QList<QPair<qsizetype, qsizetype>> cameras; // offset and size in text, one per camera
    QList<QPair<qsizetype, qsizetype>> presets;
};

// Reads a project object member by member. A camera or preset whose text equals one of a
// reference project is taken from it without being read again: consecutive states in a
// stored history differ in a preset or two, and comparing text is far cheaper than reading
// it. Also notes the file's own members, "format" and "history".
class ProjectReader
{
public:
    void setReferences(const ReadProject *first, const ReadProject *second = nullptr);
    void setKeepText(bool keep) { m_keepText = keep; }

    // The object at *pos (after blanks); *pos ends past it. Invalid when the value there is
    // no object. moreFollows: the text may go on (Truncated then asks for more). depth: how
    // deep the object stands, the top of a document being 1, for Qt's limit on nesting.
    JsonTape::Result read(std::string_view text, qsizetype *pos, ReadProject *out,
                          bool moreFollows = false, int depth = 1);

    // The deepest nesting Qt's reader takes.
    static constexpr int MaxDepth = 1024;

    // From the last read; the texts point into the text it read.
    bool isProjectFile() const { return m_isProjectFile; }
    QJsonValue historyValue() const;
    // The "history" string holds no escapes: its text is its value.
    bool historyIsPlainText() const { return m_history == JsonTape::String && !m_historyEscaped; }
    std::string_view historyText() const { return m_historyText; }

private:
    enum class Kind { Cameras, Presets };
    enum class Match { None, Found, NeedMore };

    JsonTape::Result readArray(Kind kind, std::string_view text, qsizetype *pos, qsizetype start,
                               ReadProject *out, bool moreFollows, int depth);
    Match match(Kind kind, int index, std::string_view text, qsizetype pos, bool moreFollows,
                ReadProject *out, qsizetype *size);

    const ReadProject *m_references[2] = {};
    int m_lastMatch[2] = {-1, -1};
    bool m_keepText = false;
    JsonTape m_tape;
    bool m_isProjectFile = false;
    JsonTape::Type m_history = JsonTape::Undefined;
    bool m_historyEscaped = false;
    std::string_view m_historyText; // a string's text between its quotes, else the value's
};

} // namespace kr
