#pragma once

#include "drivers/cameradriver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWidget>

namespace kr::test {

// Plays a VISCA over IP camera on 127.0.0.1: answers every datagram with `reply` (nothing
// when empty), to the sender's port.
class CameraDialogUdpCamera : public QObject
{
    Q_OBJECT
public:
    explicit CameraDialogUdpCamera(QObject *parent = nullptr);
    quint16 port() const { return socket.localPort(); }

    QByteArray reply;
    int received = 0;

private:
    void read();

    QUdpSocket socket;
};

// Plays a Panasonic camera's HTTP server on 127.0.0.1: answers a GET of a path in `bodies`
// with 200 and that body, any other with 404, then closes the connection.
class CameraDialogHttpCamera : public QObject
{
    Q_OBJECT
public:
    explicit CameraDialogHttpCamera(QObject *parent = nullptr);
    quint16 port() const { return server.serverPort(); }

    QHash<QByteArray, QByteArray> bodies;
    QList<QByteArray> paths;

private:
    void onConnection();

    QTcpServer server;
};

// A running driver without a camera: only its configuration, online flag and kept version
// reply matter to the dialog.
class CameraDialogDriver : public CameraDriver
{
    Q_OBJECT
public:
    explicit CameraDialogDriver(const CameraConfig &config, QObject *parent = nullptr)
        : CameraDriver(config, parent)
    {}

    void open() override {}
    void close() override {}
    void drivePanTilt(int, int) override {}
    void driveZoom(int) override {}
    void driveFocus(int) override {}
    void stopAll() override {}
    void gotoPanTilt(double, double, int, int) override {}
    void home() override {}
    void gotoZoom(double) override {}
    using CameraDriver::gotoZoom;
    void gotoFocus(double) override {}
    void setIris(int) override {}
    void setManualFocus(bool) override {}
    void setExposureMode(int) override {}
    void requestLook() override {}
    void setWhiteBalanceMode(int) override {}
    void setLook(int, double) override {}
    void probe(int) override {}
    void requestPosition(int) override {}
};

// A part of the camera dialog's form by its object name: "name", "protocol", "host", "port",
// "address", "reversePan", "reverseTilt", "reverseZoom", "info" or "read".
template <typename T> T *cameraDialogPart(const QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s in the dialog", name);
    return w;
}

// Bytes from a text of hexadecimal pairs, blanks allowed: "90 50 FF".
QByteArray cameraDialogHex(const char *text);

} // namespace kr::test
