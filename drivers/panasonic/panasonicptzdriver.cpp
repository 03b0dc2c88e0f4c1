#include "drivers/panasonic/panasonicptzdriver.h"

#include "model/bilingual.h"

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

constexpr double unitsPerCount = 8.417508417508417;

// Upper bound first: a maximum below the minimum wins.
template <typename T> T clampHighFirst(T v, T lo, T hi)
{
    if (v > hi)
        return hi;
    if (v < lo)
        return lo;
    return v;
}

QByteArray panCode(double pan)
{
    const long p = std::clamp<long>(std::lround(pan * unitsPerCount) + 0x8000, 0x2D09, 0xD2F5);
    return panasonicHex(int(p), 4);
}

QByteArray tiltCode(double tilt)
{
    const long t = std::clamp<long>(0x8000 - std::lround(tilt * unitsPerCount), 0x1C71, 0x8E38);
    return panasonicHex(int(t), 4);
}

QByteArray lensCode(long v)
{
    return panasonicHex(int(std::clamp<long>(v + 0x555, 0x555, 0xFFF)), 3);
}

bool readHex(const QByteArray &text, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    if (ok)
        *out = v;
    return ok && !text.isEmpty();
}

const int shutterDenominators[10] = {60, 100, 120, 250, 500, 1000, 2000, 4000, 8000, 10000};
const int classicShutterCodes[8] = {0, 3, 5, 6, 7, 8, 9, 10};

} // namespace

QByteArray panasonicSpeedCode(int step, int n)
{
    const int m = std::min(std::abs(step), std::max(n, 1));
    if (m == 0)
        return "50";
    if (n < 2)
        return step > 0 ? "99" : "01";
    const long d = std::lround((m - 1) * 48.0 / (n - 1));
    return QByteArray::number(step > 0 ? 51 + d : 49 - d).rightJustified(2, '0');
}

const QList<int> &panasonicStudioColourTemps()
{
    static const QList<int> table = {
        2000,  2010,  2020,  2040,  2050,  2070,  2080,  2090, 2110, 2120, 2140, 2150, 2170, 2180,
        2200,  2210,  2240,  2260,  2280,  2300,  2310,  2330, 2340, 2360, 2380, 2400, 2420, 2440,
        2460,  2480,  2500,  2520,  2540,  2560,  2600,  2620, 2640, 2680, 2700, 2720, 2740, 2780,
        2800,  2820,  2850,  2870,  2920,  2950,  2970,  3000, 3020, 3070, 3100, 3120, 3150, 3200,
        3250,  3270,  3330,  3360,  3420,  3450,  3510,  3570, 3600, 3660, 3720, 3780, 3840, 3870,
        3930,  3990,  4050,  4110,  4170,  4240,  4320,  4360, 4440, 4520, 4600, 4680, 4760, 4840,
        4920,  5000,  5100,  5200,  5300,  5400,  5500,  5600, 5750, 5850, 6000, 6150, 6300, 6450,
        6650,  6800,  7000,  7150,  7400,  7600,  7800,  8100, 8300, 8600, 8900, 9200, 9600, 10000,
        10500, 11000, 11500, 12000, 12500, 13000, 14000, 15000};
    return table;
}

PanasonicPtzDriver::PanasonicPtzDriver(const CameraConfig &config, QObject *parent)
    : CameraDriver(config, parent), http(this)
{
    irisMax = 100;
    timer.setInterval(5);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &PanasonicPtzDriver::tick);
    connect(&http, &PanasonicHttp::done, this, &PanasonicPtzDriver::onReply);
}

PanasonicPtzDriver::~PanasonicPtzDriver() = default;

void PanasonicPtzDriver::say(const QString &text)
{
    emit message(text.arg(config.name));
}

void PanasonicPtzDriver::open()
{
    if (opened)
        return;
    opened = true;
    http.setHost(config.host, quint16(config.port));
    apsWorks = true;
    failures = 0;
    nextSend = 0;
    nextStatus = 0;
    saidAuth = saidStandby = saidZoomSpeed = false;
    pending.clear();
    std::fill(std::begin(drive), std::end(drive), 0);
    timer.start();
}

void PanasonicPtzDriver::close()
{
    if (!opened)
        return;
    opened = false;
    timer.stop();
    http.cancel();
    inFlight = Command();
    pending.clear();
    // A drive in an unknown state counts as driven: the camera may still be moving.
    if (drive[0] != 0 || drive[1] != 0)
        http.getNow(panasonicPtzPath("PTS5050"));
    if (drive[2] != 0)
        http.getNow(panasonicPtzPath("Z50"));
    if (drive[3] != 0)
        http.getNow(panasonicPtzPath("F50"));
    std::fill(std::begin(drive), std::end(drive), 0);
    setOnline(false);
}

bool PanasonicPtzDriver::kindWaits(Kind kind) const
{
    return std::any_of(pending.begin(), pending.end(),
                       [kind](const Command &c) { return c.kind == kind; });
}

bool PanasonicPtzDriver::cameraCommandWaits(const QByteArray &prefix) const
{
    return std::any_of(pending.begin(), pending.end(), [&prefix](const Command &c) {
        return c.kind == Camera && c.text.startsWith(prefix);
    });
}

void PanasonicPtzDriver::enqueue(Kind kind, const QByteArray &text, bool urgent)
{
    if (!opened || !online)
        return;
    if (urgent) {
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [kind](const Command &c) { return c.kind == kind; }),
                      pending.end());
        pending.prepend({kind, text});
    } else {
        auto it = std::find_if(pending.begin(), pending.end(),
                               [kind](const Command &c) { return c.kind == kind; });
        if (it != pending.end())
            it->text = text; // the newest text of a kind wins, in the older one's place
        else
            pending.append({kind, text});
    }
    tick();
}

void PanasonicPtzDriver::queueCamCommand(const QByteArray &text)
{
    if (!opened || !online)
        return;
    const int colon = text.lastIndexOf(':');
    if (colon >= 0) {
        const QByteArray prefix = text.left(colon + 1);
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&prefix](const Command &c) {
                                         return c.kind == Camera && c.text.startsWith(prefix);
                                     }),
                      pending.end());
    }
    pending.append({Camera, text});
    tick();
}

void PanasonicPtzDriver::drivePanTilt(int panStep, int tiltStep)
{
    // Offline nothing reaches the camera, so the drives keep what the camera last got.
    if (!opened || !online)
        return;
    const bool urgent = (panStep == 0 && drive[0] != 0) || (tiltStep == 0 && drive[1] != 0) ||
                        (panStep == 0 && tiltStep == 0);
    drive[0] = direction(Pan, panStep) * std::abs(panStep);
    drive[1] = direction(Tilt, tiltStep) * std::abs(tiltStep);
    enqueue(PanTilt,
            "PTS" + panasonicSpeedCode(drive[0], speedSteps(Pan)) +
                panasonicSpeedCode(drive[1], speedSteps(Tilt)),
            urgent);
}

void PanasonicPtzDriver::driveZoom(int step)
{
    if (!opened || !online)
        return;
    drive[2] = direction(Channel::Zoom, step) * std::abs(step);
    enqueue(Kind::Zoom, "Z" + panasonicSpeedCode(drive[2], speedSteps(Channel::Zoom)), step == 0);
}

void PanasonicPtzDriver::driveFocus(int step)
{
    if (!opened || !online)
        return;
    drive[3] = direction(Channel::Focus, step) * std::abs(step);
    enqueue(Kind::Focus, "F" + panasonicSpeedCode(drive[3], speedSteps(Channel::Focus)), step == 0);
}

void PanasonicPtzDriver::stopAll()
{
    if (drive[3] != 0)
        driveFocus(0);
    driveZoom(0);
    drivePanTilt(0, 0);
}

void PanasonicPtzDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    if (!opened || !online)
        return;
    drive[0] = drive[1] = 0;
    const QByteArray position = panCode(pan) + tiltCode(tilt);
    // The speed is the larger of the two speed fractions, as a ratio.
    const double fraction = std::max(double(panSpeed) / std::max(speedSteps(Pan), 1),
                                     double(tiltSpeed) / std::max(speedSteps(Tilt), 1));
    const int s = int(std::clamp<long>(std::lround(fraction * 29), 0, 29));
    if (apsWorks)
        enqueue(PanTilt, "APS" + position + panasonicHex(s, 2) + "2");
    else
        enqueue(PanTilt, "APC" + position);
}

void PanasonicPtzDriver::home()
{
    if (!opened || !online)
        return;
    drive[0] = drive[1] = 0;
    auto it = std::find_if(pending.begin(), pending.end(),
                           [](const Command &c) { return c.kind == PanTilt; });
    if (it != pending.end())
        it->text = "APC80008000";
    else
        pending.append({PanTilt, "APC80008000"});
    tick();
}

void PanasonicPtzDriver::gotoZoom(double zoom)
{
    if (!opened || !online)
        return;
    drive[2] = 0;
    enqueue(Kind::Zoom, "AXZ" + lensCode(std::lround(zoom / 6)));
}

void PanasonicPtzDriver::gotoFocus(double focus)
{
    if (!opened || !online)
        return;
    drive[3] = 0;
    enqueue(Kind::Focus, "AXF" + lensCode(std::lround(focus)));
}

void PanasonicPtzDriver::setIris(int v)
{
    const double iris = std::clamp(double(v), 0.0, double(irisMax));
    const long code = std::min<long>(std::lround(iris * 27.3) + 0x555, 0xFFF);
    enqueue(Kind::Iris, "AXI" + panasonicHex(int(code), 3));
    reportPosition(Channel::Iris, iris, now());
}

void PanasonicPtzDriver::setManualFocus(bool manual)
{
    manualFocus = manual;
    if (!opened || !online)
        return;
    const QByteArray text = manual ? "D10" : "D11";
    auto it = std::find_if(pending.begin(), pending.end(),
                           [](const Command &c) { return c.kind == FocusMode; });
    if (it != pending.end())
        it->text = text;
    else
        pending.append({FocusMode, text});
    tick();
}

void PanasonicPtzDriver::setShutter(int a)
{
    if (hasStatusKey("OSJ:06")) {
        if (shutterState != 1 && hasStatusKey("OSJ:03"))
            queueCamCommand("OSJ:03:1");
        shutterState = 1;
        const int i = std::clamp(a, 0, 9);
        queueCamCommand("OSJ:06:" + (hasFullSet() ? panasonicShutterCodes(fiftyHz).at(i).toLatin1()
                                                  : panasonicHex(shutterDenominators[i], 4)));
    } else {
        queueCamCommand("OSH:" + panasonicHex(classicShutterCodes[std::clamp(a, 0, 7)], 1));
        shutterState = a > 0 ? 1 : 0;
    }
}

void PanasonicPtzDriver::setExposureMode(int mode)
{
    if (!online || mode < 1 || mode > 4)
        return;
    autoIris = mode == 1 || mode == 2;
    gainControlOn = mode != 4;
    queueCamCommand(autoIris ? "ORS:1" : "ORS:0");
    queueCamCommand(gainControlOn ? QByteArray("OGU:80")
                                  : "OGU:" + panasonicHex(manualGain + 8, 2));
    if (mode == 2) {
        int b = known[Shutter] ? int(std::lround(value[Shutter])) : 1;
        if (b < 2 && !hasStatusKey("OSJ:06"))
            b = 1;
        setShutter(b);
        reportPosition(Shutter, b, now());
    } else if ((mode == 1 && shutterState != 0) ||
               ((mode == 3 || mode == 4) && shutterState == 3)) {
        shutterState = 0;
        queueCamCommand(hasStatusKey("OSJ:03") ? "OSJ:03:0" : "OSH:0");
    }
    if (!gainControlOn)
        reportPosition(Gain, manualGain, now());
    exposureMode = mode;
}

void PanasonicPtzDriver::requestLook()
{
    nextStatus = std::min(statusSent + 0.5, nextStatus);
}

void PanasonicPtzDriver::setWhiteBalanceMode(int mode)
{
    if (!online)
        return;
    switch (mode) {
    case 1:
        queueCamCommand("OAW:0");
        break;
    case 2:
        queueCamCommand("OAW:1");
        queueCamCommand("OWS");
        QTimer::singleShot(4000, this, [this] { emit onePushFinished(); });
        break;
    case 3:
        setLook(ColorTemp, known[ColorTemp] ? value[ColorTemp] : neutral(ColorTemp));
        return;
    case 4:
        queueCamCommand("OAW:1");
        break;
    default:
        return;
    }
    onePushPending = mode == 2;
    rememberWhiteBalanceMode(mode);
}

void PanasonicPtzDriver::setLook(int ch, double v)
{
    if (!online || unsupported(ch))
        return;
    long b = std::lround(v);
    const bool full = hasFullSet();
    const bool codes = hasShutterCodeSet();
    const bool studio = isStudioModel();
    switch (ch) {
    case ColorTemp: {
        QByteArray c = "OAW:9";
        QByteArray valueCommand;
        if (hasStatusKey("OSI:20")) {
            valueCommand = "OSI:20:" + panasonicHex(int(b), 5);
        } else if (hasStatusKey("OSD:B1") && studio) {
            const QList<int> &table = panasonicStudioColourTemps();
            int best = 0;
            for (int i = 1; i < table.size(); ++i) {
                if (std::abs(table[i] - b) < std::abs(table[best] - b))
                    best = i;
            }
            valueCommand = "OSD:B1:" + panasonicHex(best, 3);
            b = table[best];
        } else if (hasStatusKey("OSD:B1")) {
            const long e = std::lround((b - 2400) / 100.0);
            valueCommand = "OSD:B1:" + panasonicHex(int(e), 3);
            b = 2400 + 100 * e;
        } else {
            c = b > 4399 ? "OAW:5" : "OAW:4";
            b = b > 4399 ? 5600 : 3200;
            if (whiteBalanceMode == 3 && known[ColorTemp] && value[ColorTemp] == b)
                return;
        }
        if (whiteBalanceMode != 3 || valueCommand.isEmpty())
            queueCamCommand(c);
        if (!valueCommand.isEmpty())
            queueCamCommand(valueCommand);
        rememberWhiteBalanceMode(3);
        break;
    }
    case Saturation: {
        const long e = (b - 100) / 10;
        if (full)
            queueCamCommand("OCG:" + panasonicHex(int(e + 8), 2));
        else if (codes || studio)
            queueCamCommand("OSD:B0:" + panasonicHex(int(b + 28), 2));
        else
            queueCamCommand("OSD:B0:" + panasonicHex(int(e + 3), 2));
        break;
    }
    case Brightness:
        queueCamCommand("OSD:48:" + panasonicHex(int(full ? b + 46 : b), 2));
        break;
    case Contrast:
        queueCamCommand("OSD:50:" + QByteArray::number(qlonglong(b)));
        break;
    case Gain:
        if (!codes && !studio && !model.contains(QLatin1String("HE120")))
            b = (b + 1) / 3 * 3;
        manualGain = int(b);
        gainControlOn = false;
        queueCamCommand("OGU:" + panasonicHex(int(b + 8), 2));
        break;
    case Shutter:
        setShutter(int(b));
        break;
    case GainLimit:
        queueCamCommand("OSD:69:" + panasonicHex(int(b), 2));
        break;
    case Hue:
        queueCamCommand("OSJ:0B:" + panasonicHex(int(b + 97), 2));
        break;
    case Sharpness:
        queueCamCommand("ODT:" + QByteArray::number(qlonglong(b)));
        break;
    case Wdr:
        queueCamCommand("OSE:33:" + QByteArray::number(qlonglong(b)));
        break;
    case RGain:
    case BGain: {
        const long d =
            std::lround(colourGainRange() * double(b - 128) / (b >= 128 ? 127.0 : 128.0));
        const bool red = ch == RGain;
        if (hasStatusKey("OSG:39"))
            queueCamCommand((red ? "OSG:39:" : "OSG:3A:") + panasonicHex(int(d + 2048), 3));
        else
            queueCamCommand((red ? "ORI:" : "OBI:") + panasonicHex(int(d + 150), 3));
        break;
    }
    default:
        return;
    }
    reportPosition(ch, double(b), now());
}

void PanasonicPtzDriver::probe(int ch)
{
    if (ch > 4 || unsupported(ch)) {
        QTimer::singleShot(0, this, [this, ch] { emit probed(ch, !unsupported(ch)); });
        return;
    }
    const double t0 = now();
    requestPosition(ch);
    QTimer::singleShot(900, this,
                       [this, ch, t0] { emit probed(ch, known[ch] && sampleTime[ch] > t0); });
}

void PanasonicPtzDriver::requestPosition(int ch)
{
    if (ch < 0 || ch > 16 || config.unsupported[ch] || !online)
        return;
    if (ch > 4) {
        requestLook();
        return;
    }
    if (ptvWorks)
        enqueue(PositionQuery, "PTV");
    else if (ch >= 2 && lpiWorks)
        enqueue(LensQuery, "LPI");
    else if (ch < 2)
        enqueue(PanTiltQuery, "APC");
}

bool PanasonicPtzDriver::hasFullSet() const
{
    return hasStatusKey("OCG") && hasStatusKey("OSJ:06");
}

bool PanasonicPtzDriver::hasShutterCodeSet() const
{
    return hasStatusKey("OSJ:06") && !hasStatusKey("OCG");
}

bool PanasonicPtzDriver::isStudioModel() const
{
    return model.contains(QLatin1String("HE130")) || model.contains(QLatin1String("HR140")) ||
           model.contains(QLatin1String("HN130"));
}

int PanasonicPtzDriver::colourGainRange() const
{
    if (!hasStatusKey("OSG:39"))
        return 150;
    return hasFullSet() ? 30 : 200;
}

bool PanasonicPtzDriver::unsupported(int ch) const
{
    if (!statusRead)
        return false;
    switch (ch) {
    case Channel::Zoom:
    case Channel::Focus:
        return !ptvWorks && !lpiWorks;
    case ColorTemp:
        return model.contains(QLatin1String("HE50")) || model.contains(QLatin1String("HE60"));
    case RGain:
    case BGain:
        return !hasStatusKey("OSG:39") && !hasStatusKey("ORI");
    case Saturation:
        return !hasStatusKey("OSD:B0") && !hasStatusKey("OCG");
    case Brightness:
        return !hasStatusKey("OSD:48");
    case Contrast:
        return !hasFullSet() || !hasStatusKey("OSD:50");
    case Gain:
        return !hasStatusKey("OGU");
    case Shutter:
        return !hasStatusKey("OSJ:06") && !hasStatusKey("OSH");
    case GainLimit:
        return !hasStatusKey("OSD:69");
    case Hue:
        return !hasStatusKey("OSJ:0B");
    case Sharpness:
        return !hasStatusKey("ODT");
    case Wdr:
        return !hasStatusKey("OSE:33");
    default:
        return false;
    }
}

double PanasonicPtzDriver::maximum(int ch) const
{
    const bool full = hasFullSet();
    const bool codes = hasShutterCodeSet();
    const bool studio = isStudioModel();
    const bool b1 = hasStatusKey("OSD:B1");
    switch (ch) {
    case ColorTemp:
        if (hasStatusKey("OSI:20") || (b1 && studio))
            return 15000;
        return b1 ? 9900 : 5600;
    case Saturation:
        if (full)
            return 150;
        if (model.contains(QLatin1String("UE160")) || studio)
            return 140;
        return codes ? 190 : 130;
    case Brightness:
        return full ? 8 : 100;
    case Contrast:
        return 4;
    case Gain:
        if (codes || full)
            return 42;
        if (studio)
            return 36;
        return b1 ? 48 : 18;
    case Shutter:
        return codes || full ? 9 : 7;
    case GainLimit:
        if (full)
            return 7;
        if (codes)
            return 6;
        return b1 && !studio ? 8 : 3;
    case Hue:
        return 62;
    case Sharpness:
        return full ? 3 : 2;
    case Wdr:
        return full ? 1 : 3;
    default:
        return CameraDriver::maximum(ch);
    }
}

double PanasonicPtzDriver::minimum(int ch) const
{
    switch (ch) {
    case ColorTemp:
        if (hasStatusKey("OSI:20"))
            return 2000;
        if (!hasStatusKey("OSD:B1"))
            return 3200;
        return isStudioModel() ? 2000 : 2400;
    case Saturation:
        return hasShutterCodeSet() || hasFullSet() || isStudioModel() ? 50 : 70;
    case GainLimit:
        return hasFullSet() ? 4 : 1;
    default:
        return 0;
    }
}

void PanasonicPtzDriver::tick()
{
    const double t = now();
    if (!opened || http.busy() || t < nextSend)
        return;
    const bool moving =
        std::any_of(std::begin(drive), std::end(drive), [](int d) { return d != 0; }) ||
        t - lastMove < 0.5;
    if (t < nextStatus) {
        if (!pending.isEmpty())
            send(pending.takeFirst());
        return;
    }
    if (online && !pending.isEmpty()) {
        send(pending.takeFirst());
    } else if (online && moving) {
        // The status page waits while the camera moves, so motion commands never wait for it.
    } else {
        nextStatus = t + 1;
        statusSent = t;
        send({Status, QByteArray()});
    }
}

void PanasonicPtzDriver::send(const Command &command)
{
    const double t = now();
    inFlight = command;
    if (command.kind == PanTilt || command.kind == Kind::Zoom || command.kind == Kind::Focus)
        lastMove = t;
    sendTime = t;
    nextSend = command.kind == Status ? t : t + spacing;
    if (command.kind == Status)
        http.get("/live/camdata.html");
    else if (command.kind == Camera)
        http.get("/cgi-bin/aw_cam?cmd=" + command.text + "&res=1");
    else
        http.get(panasonicPtzPath(command.text));
}

void PanasonicPtzDriver::report(int ch, double v, double at)
{
    if (unsupported(ch))
        return;
    if (known[ch] && sampleTime[ch] > at)
        return;
    reportPosition(ch, v, at);
}

void PanasonicPtzDriver::stopUnknownDrives()
{
    if (drive[3] == UnknownDrive)
        driveFocus(0);
    if (drive[2] == UnknownDrive)
        driveZoom(0);
    if (drive[0] == UnknownDrive || drive[1] == UnknownDrive)
        drivePanTilt(0, 0);
}

void PanasonicPtzDriver::onReply(int status, const QByteArray &replyBody)
{
    const Command cmd = inFlight;
    inFlight = Command();
    const double t = now();
    if (status != 200) {
        ++failures;
        if (status == 401 && !saidAuth) {
            saidAuth = true;
            say(bilingual("%1 asks for a user name and password. Switch the user authentication "
                          "of the camera off to use it here",
                          "%1 はユーザー名とパスワードを求めています。ここで使うには、カメラの"
                          "ユーザー認証をオフにしてください"));
        }
        if (failures < 3) {
            const bool motion =
                cmd.kind == PanTilt || cmd.kind == Kind::Zoom || cmd.kind == Kind::Focus;
            if (motion && !kindWaits(cmd.kind))
                pending.prepend(cmd);
        } else {
            pending.clear();
            // Whatever ran when the camera stopped answering may still run: keep it marked so
            // that it is stopped when the camera answers again or at close.
            for (int &d : drive) {
                if (d != 0)
                    d = UnknownDrive;
            }
            setOnline(false);
        }
        nextSend = t + spacing;
        nextStatus = t + (failures < 3 ? 0.2 : 2.0);
        return;
    }

    if (cmd.kind != Status)
        nextSend = std::max(nextSend, http.sentAt + spacing);
    failures = 0;
    const double sampleAt = t - (t - sendTime) / 2;

    if (cmd.kind == Status) {
        if (!online) {
            identify(replyBody);
            parseStatus(replyBody);
            setOnline(true);
            emit identified();
            stopUnknownDrives();
        } else {
            parseStatus(replyBody);
        }
        tick();
        return;
    }

    const QByteArray body = replyBody.trimmed();
    if (!body.toUpper().startsWith("ER")) {
        int a = 0, b = 0;
        // Each lens field is three digits; one cut short would read as a wrong position.
        auto field = [](const QByteArray &digits, int at, int *v) {
            return digits.size() >= at + 3 && readHex(digits.mid(at, 3), v);
        };
        auto lens = [&](const QByteArray &digits) {
            int v = 0;
            if (field(digits, 0, &v))
                report(Channel::Zoom, (std::clamp(v, 0x555, 0xFFF) - 0x555) * 6.0, sampleAt);
            if (field(digits, 3, &v))
                report(Channel::Focus, double(v - 0x555), sampleAt);
            if (field(digits, 6, &v) &&
                !(known[Channel::Iris] && sampleTime[Channel::Iris] > sendTime))
                report(Channel::Iris, double(std::lround((v - 0x555) * 100.0 / 2730.0)), sampleAt);
        };
        auto panTilt = [&](const QByteArray &digits) {
            if (digits.size() >= 8 && readHex(digits.mid(0, 4), &a) &&
                readHex(digits.mid(4, 4), &b)) {
                report(Pan, (a - 0x8000) / unitsPerCount, sampleAt);
                report(Tilt, (0x8000 - b) / unitsPerCount, sampleAt);
            }
        };
        if (cmd.kind == PositionQuery && body.startsWith("pTV")) {
            panTilt(body.mid(3, 8));
            lens(body.mid(11, 9));
        } else if (cmd.kind == PanTiltQuery && body.startsWith("aPC")) {
            panTilt(body.mid(3, 8));
        } else if (cmd.kind == LensQuery && body.startsWith("lPI")) {
            lens(body.mid(3, 9));
        }
    } else {
        const bool notSupported = body.size() > 2 && body[2] == '1';
        if (cmd.kind == PositionQuery && notSupported) {
            ptvWorks = false;
            enqueue(PanTiltQuery, "APC");
            enqueue(LensQuery, "LPI");
        } else if (cmd.kind == LensQuery && notSupported) {
            lpiWorks = false;
            say(bilingual("%1 does not tell the position of its lens",
                          "%1 はレンズの位置を知らせません"));
        } else if (cmd.kind == PanTilt && notSupported && cmd.text.startsWith("APS")) {
            apsWorks = false;
            enqueue(PanTilt, "APC" + cmd.text.mid(3, 8));
        } else if (cmd.kind == FocusMode || cmd.kind == Kind::Iris || cmd.kind == Camera) {
            emit message(bilingual("%1 does not take this setting in its present mode (%2)",
                                   "%1 は現在のモードではこの設定を受け付けません（%2）")
                             .arg(config.name, QString::fromLatin1(body)));
            nextStatus = 0;
        }
    }
    tick();
}

void PanasonicPtzDriver::identify(const QByteArray &body)
{
    model.clear();
    statusKeys.clear();
    for (const QByteArray &raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("OID:")) {
            model = QString::fromLatin1(line.mid(4));
        } else if (line.startsWith("OSI:20:")) {
            statusKeys.insert(QStringLiteral("OSI:20"));
        } else if (line.indexOf(':') >= 1) {
            statusKeys.insert(QString::fromLatin1(line.left(line.lastIndexOf(':'))));
        }
    }
    statusRead = true;
    spacing = hasShutterCodeSet() ? 0.045 : 0.135;
    ptvWorks = hasShutterCodeSet();
    lpiWorks = true;
    shutterState = -1;
    gainMax = int(maximum(Gain));
    if (model == QLatin1String("AW-UE4"))
        say(bilingual("%1 is an AW-UE4, which cuts out its picture. Choose \"Panasonic HTTP "
                      "(AW-UE4)\" in the camera settings",
                      "%1 は映像を切り出す AW-UE4 です。カメラ設定で「Panasonic HTTP（AW-UE4）」"
                      "を選んでください"));
}

void PanasonicPtzDriver::parseStatus(const QByteArray &body)
{
    const double at = sendTime;
    const bool exposurePending = cameraCommandWaits("ORS") || cameraCommandWaits("OGU") ||
                                 cameraCommandWaits("OSJ:03") || cameraCommandWaits("OSH");
    const bool full = hasFullSet();
    const bool codes = hasShutterCodeSet();
    const bool studio = isStudioModel();
    int w = -1;
    int t = 0;

    for (const QByteArray &raw : body.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line == "p0") {
            if (!saidStandby) {
                saidStandby = true;
                say(bilingual("%1 is in standby. Switch it on to use it",
                              "%1 はスタンバイ中です。使うには電源を入れてください"));
            }
            continue;
        }
        if (line == "sWZ1") {
            if (!saidZoomSpeed) {
                saidZoomSpeed = true;
                say(bilingual("%1: \"Speed With Zoom Pos.\" is on. It makes pan and tilt slower "
                              "the further the camera zooms in, and the moves do not come out as "
                              "planned. Switch it off in the menu of the camera",
                              "%1：「Speed With Zoom Pos.」がオンです。ズームインするほどパンと"
                              "チルトが遅くなり、動きが計画どおりになりません。カメラのメニューで"
                              "オフにしてください"));
            }
            continue;
        }
        if (line.startsWith("OSI:20:")) {
            const int extra = line.indexOf(':', 8);
            if (extra >= 0)
                line.truncate(extra);
        }
        const int colon = line.lastIndexOf(':');
        if (colon < 0)
            continue;
        const QByteArray keyBytes = line.left(colon);
        QByteArray valueText = line.mid(colon + 1);
        if (valueText.startsWith("0x"))
            valueText = valueText.mid(2);
        int n = 0;
        if (!readHex(valueText, &n))
            continue;
        if (cameraCommandWaits(keyBytes + ':'))
            continue; // the page predates a setting still on its way
        const QString key = QString::fromLatin1(keyBytes);

        if (key == QLatin1String("OSE:77")) {
            fiftyHz = n == 1;
        } else if (key == QLatin1String("ORS")) {
            if (!exposurePending)
                autoIris = n == 1;
        } else if (key == QLatin1String("OGU")) {
            if (!exposurePending) {
                gainControlOn = n == 0x80;
                if (n != 0x80) {
                    manualGain = clampHighFirst(n - 8, 0, int(maximum(Gain)));
                    report(Gain, manualGain, at);
                }
            }
        } else if (key == QLatin1String("OSJ:03")) {
            if (!exposurePending)
                shutterState = n;
        } else if (key == QLatin1String("OSH")) {
            if (hasStatusKey("OSJ:06"))
                continue;
            if (!exposurePending)
                shutterState = n == 0 ? 0 : n == 11 ? 2 : n == 12 ? 3 : 1;
            const int code = (n == 2 || n == 4) ? 3 : n;
            const int *end = classicShutterCodes + 8;
            const int *found = std::find(classicShutterCodes, end, code);
            if (found != end)
                report(Shutter, double(found - classicShutterCodes), at);
        } else if (key == QLatin1String("OSJ:06")) {
            if (full) {
                const QString code = QString::fromLatin1(panasonicHex(n, 4));
                const int i = int(std::max(panasonicShutterCodes(true).indexOf(code),
                                           panasonicShutterCodes(false).indexOf(code)));
                if (i >= 0)
                    report(Shutter, i, at);
            } else {
                int count = 0;
                for (int d : shutterDenominators)
                    count += d <= n ? 1 : 0;
                report(Shutter, std::max(count - 1, 0), at);
            }
        } else if (key == QLatin1String("OAW")) {
            w = n;
        } else if (key == QLatin1String("OSI:20")) {
            t = n;
        } else if (key == QLatin1String("OSD:B1")) {
            if (!hasStatusKey("OSI:20"))
                t = studio ? panasonicStudioColourTemps().at(std::clamp(n, 0, 119))
                           : 2400 + 100 * n;
        } else if (key == QLatin1String("OSG:39") || key == QLatin1String("OSG:3A") ||
                   ((key == QLatin1String("ORI") || key == QLatin1String("OBI")) &&
                    !hasStatusKey("OSG:39"))) {
            const bool osg = key.startsWith(QLatin1String("OSG"));
            const int e = osg ? n - 2048 : n - 150;
            const double v = (e < 0 ? 128.0 : 127.0) * e / colourGainRange() + 128;
            const double g = clampHighFirst(double(std::lround(v)), 0.0, 255.0);
            const bool red = key == QLatin1String("OSG:39") || key == QLatin1String("ORI");
            report(red ? RGain : BGain, g, at);
        } else if (key == QLatin1String("OCG")) {
            if (full)
                report(Saturation, (clampHighFirst(n, 3, 13) + 2) * 10, at);
        } else if (key == QLatin1String("OSD:B0")) {
            if (codes || studio)
                report(Saturation,
                       clampHighFirst(double(n - 28), minimum(Saturation), maximum(Saturation)),
                       at);
            else
                report(Saturation, clampHighFirst(n, 0, 6) * 10 + 70, at);
        } else if (key == QLatin1String("OSD:48")) {
            report(Brightness, full ? clampHighFirst(n - 46, 0, 8) : clampHighFirst(n, 0, 100), at);
        } else if (key == QLatin1String("OSD:50")) {
            report(Contrast, clampHighFirst(n, 0, 4), at);
        } else if (key == QLatin1String("OSD:69")) {
            report(GainLimit, clampHighFirst(double(n), minimum(GainLimit), maximum(GainLimit)),
                   at);
        } else if (key == QLatin1String("OSJ:0B")) {
            report(Hue, clampHighFirst(n - 97, 0, 62), at);
        } else if (key == QLatin1String("ODT")) {
            report(Sharpness, clampHighFirst(double(n), 0.0, maximum(Sharpness)), at);
        } else if (key == QLatin1String("OSE:33")) {
            report(Wdr, clampHighFirst(double(n), 0.0, maximum(Wdr)), at);
        }
    }

    if (!exposurePending && hasStatusKey("ORS") && hasStatusKey("OGU")) {
        if (gainControlOn)
            exposureMode = autoIris ? ((shutterState == 1 || shutterState == 2) ? 2 : 1) : 3;
        else
            exposureMode = autoIris ? 5 : 4;
    }

    if (w >= 0) {
        int mode = 1;
        const bool autoOnThree = model.contains(QLatin1String("HE40")) ||
                                 model.contains(QLatin1String("UE70")) ||
                                 model.contains(QLatin1String("HE42"));
        if (w == 1 || w == 2 || (w == 3 && !autoOnThree)) {
            mode = onePushPending ? 2 : 4;
        } else if (w == 3) {
            mode = 1;
        } else {
            onePushPending = false;
            mode = (w == 4 || w == 5 || w == 9) ? 3 : 1;
        }
        if (mode != whiteBalanceMode)
            rememberWhiteBalanceMode(mode);
        if (mode == 3 && !cameraCommandWaits("OSI:20:") && !cameraCommandWaits("OSD:B1:")) {
            if (w == 4)
                report(ColorTemp, 3200, at);
            else if (w == 5)
                report(ColorTemp, 5600, at);
            else if (t > 0)
                report(ColorTemp, t, at);
        }
    }
}

} // namespace kr
