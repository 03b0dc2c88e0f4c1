#pragma once

#include "model/cameraconfig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace kr {

// What a camera says it is.
struct CameraInfo
{
    bool identified = false; // a camera of the configured protocol answered the inquiry
    QString mac;             // "AA:BB:CC:DD:EE:FF"; empty when unknown
    QString model;
    QString firmware;
};

// Finds out who answers at a camera's address: the MAC address (on a worker thread) and, by one
// protocol inquiry, whether a camera of the protocol is there, its model and firmware. Starts on
// construction; emits done exactly once and then deletes itself. Connect done right after
// construction: nothing is emitted before control returns to the event loop.
//
// The reader may be deleted early (with its parent); done is then never emitted and a lookup
// still running on the worker thread is left to finish on its own. The application object's
// destruction waits for lookups still running.
class CameraInfoReader : public QObject
{
    Q_OBJECT
public:
    CameraInfoReader(const CameraConfig &config, bool macOnly, QObject *parent = nullptr);
    ~CameraInfoReader() override;

    // A VISCA answer to the version inquiry: identified, model and firmware; false when the
    // answer is not one.
    static bool parseVersionReply(const QByteArray &reply, CameraInfo &info);
    // Blocking: the MAC address of the host, empty when unknown. Runs on the worker thread.
    static QString lookupMac(const QString &host);

signals:
    void done(kr::CameraInfo info);

private:
    void startMacLookup();
    void askPanasonic();
    void askVisca();
    void askViscaUdp(const QByteArray &inquiry);
    void sendDatagram();
    void readDatagrams();
    void readTcp();
    void takeReply(const QByteArray &reply);
    void get(const QByteArray &path, std::function<void(const QByteArray &)> onBody);
    void protocolAnswered();
    void finishOne();

    CameraConfig config;
    CameraInfo info;
    int pending = 1; // the MAC lookup
    bool protocolPending = false;
    bool emitted = false;

    QUdpSocket *udp = nullptr;
    QTcpSocket *tcp = nullptr;
    QTimer *resend = nullptr;
    QHostAddress target; // IPv4 address the datagrams go to and must come from
    QByteArray datagram;
    QByteArray tcpBuffer;
    int sends = 0;
};

namespace testing {

// Replaces the reader's MAC lookup (called on the worker thread); null restores lookupMac.
// Never called by the program itself.
using MacLookup = QString (*)(const QString &host);
void setMacLookup(MacLookup lookup);

} // namespace testing

} // namespace kr

Q_DECLARE_METATYPE(kr::CameraInfo)
