#pragma once

#include <QByteArray>
#include <QStringView>

#include <string_view>

class QIODevice;

namespace kr {

// Writes JSON text byte for byte as QJsonDocument writes the same values, without building
// a document: numbers, strings, separators and indentation follow Qt's writer. Qt sorts an
// object's keys; callers write them in that order.
class JsonWriter
{
public:
    enum Style { Compact, Indented };

    // With a device, the text goes out in pieces as it is written; without, it collects
    // until take().
    explicit JsonWriter(Style style, QIODevice *device = nullptr);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // A plain ASCII key.
    void key(std::string_view name);

    // null when not finite, as a JSON number cannot hold it.
    void number(double value);
    void boolean(bool value);
    void string(QStringView text);
    // A string of printable ASCII that needs no escapes.
    void asciiString(std::string_view text);
    // A string of printable ASCII handed over in pieces, such as a long Base64 text.
    void beginAsciiString();
    void appendAscii(const char *data, qsizetype size);
    void endAsciiString();

    // The closing newline of the indented form.
    void endDocument();

    QByteArray take();
    // Sends what is buffered to the device; false once the device refused any of it.
    bool flush();

private:
    char *reserve(qsizetype size);
    void commit(char *end) { m_used = end - m_buffer.data(); }
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void indent(int depth);

    static constexpr int MaxDepth = 64;

    QByteArray m_buffer;
    qsizetype m_used = 0;
    QIODevice *m_device;
    Style m_style;
    bool m_failed = false;
    bool m_afterKey = false;
    int m_depth = 0;
    bool m_empty[MaxDepth + 1] = {}; // per open container: nothing written into it yet
};

} // namespace kr
