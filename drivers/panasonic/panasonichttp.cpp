/*
 * Builds the camera's request paths and hex values, and runs one HTTP GET at a time over a fresh
 * TCP connection. get() replaces whatever was running, and socket events collect bytes in one
 * buffer until the announced length is there, the peer closes, an error occurs or the timer fires.
 * All these endings go through finish(), which reports by done(); cancel() ends a request
 * silently. getNow() stands apart, blocking on a socket of its own.
 */
#include "drivers/panasonic/panasonichttp.h"

#include "drivers/clock.h"
#include "drivers/panasonic/panasonictiming.h"

#include <QTcpSocket>

namespace kr {

QByteArray httpGetRequest(const QString &host, const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + host.toLatin1() +
           "\r\nConnection: close\r\n\r\n";
}

// A status of 0 means the reply had no HTTP status line. "HTTP/1.1 200 OK" has its first blank at
// 8, so the three characters from 9 give 200.
QByteArray parseHttpReply(const QByteArray &reply, int *status)
{
    if (status) {
        *status = 0;
        if (reply.startsWith("HTTP/")) {
            const int blank = reply.indexOf(' ');
            if (blank >= 0)
                *status = reply.mid(blank + 1, 3).toInt();
        }
    }
    const int h = reply.indexOf("\r\n\r\n");
    return h < 0 ? QByteArray() : reply.mid(h + 4);
}

QByteArray panasonicHex(int value, int width)
{
    // Pads but never cuts: 10 at width 3 gives "00A", while a value with more digits than the
    // width comes out longer.
    return QByteArray::number(value, 16).toUpper().rightJustified(width, '0');
}

const QStringList &panasonicShutterCodes(bool fiftyHz)
{
    // Both lists hold ten codes and share the last five, so an index stays in range when the
    // frequency changes.
    static const QStringList sixty = {"001E", "003C", "0078", "00F0", "01E0",
                                      "03E8", "07D0", "0FA0", "1F40", "3E80"};
    static const QStringList fifty = {"0019", "0032", "0064", "00FA", "01F4",
                                      "03E8", "07D0", "0FA0", "1F40", "3E80"};
    return fiftyHz ? fifty : sixty;
}

QByteArray panasonicPtzPath(const QByteArray &command)
{
    // %23 is the escaped '#'; a bare one would start a URL fragment.
    return "/cgi-bin/aw_ptz?cmd=%23" + command + "&res=1";
}

QByteArray panasonicCamPath(const QByteArray &command)
{
    return "/cgi-bin/aw_cam?cmd=" + command + "&res=1";
}

bool readPanasonicHex(const QByteArray &text, int *value)
{
    const QByteArray digits = text.startsWith("0x") ? text.mid(2) : text;
    // Five digits at most keep the result within 0xFFFFF, so the int cannot overflow. On failure
    // *value stays untouched.
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    int v = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (d < 0)
            return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

PanasonicHttp::PanasonicHttp(QObject *parent) : QObject(parent)
{
    timeout.setSingleShot(true);
    timeout.setInterval(panasonic::RequestTimeoutMs);
    connect(&timeout, &QTimer::timeout, this, [this] { finish(false); });
}

PanasonicHttp::~PanasonicHttp()
{
    // The socket is a child, deleted only by the QObject base after this class's members are gone,
    // so its signals must be cut here.
    if (socket)
        socket->disconnect(this);
}

void PanasonicHttp::setHost(const QString &h, quint16 p)
{
    if (h != host || p != port)
        lastAddress.clear();
    host = h;
    port = p;
}

void PanasonicHttp::dropSocket()
{
    if (!socket)
        return;
    // Signals go first, so that abort() cannot re-enter the handlers. Deletion is deferred because
    // this may run inside one of the socket's own signals.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
}

void PanasonicHttp::get(const QByteArray &path)
{
    timeout.stop();
    dropSocket();
    buffer.clear();

    auto *s = new QTcpSocket(this);
    socket = s;
    const QByteArray request = httpGetRequest(host, path);
    connect(s, &QTcpSocket::connected, this, [this, s, request] {
        // Taken once connected, so the time spent connecting is not counted.
        sentAt = kr::now();
        lastAddress = s->peerAddress();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->write(request);
    });
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
        take(s);
        testComplete();
    });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
        take(s);
        // take() may already have finished the request because of its size.
        if (!socket)
            return;
        // The camera closing the connection ends an answer, but only a whole one: a reply cut
        // short would hand the driver a truncated value as if it were true.
        qsizetype headerEnd = -1;
        const qint64 length = contentLength(&headerEnd);
        const bool whole = (headerEnd >= 0 && length != BadLength) || !buffer.startsWith("HTTP/");
        finish(whole && (length < 0 || qint64(buffer.size()) >= qint64(headerEnd) + 4 + length));
    });
    // A close by the peer also arrives as an error; the disconnected handler judges that case.
    connect(s, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            finish(false);
    });
    timeout.start();
    s->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void PanasonicHttp::take(QTcpSocket *s)
{
    // Bounded: a peer that sends without end must not fill the memory.
    buffer += s->read(panasonic::MaxReplyBytes + 1 - buffer.size());
    if (buffer.size() > panasonic::MaxReplyBytes)
        finish(false);
}

qint64 PanasonicHttp::contentLength(qsizetype *headerEnd) const
{
    // -1 means no length is known: either the header is incomplete, with *headerEnd also -1, or it
    // names none and only the close ends the reply.
    const qsizetype h = buffer.indexOf("\r\n\r\n");
    *headerEnd = h;
    if (h < 0)
        return -1;
    const qsizetype c = buffer.left(h).toLower().indexOf("content-length:");
    if (c < 0)
        return -1;
    const qsizetype eol = buffer.indexOf("\r\n", c);
    bool ok = false;
    const qint64 n = buffer.mid(c + 15, eol - (c + 15)).trimmed().toLongLong(&ok);
    // A length that does not read (beyond 64 bits, negative, not a number) leaves the reply's
    // end unknown: taking the close for it would pass a cut reply as whole.
    return ok && n >= 0 ? n : BadLength;
}

void PanasonicHttp::testComplete()
{
    if (!socket)
        return;
    qsizetype h = -1;
    const qint64 n = contentLength(&h);
    if (n == BadLength || n > panasonic::MaxReplyBytes)
        finish(false); // malformed, or announces more than any answer of a camera
    else if (n >= 0 && qint64(buffer.size()) >= qint64(h) + 4 + n)
        finish(true);
}

// The socket doubles as the "request running" mark, so done() comes at most once per get(). It is
// dropped before the signal, which lets a receiver start the next get() straight away.
void PanasonicHttp::finish(bool ok)
{
    if (!socket)
        return;
    timeout.stop();
    dropSocket();
    int status = 0;
    const QByteArray body = parseHttpReply(buffer, &status);
    emit done(ok ? status : 0, body);
}

void PanasonicHttp::cancel()
{
    timeout.stop();
    dropSocket();
}

// Blocks the caller for at most the connect limit plus the answer limit. The answer is waited for
// but not read, and done() is not emitted.
void PanasonicHttp::getNow(const QByteArray &path)
{
    QTcpSocket s;
    s.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!s.waitForConnected(panasonic::StopConnectMs))
        return;
    s.write(httpGetRequest(host, path));
    s.waitForReadyRead(panasonic::StopAnswerMs);
}

} // namespace kr
