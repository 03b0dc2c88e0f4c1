/*
 * Works through a list of HTTP requests, each on a fresh connection, without needing the driver
 * that made them. Normally next moves from one to the following, called by socket signals or the
 * timeout. At the program's end finishBlocking takes over the same paths, request and written
 * flag, and uses blocking waits instead.
 */
#include "drivers/panasonic/panasonicstopsender.h"

#include "drivers/closingtraffic.h"
#include "drivers/panasonic/panasonichttp.h"
#include "drivers/panasonic/panasonictiming.h"

#include <QTcpSocket>

#include <algorithm>

namespace kr {

// The sender has no parent; next deletes it when the list is empty.
void PanasonicStopSender::send(const QString &host, const QHostAddress &address, quint16 port,
                               const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return;
    auto *sender = new PanasonicStopSender(host, address, port, paths);
    ClosingTraffic::hold(sender, [sender](QDeadlineTimer d) { sender->finishBlocking(d); });
    sender->next();
}

PanasonicStopSender::PanasonicStopSender(const QString &h, const QHostAddress &a, quint16 p,
                                         const QList<QByteArray> &list)
    : host(h), address(a), port(p), paths(list)
{
    timeout.setSingleShot(true);
    timeout.setInterval(panasonic::StopRequestTimeoutMs);
    // A stop without an answer in time is given up and the next one starts.
    connect(&timeout, &QTimer::timeout, this, &PanasonicStopSender::next);
}

// Disconnects first, because abort can emit disconnected and so call next again. deleteLater is
// needed as this may run inside one of the socket's own signals.
void PanasonicStopSender::dropSocket()
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
}

void PanasonicStopSender::next()
{
    dropSocket();
    timeout.stop();
    if (paths.isEmpty()) {
        deleteLater();
        return;
    }
    request = httpGetRequest(host, paths.takeFirst());
    // Tells finishBlocking whether the request has already been handed to the socket, so it is not
    // written twice.
    written = false;
    socket = new QTcpSocket(this);
    QTcpSocket *s = socket;
    connect(s, &QTcpSocket::connected, this, [this, s] {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->write(request);
        written = true;
    });
    // Any answer, the camera's close or an error ends this stop; its content does not matter.
    connect(s, &QTcpSocket::readyRead, this, &PanasonicStopSender::next);
    connect(s, &QTcpSocket::disconnected, this, &PanasonicStopSender::next);
    connect(s, &QAbstractSocket::errorOccurred, this, &PanasonicStopSender::next);
    timeout.start();
    connectSocket(s);
}

void PanasonicStopSender::connectSocket(QTcpSocket *s) const
{
    if (address.isNull())
        s->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    else
        s->connectToHost(address, port);
}

void PanasonicStopSender::finishBlocking(QDeadlineTimer deadline)
{
    // From here on neither the timer nor a signal may call next, which would start a second
    // connection beside this loop.
    timeout.stop();
    auto remaining = [&deadline](int cap) {
        // The shorter of the cap and the time left: 120 ms left under a cap of 300 gives 120, a
        // passed deadline 0.
        return int(std::min<qint64>(cap, std::max<qint64>(0, deadline.remainingTime())));
    };
    // The stop in progress first, then the ones after it, as far as the time goes.
    QTcpSocket *s = socket;
    socket = nullptr;
    bool sent = written;
    for (;;) {
        if (s) {
            // This also removes the connected handler that writes the request, so the loop writes
            // it itself when needed.
            s->disconnect(this);
            if (s->state() != QAbstractSocket::ConnectedState)
                s->waitForConnected(remaining(panasonic::StopConnectMs));
            if (s->state() == QAbstractSocket::ConnectedState) {
                if (!sent)
                    s->write(request);
                s->waitForBytesWritten(remaining(panasonic::StopConnectMs));
                s->waitForReadyRead(remaining(panasonic::StopAnswerMs));
            }
            s->abort();
            delete s;
        }
        // Checked after a stop, so the one in progress gets its attempt even when time is short.
        if (paths.isEmpty() || deadline.hasExpired())
            return;
        request = httpGetRequest(host, paths.takeFirst());
        sent = false;
        // Has no parent; the loop deletes it on its next round.
        s = new QTcpSocket;
        connectSocket(s);
    }
}

} // namespace kr
