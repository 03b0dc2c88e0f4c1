/*
 * A small HTTP server on loopback takes one request per connection, logs it and answers from a
 * rule list or, when no rule matches, with the status page or an echo of the command. Bytes are
 * gathered per socket until the blank line that ends the header; then the request is stored,
 * signalled and answered, in that order. A slot connected directly to received can therefore still
 * change the rules for that very request.
 */
#include "panasonicfakecamera.h"

#include "drivers/clock.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kr::test {

QByteArray panasonicHttpReply(int status, const QByteArray &body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

PanasonicFakeCamera::PanasonicFakeCamera(QObject *parent) : QObject(parent)
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, &PanasonicFakeCamera::onConnection);
}

void PanasonicFakeCamera::script(const QByteArray &match, const Answer &answer, int times)
{
    rules.append({match, answer, times});
}

void PanasonicFakeCamera::always(const QByteArray &match, const Answer &answer)
{
    rules.append({match, answer, -1});
}

void PanasonicFakeCamera::clearScripts()
{
    rules.clear();
}

// "/cgi-bin/aw_ptz?cmd=%23PTS5050&res=1" gives "PTS5050": the text after cmd= up to the next &,
// less the encoded #. A path without cmd= comes back whole.
QString PanasonicFakeCamera::commandOf(const QByteArray &path)
{
    if (path.startsWith("/live/camdata.html"))
        return QStringLiteral("status");
    const int c = path.indexOf("cmd=");
    if (c < 0)
        return QString::fromLatin1(path);
    QByteArray cmd = path.mid(c + 4);
    const int amp = cmd.indexOf('&');
    if (amp >= 0)
        cmd.truncate(amp);
    if (cmd.startsWith("%23"))
        cmd = cmd.mid(3);
    return QString::fromLatin1(cmd);
}

QStringList PanasonicFakeCamera::commands() const
{
    QStringList out;
    for (const Request &r : requests)
        out << commandOf(r.path);
    return out;
}

int PanasonicFakeCamera::countOf(const QString &command) const
{
    return int(commands().count(command));
}

void PanasonicFakeCamera::onConnection()
{
    while (QTcpSocket *s = server.nextPendingConnection()) {
        auto *buf = new QByteArray;
        connect(s, &QObject::destroyed, [buf] { delete buf; });
        auto read = [this, s, buf] {
            // The header is already complete, so later bytes on this connection are left unread
            // and cannot log the request twice.
            if (buf->contains("\r\n\r\n"))
                return;
            *buf += s->readAll();
            const int end = buf->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request r;
            r.raw = buf->left(end + 4);
            const QList<QByteArray> words = buf->left(buf->indexOf("\r\n")).split(' ');
            r.path = words.size() > 1 ? words.at(1) : QByteArray();
            r.at = kr::now();
            requests.append(r);
            emit received(r.path);
            answer(s, r.path);
        };
        connect(s, &QTcpSocket::readyRead, this, read);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // Bytes may have come in before readyRead was connected; with nothing there yet this call
        // just returns.
        read();
    }
}

PanasonicFakeCamera::Answer PanasonicFakeCamera::defaultAnswer(const QByteArray &path) const
{
    Answer a;
    a.delayMs = delayMs;
    const QString cmd = commandOf(path);
    if (cmd == QLatin1String("status")) {
        a.body = statusPage;
    } else if (path.startsWith("/cgi-bin/aw_ptz") && !cmd.isEmpty()) {
        // The heads echo a command with its first letter in lower case.
        QByteArray b = cmd.toLatin1();
        b[0] = char(QChar::toLower(uint(b[0])));
        a.body = b;
    } else {
        a.body = cmd.toLatin1();
    }
    return a;
}

void PanasonicFakeCamera::answer(QTcpSocket *s, const QByteArray &path)
{
    Answer a = defaultAnswer(path);
    // Rules are tried in the order they were added and the first match wins, so an always rule
    // added early hides a later script for the same path. The rule's answer replaces the default
    // whole, its delay included.
    for (int i = 0; i < rules.size(); ++i) {
        if (!path.contains(rules[i].match))
            continue;
        a = rules[i].answer;
        // A count of 2 drops to 1, then to 0 and the rule goes; -1 is never counted down.
        if (rules[i].times > 0 && --rules[i].times == 0)
            rules.removeAt(i);
        break;
    }
    if (a.silent)
        return;
    QPointer<QTcpSocket> guard(s);
    auto send = [guard, a] {
        if (!guard)
            return;
        QByteArray text = a.hasRaw ? a.raw : panasonicHttpReply(a.status, a.body);
        // Content-Length was computed from the full body, so with 10 bytes announced only 5
        // follow. The minimum of 1 keeps a one-byte body from being sent whole.
        if (a.cut)
            text.chop(qMax<qsizetype>(1, a.body.size() / 2));
        guard->write(text);
        guard->flush();
        if (!a.keepOpen)
            guard->disconnectFromHost();
    };
    if (a.delayMs > 0)
        QTimer::singleShot(a.delayMs, s, send);
    else
        send();
}

} // namespace kr::test
