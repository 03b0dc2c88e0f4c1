#pragma once

#include <QString>

#include <array>
#include <string_view>
#include <vector>

namespace kr {

// One JSON value parsed strictly (RFC 8259, nesting to a depth limit) into a flat list of
// nodes that point into the source text, which must outlive it. Reading a project this way
// is several times faster than through QJsonDocument; text that a strict parser refuses but
// Qt's lenient one takes (a bare "1.", raw control characters, a byte order mark) is left to
// the caller to hand to Qt.
class JsonTape
{
public:
    enum Type : quint8 { Undefined, Null, False, True, Number, String, Array, Object };
    enum Result { Ok, Invalid, Truncated };

    // Parses the value that starts at *pos after any blanks; *pos then points past it.
    // Truncated: the text ends inside the value. moreFollows: a number that touches the
    // end of the text may go on in text not yet there.
    Result parse(std::string_view text, qsizetype *pos, bool moreFollows = false,
                 int maxDepth = 1024);

    class Value;
    Value root() const;

    // Pieces for readers that walk a text themselves.
    static qsizetype skipBlanks(std::string_view text, qsizetype pos);
    // A checked string's text between its quotes.
    static QString decodeString(std::string_view raw, bool escaped);
    // An object member's key and colon, blanks around them; *pos ends at the value.
    // *key: the key's text between its quotes.
    static Result scanKey(std::string_view text, qsizetype *pos, std::string_view *key,
                          bool *escaped);
    // After an element of an array or object: past the comma, or past the closing bracket
    // with *closed set.
    static Result scanSeparator(std::string_view text, qsizetype *pos, char closer, bool *closed);

private:
    struct Node
    {
        double number = 0;
        quint32 begin = 0, end = 0;       // the value's text; a string's without its quotes
        quint32 keyBegin = 0, keyEnd = 0; // an object member's key, without its quotes
        quint32 next = 0;                 // the node after this value and all it holds
        Type type = Undefined;
        bool escaped = false;
        bool keyEscaped = false;
    };
    class Parser;

    std::string_view m_text;
    std::vector<Node> m_nodes;
};

// A read-only view of one parsed value; a default-made one is undefined. Readers of the
// wrong type give the fallback, as the project file's rules ask.
class JsonTape::Value
{
public:
    Value() = default;

    Type type() const { return m_tape ? node().type : Undefined; }
    bool isUndefined() const { return type() == Undefined; }
    bool isNumber() const { return type() == Number; }
    bool isString() const { return type() == String; }
    bool isBool() const { return type() == True || type() == False; }
    bool isArray() const { return type() == Array; }
    bool isObject() const { return type() == Object; }

    double toNumber(double fallback) const { return isNumber() ? node().number : fallback; }
    // An integral number within int, else the fallback.
    int toInt(int fallback) const;
    bool toBool(bool fallback) const { return isBool() ? type() == True : fallback; }
    QString toString(const QString &fallback = QString()) const;
    // Compares a string value without decoding it when it has no escapes.
    bool equals(std::string_view text) const;
    // The value's whole text as it stands in the source.
    std::string_view text() const;
    bool hasKey(std::string_view key) const;
    // An object member's key.
    QString key() const;

    // Children of an array, members of an object.
    class Iterator
    {
    public:
        Value operator*() const { return Value(m_tape, m_index); }
        Iterator &operator++()
        {
            m_index = m_tape->m_nodes[m_index].next;
            return *this;
        }
        bool operator!=(const Iterator &o) const { return m_index != o.m_index; }

    private:
        friend class Value;
        Iterator(const JsonTape *tape, quint32 index) : m_tape(tape), m_index(index) {}
        const JsonTape *m_tape;
        quint32 m_index;
    };
    Iterator begin() const;
    Iterator end() const;
    qsizetype size() const;
    Value at(qsizetype index) const;

private:
    friend class JsonTape;
    Value(const JsonTape *tape, quint32 index) : m_tape(tape), m_index(index) {}
    const Node &node() const { return m_tape->m_nodes[m_index]; }

    const JsonTape *m_tape = nullptr;
    quint32 m_index = 0;
};

// The members of an object under a fixed list of keys; a repeated key keeps its last value,
// as Qt's reader does. Keys the list does not name are ignored.
template <std::size_t N> class JsonFields
{
public:
    JsonFields(const JsonTape::Value &object, const std::array<std::string_view, N> &keys)
    {
        if (!object.isObject())
            return;
        std::size_t guess = 0; // members mostly come in the listed order
        for (const JsonTape::Value member : object) {
            for (std::size_t tried = 0; tried < N; ++tried) {
                const std::size_t k = (guess + tried) % N;
                if (member.hasKey(keys[k])) {
                    m_values[k] = member;
                    guess = k + 1;
                    break;
                }
            }
        }
    }
    const JsonTape::Value &operator[](std::size_t index) const { return m_values[index]; }

private:
    std::array<JsonTape::Value, N> m_values{};
};

} // namespace kr
