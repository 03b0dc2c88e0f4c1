#include "drivers/visca/viscadriver.h"

#include "drivers/visca/viscamessages.h"
#include "model/bilingual.h"
#include "model/channels.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kr {

using namespace visca;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    out.reserve(int(list.size()));
    for (int b : list)
        out.append(char(b));
    return out;
}

// High and low nibble of a value's low byte, as the two-nibble picture commands carry it.
QByteArray lowByteNibbles(int v)
{
    return bytes({(v >> 4) & 0x0F, v & 0x0F});
}

bool versionUnsettled(int asks)
{
    return asks >= 0 && asks <= 2;
}

const QByteArray onePushKey("\x04\x10", 2);

} // namespace

ViscaDriver::ViscaDriver(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{
    inquiryTimer.setSingleShot(true);
    commandTimer.setSingleShot(true);
    probeTimer.setSingleShot(true);
    onePushTimer.setSingleShot(true);
    statusTimer.setInterval(1000);
    connect(&inquiryTimer, &QTimer::timeout, this, &ViscaDriver::inquiryTimedOut);
    connect(&commandTimer, &QTimer::timeout, this, &ViscaDriver::onCommandTimer);
    connect(&probeTimer, &QTimer::timeout, this, &ViscaDriver::probeTick);
    connect(&onePushTimer, &QTimer::timeout, this, &ViscaDriver::onePushFinished);
    connect(&statusTimer, &QTimer::timeout, this, &ViscaDriver::statusTick);
}

ViscaDriver::~ViscaDriver()
{
    close();
}

// ---- life cycle ----------------------------------------------------------------------

void ViscaDriver::open()
{
    close();

    const bool udp = config.protocol != 1;
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(config.host))
        addresses.append(literal);
    else if (!config.host.trimmed().isEmpty())
        addresses = QHostInfo::fromName(config.host).addresses();
    // The UDP socket is bound to IPv4, so an IPv6 answer it cannot reach counts as none.
    hostAddress = pickAddress(addresses, udp);
    if (hostAddress.isNull()) {
        emit message(
            bilingual("%1: address \"%2\" was not found", "%1: アドレス「%2」が見つかりません")
                .arg(config.name, config.host));
        return;
    }

    sequence = 0;
    lastReply = -1.0;
    std::fill(std::begin(inquiryFailures), std::end(inquiryFailures), 0);
    gainsForTemperature = false;
    fmkModel = false;
    versionAsks = 0;
    sequenceEchoed = false;
    kind = Generic;
    panTiltScale = focusScale = 1.0;
    panDigits = tiltDigits = 4;
    std::fill(std::begin(autoFlags), std::end(autoFlags), -1);
    lastRGain = lastBGain = lastPresetByte = -1;

    if (!udp) {
        tcpSocket = new QTcpSocket(this);
        QTcpSocket *socket = tcpSocket;
        connect(tcpSocket, &QTcpSocket::readyRead, this, &ViscaDriver::receive);
        // Qt drops socket options set before the connection exists, so low delay goes on
        // here; without it small commands wait behind unacknowledged ones.
        connect(tcpSocket, &QTcpSocket::connected, this,
                [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        connect(tcpSocket, &QTcpSocket::connected, this, &ViscaDriver::pump);
        connect(tcpSocket, &QAbstractSocket::errorOccurred, this, [this, socket] {
            emit message(QStringLiteral("%1: %2").arg(config.name, socket->errorString()));
            setOnline(false);
        });
        tcpSocket->connectToHost(hostAddress, quint16(config.port));
    } else {
        udpSocket = new QUdpSocket(this);
        udpSocket->bind(QHostAddress::AnyIPv4, 0);
        connect(udpSocket, &QUdpSocket::readyRead, this, &ViscaDriver::receive);
        sendPacket(PayloadControl, QByteArray(1, '\x01'));
    }

    statusTimer.start();
    pendingInquiries.append(VersionInquiry);
    requestPosition(Pan);
    requestPosition(Zoom);
    requestPosition(Focus);
}

void ViscaDriver::close()
{
    // A camera left moving keeps moving after the program lets go of it.
    const bool canSend =
        udpSocket || (tcpSocket && tcpSocket->state() == QAbstractSocket::ConnectedState);
    if (canSend) {
        if (tcpSocket)
            tcpSocket->disconnect(this);
        stopAll();
        if (tcpSocket) {
            tcpSocket->flush();
            tcpSocket->waitForBytesWritten(100);
            // Unread replies would turn the close into a reset that can cost the stops.
            for (int i = 0; i < 4 && tcpSocket->waitForReadyRead(0); ++i)
                tcpSocket->readAll();
            tcpSocket->readAll();
        }
    }
    focusMoving = false;

    statusTimer.stop();
    inquiryTimer.stop();
    commandTimer.stop();
    onePushTimer.stop();
    commandQueue.clear();
    probeTimer.stop();
    commandOutstanding = false;
    commandFailed = false;
    nextCommandAt = 0.0;
    probeChannel = -1;
    reportedWbByte = -1;
    exposureMode = 0;
    pendingInquiries.clear();
    inquiryOutstanding = false;
    if (udpSocket) {
        udpSocket->disconnect(this);
        udpSocket->deleteLater();
        udpSocket = nullptr;
    }
    if (tcpSocket) {
        tcpSocket->disconnect(this);
        tcpSocket->abort();
        tcpSocket->deleteLater();
        tcpSocket = nullptr;
    }
    tcpBuffer.clear();
    setOnline(false);
}

// ---- motion --------------------------------------------------------------------------

void ViscaDriver::drivePanTilt(int panStep, int tiltStep)
{
    // A stopped axis carries the speed code of step 1.
    const int vv = viscaSpeed(Pan, panStep ? panStep : 1);
    const int ww = viscaSpeed(Tilt, tiltStep ? tiltStep : 1);
    const int dp = direction(Pan, panStep);
    const int dt = direction(Tilt, tiltStep);
    const int pp = dp > 0 ? 0x02 : dp < 0 ? 0x01 : 0x03;
    const int tt = dt > 0 ? 0x01 : dt < 0 ? 0x02 : 0x03;
    sendNow(bytes({0x01, 0x06, 0x01, vv & 0xFF, ww & 0xFF, pp, tt}));
}

void ViscaDriver::driveZoom(int step)
{
    const int d = direction(Zoom, step);
    if (kind == Extended) {
        const int dd = d > 0 ? 0x02 : d < 0 ? 0x03 : 0x00;
        const int n = int(config.calibration[Zoom].speeds.size());
        const int speed = d == 0 ? 0 : extendedZoomSpeed(std::abs(step), n);
        sendNow(bytes({0x01, 0x7E, 0x04, 0x17, dd}) + toNibbles(quint32(speed), 4));
        return;
    }
    const int code = viscaSpeed(Zoom, step) & 0x0F;
    const int zz = d > 0 ? 0x20 + code : d < 0 ? 0x30 + code : 0x00;
    sendNow(bytes({0x01, 0x04, 0x07, zz}));
}

void ViscaDriver::driveFocus(int step)
{
    focusMoving = step != 0;
    const int d = direction(Focus, step);
    const int c = std::min(viscaSpeed(Focus, step), kind == Generic ? 15 : 7);
    const int ff = d > 0 ? 0x20 + c : d < 0 ? 0x30 + c : 0x00;
    sendNow(bytes({0x01, 0x04, 0x08, ff & 0xFF}));
}

void ViscaDriver::stopAll()
{
    drivePanTilt(0, 0);
    driveZoom(0);
    if (focusMoving)
        driveFocus(0);
}

void ViscaDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    const int vv = viscaSpeed(Pan, std::max(panSpeed, 1));
    const int ww = kind == Sony ? 0 : viscaSpeed(Tilt, std::max(tiltSpeed, 1));
    const qint64 p = std::llround(pan * panTiltScale);
    const qint64 t = std::llround(tilt * panTiltScale);
    sendNow(bytes({0x01, 0x06, 0x02, vv & 0xFF, ww & 0xFF}) + toNibbles(quint32(p), panDigits) +
            toNibbles(quint32(t), tiltDigits));
}

void ViscaDriver::home()
{
    sendNow(bytes({0x01, 0x06, 0x04}));
}

void ViscaDriver::gotoZoom(double zoom)
{
    const long z = std::clamp(std::lround(zoom), 0L, 65535L);
    sendNow(bytes({0x01, 0x04, 0x47}) + toNibbles(quint32(z), 4));
}

void ViscaDriver::gotoFocus(double focus)
{
    const long lo = kind == Sony ? 4096 : 0;
    const long hi = kind == Sony ? 61440 : 65535;
    const long f = std::clamp(std::lround(focus * focusScale), lo, hi);
    sendNow(bytes({0x01, 0x04, 0x48}) + toNibbles(quint32(f), 4));
}

// ---- picture -------------------------------------------------------------------------

void ViscaDriver::setIris(int value)
{
    if (kind == Extended)
        return;
    int v = std::clamp(value, 0, irisMax);
    if (kind == Sony && v >= 1 && v <= 4)
        v = 5;
    queueCommand(bytes({0x01, 0x04, 0x4B, 0x00, 0x00}) + lowByteNibbles(v));
    reportPosition(Iris, v, now());
}

void ViscaDriver::setManualFocus(bool manual)
{
    manualFocus = manual;
    sendNow(bytes({0x01, 0x04, 0x38, manual ? 0x03 : 0x02}));
}

void ViscaDriver::setExposureMode(int mode)
{
    if (mode < 1 || mode > 4)
        return;
    if (kind == Extended) {
        const bool iris = mode == 1 || mode == 2;
        const bool gain = mode != 4;
        const bool shutter = mode == 1 || mode == 3;
        auto flag = [](bool automatic) { return automatic ? 0x02 : 0x03; };
        queueCommand(bytes({0x01, 0x05, 0x34, flag(iris)}));
        queueCommand(bytes({0x01, 0x7E, 0x01, 0x75, flag(gain)}));
        queueCommand(bytes({0x01, 0x05, 0x35, flag(shutter)}));
        autoFlags[0] = iris;
        autoFlags[1] = gain;
        autoFlags[2] = shutter;
    } else {
        static const int codes[5] = {0, 0x00, 0x0A, 0x0B, 0x03};
        queueCommand(bytes({0x01, 0x04, 0x39, codes[mode]}));
    }
    exposureMode = mode;
}

void ViscaDriver::requestLook()
{
    if (versionUnsettled(versionAsks))
        return;
    queueInquiry(16);
    if (kind == Extended) {
        queueInquiry(17);
        queueInquiry(18);
    }
}

void ViscaDriver::setWhiteBalanceMode(int mode)
{
    if (mode != 3) {
        gainsForTemperature = false;
        lastRGain = lastBGain = lastPresetByte = -1;
    }
    switch (mode) {
    case 1:
        queueCommand(bytes({0x01, 0x04, 0x35, kind == Extended ? 0x04 : 0x00}));
        break;
    case 2:
        queueCommand(bytes({0x01, 0x04, 0x35, kind == Extended ? 0x05 : 0x03}));
        queueCommand(bytes({0x01, 0x04, 0x10, 0x05}));
        break;
    case 4:
        queueCommand(bytes({0x01, 0x04, 0x35, 0x05}));
        break;
    case 3:
        setLook(ColorTemp, known[ColorTemp] ? value[ColorTemp] : neutral(ColorTemp));
        return;
    default:
        return;
    }
    rememberWhiteBalanceMode(mode);
}

void ViscaDriver::setLook(int ch, double v)
{
    if (ch == ColorTemp) {
        setColorTemperature(v);
        rememberWhiteBalanceMode(3);
    } else if (ch > ColorTemp && ch <= Wdr) {
        const QByteArray payload = lookCommand(ch, int(std::lround(v)));
        if (payload.isEmpty())
            return;
        queueCommand(payload);
    } else {
        return;
    }
    reportPosition(ch, v, now());
}

QByteArray ViscaDriver::lookCommand(int ch, int v) const
{
    if (unsupported(ch))
        return {};
    const QByteArray pq = lowByteNibbles(v);
    auto twoNibble = [&pq](int code) { return bytes({0x01, 0x04, code, 0x00, 0x00}) + pq; };
    auto oneNibble = [v](int code) {
        return bytes({0x01, 0x04, code, 0x00, 0x00, 0x00, v & 0x0F});
    };
    auto extendedGain = [v](int code) {
        const long n = std::clamp(std::lround((v - 128) * 990.0 / 128.0 + 990.0), 0L, 1980L);
        return bytes({0x01, 0x7E, 0x04, code, 0x02}) + toNibbles(quint32(n), 4);
    };
    switch (ch) {
    case Iris:
        return twoNibble(0x4B);
    case RGain:
        return kind == Extended ? extendedGain(0x46) : twoNibble(0x43);
    case BGain:
        return kind == Extended ? extendedGain(0x56) : twoNibble(0x44);
    case Saturation: {
        const int q = std::clamp((v - 60) / 10, 0, 14);
        return bytes({0x01, 0x04, 0x49, 0x00, 0x00, 0x00, q});
    }
    case Brightness:
        return twoNibble(0xA1);
    case Contrast:
        return twoNibble(0xA2);
    case Gain:
        return twoNibble(0x4C);
    case Shutter:
        return twoNibble(0x4A);
    case GainLimit:
        return bytes({0x01, 0x04, 0x2C, v & 0x0F});
    case Hue:
        return oneNibble(0x4F);
    case Sharpness:
        return twoNibble(0x42);
    case Wdr:
        return oneNibble(0x51);
    default:
        return {};
    }
}

void ViscaDriver::setColorTemperature(double kelvin)
{
    if (kind == Extended) {
        const long k = std::clamp(std::lround(kelvin), 0L, 65535L);
        queueCommand(bytes({0x01, 0x05, 0x43, 0x01}) + toNibbles(quint32(k), 4));
        if (whiteBalanceMode != 3)
            queueCommand(bytes({0x01, 0x04, 0x35, 0x0A}));
        return;
    }
    if (fmkModel && kelvin >= 3000.0) {
        const GainPair g = fmkGains(kelvin);
        if (!gainsForTemperature)
            lastRGain = lastBGain = -1;
        if (g.r != lastRGain)
            queueCommand(bytes({0x01, 0x04, 0x43, 0x00, 0x00}) + lowByteNibbles(g.r));
        if (g.b != lastBGain)
            queueCommand(bytes({0x01, 0x04, 0x44, 0x00, 0x00}) + lowByteNibbles(g.b));
        lastRGain = g.r;
        lastBGain = g.b;
        if (!gainsForTemperature)
            queueCommand(bytes({0x01, 0x04, 0x35, 0x05}));
        gainsForTemperature = true;
        return;
    }
    double rounded = double(std::lround(kelvin / 100.0)) * 100.0;
    if (fmkModel && rounded == 2600.0)
        rounded = 2700.0;
    const int b = temperatureByte(rounded);
    if (b != lastPresetByte || gainsForTemperature)
        queueCommand(bytes({0x01, 0x04, 0x35, b}));
    lastPresetByte = b;
    gainsForTemperature = false;
}

// ---- reading -------------------------------------------------------------------------

void ViscaDriver::probe(int ch)
{
    if (probePending())
        return;
    if (ch < 0 || ch > Wdr || unsupported(ch)) {
        QTimer::singleShot(0, this, [this, ch] { emit probed(ch, false); });
        return;
    }
    probeChannel = ch;
    probeTries = 0;
    probeAcked = false;
    probeCommand.clear();
    if (ch == ColorTemp) {
        if (kind == Extended) {
            const long k = known[ColorTemp] ? std::lround(value[ColorTemp]) : 5600;
            probeCommand =
                bytes({0x01, 0x05, 0x43, 0x01}) + toNibbles(quint32(std::clamp(k, 0L, 65535L)), 4);
        } else {
            probeCommand = bytes({0x01, 0x04, 0x35, temperatureByte(5600)});
        }
    } else if (ch >= Iris) {
        const double v = known[ch] ? value[ch] : neutral(ch);
        probeCommand = lookCommand(ch, int(std::lround(v)));
    }
    probeTimer.start(inquiryOutstanding ? 350 : 60);
}

void ViscaDriver::probeTick()
{
    if (probeAcked) {
        probeDone(true);
        return;
    }
    if (probeTries++ >= 4) {
        probeDone(false);
        return;
    }
    inquiryOutstanding = false;
    inquiryTimer.stop();
    if (probeCommand.isEmpty()) {
        sendInquiry(channelInquiry(probeChannel));
    } else {
        probeSequence = nextSequence();
        sendNow(probeCommand);
    }
    probeTimer.start(600);
}

void ViscaDriver::probeDone(bool supported)
{
    probeTimer.stop();
    const int ch = probeChannel;
    probeChannel = -1;
    if (ch == ColorTemp && reportedWbByte >= 0)
        sendNow(bytes({0x01, 0x04, 0x35, reportedWbByte & 0xFF}));
    else if (supported && ch > Iris && !known[ch])
        reportPosition(ch, neutral(ch), now());
    emit probed(ch, supported);
    pump();
}

void ViscaDriver::requestPosition(int ch)
{
    if (ch < 0 || ch > Wdr)
        return;
    if (ch == ColorTemp) {
        if (versionUnsettled(versionAsks))
            return;
    } else if (config.unsupported[ch] || unsupported(ch) ||
               (ch > Focus && versionUnsettled(versionAsks))) {
        return;
    }
    queueInquiry(channelInquiry(ch));
    if (ch == ColorTemp && kind == Extended)
        queueInquiry(19);
}

// ---- model ---------------------------------------------------------------------------

double ViscaDriver::minimum(int ch) const
{
    if (ch == ColorTemp)
        return kind == Extended ? 2000 : 2400;
    if (ch == Saturation)
        return 60;
    if (kind == Sony && ch == Gain)
        return 1;
    if (kind == Sony && ch == GainLimit)
        return 4;
    return 0;
}

double ViscaDriver::maximum(int ch) const
{
    if (kind == Extended) {
        if (ch == ColorTemp)
            return 15000;
        if (ch == Sharpness)
            return 14;
    } else if (kind == Sony) {
        if (ch == Shutter)
            return 32;
        if (ch == GainLimit)
            return 13;
    }
    return CameraDriver::maximum(ch);
}

bool ViscaDriver::unsupported(int ch) const
{
    if (kind == Sony)
        return ch == ColorTemp || ch == Brightness || ch == Contrast || ch == Wdr;
    if (kind == Extended)
        return ch == Iris || (ch >= Saturation && ch <= Hue) || ch == Wdr;
    return false;
}

void ViscaDriver::applyModelDefaults(CameraConfig &c)
{
    if (kind == Generic)
        return;
    ChannelCalibration pt = ChannelCalibration::geometric(1, 24, 7.2, 864);
    if (kind == Sony) {
        static const double sonyPan[24] = {1.1, 1.3, 1.6, 2.2, 2.9, 6.7, 11, 23, 24, 27, 41, 43,
                                           47,  49,  54,  57,  62,  64,  69, 72, 80, 84, 91, 101};
        pt.speeds.clear();
        for (double s : sonyPan)
            pt.speeds.append(s * 14.4);
    }
    c.calibration[Tilt] = pt;
    c.calibration[Pan] = pt;
    if (kind == Sony) {
        c.calibration[Tilt].speeds.removeLast();
        c.calibration[Tilt].speeds.last() = 1310.4;
    }
    c.calibration[Zoom] = kind == Sony ? ChannelCalibration::geometric(0, 8, 600, 6000)
                                       : ChannelCalibration::geometric(0, 24, 60, 6000);
    c.calibration[Focus] = ChannelCalibration::geometric(0, 8, 100, 1500);
    c.calibration[Focus].inverted = true;
    c.rangeMin[Pan] = -2448;
    c.rangeMax[Pan] = 2448;
    c.rangeMin[Tilt] = kind == Sony ? -288 : -432;
    c.rangeMax[Tilt] = kind == Sony ? 1296 : 2808;
    c.rangeMin[Zoom] = 0;
    c.rangeMax[Zoom] = 16384;
    c.rangeMin[Focus] = kind == Sony ? 256 : 0;
    c.rangeMax[Focus] = kind == Sony ? 3840 : 3967;
}

int ViscaDriver::speedSteps(int ch) const
{
    if (kind == Generic)
        return CameraDriver::speedSteps(ch);
    const bool sony = kind == Sony;
    switch (ch) {
    case Pan:
        return 24;
    case Tilt:
        return sony ? 23 : 24;
    case Zoom:
        return sony ? 8 : 24;
    case Focus:
        return config.calibration[Focus].speeds.isEmpty() ? 0 : 8;
    default:
        return 0;
    }
}

// ---- line ----------------------------------------------------------------------------

bool ViscaDriver::lineIdle() const
{
    return !commandOutstanding && commandQueue.isEmpty() && !inquiryOutstanding &&
           pendingInquiries.isEmpty() && !probePending();
}

int ViscaDriver::addressByte() const
{
    if (!isTcp())
        return 0x81;
    return 0x80 | std::clamp(config.address, 1, 7);
}

bool ViscaDriver::isTcp() const
{
    return tcpSocket != nullptr;
}

bool ViscaDriver::lineReady() const
{
    if (tcpSocket)
        return tcpSocket->state() == QAbstractSocket::ConnectedState;
    return udpSocket != nullptr;
}

qint64 ViscaDriver::nextSequence() const
{
    return udpSocket ? qint64(sequence) : -1;
}

void ViscaDriver::sendNow(const QByteArray &payload)
{
    sendPacket(PayloadCommand, char(addressByte()) + payload + char(0xFF));
}

void ViscaDriver::sendPacket(quint16 payloadType, const QByteArray &message)
{
    if (udpSocket) {
        udpSocket->writeDatagram(udpPacket(payloadType, sequence, message), hostAddress,
                                 quint16(config.port));
        ++sequence;
    } else if (tcpSocket && tcpSocket->state() == QAbstractSocket::ConnectedState) {
        tcpSocket->write(message);
    }
}

void ViscaDriver::queueCommand(const QByteArray &payload)
{
    const QByteArray key = commandKey(payload);
    lastCommandTime[key] = now();
    for (int i = 0; i < commandQueue.size(); ++i) {
        if (commandKey(commandQueue[i]) != key)
            continue;
        if (isModeKey(key)) {
            commandQueue.removeAt(i);
            break;
        }
        commandQueue[i] = payload;
        sendNextCommand();
        return;
    }
    commandQueue.append(payload);
    sendNextCommand();
}

void ViscaDriver::sendNextCommand()
{
    if (commandOutstanding || inquiryOutstanding || probePending() || commandQueue.isEmpty() ||
        !lineReady())
        return;
    const double wait = nextCommandAt - now();
    if (wait > 0) {
        if (!commandTimer.isActive())
            commandTimer.start(1 + int(1000.0 * wait));
        return;
    }
    const QByteArray payload = commandQueue.takeFirst();
    nextCommandAt = now() + commandPacing(payload);
    commandOutstanding = true;
    commandFailed = false;
    outstandingKey = commandKey(payload);
    lastWasInquiry = false;
    commandSequence = nextSequence();
    sendNow(payload);
    commandTimer.start(500);
}

void ViscaDriver::onCommandTimer()
{
    if (commandOutstanding)
        commandCompleted(false);
    else
        sendNextCommand();
}

void ViscaDriver::commandCompleted(bool confirmed)
{
    commandOutstanding = false;
    commandFailed = false;
    if (lastCommandTime.contains(outstandingKey))
        lastCommandTime[outstandingKey] = now();
    // Only a camera that reported the one-push as done has finished measuring; a refused
    // or unanswered trigger ends quietly.
    if (outstandingKey == onePushKey && confirmed)
        onePushTimer.start(1000);
    commandTimer.stop();
    pump();
    sendNextCommand();
}

void ViscaDriver::queueInquiry(int index)
{
    if (index < 0 || index >= InquiryCount)
        return;
    if (inquiryFailures[index] > 2)
        return;
    if (inquiryOutstanding && inquiryIndex == index)
        return;
    if (pendingInquiries.contains(index))
        return;
    pendingInquiries.append(index);
    pump();
}

void ViscaDriver::sendInquiry(int index)
{
    const QByteArray message = char(addressByte()) + QByteArray(1, '\x09') +
                               inquiryBytes(index, kind == Extended) + char(0xFF);
    inquiryOutstanding = true;
    inquiryIndex = index;
    inquirySentAt = now();
    inquirySequence = nextSequence();
    lastWasInquiry = true;
    sendPacket(PayloadInquiry, message);
    inquiryTimer.start(300);
}

void ViscaDriver::pump()
{
    if (inquiryOutstanding || commandOutstanding || probePending())
        return;
    if (pendingInquiries.isEmpty()) {
        sendNextCommand();
        return;
    }
    if (lastWasInquiry && !commandQueue.isEmpty() && nextCommandAt <= now()) {
        sendNextCommand();
        return;
    }
    if (!lineReady())
        return;
    sendInquiry(pendingInquiries.takeFirst());
}

void ViscaDriver::inquiryTimedOut()
{
    if (online && inquiryOutstanding && inquiryIndex > 3)
        ++inquiryFailures[inquiryIndex];
    inquiryOutstanding = false;
    pump();
}

void ViscaDriver::receive()
{
    if (udpSocket) {
        const QPointer<QUdpSocket> socket = udpSocket;
        while (socket && socket == udpSocket && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            // Only the camera may bring the driver online or feed the closed loop.
            if (!sameHost(datagram.senderAddress(), hostAddress))
                continue;
            for (const Reply &r : splitDatagram(datagram.data()))
                dispatch(r.bytes, r.sequence);
        }
    } else if (tcpSocket) {
        const QPointer<QTcpSocket> socket = tcpSocket;
        const QByteArray data = socket->readAll();
        for (const QByteArray &r : takeStreamReplies(tcpBuffer, data)) {
            if (socket != tcpSocket)
                break;
            dispatch(r, -1);
        }
    }
}

void ViscaDriver::dispatch(const QByteArray &reply, qint64 seq)
{
    if (reply.size() < 3)
        return;
    lastReply = now();
    setOnline(true);
    const int type = quint8(reply[1]) & 0xF0;
    const bool completion = type == 0x50 && reply.size() == 3;

    if (probePending() && probeTries > 0 && !probeCommand.isEmpty()) {
        if (sequenceEchoed && seq >= 0 && seq != probeSequence)
            return;
        if (type == 0x40) {
            probeAcked = true;
            probeTimer.start(300);
        } else if (completion) {
            probeDone(true);
        } else if (type == 0x60) {
            const int code = quint8(reply[2]);
            if (code == 0x02)
                probeDone(false);
            else if (code == 0x41)
                probeDone(true);
        }
        return;
    }

    if (commandOutstanding) {
        const bool belongs = !sequenceEchoed || seq < 0 || seq == commandSequence;
        if (belongs) {
            if (completion) {
                commandCompleted(true);
                return;
            }
            if (type == 0x60 && !commandFailed) {
                commandFailed = true;
                commandTimer.start(0);
            } else if (type == 0x40) {
                commandTimer.start(250);
                return;
            }
        }
    }

    if (quint8(reply[1]) == 0x50 && reply.size() > 3 && inquiryOutstanding) {
        // An answer of the wrong length belongs to another question (one that timed out);
        // read as this one it would put a wrong value into the loop.
        if (!answerFits(inquiryIndex, int(reply.size())))
            return;
        if (seq >= 0) {
            if (seq == inquirySequence)
                sequenceEchoed = true;
            else if (sequenceEchoed)
                return;
        }
        inquiryTimer.stop();
        inquiryOutstanding = false;
        const double t = now();
        const double at = t - (t - inquirySentAt) / 2.0;
        const int index = inquiryIndex;
        inquiryFailures[index] = 0;
        bool stale = false;
        if (index >= 3) {
            const auto it = lastCommandTime.constFind(inquiryKey(index, kind == Extended));
            stale = it != lastCommandTime.constEnd() && it.value() > inquirySentAt;
        }
        if (!stale) {
            decodeAnswer(index, reply, at);
            if (probePending() && probeCommand.isEmpty() && channelInquiry(probeChannel) == index)
                probeDone(true);
        }
        pump();
        return;
    }

    if (type == 0x60) {
        const int socketNumber = quint8(reply[1]) & 0x0F;
        if (socketNumber == 0 && inquiryOutstanding && inquiryIndex >= 4) {
            ++inquiryFailures[inquiryIndex];
        } else {
            reportError(quint8(reply[2]));
        }
        if (inquiryOutstanding && socketNumber == 0) {
            inquiryOutstanding = false;
            inquiryTimer.stop();
            if (inquiryIndex == VersionInquiry && versionAsks >= 0) {
                versionAsks = -1;
                refreshAll();
            }
            pump();
        }
    }
}

void ViscaDriver::reportError(int code)
{
    ++errorCount;
    const double t = now();
    if (t - lastErrorMessage <= 2.0)
        return;
    emit message(bilingual("%1: the camera returned an error (%2, count: %3)",
                           "%1: カメラがエラーを返しました（%2、%3 件）")
                     .arg(config.name, errorText(code), QString::number(errorCount)));
    lastErrorMessage = t;
    errorCount = 0;
}

void ViscaDriver::decodeAnswer(int index, const QByteArray &r, double at)
{
    const int n = int(r.size());
    const bool decodeMotion = versionAsks >= 3 || versionAsks == -1;
    auto twoNibble = [&r]() { return ((quint8(r[4]) << 4) & 0xFF) | (quint8(r[5]) & 0x0F); };
    auto lastNibble = [&r, n]() { return quint8(r[n - 2]) & 0x0F; };
    switch (index) {
    case 0: {
        if (n < 11 || !decodeMotion)
            return;
        panDigits = n >= 12 ? 5 : 4;
        tiltDigits = n >= 13 ? 5 : 4;
        const qint64 pan = fromNibbles(r, 2, panDigits, true);
        const qint64 tilt = fromNibbles(r, 2 + panDigits, tiltDigits, true);
        reportPosition(Pan, double(pan) / panTiltScale, at);
        reportPosition(Tilt, double(tilt) / panTiltScale, at);
        return;
    }
    case 1:
        if (n >= 7)
            reportPosition(Zoom, double(fromNibbles(r, 2, 4)), at);
        return;
    case 2:
        if (n >= 7 && decodeMotion)
            reportPosition(Focus, double(fromNibbles(r, 2, 4)) / focusScale, at);
        return;
    case 4:
        whiteBalanceAnswer(quint8(r[2]), at);
        return;
    case 5:
    case 6:
        if (n < 7)
            return;
        if (kind == Extended) {
            const double v = (double(fromNibbles(r, 2, 4)) - 990.0) * 128.0 / 990.0 + 128.0;
            reportPosition(index + 1, double(std::clamp(std::lround(v), 0L, 255L)), at);
        } else {
            reportPosition(index + 1, twoNibble(), at);
        }
        return;
    case 7:
        if (n >= 7)
            reportPosition(Saturation, std::min(quint8(r[5]) & 0x0F, 14) * 10 + 60, at);
        return;
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
        if (n >= 7)
            reportPosition(index + 1, twoNibble(), at);
        return;
    case 12:
    case 13:
    case 15:
        reportPosition(index + 1, lastNibble(), at);
        return;
    case 16:
        if (kind == Extended) {
            autoFlags[0] = quint8(r[2]) == 0x02;
            applyExposureRule();
        } else {
            switch (quint8(r[2])) {
            case 0x00:
                exposureMode = 1;
                break;
            case 0x03:
                exposureMode = 4;
                break;
            case 0x0A:
                exposureMode = 2;
                break;
            case 0x0B:
                exposureMode = 3;
                break;
            default:
                exposureMode = 5;
                break;
            }
        }
        return;
    case 17:
    case 18:
        autoFlags[index == 17 ? 1 : 2] = quint8(r[2]) == 0x02;
        applyExposureRule();
        return;
    case 19:
        if (n >= 7 && whiteBalanceMode == 3)
            reportPosition(ColorTemp, double(fromNibbles(r, 2, 4)), at);
        return;
    case VersionInquiry:
        if (qEnvironmentVariableIsSet("KR_TRACE"))
            emit message(QStringLiteral("version: ") + hex(r));
        if (n >= 8) {
            parseVersion(r);
        } else if (versionAsks >= 0) {
            versionAsks = -1;
            refreshAll();
        }
        return;
    default:
        return;
    }
}

void ViscaDriver::whiteBalanceAnswer(int d, double at)
{
    reportedWbByte = d;
    if (kind != Generic) {
        int mode = 0;
        if (d == 0x00 || d == 0x04)
            mode = 1;
        else if (d == 0x03)
            mode = 2;
        else if (d == 0x05)
            mode = 4;
        else if (d == 0x0A)
            mode = kind == Extended ? 3 : 0;
        rememberWhiteBalanceMode(mode);
        return;
    }
    const int kelvin = temperatureOfByte(d);
    if (d == 0x05 && gainsForTemperature)
        return;
    if (d != lastPresetByte)
        lastPresetByte = -1;
    gainsForTemperature = false;
    if (kelvin > 0) {
        if (!(d == lastPresetByte && whiteBalanceMode == 3 && known[ColorTemp])) {
            rememberWhiteBalanceMode(3);
            reportPosition(ColorTemp, kelvin, at);
        }
        return;
    }
    rememberWhiteBalanceMode(d == 0x00 ? 1 : d == 0x03 ? 2 : d == 0x05 ? 4 : 0);
}

void ViscaDriver::applyExposureRule()
{
    if (autoFlags[0] < 0 || autoFlags[1] < 0 || autoFlags[2] < 0)
        return;
    const bool iris = autoFlags[0];
    const bool gain = autoFlags[1];
    const bool shutter = autoFlags[2];
    if (iris && gain && shutter)
        exposureMode = 1;
    else if (iris && gain && !shutter)
        exposureMode = 2;
    else if (!iris && gain && shutter)
        exposureMode = 3;
    else if (!iris && !gain && !shutter)
        exposureMode = 4;
    else
        exposureMode = 5;
}

void ViscaDriver::parseVersion(const QByteArray &r)
{
    versionAsks = -1;
    versionReply = r;
    const int vendor = (quint8(r[2]) << 8) | quint8(r[3]);
    const int model = (quint8(r[4]) << 8) | quint8(r[5]);
    if (vendor == 0x0220 && model == 0x0950) {
        fmkModel = true;
        irisMax = 12;
        gainMax = 20;
        inquiryFailures[10] = 3;
    } else {
        fmkModel = false;
        if (vendor == 0x0001) {
            kind = Sony;
            if (const SonyModel *m = findSonyModel(model)) {
                panTiltScale = m->scale / 14.4;
                kind = m->kind;
            }
            irisMax = 25;
            focusScale = 16;
            gainMax = 17;
            for (int ch : {Pan, Tilt, Focus, Iris, ColorTemp})
                known[ch] = false;
            rememberWhiteBalanceMode(0);
            std::fill(std::begin(inquiryFailures), std::end(inquiryFailures), 0);
        }
    }
    refreshAll();
    emit identified();
}

void ViscaDriver::refreshAll()
{
    requestLook();
    for (int ch = 0; ch <= Wdr; ++ch)
        requestPosition(ch);
}

void ViscaDriver::statusTick()
{
    if (lastReply < 0 || now() - lastReply > 3.0)
        setOnline(false);
    if (online && versionAsks >= 0 && versionAsks <= 4) {
        ++versionAsks;
        pendingInquiries.append(VersionInquiry);
        if (versionAsks == 3)
            refreshAll();
    }
    if (pendingInquiries.isEmpty() && !inquiryOutstanding)
        requestPosition(Pan);
    else
        pump();
}

} // namespace kr
