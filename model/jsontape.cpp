/*
 * Parses JSON text into a flat list of nodes in text order, without building a tree or copying
 * strings. Parser::value appends a node, lets object() or array() append the children behind it,
 * then records where the subtree ends. Numbers are converted during the parse; strings stay as
 * offsets into the text and are decoded when a Value is asked for them. The text must therefore
 * outlive the tape, and Values refer to the nodes of the latest parse. The scan functions tell
 * text that ends too early (Truncated) from text that is wrong (Invalid).
 */
#include "model/jsontape.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace kr {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes a string can hold without a closer look: printable ASCII but the quote and the
// backslash.
struct PlainTable
{
    bool plain[256];
    constexpr PlainTable() : plain()
    {
        // Entries below 0x20 and from 0x80 up stay false, so scanStringBody stops at control
        // characters and at the first byte of a multi-byte sequence.
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainTable Plain;

// Appends the UTF-16 of a string's text, escapes resolved; the text was checked.
void decodeEscaped(std::string_view raw, QString &out)
{
    out.reserve(qsizetype(raw.size()));
    const char *p = raw.data();
    const char *const end = p + raw.size();
    while (p != end) {
        // The run up to the next backslash is converted in one piece. A backslash byte cannot
        // occur inside a multi-byte UTF-8 sequence, so no character is split.
        const char *run = p;
        while (p != end && *p != '\\')
            ++p;
        if (p != run)
            out += QString::fromUtf8(run, p - run);
        if (p == end)
            break;
        // There is no bounds test here or for the four hex digits, because scanEscape has already
        // checked them. Unscanned text must not come here.
        const char e = p[1];
        p += 2;
        switch (e) {
        case 'b':
            out += QChar(u'\b');
            break;
        case 'f':
            out += QChar(u'\f');
            break;
        case 'n':
            out += QChar(u'\n');
            break;
        case 'r':
            out += QChar(u'\r');
            break;
        case 't':
            out += QChar(u'\t');
            break;
        case 'u': {
            // One UTF-16 unit, a lone surrogate too, as Qt's reader keeps it.
            char16_t u = 0;
            // Each digit shifts the earlier ones up by four bits: 30aa builds 0x3, 0x30, 0x30a,
            // 0x30aa. A surrogate pair arrives as two escapes, whose units end up side by side.
            for (int i = 0; i < 4; ++i)
                u = char16_t(u << 4 | hexValue(p[i]));
            out += QChar(u);
            p += 4;
            break;
        }
        default: // " \ /
            out += QLatin1Char(e);
            break;
        }
    }
}

JsonTape::Result scanEscape(const char *&p, const char *end)
{
    if (end - p < 2)
        return JsonTape::Truncated;
    switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        p += 2;
        return JsonTape::Ok;
    case 'u':
        for (int i = 2; i < 6; ++i) {
            if (p + i == end)
                return JsonTape::Truncated;
            if (hexValue(p[i]) < 0)
                return JsonTape::Invalid;
        }
        p += 6;
        return JsonTape::Ok;
    default:
        return JsonTape::Invalid;
    }
}

// One multi-byte UTF-8 sequence, strictly: no overlong forms, no surrogates, nothing
// past U+10FFFF.
JsonTape::Result scanUtf8(const char *&p, const char *end)
{
    // The lead byte gives the number of following bytes; c0, c1, f5 and above, and stray
    // continuation bytes match no range. For e0, ed, f0 and f4 the second byte has a narrower
    // range: e0 80 80 would be an overlong form, and ed a0 80 a surrogate.
    const uchar c = uchar(*p);
    int follow;
    uchar low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        follow = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        follow = 2;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        follow = 3;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return JsonTape::Invalid;
    }
    for (int i = 1; i <= follow; ++i) {
        if (p + i == end)
            return JsonTape::Truncated;
        const uchar b = uchar(p[i]);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf))
            return JsonTape::Invalid;
    }
    p += 1 + follow;
    return JsonTape::Ok;
}

// Whether any of eight bytes needs a closer look in a string: a control character, the
// quote, the backslash or a byte of a multi-byte sequence.
bool anyUnplain(quint64 v)
{
    // Each test leaves a hit in a byte's top bit. Subtracting 0x20 borrows for control characters,
    // XOR turns a wanted character into zero for hasZero to find, and v itself brings the bytes
    // from 0x80 up. For a quote, 0x22 ^ 0x22 is 0, and (0 - 1) & ~0 & 0x80 is 0x80. A borrow can
    // mark the next byte too, but just when a real hit lies below it, so the answer for the whole
    // word is right.
    constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto hasZero = [](quint64 x) { return (x - ones) & ~x & highs; };
    return ((v - ones * 0x20) | hasZero(v ^ (ones * '"')) | hasZero(v ^ (ones * '\\')) | v) & highs;
}

// p is just past the opening quote; it ends just past the closing one.
JsonTape::Result scanStringBody(const char *&p, const char *end, bool *escaped)
{
    for (;;) {
        // Long plain runs, such as a stored history's Base64 text, eight bytes at a time.
        while (end - p >= 8) {
            quint64 v;
            std::memcpy(&v, p, sizeof v);
            if (anyUnplain(v))
                break;
            p += 8;
        }
        while (p != end && Plain.plain[uchar(*p)])
            ++p;
        if (p == end)
            return JsonTape::Truncated;
        const uchar c = uchar(*p);
        if (c == '"') {
            ++p;
            return JsonTape::Ok;
        }
        // The flag is set here and not cleared anywhere in the scan, so callers start it at false.
        if (c == '\\') {
            *escaped = true;
            if (const JsonTape::Result r = scanEscape(p, end); r != JsonTape::Ok)
                return r;
            continue;
        }
        if (c < 0x20)
            return JsonTape::Invalid; // Qt takes raw control characters; the caller asks it
        if (const JsonTape::Result r = scanUtf8(p, end); r != JsonTape::Ok)
            return r;
    }
}

void skipBlanks(const char *&p, const char *end)
{
    while (p != end && isBlank(*p))
        ++p;
}

// p at the key's opening quote, after any blanks; it ends at the value, after blanks.
JsonTape::Result scanKey(const char *&p, const char *end, const char **keyBegin,
                         const char **keyEnd, bool *escaped)
{
    if (p == end)
        return JsonTape::Truncated;
    if (*p != '"')
        return JsonTape::Invalid;
    *keyBegin = ++p;
    if (const JsonTape::Result r = scanStringBody(p, end, escaped); r != JsonTape::Ok)
        return r;
    *keyEnd = p - 1;
    skipBlanks(p, end);
    if (p == end)
        return JsonTape::Truncated;
    if (*p != ':')
        return JsonTape::Invalid;
    ++p;
    skipBlanks(p, end);
    return p == end ? JsonTape::Truncated : JsonTape::Ok;
}

// Consumes the comma or the closer and leaves what follows to the caller. After a comma the loops
// demand another item, which is how [1,] and {"a":1,} become Invalid.
JsonTape::Result scanSeparator(const char *&p, const char *end, char closer, bool *closed)
{
    skipBlanks(p, end);
    if (p == end)
        return JsonTape::Truncated;
    *closed = *p == closer;
    if (!*closed && *p != ',')
        return JsonTape::Invalid;
    ++p;
    return JsonTape::Ok;
}

} // namespace

class JsonTape::Parser
{
public:
    Parser(JsonTape &tape, const char *begin, const char *end, bool moreFollows, int maxDepth)
        : m_tape(tape), m_begin(begin), m_end(end), m_more(moreFollows), m_maxDepth(maxDepth)
    {}

    Result value(const char *&p, int depth)
    {
        skipBlanks(p);
        if (p == m_end)
            return Truncated;
        // The index is kept because children append to the same list, which may move the nodes in
        // memory. The pointer is fetched again after object() or array() for that reason.
        const quint32 index = quint32(m_tape.m_nodes.size());
        m_tape.m_nodes.emplace_back();
        Node *node = &m_tape.m_nodes.back();
        node->begin = offset(p);
        Result r = Ok;
        switch (*p) {
        case '{':
        case '[':
            // The outermost value has depth 0, so with a maximum of 2 the text [[1]] passes and
            // [[[1]]] is Invalid. The limit also bounds the recursion.
            if (depth >= m_maxDepth)
                return Invalid;
            r = *p == '{' ? object(p, depth + 1) : array(p, depth + 1);
            node = &m_tape.m_nodes[index];
            node->type = m_tape.m_text[node->begin] == '{' ? Object : Array;
            break;
        case '"': {
            bool escaped = false;
            const char *start = ++p;
            r = scanStringBody(p, m_end, &escaped);
            node = &m_tape.m_nodes[index];
            node->type = String;
            node->escaped = escaped;
            // The stored range leaves out both quotes; Value::text() widens it again by one on
            // each side.
            node->begin = offset(start);
            node->end = offset(p - 1);
            node->next = index + 1;
            return r;
        }
        case 't':
            r = literal(p, "true");
            node->type = True;
            break;
        case 'f':
            r = literal(p, "false");
            node->type = False;
            break;
        case 'n':
            r = literal(p, "null");
            node->type = Null;
            break;
        default:
            r = number(p, &node->number);
            node->type = Number;
            break;
        }
        node->end = offset(p);
        // The first node after the whole subtree, so a container can be stepped over. In
        // [1,[2,3],4] the nodes are 0 to 5; the inner array is node 2 with next 5, which is the 4,
        // and the outer one has next 6.
        node->next = quint32(m_tape.m_nodes.size());
        return r;
    }

private:
    void skipBlanks(const char *&p) const { kr::skipBlanks(p, m_end); }
    quint32 offset(const char *p) const { return quint32(p - m_begin); }

    // Compares as much of the word as there is text: "tr" at the end is Truncated, "trx" is
    // Invalid.
    Result literal(const char *&p, std::string_view word) const
    {
        const qsizetype left = m_end - p;
        const qsizetype n = std::min<qsizetype>(left, qsizetype(word.size()));
        if (std::memcmp(p, word.data(), size_t(n)) != 0)
            return Invalid;
        if (n < qsizetype(word.size()))
            return Truncated;
        p += word.size();
        return Ok;
    }

    Result object(const char *&p, int depth)
    {
        ++p; // {
        skipBlanks(p);
        if (p == m_end)
            return Truncated;
        if (*p == '}') {
            ++p;
            return Ok;
        }
        for (bool closed = false; !closed;) {
            skipBlanks(p);
            const char *keyBegin, *keyEnd;
            bool keyEscaped = false;
            if (const Result r = kr::scanKey(p, m_end, &keyBegin, &keyEnd, &keyEscaped); r != Ok)
                return r;
            // This is the index value() will give the member's node. The key can be stored just
            // afterwards, because the node does not exist yet and nested values may move the list.
            const quint32 index = quint32(m_tape.m_nodes.size());
            if (const Result r = value(p, depth); r != Ok)
                return r;
            Node &member = m_tape.m_nodes[index];
            member.keyBegin = offset(keyBegin);
            member.keyEnd = offset(keyEnd);
            member.keyEscaped = keyEscaped;
            if (const Result r = kr::scanSeparator(p, m_end, '}', &closed); r != Ok)
                return r;
        }
        return Ok;
    }

    Result array(const char *&p, int depth)
    {
        ++p; // [
        skipBlanks(p);
        if (p == m_end)
            return Truncated;
        if (*p == ']') {
            ++p;
            return Ok;
        }
        for (bool closed = false; !closed;) {
            if (const Result r = value(p, depth); r != Ok)
                return r;
            if (const Result r = kr::scanSeparator(p, m_end, ']', &closed); r != Ok)
                return r;
        }
        return Ok;
    }

    Result number(const char *&p, double *out) const
    {
        const char *start = p;
        const bool negative = *p == '-';
        if (negative)
            ++p;
        if (p == m_end)
            return Truncated;
        // A leading zero ends the integer part, so in [012] the 1 is left over and scanSeparator
        // refuses it.
        if (*p == '0') {
            ++p;
        } else if (isDigit(*p)) {
            while (p != m_end && isDigit(*p))
                ++p;
        } else {
            return Invalid;
        }
        const char *digitsEnd = p;
        bool integral = true;
        if (p != m_end && *p == '.') {
            integral = false;
            ++p;
            if (p == m_end)
                return Truncated;
            if (!isDigit(*p))
                return Invalid; // Qt takes "1."; the caller asks it
            while (p != m_end && isDigit(*p))
                ++p;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p != m_end && (*p == '+' || *p == '-'))
                ++p;
            if (p == m_end)
                return Truncated;
            if (!isDigit(*p))
                return Invalid;
            while (p != m_end && isDigit(*p))
                ++p;
        }
        // A number has no closing mark: 12 at the end of a piece may go on as 123 in the next.
        // Without more text it is complete.
        if (p == m_end && m_more)
            return Truncated;
        const char *digits = start + (negative ? 1 : 0);
        // Up to 18 digits cannot overflow 64 bits, so the sum is exact and the conversion to
        // double rounds once at most. Longer integers go through from_chars.
        if (integral && digitsEnd - digits <= 18) {
            // Qt keeps an integer as a 64-bit integer: "-0" is plain 0.
            qint64 v = 0;
            for (const char *d = digits; d != digitsEnd; ++d)
                v = v * 10 + (*d - '0');
            *out = double(negative ? -v : v);
            return Ok;
        }
        const std::from_chars_result r = std::from_chars(start, p, *out);
        if (r.ec != std::errc() || r.ptr != p || !std::isfinite(*out))
            return Invalid; // out of range: Qt refuses it, with its own message
        if (*out == 0)
            *out = 0; // Qt keeps an integral number as an integer: "-0.0" is plain 0 too
        return Ok;
    }

    JsonTape &m_tape;
    const char *m_begin;
    const char *m_end;
    bool m_more;
    int m_maxDepth;
};

JsonTape::Result JsonTape::parse(std::string_view text, qsizetype *pos, bool moreFollows,
                                 int maxDepth)
{
    m_text = text;
    m_nodes.clear();
    // Node offsets are 32 bits wide. The old nodes are already cleared here, so this failure
    // leaves an empty tape like the others.
    if (text.size() >= size_t(UINT_MAX))
        return Invalid;
    const char *p = text.data() + *pos;
    Parser parser(*this, text.data(), text.data() + text.size(), moreFollows, maxDepth);
    const Result r = parser.value(p, 0);
    // The position moves on success alone, so after Truncated the caller can try again from the
    // same place with more text. What follows the value is not checked.
    if (r == Ok)
        *pos = p - text.data();
    else
        m_nodes.clear();
    return r;
}

qsizetype JsonTape::skipBlanks(std::string_view text, qsizetype pos)
{
    const char *p = text.data() + pos;
    kr::skipBlanks(p, text.data() + text.size());
    return p - text.data();
}

JsonTape::Result JsonTape::scanKey(std::string_view text, qsizetype *pos, std::string_view *key,
                                   bool *escaped)
{
    // The key is returned raw, as a view into text; pass it with its escaped flag to decodeString.
    // Nothing but the flag may have changed after a failure.
    const char *p = text.data() + *pos;
    const char *const end = text.data() + text.size();
    kr::skipBlanks(p, end);
    const char *keyBegin, *keyEnd;
    const Result r = kr::scanKey(p, end, &keyBegin, &keyEnd, escaped);
    if (r == Ok) {
        *key = std::string_view(keyBegin, size_t(keyEnd - keyBegin));
        *pos = p - text.data();
    }
    return r;
}

JsonTape::Result JsonTape::scanSeparator(std::string_view text, qsizetype *pos, char closer,
                                         bool *closed)
{
    const char *p = text.data() + *pos;
    const Result r = kr::scanSeparator(p, text.data() + text.size(), closer, closed);
    if (r == Ok)
        *pos = p - text.data();
    return r;
}

// The text must come from a successful scan, with the flag that scan gave. With false, backslashes
// would be kept as ordinary characters.
QString JsonTape::decodeString(std::string_view raw, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    QString out;
    decodeEscaped(raw, out);
    return out;
}

JsonTape::Value JsonTape::root() const
{
    return m_nodes.empty() ? Value() : Value(this, 0);
}

// ---- values ----

int JsonTape::Value::toInt(int fallback) const
{
    if (!isNumber())
        return fallback;
    const double d = node().number;
    // The range is tested before the cast, which would be undefined for a number outside int. 2.0
    // gives 2, while 2.5 and 3000000000 give the fallback.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
        return fallback;
    return int(d);
}

QString JsonTape::Value::toString(const QString &fallback) const
{
    if (!isString())
        return fallback;
    const Node &n = node();
    return decodeString(m_tape->m_text.substr(n.begin, n.end - n.begin), n.escaped);
}

bool JsonTape::Value::equals(std::string_view text) const
{
    if (!isString())
        return false;
    const Node &n = node();
    if (!n.escaped)
        return m_tape->m_text.substr(n.begin, n.end - n.begin) == text;
    return toString() == QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view JsonTape::Value::text() const
{
    if (!m_tape)
        return {};
    const Node &n = node();
    if (n.type == String)
        return m_tape->m_text.substr(n.begin - 1, n.end - n.begin + 2);
    return m_tape->m_text.substr(n.begin, n.end - n.begin);
}

bool JsonTape::Value::hasKey(std::string_view key) const
{
    if (!m_tape)
        return false;
    const Node &n = node();
    const std::string_view raw = m_tape->m_text.substr(n.keyBegin, n.keyEnd - n.keyBegin);
    if (!n.keyEscaped)
        return raw == key;
    // The key is read as Latin-1 here, which agrees with the byte comparison above for ASCII keys.
    return decodeString(raw, true) == QLatin1String(key.data(), qsizetype(key.size()));
}

QString JsonTape::Value::key() const
{
    if (!m_tape)
        return QString();
    const Node &n = node();
    return decodeString(m_tape->m_text.substr(n.keyBegin, n.keyEnd - n.keyBegin), n.keyEscaped);
}

JsonTape::Value::Iterator JsonTape::Value::begin() const
{
    // The first child sits right behind its container. In an empty container that place equals
    // next, so begin() is end() at once; values without children take the same way out.
    if (!isArray() && !isObject())
        return end();
    return Iterator(m_tape, m_index + 1);
}

JsonTape::Value::Iterator JsonTape::Value::end() const
{
    return Iterator(m_tape, m_tape ? node().next : 0);
}

qsizetype JsonTape::Value::size() const
{
    qsizetype n = 0;
    for (auto it = begin(); it != end(); ++it)
        ++n;
    return n;
}

JsonTape::Value JsonTape::Value::at(qsizetype index) const
{
    // Walks the children from the start, so a loop over at() takes quadratic time. An index past
    // the end or below zero gives an empty Value.
    for (const Value v : *this) {
        if (index-- == 0)
            return v;
    }
    return Value();
}

} // namespace kr
