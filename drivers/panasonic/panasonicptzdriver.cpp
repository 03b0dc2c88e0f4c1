/*
 * Turns drives, positions and picture settings into short text commands for a Panasonic head, and
 * its answers back into channel values. Commands wait in the session's queue; tick() sends the
 * first one when the line is free and pacing allows, or asks for the status page when that is due.
 * Answers, refusals and failures return as session signals, which report positions, switch to a
 * simpler query or command, or mark running drives as unknown. The status keys and the model name
 * choose the command form, range and rounding of a setting. Commands given while offline are
 * dropped, not kept for later.
 */
#include "drivers/panasonic/panasonicptzdriver.h"

#include "drivers/panasonic/panasonicptzcodes.h"
#include "model/bilingual.h"
#include "model/project.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kr {

using namespace panasonic;

namespace {

// Camera units per pan or tilt count. Both directions use it, panCode and tiltCode multiplying and
// readPositions dividing, so a change here moves sent and reported positions together.
constexpr double unitsPerCount = 8.417508417508417;

// Pan 0 is 0x8000 and larger values count up: 100 gives lround(841.75) = 842, so "834A". The clamp
// keeps the code within 0x2D09..0xD2F5, about 2523 counts to either side.
QByteArray panCode(double pan)
{
    const long p = std::clamp<long>(std::lround(pan * unitsPerCount) + 0x8000, 0x2D09, 0xD2F5);
    return panasonicHex(int(p), 4);
}

// Tilt runs against the code: 100 gives 0x8000 - 842, so "7CB6". The range is lopsided, about 3028
// counts on the positive side and 432 on the negative.
QByteArray tiltCode(double tilt)
{
    const long t = std::clamp<long>(0x8000 - std::lround(tilt * unitsPerCount), 0x1C71, 0x8E38);
    return panasonicHex(int(t), 4);
}

// Lens codes start at 0x555 and end at 0xFFF, which leaves 2730 steps. The clamp also keeps the
// text at three digits, since panasonicHex would keep a longer value whole.
QByteArray lensCode(long v)
{
    return panasonicHex(int(std::clamp<long>(v + 0x555, 0x555, 0xFFF)), 3);
}

} // namespace

// Spreads steps 1..n evenly over the 49 speeds of one direction. With n = 8, step 3 gives lround(2
// * 48 / 7) = 14, so "65", and step -3 gives "35"; steps 8 and -8 reach "99" and "01".
QByteArray panasonicSpeedCode(int step, int n)
{
    const int m = std::min(std::abs(step), std::max(n, 1));
    if (m == 0)
        return "50";
    // A single speed step means full speed, and it also keeps n - 1 below from being a zero
    // divisor.
    if (n < 2)
        return step > 0 ? "99" : "01";
    const long d = std::lround((m - 1) * 48.0 / (n - 1));
    return QByteArray::number(step > 0 ? 51 + d : 49 - d).rightJustified(2, '0');
}

// The position in the list is the code itself, so entries must not be inserted, removed or
// reordered: 5600 stands at index 91 and is sent as "05B".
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

// The session gets the numbers of the Camera and Status kinds, because its own commands carry the
// kind as a plain number. Its signals lead back into this class, tick among them, so waiting
// commands move on without a new call from outside.
PanasonicPtzDriver::PanasonicPtzDriver(const CameraConfig &config, QObject *parent)
    : CameraDriver(config, parent), session(this, Camera, Status)
{
    irisMax = 100;
    session.spacing = spacing;
    connect(&session, &PanasonicSession::tick, this, &PanasonicPtzDriver::tick);
    connect(&session, &PanasonicSession::answered, this, &PanasonicPtzDriver::onAnswered);
    connect(&session, &PanasonicSession::refused, this, &PanasonicPtzDriver::onRefused);
    connect(&session, &PanasonicSession::failed, this, &PanasonicPtzDriver::onFailed);
}

// A driver deleted while open would leave a driven head moving.
PanasonicPtzDriver::~PanasonicPtzDriver()
{
    // A virtual call in a destructor runs this class's close(), not a subclass's. It has to happen
    // here, while the session member still exists to take the stops.
    close();
}

// The list is a copy with the kind numbers turned back into Kind; changing it does not touch what
// waits in the session.
QList<PanasonicPtzDriver::Command> PanasonicPtzDriver::queue() const
{
    QList<Command> out;
    for (const PanasonicSession::Command &c : session.queue)
        out.append({Kind(c.kind), c.text});
    return out;
}

bool PanasonicPtzDriver::lineIdle() const
{
    return session.queue.isEmpty() && (!session.busy() || session.inFlight.kind == Status);
}

void PanasonicPtzDriver::open()
{
    if (session.isOpen())
        return;
    session.open();
    // A new open tries the timed move and the pan/tilt query again, even if the camera refused
    // them before. The driver is not online yet: that takes an answered status page.
    apsWorks = true;
    apcWorks = true;
    refusedUntilOpen.clear();
    std::fill(std::begin(drive), std::end(drive), 0);
}

void PanasonicPtzDriver::close()
{
    if (!session.isOpen())
        return;
    // A drive in an unknown state counts as driven: the camera may still be moving. So does an
    // axis whose last command has not reached the camera: a stop given just before the close
    // still waits in the queue, or is dropped in flight.
    auto driven = [this](bool drivenNow, Kind kind) {
        return drivenNow || session.kindOnItsWay(kind);
    };
    // The stops are gathered before session.close() and before the drives are cleared, since both
    // the waiting commands and the drive values decide which axes need one. Pan and tilt share one
    // command, so either of them asks for "PTS5050".
    QList<QByteArray> stops;
    if (driven(drive[0] != 0 || drive[1] != 0, PanTilt))
        stops.append("PTS5050");
    if (driven(drive[2] != 0, Kind::Zoom))
        stops.append("Z50");
    if (driven(drive[3] != 0, Kind::Focus))
        stops.append("F50");
    session.close(stops);
    std::fill(std::begin(drive), std::end(drive), 0);
    setOnline(false);
}

bool PanasonicPtzDriver::cameraCommandWaits(const QByteArray &prefix) const
{
    return session.cameraCommandWaits(prefix);
}

// Adds a command and tries at once to send it, so on a free line it need not wait for the next
// session tick. Without an online camera it does nothing, and callers get no sign of that.
void PanasonicPtzDriver::enqueue(Kind kind, const QByteArray &text, bool urgent)
{
    if (!session.isOpen() || !online)
        return;
    session.enqueue(kind, text, urgent);
    tick();
}

void PanasonicPtzDriver::queueCamCommand(const QByteArray &text)
{
    if (!session.isOpen() || !online)
        return;
    session.queueCamCommand(text);
    tick();
}

void PanasonicPtzDriver::drivePanTilt(int panStep, int tiltStep)
{
    // Offline nothing reaches the camera, so the drives keep what the camera last got.
    if (!session.isOpen() || !online)
        return;
    // Stopping an axis that was running is urgent even while the other goes on: from pan 3, tilt 2
    // to pan 0, tilt 2 counts as urgent. A full stop is urgent even when the drives already read
    // zero.
    const bool urgent = (panStep == 0 && drive[0] != 0) || (tiltStep == 0 && drive[1] != 0) ||
                        (panStep == 0 && tiltStep == 0);
    // The drives hold the signed step as sent, after direction() has been applied. They are set
    // before enqueue because that may run tick(), which reads them to tell whether the camera
    // moves.
    drive[0] = direction(Pan, panStep) * std::abs(panStep);
    drive[1] = direction(Tilt, tiltStep) * std::abs(tiltStep);
    enqueue(PanTilt,
            "PTS" + panasonicSpeedCode(drive[0], speedSteps(Pan)) +
                panasonicSpeedCode(drive[1], speedSteps(Tilt)),
            urgent);
}

void PanasonicPtzDriver::driveZoom(int step)
{
    if (!session.isOpen() || !online)
        return;
    drive[2] = direction(Channel::Zoom, step) * std::abs(step);
    enqueue(Kind::Zoom, "Z" + panasonicSpeedCode(drive[2], speedSteps(Channel::Zoom)), step == 0);
}

void PanasonicPtzDriver::driveFocus(int step)
{
    if (!session.isOpen() || !online)
        return;
    drive[3] = direction(Channel::Focus, step) * std::abs(step);
    enqueue(Kind::Focus, "F" + panasonicSpeedCode(drive[3], speedSteps(Channel::Focus)), step == 0);
}

// Focus gets a stop only if it is being driven. Zoom and pan/tilt get theirs regardless, because
// gotoZoom and gotoPanTilt leave the drives at zero and a move may still be under way.
void PanasonicPtzDriver::stopAll()
{
    if (drive[3] != 0)
        driveFocus(0);
    driveZoom(0);
    drivePanTilt(0, 0);
}

void PanasonicPtzDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    if (!session.isOpen() || !online)
        return;
    // A positioning command replaces the drive, so close() and tick() no longer count these axes
    // as driven; the settle time after lastMove covers the start of the move instead.
    drive[0] = drive[1] = 0;
    const QByteArray position = panCode(pan) + tiltCode(tilt);
    // The speed is the larger of the two speed fractions, as a ratio.
    const double fraction = std::max(double(panSpeed) / std::max(speedSteps(Pan), 1),
                                     double(tiltSpeed) / std::max(speedSteps(Tilt), 1));
    // Speed codes run from 0 to 29. Pan speed 4 of 8 with tilt speed 2 of 8 takes the fraction
    // 0.5, and lround(14.5) = 15 is sent as "0F".
    const int s = int(std::clamp<long>(std::lround(fraction * 29), 0, 29));
    if (apsWorks)
        enqueue(PanTilt, "APS" + position + panasonicHex(s, 2) + "2");
    else
        enqueue(PanTilt, "APC" + position);
}

void PanasonicPtzDriver::home()
{
    if (!session.isOpen() || !online)
        return;
    drive[0] = drive[1] = 0;
    // 8000 8000 is the code of pan 0, tilt 0. This form is used whatever apsWorks says; apcWorks
    // concerns the query without digits, not this move.
    enqueue(PanTilt, "APC80008000");
}

// One lens step equals 6 zoom units, which readPositions multiplies back. Zoom 600 gives 100
// steps, so "AXZ5B9".
void PanasonicPtzDriver::gotoZoom(double zoom)
{
    if (!session.isOpen() || !online)
        return;
    drive[2] = 0;
    enqueue(Kind::Zoom, "AXZ" + lensCode(std::lround(zoom / 6)));
}

// Focus is counted in lens steps directly, without the factor that zoom has.
void PanasonicPtzDriver::gotoFocus(double focus)
{
    if (!session.isOpen() || !online)
        return;
    drive[3] = 0;
    enqueue(Kind::Focus, "AXF" + lensCode(std::lround(focus)));
}

// With irisMax at 100 the factor 27.3 spans the 2730 lens steps: 50 gives 0xAAA and 100 gives
// 0xFFF. The value is reported without waiting for the camera, and readPositions then skips iris
// values from queries sent before this report.
void PanasonicPtzDriver::setIris(int v)
{
    const double iris = std::clamp(double(v), 0.0, double(irisMax));
    const long code = std::min<long>(std::lround(iris * 27.3) + 0x555, 0xFFF);
    enqueue(Kind::Iris, "AXI" + panasonicHex(int(code), 3));
    reportPosition(Channel::Iris, iris, now());
}

void PanasonicPtzDriver::setManualFocus(bool manual)
{
    // The wish is remembered even when offline, although the command itself goes out only to an
    // online camera.
    manualFocus = manual;
    if (!session.isOpen() || !online)
        return;
    session.enqueue(FocusMode, manual ? "D10" : "D11");
    tick();
}

// Takes an index, not a time. Models with "OSJ:06" get the shutter switched on first, where they
// have "OSJ:03", and then the value; index 1 goes out as a code from the family list or as 100 in
// hexadecimal, "0064".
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
        // On the classic models one command holds both switch and value: index 0 turns the shutter
        // off, index 2 sends "OSH:5" and index 7 sends "OSH:A".
        queueCamCommand("OSH:" + panasonicHex(classicShutterCodes[std::clamp(a, 0, 7)], 1));
        shutterState = a > 0 ? 1 : 0;
    }
}

void PanasonicPtzDriver::setExposureMode(int mode)
{
    // The range check relies on Auto being the lowest mode value and Manual the highest.
    if (!online || mode < ExposureMode::Auto || mode > ExposureMode::Manual)
        return;
    // The iris is automatic in Auto and ShutterPriority, the gain in every mode but Manual. Manual
    // sends the last manual gain again, offset by 8, so that 18 becomes "OGU:1A".
    autoIris = mode == ExposureMode::Auto || mode == ExposureMode::ShutterPriority;
    gainControlOn = mode != ExposureMode::Manual;
    queueCamCommand(autoIris ? "ORS:1" : "ORS:0");
    queueCamCommand(gainControlOn ? QByteArray("OGU:80")
                                  : "OGU:" + panasonicHex(manualGain + 8, 2));
    if (mode == ExposureMode::ShutterPriority) {
        // Keeps the shutter value last known, or starts with index 1. Without "OSJ:06", index 0
        // would switch the shutter off, which contradicts this mode, so it is raised to 1.
        int b = known[Shutter] ? int(std::lround(value[Shutter])) : 1;
        if (b < 2 && !hasStatusKey("OSJ:06"))
            b = 1;
        setShutter(b);
        reportPosition(Shutter, b, now());
    } else if ((mode == ExposureMode::Auto && shutterState != 0) ||
               ((mode == ExposureMode::IrisPriority || mode == ExposureMode::Manual) &&
                shutterState == 3)) {
        // Auto switches the shutter off unless it is known to be off, so the initial -1 also leads
        // to a command. IrisPriority and Manual do this only from state 3 and leave a shutter set
        // by hand in place.
        shutterState = 0;
        queueCamCommand(hasStatusKey("OSJ:03") ? "OSJ:03:0" : "OSH:0");
    }
    if (!gainControlOn)
        reportPosition(Gain, manualGain, now());
    exposureMode = mode;
}

// Can only bring the next status page forward, never delay it. Counting from the last request
// keeps repeated calls from asking for page after page, and the page itself goes out from a later
// tick().
void PanasonicPtzDriver::requestLook()
{
    session.nextStatus = std::min(statusSent + panasonic::PtzLookSoon, session.nextStatus);
}

void PanasonicPtzDriver::setWhiteBalanceMode(int mode)
{
    if (!online)
        return;
    switch (mode) {
    case WhiteBalanceMode::Auto:
        queueCamCommand("OAW:0");
        break;
    case WhiteBalanceMode::OnePush:
        queueCamCommand("OAW:1");
        queueCamCommand("OWS");
        // The end of the one-push is signalled after a fixed time, whatever the camera answers.
        // With this as context, the timer does nothing once the driver is deleted.
        QTimer::singleShot(panasonic::PtzOnePushMs, this, [this] { emit onePushFinished(); });
        break;
    case WhiteBalanceMode::Temperature:
        // Uses the last known temperature, else the neutral one. It returns at once because
        // setLook records the mode itself.
        setLook(ColorTemp, known[ColorTemp] ? value[ColorTemp] : neutral(ColorTemp));
        return;
    case WhiteBalanceMode::Manual:
        queueCamCommand("OAW:1");
        break;
    default:
        return;
    }
    onePushPending = mode == WhiteBalanceMode::OnePush;
    rememberWhiteBalanceMode(mode);
}

// Rounds the value, brings it to what the model can take and queues the matching command. The
// adjusted value in b is what gets reported at the end, so a control may settle on a neighbouring
// value.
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
            // The temperature itself in five digits: 5600 is sent as "015E0".
            valueCommand = "OSI:20:" + panasonicHex(int(b), 5);
        } else if (hasStatusKey("OSD:B1") && studio) {
            const QList<int> &table = panasonicStudioColourTemps();
            // Finds the nearest entry. The strict comparison lets the lower one win a tie, so 5050
            // becomes 5000.
            int best = 0;
            for (int i = 1; i < table.size(); ++i) {
                if (std::abs(table[i] - b) < std::abs(table[best] - b))
                    best = i;
            }
            valueCommand = "OSD:B1:" + panasonicHex(best, 3);
            b = table[best];
        } else if (hasStatusKey("OSD:B1")) {
            // Steps of 100 from 2400: 5630 gives 32, is sent as "020" and reported as 5600.
            const long e = std::lround((b - 2400) / 100.0);
            valueCommand = "OSD:B1:" + panasonicHex(int(e), 3);
            b = 2400 + 100 * e;
        } else {
            // Two presets remain here, 3200 up to 4399 and 5600 above. The return below avoids
            // sending the same preset again while a slider moves within one half.
            c = b > 4399 ? "OAW:5" : "OAW:4";
            b = b > 4399 ? 5600 : 3200;
            if (whiteBalanceMode == WhiteBalanceMode::Temperature && known[ColorTemp] &&
                value[ColorTemp] == b)
                return;
        }
        // With a value command, the mode command is needed only on entering the temperature mode.
        // Without one, the mode command is itself the setting and has to go out.
        if (whiteBalanceMode != WhiteBalanceMode::Temperature || valueCommand.isEmpty())
            queueCamCommand(c);
        if (!valueCommand.isEmpty())
            queueCamCommand(valueCommand);
        rememberWhiteBalanceMode(WhiteBalanceMode::Temperature);
        break;
    }
    case Saturation: {
        // Integer division drops the remainder towards 100, so 115 and 110 give the same step. A
        // value of 120 is sent as "0A" on full-set models, "94" on shutter-code and studio models,
        // and "05" on the rest.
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
        // These models take gain in steps of three, so the value goes to the nearest multiple: 7
        // becomes 6 and 8 becomes 9.
        if (!codes && !studio && !model.contains(QLatin1String("HE120")))
            b = (b + 1) / 3 * 3;
        // Remembered so that setExposureMode can send the same gain when it enters Manual.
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
        // 128 is the centre, with 128 steps below it and 127 above; the two divisors let both 0
        // and 255 reach the full range. With a range of 150, the values 0, 128 and 255 are sent as
        // "000", "096" and "12C".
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
    // Reported before the camera has confirmed anything. If it refuses the setting, refusedCommand
    // asks for the status page at once to bring back the true values.
    reportPosition(ch, double(b), now());
}

// The result comes as a signal after this call has returned, even when it is known already, so a
// caller may connect or note its state first. Channels above Iris are judged by the status page
// alone.
void PanasonicPtzDriver::probe(int ch)
{
    if (ch < 0 || ch >= ChannelCount) {
        QTimer::singleShot(0, this, [this, ch] { emit probed(ch, false); });
        return;
    }
    if (ch > Iris || unsupported(ch)) {
        QTimer::singleShot(0, this, [this, ch] { emit probed(ch, !unsupported(ch)); });
        return;
    }
    // Pan, tilt and lens channels count as present when a sample newer than t0 arrives in time; a
    // value known from before proves nothing.
    const double t0 = now();
    requestPosition(ch);
    QTimer::singleShot(panasonic::PtzProbeMs, this,
                       [this, ch, t0] { emit probed(ch, known[ch] && sampleTime[ch] > t0); });
}

void PanasonicPtzDriver::requestPosition(int ch)
{
    if (ch < 0 || ch >= ChannelCount || config.unsupported[ch] || !online)
        return;
    if (ch > Iris) {
        requestLook();
        return;
    }
    // One "PTV" answer covers pan, tilt and the lens; the two separate queries serve cameras
    // without it. The comparisons rely on Pan and Tilt coming before Zoom in the channel order,
    // and on the look channels coming after Iris.
    if (ptvWorks)
        enqueue(PositionQuery, "PTV");
    else if (ch >= Channel::Zoom && lpiWorks)
        enqueue(LensQuery, "LPI");
    else if (ch < Channel::Zoom && apcWorks)
        enqueue(PanTiltQuery, "APC");
}

// This set and the shutter-code set exclude each other, as one needs "OCG" and the other its
// absence. A model may belong to neither.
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

// Largest offset from the centre that setLook sends. The 150 belongs to the "ORI" and "OBI" form,
// whose offset of 150 would otherwise go below zero.
int PanasonicPtzDriver::colourGainRange() const
{
    if (!hasStatusKey("OSG:39"))
        return 150;
    return hasFullSet() ? 30 : 200;
}

bool PanasonicPtzDriver::unsupported(int ch) const
{
    // Until a status page has been read nothing counts as unsupported, so channels are not ruled
    // out on missing keys.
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

// These limits, like those in minimum(), belong to the encodings in setLook and setShutter. Change
// them together: shutter index 9, for example, exists only with "OSJ:06", while the classic table
// ends at 7.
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
        // The key order matches setLook, where "OSI:20" wins over "OSD:B1". With neither key, 3200
        // and the maximum of 5600 are exactly the two presets.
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

// Sends at most one request per call. A waiting command goes ahead of a due status page, and while
// offline a due page is still requested, which is how the camera comes online again.
void PanasonicPtzDriver::tick()
{
    const double t = now();
    if (!session.isOpen() || session.busy() || !session.mayPace(t))
        return;
    // The settle time also covers positioning moves, which leave the drives at zero.
    const bool moving =
        std::any_of(std::begin(drive), std::end(drive), [](int d) { return d != 0; }) ||
        t - lastMove < panasonic::PtzMoveSettle;
    QList<PanasonicSession::Command> &queue = session.queue;
    if (t < session.nextStatus) {
        if (!queue.isEmpty())
            send(queue.takeFirst());
        return;
    }
    if (online && !queue.isEmpty()) {
        send(queue.takeFirst());
    } else if (online && moving) {
        // The status page waits while the camera moves, so motion commands never wait for it.
    } else {
        // The next page is timed from sending, not from the answer, so a lost answer does not stop
        // the polling.
        session.nextStatus = t + panasonic::StatusInterval;
        statusSent = t;
        send({Status, QByteArray()});
    }
}

void PanasonicPtzDriver::send(const PanasonicSession::Command &command)
{
    // Stops count as motion too, so the settle time starts anew when one is sent.
    if (command.kind == PanTilt || command.kind == Kind::Zoom || command.kind == Kind::Focus)
        lastMove = now();
    session.send(command);
}

void PanasonicPtzDriver::report(int ch, double v, double at)
{
    if (unsupported(ch))
        return;
    // A late answer must not overwrite a newer value, such as one reported when it was set;
    // samples of equal age pass.
    if (known[ch] && sampleTime[ch] > at)
        return;
    reportPosition(ch, v, at);
}

void PanasonicPtzDriver::stopUnknownDrives()
{
    // The stops go through the drive methods, which also replace the marker by 0. Those ignore
    // calls while offline, so the driver must be online first.
    if (drive[3] == UnknownDrive)
        driveFocus(0);
    if (drive[2] == UnknownDrive)
        driveZoom(0);
    if (drive[0] == UnknownDrive || drive[1] == UnknownDrive)
        drivePanTilt(0, 0);
}

void PanasonicPtzDriver::onFailed(const PanasonicSession::Command &command, int, bool linkLost)
{
    if (!linkLost) {
        const bool motion =
            command.kind == PanTilt || command.kind == Kind::Zoom || command.kind == Kind::Focus;
        // A lost motion command, possibly a stop, goes back to the front of the queue. If a newer
        // one of its kind waits, that one replaces it; other kinds of command are not repeated.
        if (motion && !session.kindWaits(command.kind))
            session.queue.prepend(command);
        return;
    }
    // Whatever ran when the camera stopped answering may still run: keep it marked so that it is
    // stopped when the camera answers again or at close.
    for (int &d : drive) {
        if (d != 0)
            d = UnknownDrive;
    }
    setOnline(false);
}

void PanasonicPtzDriver::onAnswered(const PanasonicSession::Command &command,
                                    const QByteArray &replyBody)
{
    if (command.kind == Status) {
        if (!online) {
            // The camera is identified before its values are read, since their meaning depends on
            // the model and keys. The stops come after setOnline(true), because offline they would
            // be dropped.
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
    if (body.toUpper().startsWith("ER")) {
        // A third character "1" means the camera does not have the command at all.
        const bool notSupported = body.size() > 2 && body[2] == '1';
        refusedCommand(command, notSupported, false, QString::fromLatin1(body));
    } else {
        readPositions(command, body);
    }
    tick();
}

void PanasonicPtzDriver::onRefused(const PanasonicSession::Command &command, int status)
{
    // The camera is there and lacks this command, or cannot take it now: handled as an "ER"
    // answer that says so, and said once per kind of command, so the camera stays usable.
    const QString detail = QStringLiteral("HTTP %1").arg(status);
    if (!refusedCommand(command, true, true, detail)) {
        session.sayOnce(PanasonicSession::RefusalTopic + command.kind,
                        bilingual("%1 refused the command %2 (%3)",
                                  "%1 がコマンド %2 を拒否しました（%3）")
                            .arg(config.name, QString::fromLatin1(command.text), detail));
    }
    tick();
}

bool PanasonicPtzDriver::refusedCommand(const PanasonicSession::Command &command,
                                        bool notSupported, bool byHttp, const QString &detail)
{
    // An "ER" answer is said each time, as the camera gives it; a refusal by HTTP status once
    // per kind of command, since a slider would repeat it many times a second.
    auto say = [&](const QString &text) {
        if (byHttp)
            session.sayOnce(PanasonicSession::RefusalTopic + command.kind, text);
        else
            emit message(text);
    };
    // A query refused by HTTP status stays refused until the next open, even when the camera
    // comes online again and is identified anew.
    if (byHttp)
        refusedUntilOpen.insert(command.kind);
    switch (command.kind) {
    case PositionQuery:
        if (!notSupported)
            return false;
        // From now on pan/tilt and lens are asked separately, and both queries go out at once so
        // that the position wanted is not lost.
        ptvWorks = false;
        enqueue(PanTiltQuery, "APC");
        enqueue(LensQuery, "LPI");
        return false;
    case LensQuery:
        if (!notSupported)
            return false;
        lpiWorks = false;
        say(bilingual("%1 does not tell the position of its lens", "%1 はレンズの位置を知らせません")
                .arg(config.name));
        return true;
    case PanTiltQuery:
        // An "ER" answer leaves the query in use; only a refusal by HTTP status ends it until the
        // next open.
        if (byHttp)
            apcWorks = false;
        return false;
    case PanTilt:
        if (notSupported && command.text.startsWith("APS")) {
            apsWorks = false;
            // Repeats the refused move without its speed: the eight digits after "APS" are pan and
            // tilt, so "APS834A7CB60F2" becomes "APC834A7CB6".
            enqueue(PanTilt, "APC" + command.text.mid(3, 8));
        }
        return false;
    case FocusMode:
    case Kind::Iris:
    case Camera:
        say(bilingual("%1 does not take this setting in its present mode (%2)",
                      "%1 は現在のモードではこの設定を受け付けません（%2）")
                .arg(config.name, detail));
        session.nextStatus = 0; // show the true values at once
        return true;
    default:
        return false;
    }
}

void PanasonicPtzDriver::readPositions(const PanasonicSession::Command &command,
                                       const QByteArray &body)
{
    const double t = now();
    const double sendTime = session.sendTime;
    // The position is taken to be from halfway between request and answer: sent at 10.0 and
    // answered at 10.2, it is dated 10.1.
    const double sampleAt = t - (t - sendTime) / 2;
    // Each lens field is three digits; one cut short would read as a wrong position.
    auto field = [](const QByteArray &digits, int at, int *v) {
        return digits.size() >= at + 3 && readPanasonicHex(digits.mid(at, 3), v);
    };
    auto lens = [&](const QByteArray &digits) {
        int v = 0;
        if (field(digits, 0, &v))
            report(Channel::Zoom, (std::clamp(v, 0x555, 0xFFF) - 0x555) * 6.0, sampleAt);
        if (field(digits, 3, &v))
            report(Channel::Focus, double(v - 0x555), sampleAt);
        // An iris set after this query was sent is newer than the answer, so the answer's value is
        // left out; otherwise the control would jump back. The scale reverses setIris: 0xAAA reads
        // as 50.
        if (field(digits, 6, &v) && !(known[Channel::Iris] && sampleTime[Channel::Iris] > sendTime))
            report(Channel::Iris, double(std::lround((v - 0x555) * 100.0 / 2730.0)), sampleAt);
    };
    auto panTilt = [&](const QByteArray &digits) {
        int a = 0;
        int b = 0;
        // Pan and tilt are reported together or not at all, so a damaged answer cannot move just
        // one of them.
        if (digits.size() >= 8 && readPanasonicHex(digits.mid(0, 4), &a) &&
            readPanasonicHex(digits.mid(4, 4), &b)) {
            report(Pan, (a - 0x8000) / unitsPerCount, sampleAt);
            report(Tilt, (0x8000 - b) / unitsPerCount, sampleAt);
        }
    };
    // After the three letters come four digits each for pan and tilt, then three each for zoom,
    // focus and iris. An answer that does not fit the query sent is ignored.
    if (command.kind == PositionQuery && body.startsWith("pTV")) {
        panTilt(body.mid(3, 8));
        lens(body.mid(11, 9));
    } else if (command.kind == PanTiltQuery && body.startsWith("aPC")) {
        panTilt(body.mid(3, 8));
    } else if (command.kind == LensQuery && body.startsWith("lPI")) {
        lens(body.mid(3, 9));
    }
}

} // namespace kr
