#include "model/jsonwriter.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kr {

namespace {

// Pieces of this size go to the device; small enough to stay in cache.
constexpr qsizetype FlushSize = 1 << 20;

// Integral doubles up to 2^53 are integers to Qt and are written without exponent.
constexpr double LargestInteger = 9007199254740992.0;

char *writeInteger(char *out, double value)
{
    return std::to_chars(out, out + 24, qint64(value)).ptr;
}

// Qt's shortest 'g' form: the shortest digits that read back exactly, written in plain
// decimals unless the exponent form is shorter ("1e-05", "1.5e+20"; two exponent digits
// at least).
char *writeDouble(char *out, double value)
{
    char sci[40];
    const char *end =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char *p = sci;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[24];
    int n = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[n++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    const int point = exponent + 1; // digits[0] sits just before the decimal point
    const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int exponentLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
    const int decimalLength = point <= 0 ? n + 2 - point : (point < n ? n + 1 : point);
    if (decimalLength <= exponentLength) {
        if (point <= 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = point; i < 0; ++i)
                *out++ = '0';
            std::memcpy(out, digits, size_t(n));
            return out + n;
        }
        for (int i = 0; i < std::max(n, point); ++i) {
            if (i == point)
                *out++ = '.';
            *out++ = i < n ? digits[i] : '0';
        }
        return out;
    }
    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, size_t(n - 1));
        out += n - 1;
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (exponentDigits == 3)
        *out++ = char('0' + e / 100);
    *out++ = char('0' + e / 10 % 10);
    *out++ = char('0' + e % 10);
    return out;
}

char hexDigit(unsigned v)
{
    return char(v < 10 ? '0' + v : 'a' + v - 10);
}

bool plainAscii(char16_t u)
{
    return u >= 0x20 && u < 0x80 && u != '"' && u != '\\';
}

char *writeUnicodeEscape(char *out, char16_t u)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hexDigit(u >> 12 & 0xf);
    *out++ = hexDigit(u >> 8 & 0xf);
    *out++ = hexDigit(u >> 4 & 0xf);
    *out++ = hexDigit(u & 0xf);
    return out;
}

} // namespace

JsonWriter::JsonWriter(Style style, QIODevice *device) : m_device(device), m_style(style)
{
    m_buffer.resize(device ? FlushSize + 4096 : 4096);
}

char *JsonWriter::reserve(qsizetype size)
{
    if (m_used + size > m_buffer.size()) {
        if (m_device && m_used > 0)
            flush();
        if (m_used + size > m_buffer.size())
            m_buffer.resize(std::max(m_buffer.size() * 2, m_used + size));
    }
    return m_buffer.data() + m_used;
}

bool JsonWriter::flush()
{
    if (m_device && m_used > 0) {
        if (!m_failed && m_device->write(m_buffer.constData(), m_used) != m_used)
            m_failed = true;
        m_used = 0;
    }
    return !m_failed;
}

QByteArray JsonWriter::take()
{
    m_buffer.resize(m_used);
    QByteArray out = std::move(m_buffer);
    m_buffer = QByteArray();
    m_used = 0;
    return out;
}

void JsonWriter::indent(int depth)
{
    char *out = reserve(4 * depth);
    std::memset(out, ' ', size_t(4 * depth));
    commit(out + 4 * depth);
}

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_depth == 0)
        return;
    bool &empty = m_empty[std::min(m_depth, MaxDepth)];
    if (m_style == Indented) {
        if (!empty) {
            char *out = reserve(2);
            *out++ = ',';
            *out++ = '\n';
            commit(out);
        }
        indent(m_depth);
    } else if (!empty) {
        *reserve(1) = ',';
        ++m_used;
    }
    empty = false;
}

void JsonWriter::open(char bracket)
{
    beforeValue();
    char *out = reserve(2);
    *out++ = bracket;
    if (m_style == Indented)
        *out++ = '\n';
    commit(out);
    ++m_depth;
    m_empty[std::min(m_depth, MaxDepth)] = true;
}

void JsonWriter::close(char bracket)
{
    const bool empty = m_empty[std::min(m_depth, MaxDepth)];
    --m_depth;
    if (m_style == Indented) {
        if (!empty) {
            *reserve(1) = '\n';
            ++m_used;
        }
        indent(m_depth);
    }
    *reserve(1) = bracket;
    ++m_used;
}

void JsonWriter::beginObject()
{
    open('{');
}

void JsonWriter::endObject()
{
    close('}');
}

void JsonWriter::beginArray()
{
    open('[');
}

void JsonWriter::endArray()
{
    close(']');
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    char *out = reserve(qsizetype(name.size()) + 4);
    *out++ = '"';
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    if (m_style == Indented)
        *out++ = ' ';
    commit(out);
    m_afterKey = true;
}

void JsonWriter::number(double value)
{
    beforeValue();
    char *out = reserve(40);
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        out += 4;
    } else if (std::abs(value) <= LargestInteger && value == std::trunc(value)) {
        out = writeInteger(out, value);
    } else {
        out = writeDouble(out, value);
    }
    commit(out);
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    char *out = reserve(5);
    const std::string_view text = value ? "true" : "false";
    std::memcpy(out, text.data(), text.size());
    commit(out + text.size());
}

void JsonWriter::string(QStringView text)
{
    beforeValue();
    // Escapes and UTF-8 as Qt's writer makes them: a lone surrogate becomes \uXXXX.
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    *reserve(1) = '"';
    ++m_used;
    char *out = nullptr;
    const char16_t *sliceEnd = src;
    while (src != end) {
        if (src >= sliceEnd) {
            // A long text goes in slices, so the buffer never holds six times its size.
            if (out)
                commit(out);
            sliceEnd = src + std::min<qsizetype>(end - src, 1 << 16);
            out = reserve(6 * (sliceEnd - src) + 8);
        }
        // Runs of plain ASCII, such as a long Base64 text, four at a time.
        while (sliceEnd - src >= 4 && plainAscii(src[0]) && plainAscii(src[1]) &&
               plainAscii(src[2]) && plainAscii(src[3])) {
            out[0] = char(src[0]);
            out[1] = char(src[1]);
            out[2] = char(src[2]);
            out[3] = char(src[3]);
            out += 4;
            src += 4;
        }
        if (src == end)
            break;
        const char16_t u = *src++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *out++ = char(u);
                continue;
            }
            *out++ = '\\';
            switch (u) {
            case '"':
                *out++ = '"';
                break;
            case '\\':
                *out++ = '\\';
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                out = writeUnicodeEscape(out - 1, u);
                break;
            }
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && src != end && *src >= 0xdc00 && *src <= 0xdfff) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (*src++ - 0xdc00);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            out = writeUnicodeEscape(out, u);
        }
    }
    if (!out)
        out = reserve(1);
    *out++ = '"';
    commit(out);
}

void JsonWriter::asciiString(std::string_view text)
{
    beginAsciiString();
    appendAscii(text.data(), qsizetype(text.size()));
    endAsciiString();
}

void JsonWriter::beginAsciiString()
{
    beforeValue();
    *reserve(1) = '"';
    ++m_used;
}

void JsonWriter::appendAscii(const char *data, qsizetype size)
{
    while (size > 0) {
        const qsizetype piece = std::min(size, FlushSize);
        char *out = reserve(piece);
        std::memcpy(out, data, size_t(piece));
        commit(out + piece);
        data += piece;
        size -= piece;
    }
}

void JsonWriter::endAsciiString()
{
    *reserve(1) = '"';
    ++m_used;
}

void JsonWriter::endDocument()
{
    if (m_style == Indented) {
        *reserve(1) = '\n';
        ++m_used;
    }
}

} // namespace kr
