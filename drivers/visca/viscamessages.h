#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// The byte-level side of VISCA: framing for both transports, splitting of what the
// camera sends, value nibbles, the inquiry table and the model tables. Plain functions
// over bytes, so that the driver and its tests share one definition of every byte.
namespace kr::visca {

constexpr quint16 PayloadCommand = 0x0100;
constexpr quint16 PayloadInquiry = 0x0110;
constexpr quint16 PayloadReply = 0x0111;
constexpr quint16 PayloadControl = 0x0200;

// The values the driver asks for, by inquiry index; a channel's index is channelInquiry.
enum Inquiry : int {
    PanTiltInquiry = 0,
    ZoomInquiry,
    FocusInquiry,
    IrisInquiry,
    WhiteBalanceInquiry,
    RGainInquiry,
    BGainInquiry,
    SaturationInquiry,
    BrightnessInquiry,
    ContrastInquiry,
    GainInquiry,
    ShutterInquiry,
    GainLimitInquiry,
    HueInquiry,
    SharpnessInquiry,
    WdrInquiry,
    ExposureInquiry,     // exposure mode; the extended models' iris automatic
    GainAutoInquiry,     // extended models
    ShutterAutoInquiry,  // extended models
    ColorTempInquiry,    // extended models
    VersionInquiry,
    InquiryCount,
    NoInquiry = InquiryCount,
};

// The program's pan and tilt unit is 1/14.4 degree; model scales are counts per degree.
constexpr double UnitsPerDegree = 14.4;

// Positions travel as this many nibbles unless the model or an answer says otherwise.
constexpr int DefaultPositionDigits = 4;

// Longest run of bytes kept from a TCP stream that brings no terminator; the longest
// reply the driver reads is 13 bytes.
constexpr int MaxPendingTcpBytes = 48;

// Each nibble of value into its own byte, most significant first.
QByteArray toNibbles(quint32 value, int count);
// Reads count nibble bytes from offset; signed reads them as two's complement of
// 4 × count bits. Missing bytes read as 0.
qint64 fromNibbles(const QByteArray &bytes, int offset, int count, bool isSigned = false);

// The key under which queued commands coalesce: the two bytes after the first payload
// byte, three when the second byte is 0x7E.
QByteArray commandKey(const QByteArray &payload);
bool isModeKey(const QByteArray &key);
// Pause after a queued command before the next one: the slow exposure commands.
double commandPacing(const QByteArray &payload);

// 8-byte VISCA-over-IP header followed by the message.
QByteArray udpPacket(quint16 payloadType, quint32 sequence, const QByteArray &message);

struct Reply
{
    QByteArray bytes; // address byte .. 0xFF
    qint64 sequence;  // -1 when the transport carries none
};

// One received datagram into its replies; control replies give nothing.
QList<Reply> splitDatagram(const QByteArray &datagram);
// Appends data to buffer and takes every complete reply out of it; without a
// terminator at most MaxPendingTcpBytes stay.
QList<QByteArray> takeStreamReplies(QByteArray &buffer, const QByteArray &data);

// Text of an error reply's code, in the current language.
QString errorText(int code);

// Inquiry bytes (after 09) of an index; extended selects the forms of the
// extended Sony models.
QByteArray inquiryBytes(int index, bool extended);
// The key of an inquiry, shared with the command that sets the same value.
QByteArray inquiryKey(int index, bool extended);
// Whether a reply of that length can be the answer to the inquiry.
bool answerFits(int index, int length);
// Inquiry of a channel: pan and tilt 0, channels 2..16 their index - 1, else NoInquiry.
int channelInquiry(int channel);

// White-balance preset byte of a colour temperature, and the temperature of a
// preset byte (-1 when the byte is none of them).
int temperatureByte(double kelvin);
int temperatureOfByte(int byte);

struct GainPair
{
    int r;
    int b;
};
// Manual R and B gains that hold a colour temperature on the FMK20SDI (3000..7100 K).
GainPair fmkGains(double kelvin);

struct SonyModel
{
    int code;
    int kind;       // ViscaDriver::ModelKind
    double scale;   // camera counts per degree
    int panDigits;  // nibbles of an absolute pan position
    int tiltDigits; // and of a tilt position
};
// Null when the model code is not in the table.
const SonyModel *findSonyModel(int code);

// Speed word of the extended zoom drive: step k of n steps.
int extendedZoomSpeed(int k, int n);

// The value clamped into what count nibbles carry as two's complement; never wrapped.
qint64 clampToNibbles(qint64 value, int count);

// First address a UDP socket bound to IPv4 can reach (IPv4-mapped forms turned into
// IPv4); the first address of any kind for TCP. Null when there is none.
QHostAddress pickAddress(const QList<QHostAddress> &addresses, bool udp);
// Whether a datagram's sender is the camera, IPv4-mapped forms compared as IPv4.
bool sameHost(const QHostAddress &sender, const QHostAddress &camera);

QString hex(const QByteArray &bytes);

} // namespace kr::visca
