#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QTcpSocket;

namespace kr {

// The bare GET request the Panasonic cameras take: no port on the Host line, no other headers.
QByteArray httpGetRequest(const QString &host, const QByteArray &path);

// Body after the first blank line (empty without one); *status gets the code of an "HTTP/"
// status line, else 0.
QByteArray parseHttpReply(const QByteArray &reply, int *status = nullptr);

// Upper-case hexadecimal, left-padded with "0" to width; longer values are kept whole.
QByteArray panasonicHex(int value, int width);

// The ten shutter codes (denominators in hexadecimal) of the 60 Hz or the 50 Hz family.
const QStringList &panasonicShutterCodes(bool fiftyHz);

// "/cgi-bin/aw_ptz?cmd=%23" + command + "&res=1"
QByteArray panasonicPtzPath(const QByteArray &command);
// "/cgi-bin/aw_cam?cmd=" + command + "&res=1"
QByteArray panasonicCamPath(const QByteArray &command);
// The status page.
inline constexpr const char *panasonicStatusPath = "/live/camdata.html";

// A hexadecimal value of a status page or an answer, "0x" allowed in front: only digits, no
// sign, at most five of them (the longest field a camera sends); anything else does not read.
bool readPanasonicHex(const QByteArray &text, int *value);

// One request in flight over a fresh connection per request; a new request drops the old one.
class PanasonicHttp : public QObject
{
    Q_OBJECT
public:
    explicit PanasonicHttp(QObject *parent = nullptr);
    ~PanasonicHttp() override;

    void setHost(const QString &host, quint16 port);
    void get(const QByteArray &path);
    void cancel();
    // One command sent blocking, for at most about 0.6 s; the answer is not read. A closing
    // driver does not use it: its stops go out through PanasonicStopSender, which never blocks.
    void getNow(const QByteArray &path);

    bool busy() const { return socket != nullptr; }
    double sentAt = 0;

    QString host;
    quint16 port = 80;
    // The address the last request reached; the stops at close go there, so that a host
    // name need not be looked up again while the program ends.
    QHostAddress lastAddress;

signals:
    void done(int status, QByteArray text);

private:
    void dropSocket();
    void take(QTcpSocket *s);
    void testComplete();
    void finish(bool ok);
    // Content-Length of the headers in the buffer, -1 when none (or not yet known), BadLength
    // when the header is there but holds no length.
    qint64 contentLength(qsizetype *headerEnd) const;
    static constexpr qint64 BadLength = -2;

    QTcpSocket *socket = nullptr;
    QTimer timeout;
    QByteArray buffer;
};

} // namespace kr
