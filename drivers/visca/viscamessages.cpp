/*
 * Builds, cuts and interprets VISCA bytes for the driver and its links, with no state besides
 * constant tables. Outgoing values pass through the nibble and key helpers and, on UDP, get a
 * header; incoming data is cut into single replies, whose lengths and nibbles are then checked and
 * read by inquiry index. One key form serves commands and inquiries alike, which lets the driver
 * match an answer to the command that outdated it. The rest converts temperatures, speeds and
 * addresses.
 */
#include "drivers/visca/viscamessages.h"

#include "drivers/visca/viscatiming.h"

#include "model/bilingual.h"
#include "model/channels.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace kr::visca {

QByteArray toNibbles(quint32 value, int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[count - 1 - i] = char((value >> (4 * i)) & 0x0F);
    return out;
}

qint64 fromNibbles(const QByteArray &bytes, int offset, int count, bool isSigned)
{
    qint64 v = 0;
    for (int i = 0; i < count; ++i) {
        const int at = offset + i;
        // Positions outside the message read as 0, so a short message gives a wrong number but no
        // access out of bounds.
        const int n = (at >= 0 && at < bytes.size()) ? (quint8(bytes[at]) & 0x0F) : 0;
        v = (v << 4) | n;
    }
    // Two's complement over the given digits: FFFE in four nibbles is 65534, less 65536 gives -2.
    // Sixteen digits are excluded because the shift would leave the range of qint64.
    if (isSigned && count > 0 && count < 16) {
        const qint64 half = qint64(1) << (4 * count - 1);
        if (v >= half)
            v -= half * 2;
    }
    return v;
}

QByteArray commandKey(const QByteArray &payload)
{
    // The leading 0x01 is skipped and the value bytes are left out, so 01 04 47 with any position
    // has the key 04 47. Commands starting with 7E need a third byte to be told apart.
    const int n = (payload.size() > 1 && quint8(payload[1]) == 0x7E) ? 3 : 2;
    return payload.mid(1, n);
}

bool isModeKey(const QByteArray &key)
{
    static const QByteArray keys[] = {QByteArray("\x04\x35", 2), QByteArray("\x04\x39", 2),
                                      QByteArray("\x05\x34", 2), QByteArray("\x05\x35", 2),
                                      QByteArray("\x7E\x01\x75", 3)};
    // queueCommand moves these to the end of the queue instead of replacing them in place.
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

double commandPacing(const QByteArray &payload)
{
    // The result is the pause in seconds before the next command; only commands starting 01 04 can
    // have one.
    if (payload.size() < 3 || payload[0] != 0x01 || payload[1] != 0x04)
        return 0.0;
    switch (quint8(payload[2])) {
    case 0x2C:
    case 0x39:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x51:
        return SlowCommandPause;
    default:
        return 0.0;
    }
}

QByteArray udpPacket(quint16 payloadType, quint32 sequence, const QByteArray &message)
{
    // Header fields are big-endian: type, length and sequence in 2, 2 and 4 bytes. The length
    // counts the message without the header.
    QByteArray out(8, '\0');
    qToBigEndian<quint16>(payloadType, out.data());
    qToBigEndian<quint16>(quint16(message.size()), out.data() + 2);
    qToBigEndian<quint32>(sequence, out.data() + 4);
    out += message;
    return out;
}

static QList<QByteArray> cutAtTerminators(const QByteArray &part)
{
    QList<QByteArray> out;
    int start = 0;
    for (int i = 0; i < part.size(); ++i) {
        if (quint8(part[i]) == 0xFF) {
            out.append(part.mid(start, i - start + 1));
            start = i + 1;
        }
    }
    // Bytes after the last terminator are dropped; a datagram is not continued by the next one.
    return out;
}

QList<Reply> splitDatagram(const QByteArray &datagram)
{
    QByteArray part = datagram;
    qint64 sequence = -1;
    // Replies start at 0x80 or above, so a first byte of 01 or 02 can only be a header. Without
    // one the bytes are cut as they are, with sequence -1; control replies (02) yield nothing.
    if (datagram.size() >= 8 && (datagram[0] == 0x01 || datagram[0] == 0x02)) {
        if (datagram[0] == 0x02)
            return {};
        // Byte by byte: GCC's bounds check misreads the unaligned loads under the sanitizers.
        const auto byte = [&datagram](int i) { return quint32(quint8(datagram[i])); };
        // For 01 11 00 03 00 00 00 07 90 41 FF the length is 3, the sequence 7, and 90 41 FF is
        // left.
        const int length = int(byte(2) << 8 | byte(3));
        sequence = qint64(byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7));
        part = datagram.mid(8, length);
    }
    QList<Reply> out;
    for (const QByteArray &piece : cutAtTerminators(part))
        out.append(Reply{piece, sequence});
    return out;
}

QList<QByteArray> takeStreamReplies(QByteArray &buffer, const QByteArray &data)
{
    buffer += data;
    QList<QByteArray> out;
    int end;
    // An unfinished reply stays in the buffer: 90 50 now and 02 FF later make one reply.
    while ((end = buffer.indexOf(char(0xFF))) >= 0) {
        out.append(buffer.left(end + 1));
        buffer.remove(0, end + 1);
    }
    // Without a terminator the buffer would grow without end; the newest bytes are kept, as the
    // next terminator will follow them.
    if (buffer.size() > MaxPendingTcpBytes)
        buffer = buffer.right(MaxPendingTcpBytes);
    return out;
}

QString errorText(int code)
{
    switch (code) {
    case 0x02:
        return bilingual("syntax error", "構文エラー");
    case 0x03:
        return bilingual("too many commands (buffer full)", "コマンドが多すぎる（バッファー満杯）");
    case 0x04:
        return bilingual("cancelled", "取り消し");
    case 0x05:
        return bilingual("no socket", "ソケットなし");
    case 0x41:
        return bilingual("not executable now", "今は実行できない");
    default:
        return bilingual("other", "その他");
    }
}

QByteArray inquiryBytes(int index, bool extended)
{
    // Looked up by inquiry index, so the order must match the enumeration. The extended kind
    // replaces three entries below.
    static const char *const generic[InquiryCount] = {
        "\x06\x12", "\x04\x47", "\x04\x48", "\x04\x4B",     "\x04\x35", "\x04\x43",     "\x04\x44",
        "\x04\x49", "\x04\xA1", "\x04\xA2", "\x04\x4C",     "\x04\x4A", "\x04\x2C",     "\x04\x4F",
        "\x04\x42", "\x04\x51", "\x04\x39", "\x7E\x01\x75", "\x05\x35", "\x05\x43\x01", "\x00\x02"};
    if (index < 0 || index >= InquiryCount)
        return {};
    if (extended) {
        if (index == RGainInquiry)
            return QByteArray("\x7E\x04\x46\x02", 4);
        if (index == BGainInquiry)
            return QByteArray("\x7E\x04\x56\x02", 4);
        if (index == ExposureInquiry)
            return QByteArray("\x05\x34", 2);
    }
    const char *b = generic[index];
    // The version inquiry starts with a zero byte, so lengths are given, not found.
    const int length = (index == GainAutoInquiry || index == ColorTempInquiry) ? 3 : 2;
    return QByteArray(b, length);
}

QByteArray inquiryKey(int index, bool extended)
{
    // commandKey skips the first byte, so a 0x01 is put in front. Inquiry 04 4B then has the same
    // key as the command 04 4B.
    return commandKey(QByteArray(1, '\x01') + inquiryBytes(index, extended));
}

// Lengths include the two leading bytes and the terminator: one value byte makes 4, four nibbles
// make 7.
bool answerFits(int index, int length)
{
    switch (index) {
    case PanTiltInquiry:
        return length >= 11 && length <= 13;
    case WhiteBalanceInquiry:
    case ExposureInquiry:
    case GainAutoInquiry:
    case ShutterAutoInquiry:
        return length == 4;
    case GainLimitInquiry:
    case HueInquiry:
    case WdrInquiry:
        return length == 4 || length == 7;
    case VersionInquiry:
        // The version answer has 10 bytes; shorter ones settle the question. Value (7 bytes)
        // and position (11 to 13 bytes) answers would read as a wrong model.
        return length >= 4 && length <= 10 && length != 7;
    default:
        return index > PanTiltInquiry && index < InquiryCount && length == 7;
    }
}

int channelInquiry(int channel)
{
    if (channel == Pan || channel == Tilt)
        return PanTiltInquiry;
    // Relies on channels and inquiries having the same order from zoom to WDR, shifted by one
    // because pan and tilt share an inquiry.
    if (channel >= Zoom && channel <= Wdr)
        return channel - 1;
    return NoInquiry;
}

// The place in the table is the temperature, from 2400 K in steps of 100 K, and the entry is the
// byte. Each byte occurs once, so the reverse search is unambiguous.
static const int presetBytes[48] = {12, 13, 14, 15, 16, 17, 1,  18, 19, 20, 21, 7,  22, 23, 24, 25,
                                    2,  26, 27, 28, 29, 8,  30, 31, 33, 34, 4,  35, 36, 37, 38, 9,
                                    39, 40, 41, 42, 10, 43, 44, 45, 46, 6,  47, 48, 49, 50, 11, 51};

int temperatureByte(double kelvin)
{
    // 5040 K gives 26.4, rounded to place 26, byte 4. Temperatures outside 2400 to 7100 K take the
    // nearest end.
    const long i = std::clamp(std::lround((kelvin - 2400.0) / 100.0), 0L, 47L);
    return presetBytes[i];
}

int temperatureOfByte(int byte)
{
    for (int i = 0; i < 48; ++i)
        if (presetBytes[i] == byte)
            return 2400 + 100 * i;
    return -1;
}

GainPair fmkGains(double kelvin)
{
    static const double rows[12][3] = {{3000, 3, 198},  {3300, 15, 169}, {3600, 28, 151},
                                       {3900, 43, 130}, {4200, 52, 114}, {4600, 62, 96},
                                       {5000, 72, 80},  {5500, 89, 61},  {6000, 102, 41},
                                       {6500, 115, 26}, {7000, 135, 12}, {7100, 137, 5}};
    const double k = std::clamp(kelvin, 3000.0, 7100.0);
    int i = 0;
    // Stops at 10 so that row i + 1 exists. 4400 K lies halfway between 4200 and 4600, giving
    // gains 57 and 105.
    while (i < 10 && k > rows[i + 1][0])
        ++i;
    const double f = (k - rows[i][0]) / (rows[i + 1][0] - rows[i][0]);
    const double r = rows[i][1] + f * (rows[i + 1][1] - rows[i][1]);
    const double b = rows[i][2] + f * (rows[i + 1][2] - rows[i][2]);
    return {int(std::lround(r)), int(std::lround(b))};
}

const SonyModel *findSonyModel(int code)
{
    // The extended models count so finely that their ranges need five nibbles: the ILME-FR7
    // pans 170 degrees as 40103 counts, beyond the 32767 four signed nibbles carry.
    static const SonyModel models[] = {
        {0x051C, 1, 51.2, 4, 4},  {0x051D, 1, 51.2, 4, 4},    {0x0617, 1, 51.2, 4, 4},
        {0x0618, 1, 51.2, 4, 4},  {0x061A, 1, 51.2, 4, 4},    {0x061B, 1, 51.2, 4, 4},
        {0x061C, 1, 51.2, 4, 4},  {0x051E, 2, 235.9, 5, 5},   {0x051F, 2, 1000.0, 5, 5}};
    // Points into a static table, so the result stays valid; null means the model is not listed.
    for (const SonyModel &m : models)
        if (m.code == code)
            return &m;
    return nullptr;
}

int extendedZoomSpeed(int k, int n)
{
    // At least two steps, or the division by n - 1 would fail. The steps grow by an equal factor
    // from 256 to 32766: with n = 3 the middle one is 2896.
    if (n < 3)
        n = 2;
    k = std::clamp(k, 1, n);
    return int(std::lround(256.0 * std::pow(127.9921875, double(k - 1) / double(n - 1))));
}

qint64 clampToNibbles(qint64 value, int count)
{
    if (count <= 0)
        return 0;
    // Four nibbles hold -32768 to 32767, so 40103 becomes 32767. More than 15 digits are treated
    // as 15 to keep the shift in range.
    const qint64 half = qint64(1) << (4 * std::min(count, 15) - 1);
    return std::clamp(value, -half, half - 1);
}

QHostAddress pickAddress(const QList<QHostAddress> &addresses, bool udp)
{
    for (const QHostAddress &a : addresses) {
        if (!udp)
            return a;
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
        bool ok = false;
        // An IPv6 address that maps an IPv4 one is turned into plain IPv4. If UDP finds neither,
        // the result is a null address.
        const quint32 v4 = a.toIPv4Address(&ok);
        if (ok)
            return QHostAddress(v4);
    }
    return {};
}

bool sameHost(const QHostAddress &sender, const QHostAddress &camera)
{
    bool senderV4 = false;
    bool cameraV4 = false;
    const quint32 s = sender.toIPv4Address(&senderV4);
    const quint32 c = camera.toIPv4Address(&cameraV4);
    // Compared as numbers, so an IPv4 sender reported in its IPv6-mapped form still matches the
    // camera.
    if (senderV4 && cameraV4)
        return s == c;
    return !sender.isNull() && sender.isEqual(camera, QHostAddress::StrictConversion);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace kr::visca
