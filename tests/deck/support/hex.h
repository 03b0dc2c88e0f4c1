#pragma once

#include <QByteArray>
#include <QString>

namespace kr::deck::test {

// "01 02 ff" as bytes; an optional "|n" suffix pads the bytes with zeros to n.
inline QByteArray hexBytes(const QString &text)
{
    const int bar = text.indexOf('|');
    const QString digits = bar < 0 ? text : text.left(bar);
    QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    if (bar >= 0) {
        const int length = text.mid(bar + 1).toInt();
        if (bytes.size() < length)
            bytes.append(QByteArray(length - bytes.size(), '\0'));
    }
    return bytes;
}

inline QString toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

// Bytes that differ from their neighbours, so a misplaced chunk shows.
inline QByteArray patternBytes(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + i / 251) % 256);
    return bytes;
}

} // namespace kr::deck::test
