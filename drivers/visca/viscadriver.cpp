/*
 * Turns camera operations into VISCA payloads and keeps the connection that carries them. Opening
 * runs from a literal address or an asynchronous name lookup into start, which forgets what was
 * learned about the last camera, opens the link and asks for the version first. The model kind
 * then steers the encodings, the value limits, the unsupported channels and the speed tables.
 * Motion payloads go out directly, while picture commands and inquiries wait in queues that
 * closing empties. A probe finds out whether a channel works by sending something to it and
 * waiting for an acknowledgement.
 */
#include "drivers/visca/viscadriver.h"

#include "drivers/visca/viscalink.h"
#include "drivers/visca/viscamessages.h"
#include "drivers/visca/viscatcplink.h"
#include "drivers/visca/viscatiming.h"
#include "drivers/visca/viscaudplink.h"
#include "model/bilingual.h"
#include "model/channels.h"
#include "model/project.h"

#include <QHostInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kr {

using namespace visca;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    // Each int is narrowed to one byte, so a larger value would lose its upper bits; the range has
    // to be settled before the call.
    QByteArray out;
    out.reserve(int(list.size()));
    for (int b : list)
        out.append(char(b));
    return out;
}

// A byte value as the two-nibble picture commands carry it, high nibble first; a value beyond a
// byte is clamped, never cut to its low bits.
QByteArray byteNibbles(int v)
{
    // For example 200 is 0xC8 and gives 0C 08, while 300 becomes 255 and gives 0F 0F.
    v = std::clamp(v, 0, 0xFF);
    return bytes({(v >> 4) & 0x0F, v & 0x0F});
}

// A value as the one-nibble commands carry it.
int nibble(int v)
{
    return std::clamp(v, 0, 0x0F);
}

// The wait covers counts from 0 up to just below VersionWaitAsks. A negative count reads as
// settled, and reaching the limit ends the wait too, so a camera that does not tell its version
// cannot hold up the other inquiries for good.
bool versionUnsettled(int asks)
{
    return asks >= 0 && asks < VersionWaitAsks;
}

} // namespace

ViscaDriver::ViscaDriver(const CameraConfig &config, QObject *parent) : CameraDriver(config, parent)
{
    // Only statusTimer repeats. The others fire once per start, so a sequence such as the probe
    // has to start its timer again at each step.
    inquiryTimer.setSingleShot(true);
    commandTimer.setSingleShot(true);
    probeTimer.setSingleShot(true);
    onePushTimer.setSingleShot(true);
    statusTimer.setInterval(StatusIntervalMs);
    connect(&inquiryTimer, &QTimer::timeout, this, &ViscaDriver::inquiryTimedOut);
    connect(&commandTimer, &QTimer::timeout, this, &ViscaDriver::onCommandTimer);
    connect(&probeTimer, &QTimer::timeout, this, &ViscaDriver::probeTick);
    connect(&onePushTimer, &QTimer::timeout, this, &ViscaDriver::onePushFinished);
    connect(&statusTimer, &QTimer::timeout, this, &ViscaDriver::statusTick);
}

ViscaDriver::~ViscaDriver()
{
    // The link is a child object and is deleted only later, by the QObject destructor, so it still
    // exists here to carry the stop commands.
    close();
}

// ---- life cycle ----------------------------------------------------------------------

void ViscaDriver::open()
{
    // Closing first cancels a lookup still under way and clears the queues, so opening twice in a
    // row leaves one connection attempt.
    close();

    QHostAddress literal;
    if (literal.setAddress(config.host)) {
        start(pickAddress({literal}, config.protocol != Protocol::ViscaTcp));
        return;
    }
    if (config.host.trimmed().isEmpty()) {
        reportAddressNotFound();
        return;
    }
    // A name lookup can take seconds; the GUI thread and every other camera's loop must not
    // wait for it, so the open completes when the answer comes.
    const int generation = openGeneration;
    lookupId = QHostInfo::lookupHost(config.host, this, [this, generation](const QHostInfo &info) {
        resolved(info, generation);
    });
}

void ViscaDriver::resolved(const QHostInfo &info, int generation)
{
    if (generation != openGeneration)
        return; // the driver was closed or opened again meanwhile
    // The lookup has finished, so its id is cleared; otherwise close would try to abort it.
    lookupId = -1;
    start(pickAddress(info.addresses(), config.protocol != Protocol::ViscaTcp));
}

void ViscaDriver::reportAddressNotFound()
{
    emit message(bilingual("%1: address \"%2\" was not found", "%1: アドレス「%2」が見つかりません")
                     .arg(config.name, config.host));
}

void ViscaDriver::setLink(ViscaLink *given)
{
    // The old link is closed while it is still attached, so the stop commands go out over it. A
    // non-null link then keeps start from replacing it; passing null hands the choice back to the
    // protocol.
    close();
    attach(given);
    linkGiven = given != nullptr;
}

void ViscaDriver::attach(ViscaLink *made)
{
    if (link) {
        // Not deleted at once: the call may come from one of the old link's own signals.
        link->disconnect(this);
        link->deleteLater();
    }
    link = made;
    if (!link)
        return;
    // From here on the driver owns the link and deletes it with itself.
    link->setParent(this);
    connect(link, &ViscaLink::replyReceived, this, &ViscaDriver::dispatch);
    connect(link, &ViscaLink::connected, this, &ViscaDriver::pump);
    connect(link, &ViscaLink::failed, this, [this](const QString &error) {
        emit message(QStringLiteral("%1: %2").arg(config.name, error));
        setOnline(false);
    });
}

void ViscaDriver::start(const QHostAddress &address)
{
    // The UDP line is bound to IPv4, so an IPv6 address it cannot reach was taken as none.
    const bool udp = config.protocol != Protocol::ViscaTcp;
    hostAddress = address;
    // This returns before any timer starts or inquiry is queued, so the driver stays closed until
    // the next open.
    if (hostAddress.isNull()) {
        reportAddressNotFound();
        return;
    }

    // The host may now be a different camera, so everything learned from the last one goes back to
    // its starting value. The kind is Generic until a version answer says otherwise, and a
    // versionAsks of 0 makes the model-dependent inquiries wait again.
    lastReply = -1.0;
    std::fill(std::begin(inquiryFailures), std::end(inquiryFailures), 0);
    gainsForTemperature = false;
    fmkModel = false;
    versionAsks = 0;
    sequenceEchoed = false;
    kind = Generic;
    panTiltScale = focusScale = 1.0;
    panDigits = tiltDigits = DefaultPositionDigits;
    std::fill(std::begin(autoFlags), std::end(autoFlags), -1);
    lastRGain = lastBGain = lastPresetByte = -1;

    // The transport follows the protocol, which the camera settings may have changed.
    const bool tcpLink = qobject_cast<ViscaTcpLink *>(link) != nullptr;
    // tcpLink == udp holds exactly when the existing link is of the wrong sort: a TCP link with a
    // UDP protocol (true and true) or another link with the TCP protocol (false and false). A
    // matching link is reused.
    if (!linkGiven && (!link || tcpLink == udp))
        attach(udp ? static_cast<ViscaLink *>(new ViscaUdpLink) : new ViscaTcpLink);
    QString error;
    // On failure the status timer is not started, so no polling runs against a closed link.
    if (!link->open(hostAddress, quint16(config.port), &error)) {
        emit message(bilingual("%1: the connection could not be opened (%2)",
                               "%1: 接続を開けませんでした（%2）")
                         .arg(config.name, error));
        return;
    }
    if (udp)
        sendPacket(PayloadControl, QByteArray(1, '\x01')); // resets the camera's sequence counter

    statusTimer.start();
    // The version goes to the head of the queue because its answer decides how later messages are
    // built. The three positions need no model knowledge, and requestPosition lets them through
    // before the version is settled.
    pendingInquiries.append(VersionInquiry);
    requestPosition(Pan);
    requestPosition(Zoom);
    requestPosition(Focus);
}

void ViscaDriver::close()
{
    // A lookup answer that arrives in spite of the abort carries the old number, and resolved
    // drops it.
    ++openGeneration;
    if (lookupId >= 0) {
        QHostInfo::abortHostLookup(lookupId);
        lookupId = -1;
    }
    // A camera left moving keeps moving after the program lets go of it. The link delivers the
    // stops after its close without the driver waiting for them.
    if (lineReady())
        stopAll();
    // This must come after stopAll, which reads the flag to decide whether the focus needs a stop.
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
    // A probe under way ends here without a probed signal.
    probeChannel = -1;
    reportedWbByte = -1;
    exposureMode = ExposureMode::None;
    pendingInquiries.clear();
    inquiryOutstanding = false;
    // The link is closed but kept, so the next start can open it again.
    if (link)
        link->close();
    setOnline(false);
}

// ---- motion --------------------------------------------------------------------------

void ViscaDriver::drivePanTilt(int panStep, int tiltStep)
{
    // A stopped axis carries the speed code of step 1.
    const int vv = speedCode(Pan, panStep ? panStep : 1);
    const int ww = speedCode(Tilt, tiltStep ? tiltStep : 1);
    const int dp = direction(Pan, panStep);
    const int dt = direction(Tilt, tiltStep);
    // The two axes number their directions differently: a positive pan is 02, a positive tilt is
    // 01, and 03 stops either. With minLevel 1 and no inversion, drivePanTilt(5, 0) sends 01 06 01
    // 05 01 02 03.
    const int pp = dp > 0 ? 0x02 : dp < 0 ? 0x01 : 0x03;
    const int tt = dt > 0 ? 0x01 : dt < 0 ? 0x02 : 0x03;
    sendNow(bytes({0x01, 0x06, 0x01, vv & 0xFF, ww & 0xFF, pp, tt}));
}

void ViscaDriver::driveZoom(int step)
{
    const int d = direction(Zoom, step);
    if (kind == Extended) {
        const int dd = d > 0 ? 0x02 : d < 0 ? 0x03 : 0x00;
        // The extended models take the direction in a byte of its own and the speed as a
        // four-nibble word, so a stop needs both to be 0.
        const int speed = d == 0 ? 0 : extendedZoomSpeed(std::abs(step), speedSteps(Zoom));
        sendNow(bytes({0x01, 0x7E, 0x04, 0x17, dd}) + toNibbles(quint32(speed), 4));
        return;
    }
    // speedCode raises step 0 to step 1, so the stop has to come from d, not from the code. The
    // mask keeps the code out of the high nibble, which holds the direction: with minLevel 0 and
    // eight steps, step 8 gives code 7 and the byte 27 or 37.
    const int code = speedCode(Zoom, step) & 0x0F;
    const int zz = d > 0 ? 0x20 + code : d < 0 ? 0x30 + code : 0x00;
    sendNow(bytes({0x01, 0x04, 0x07, zz}));
}

void ViscaDriver::driveFocus(int step)
{
    // Remembered so that stopAll sends a focus stop only after a focus drive.
    focusMoving = step != 0;
    const int d = direction(Focus, step);
    // The code shares its byte with the direction, so it must stay within one nibble; the known
    // models stop at 7.
    const int c = std::min(speedCode(Focus, step), kind == Generic ? 15 : 7);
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
    // A speed of 0 or less runs at the first step. The Sony models get 0 in place of a tilt speed.
    const int vv = speedCode(Pan, std::max(panSpeed, 1));
    const int ww = kind == Sony ? 0 : speedCode(Tilt, std::max(tiltSpeed, 1));
    // A position beyond what the digits carry goes to the end of their range, not to its low
    // nibbles somewhere else entirely.
    const qint64 p = clampToNibbles(std::llround(pan * panTiltScale), panDigits);
    // The cast to quint32 turns a negative position into its two's complement. With a scale of 1
    // and four digits, -100 goes out as the nibbles of FF9C.
    const qint64 t = clampToNibbles(std::llround(tilt * panTiltScale), tiltDigits);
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
    // The Sony limits are 16 times the focus range of 256 to 3840 that applyModelDefaults sets;
    // they apply after scaling, to the raw value that is sent.
    const long lo = kind == Sony ? 4096 : 0;
    const long hi = kind == Sony ? 61440 : 65535;
    const long f = std::clamp(std::lround(focus * focusScale), lo, hi);
    sendNow(bytes({0x01, 0x04, 0x48}) + toNibbles(quint32(f), 4));
}

int ViscaDriver::speedCode(int ch, int step) const
{
    // At least one step is assumed, because std::clamp needs its upper bound to be no lower than
    // 1. With minLevel 1 and 24 steps, step -30 gives code 24 and step 0 gives code 1.
    const int n = std::max(speedSteps(ch), 1);
    return config.calibration[ch].minLevel + std::clamp(std::abs(step), 1, n) - 1;
}

// ---- picture -------------------------------------------------------------------------

void ViscaDriver::setIris(int value)
{
    if (kind == Extended)
        return;
    int v = std::clamp(value, 0, irisMax);
    // The Sony models do not get the values 1 to 4; they become 5. The adjusted value is also the
    // one reported below, so the display matches what was sent.
    if (kind == Sony && v >= 1 && v <= 4)
        v = 5;
    queueCommand(bytes({0x01, 0x04, 0x4B, 0x00, 0x00}) + byteNibbles(v));
    reportPosition(Iris, v, now());
}

void ViscaDriver::setManualFocus(bool manual)
{
    manualFocus = manual;
    sendNow(bytes({0x01, 0x04, 0x38, manual ? 0x03 : 0x02}));
}

void ViscaDriver::setExposureMode(int mode)
{
    if (mode < ExposureMode::Auto || mode > ExposureMode::Manual)
        return;
    // The extended models have no single mode command here, so the mode is split into three
    // automatic flags, where 02 is automatic and 03 manual. Shutter priority, for example, sends
    // iris 02, gain 02 and shutter 03. autoFlags takes the new state at once, without waiting for
    // an answer.
    if (kind == Extended) {
        const bool iris = mode == ExposureMode::Auto || mode == ExposureMode::ShutterPriority;
        const bool gain = mode != ExposureMode::Manual;
        const bool shutter = mode == ExposureMode::Auto || mode == ExposureMode::IrisPriority;
        auto flag = [](bool automatic) { return automatic ? 0x02 : 0x03; };
        queueCommand(bytes({0x01, 0x05, 0x34, flag(iris)}));
        queueCommand(bytes({0x01, 0x7E, 0x01, 0x75, flag(gain)}));
        queueCommand(bytes({0x01, 0x05, 0x35, flag(shutter)}));
        autoFlags[0] = iris;
        autoFlags[1] = gain;
        autoFlags[2] = shutter;
    } else {
        // The table is indexed by mode, so the range check at the top must keep the index inside
        // its five entries; a new mode needs an entry here as well.
        static const int codes[5] = {0, 0x00, 0x0A, 0x0B, 0x03};
        queueCommand(bytes({0x01, 0x04, 0x39, codes[mode]}));
    }
    exposureMode = mode;
}

void ViscaDriver::requestLook()
{
    // Until the version is settled it is unknown whether one inquiry is enough or three are
    // needed. The request is dropped, not postponed.
    if (versionUnsettled(versionAsks))
        return;
    queueInquiry(ExposureInquiry);
    if (kind == Extended) {
        queueInquiry(GainAutoInquiry);
        queueInquiry(ShutterAutoInquiry);
    }
}

void ViscaDriver::setWhiteBalanceMode(int mode)
{
    // Another mode may change the gains in the camera, so the remembered bytes no longer count.
    // Clearing them makes the next color temperature send its commands in full.
    if (mode != WhiteBalanceMode::Temperature) {
        gainsForTemperature = false;
        lastRGain = lastBGain = lastPresetByte = -1;
    }
    switch (mode) {
    case WhiteBalanceMode::Auto:
        queueCommand(bytes({0x01, 0x04, 0x35, kind == Extended ? 0x04 : 0x00}));
        break;
    case WhiteBalanceMode::OnePush:
        // The mode has to be selected before the second command triggers the one-time adjustment.
        queueCommand(bytes({0x01, 0x04, 0x35, kind == Extended ? 0x05 : 0x03}));
        queueCommand(bytes({0x01, 0x04, 0x10, 0x05}));
        break;
    case WhiteBalanceMode::Manual:
        queueCommand(bytes({0x01, 0x04, 0x35, 0x05}));
        break;
    case WhiteBalanceMode::Temperature:
        // setLook remembers the mode itself, hence the return instead of a break. Without a known
        // temperature the neutral one is used.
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
        // The order matters: setColorTemperature compares the mode still in force with Temperature
        // to decide whether an extended model needs the mode command. Remembering the new mode
        // first would suppress it.
        setColorTemperature(v);
        rememberWhiteBalanceMode(WhiteBalanceMode::Temperature);
    } else if (ch > ColorTemp && ch <= Wdr) {
        const QByteArray payload = lookCommand(ch, int(std::lround(v)));
        // A channel the model lacks is neither sent nor reported, so no value appears that the
        // camera never received.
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
    const QByteArray pq = byteNibbles(v);
    auto twoNibble = [&pq](int code) { return bytes({0x01, 0x04, code, 0x00, 0x00}) + pq; };
    auto oneNibble = [v](int code) {
        return bytes({0x01, 0x04, code, 0x00, 0x00, 0x00, nibble(v)});
    };
    auto extendedGain = [v](int code) {
        // Maps a gain centered on 128 to a scale centered on 990: 0 gives 0, 128 gives 990 and 255
        // gives 1972.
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
        // Steps of 10 starting at 60, with the remainder cut off: 60 gives 0, 100 and 109 give 4,
        // and 200 or more gives 14.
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
        return bytes({0x01, 0x04, 0x2C, nibble(v)});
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
        if (whiteBalanceMode != WhiteBalanceMode::Temperature)
            queueCommand(bytes({0x01, 0x04, 0x35, 0x0A}));
        return;
    }
    // Here the temperature is imitated with manual white balance and a computed pair of red and
    // blue gains. Lower temperatures on the same model use the presets further down.
    if (fmkModel && kelvin >= 3000.0) {
        const GainPair g = fmkGains(kelvin);
        // On entry from another mode the gains in the camera are unknown, so both are sent. After
        // that only a gain that changed is sent, which keeps a slider movement from filling the
        // queue.
        if (!gainsForTemperature)
            lastRGain = lastBGain = -1;
        if (g.r != lastRGain)
            queueCommand(bytes({0x01, 0x04, 0x43, 0x00, 0x00}) + byteNibbles(g.r));
        if (g.b != lastBGain)
            queueCommand(bytes({0x01, 0x04, 0x44, 0x00, 0x00}) + byteNibbles(g.b));
        lastRGain = g.r;
        lastBGain = g.b;
        if (!gainsForTemperature)
            queueCommand(bytes({0x01, 0x04, 0x35, 0x05}));
        gainsForTemperature = true;
        return;
    }
    // Presets come in steps of 100 K, so 5649 becomes 5600 and 5650 becomes 5700.
    double rounded = double(std::lround(kelvin / 100.0)) * 100.0;
    if (fmkModel && rounded == 2600.0)
        rounded = 2700.0;
    const int b = temperatureByte(rounded);
    // An unchanged preset is not sent again, except after the gain method, which left the camera
    // in manual white balance even though lastPresetByte may still match.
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
    // The refusal is emitted from the event loop, so a caller gets the signal after probe has
    // returned, just as with a real probe.
    if (ch < 0 || ch > Wdr || unsupported(ch)) {
        QTimer::singleShot(0, this, [this, ch] { emit probed(ch, false); });
        return;
    }
    probeChannel = ch;
    probeTries = 0;
    probeAcked = false;
    probeCommand.clear();
    // Color temperature and the picture channels are probed by sending a command, with the current
    // value if it is known so that the picture changes as little as possible. The motion channels
    // leave probeCommand empty, and probeTick sends an inquiry for them instead.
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
    // An inquiry already in flight gets its own delay to finish before the first tick gives it up.
    probeTimer.start(inquiryOutstanding ? ProbeAfterInquiryMs : ProbeStartMs);
}

void ViscaDriver::probeTick()
{
    if (probeAcked) {
        probeDone(true);
        return;
    }
    // The count is tested before it is raised, so ProbeSends messages go out and the tick after
    // the last one reports failure. With a limit of 2, ticks one and two send and tick three gives
    // up.
    if (probeTries++ >= ProbeSends) {
        probeDone(false);
        return;
    }
    inquiryOutstanding = false;
    inquiryTimer.stop();
    if (probeCommand.isEmpty()) {
        sendInquiry(channelInquiry(probeChannel));
    } else {
        // The number is read before sending because it belongs to the next packet; read afterwards
        // it would no longer identify the probe's reply.
        probeSequence = nextSequence();
        sendNow(probeCommand);
    }
    probeTimer.start(ProbeReplyMs);
}

void ViscaDriver::probeDone(bool supported)
{
    probeTimer.stop();
    const int ch = probeChannel;
    // Cleared before the signal, so a slot connected to probed can start the next probe directly.
    probeChannel = -1;
    // Probing the color temperature switched the white balance, so the last reported mode is put
    // back whether or not the probe succeeded. For other supported channels without a known value,
    // the neutral value is what the probe has just sent, so it is reported as the current one.
    if (ch == ColorTemp && reportedWbByte >= 0)
        sendNow(bytes({0x01, 0x04, 0x35, reportedWbByte & 0xFF}));
    else if (supported && ch > Iris && !known[ch])
        reportPosition(ch, neutral(ch), now());
    emit probed(ch, supported);
    // probeTick stopped the inquiry timer, so the paced line has to be set going again here.
    pump();
}

void ViscaDriver::requestPosition(int ch)
{
    if (ch < 0 || ch > Wdr)
        return;
    // Color temperature skips the unsupported check, so its inquiry is sent even to the Sony
    // models, which list the channel as unsupported. Other channels above Focus also wait for the
    // version.
    if (ch == ColorTemp) {
        if (versionUnsettled(versionAsks))
            return;
    } else if (config.unsupported[ch] || unsupported(ch) ||
               (ch > Focus && versionUnsettled(versionAsks))) {
        return;
    }
    queueInquiry(channelInquiry(ch));
    if (ch == ColorTemp && kind == Extended)
        queueInquiry(ColorTempInquiry);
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
    // The range from Saturation to Hue relies on the order of the channel constants; a channel
    // inserted between them becomes unsupported on these models as well.
    if (kind == Extended)
        return ch == Iris || (ch >= Saturation && ch <= Hue) || ch == Wdr;
    return false;
}

void ViscaDriver::applyModelDefaults(CameraConfig &c)
{
    // Without a recognized model the configured speeds and ranges stay as they are.
    if (kind == Generic)
        return;
    ChannelCalibration pt = ChannelCalibration::geometric(1, 24, 7.2, 864);
    if (kind == Sony) {
        static const double sonyPan[24] = {1.1, 1.3, 1.6, 2.2, 2.9, 6.7, 11, 23, 24, 27, 41, 43,
                                           47,  49,  54,  57,  62,  64,  69, 72, 80, 84, 91, 101};
        pt.speeds.clear();
        for (double s : sonyPan)
            pt.speeds.append(s * UnitsPerDegree);
    }
    c.calibration[Tilt] = pt;
    c.calibration[Pan] = pt;
    if (kind == Sony) {
        // Pan already has its own copy of the 24 speeds, so only tilt is shortened, to the 23
        // steps that speedSteps names for the Sony models.
        c.calibration[Tilt].speeds.removeLast();
        c.calibration[Tilt].speeds.last() = 1310.4;
    }
    // The step counts of 8 and 24 have to agree with those in speedSteps, since each step looks up
    // a speed and also selects a code.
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
    // The Sony speed codes: pan 01h..18h, tilt 01h..17h (18h on the extended models), zoom and
    // focus 0..7; the extended models' zoom speed word is cut into 24 steps.
    constexpr int panSteps = 24;
    constexpr int sonyTiltSteps = 23;
    constexpr int extendedTiltSteps = 24;
    constexpr int sonyZoomSteps = 8;
    constexpr int extendedZoomSteps = 24;
    constexpr int focusSteps = 8;
    if (kind == Generic)
        return CameraDriver::speedSteps(ch);
    const bool sony = kind == Sony;
    switch (ch) {
    case Pan:
        return panSteps;
    case Tilt:
        return sony ? sonyTiltSteps : extendedTiltSteps;
    case Zoom:
        return sony ? sonyZoomSteps : extendedZoomSteps;
    case Focus:
        // An empty focus table means no focus steps are offered; speedCode still works then
        // because it assumes at least one.
        return config.calibration[Focus].speeds.isEmpty() ? 0 : focusSteps;
    default:
        return 0;
    }
}

} // namespace kr
