/*
 * Steers a frame whose position the camera does not tell, by computing where the sent commands
 * must have taken it. Drive and goto calls record wanted steps or targets; pump compares the steps
 * with those last sent and puts one command at a time on the session's line. Each motion command
 * also becomes an event of the frame model. On a tick with a free line, running gotos pick new
 * steps from a predicted copy of that model. Positions count only after a home command has given
 * model and camera a common start.
 */
#include "drivers/panasonic/panasonicdriver.h"

#include "drivers/panasonic/panasonictiming.h"
#include "model/bilingual.h"
#include "model/project.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kr {

namespace {

// Seconds from sending a motion command until the model lets it take effect. The look-aheads build
// on it: gotos are judged 0.0475 s ahead, and other traffic is let onto the line by a view 0.175 s
// ahead.
constexpr double commandDelay = 0.045;
constexpr double gotoLookAhead = commandDelay + 0.0025;
constexpr double statusLookAhead = commandDelay + 0.13;
constexpr double tolerance[3] = {2.0, 1.5, 6.0};
// How far pan and tilt may go to either side of zero per unit of zoom; must equal the factors in
// FrameModel::integrate. At zoom 500 pan reaches 200 and tilt 112.5.
constexpr double roomFactor[2] = {0.4, 0.225};

int sign(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// 50 is standstill and two digits are needed: step 1 gives 60, step -2 gives 25 and step -3 gives
// 01. Larger steps use the code of 3.
QByteArray panTiltCode(int s)
{
    if (s == 0)
        return "50";
    const int a = std::abs(s);
    const int c = a == 1 ? 10 : a == 2 ? 25 : 49;
    return QByteArray::number(s > 0 ? 50 + c : 50 - c).rightJustified(2, '0');
}

// Zoom has two speeds: step -1 gives 40, and steps from 2 up give 99.
QByteArray zoomCode(int s)
{
    if (s == 0)
        return "50";
    const int c = std::abs(s) == 1 ? 10 : 49;
    return QByteArray::number(s > 0 ? 50 + c : 50 - c).rightJustified(2, '0');
}

double position(const FrameModel &m, int axis)
{
    return axis == 0 ? m.x : axis == 1 ? m.y : m.zoom;
}

} // namespace

void FrameModel::reset(double t)
{
    *this = FrameModel();
    time = t;
}

// Slices of at most 5 ms keep the pan and tilt limits in step with a zoom that moves at the same
// time. Zoom goes first because it sets the room: when it shrinks, the clamps push the frame
// inwards.
void FrameModel::integrate(double dt)
{
    double remaining = dt;
    while (remaining >= 1e-9) {
        const double h = std::min(0.005, remaining);
        remaining -= h;
        zoom = std::clamp(zoom + vz * h, 0.0, 1000.0);
        if ((zoom <= 0 && vz < 0) || (zoom >= 1000 && vz > 0))
            vz = 0;
        const double d = 0.4 * zoom;
        x = std::clamp(x + vx * h, -d, d);
        // The speed stays zero even if zoom opens room later; a new pan/tilt event is needed to
        // move on. The flag lets chooseStep notice this.
        if ((vx > 0 && x >= d) || (vx < 0 && x <= -d)) {
            vx = 0;
            panAtEdge = true;
        }
        const double c = 0.225 * zoom;
        y = std::clamp(y + vy * h, -c, c);
        if ((vy > 0 && y >= c) || (vy < 0 && y <= -c)) {
            vy = 0;
            tiltAtEdge = true;
        }
    }
}

// Applies the events due up to t, using the old speeds until each event's own time. The list must
// be in time order, which pump keeps by appending at the present time plus a fixed delay. Later
// events stay waiting.
void FrameModel::advance(double t)
{
    while (!events.isEmpty() && events.first().time <= t) {
        const Event e = events.takeFirst();
        if (time < e.time) {
            integrate(e.time - time);
            time = e.time;
        }
        if (e.kind == 0) {
            vx = e.a;
            vy = e.b;
            panAtEdge = tiltAtEdge = false;
        } else {
            vz = e.a;
        }
    }
    if (t > time) {
        integrate(t - time);
        time = t;
    }
}

PanasonicDriver::PanasonicDriver(const CameraConfig &config, QObject *parent)
    : CameraDriver(config, parent), session(this, CamRequest, StatusRequest)
{
    connect(&session, &PanasonicSession::tick, this, &PanasonicDriver::tick);
    connect(&session, &PanasonicSession::answered, this, &PanasonicDriver::onAnswered);
    connect(&session, &PanasonicSession::refused, this, &PanasonicDriver::onRefused);
    connect(&session, &PanasonicSession::failed, this, &PanasonicDriver::onFailed);
}

// A driver deleted while open would leave a moving frame moving.
PanasonicDriver::~PanasonicDriver()
{
    close();
}

// An index outside the three axes gets a shared idle goto, so the returned reference stays valid.
const PanasonicDriver::AxisGoto &PanasonicDriver::axisGoto(int axis) const
{
    static const AxisGoto idle;
    return axis >= 0 && axis < 3 ? gotos[axis] : idle;
}

// True when nothing is in flight, queued, held back or still to be sent.
bool PanasonicDriver::lineIdle() const
{
    const bool gotoRuns = std::any_of(std::begin(gotos), std::end(gotos),
                                      [](const AxisGoto &g) { return g.active; });
    return !session.busy() && session.queue.isEmpty() && !homeRequested && !gotoRuns &&
           !resendPanTilt && now() >= holdUntil && std::equal(std::begin(steps), std::end(steps),
                                                              std::begin(lastSent));
}

QList<QByteArray> PanasonicDriver::camQueue() const
{
    QList<QByteArray> out;
    for (const PanasonicSession::Command &c : session.queue)
        out.append(c.text);
    return out;
}

double PanasonicDriver::tableSpeed(int axis, int s) const
{
    // Speed steps count from 1; the table from 0. A step above the table runs at the top speed,
    // as the camera does, so the model keeps following the frame.
    const QList<double> &speeds = config.calibration[axis].speeds;
    if (s < 1 || speeds.isEmpty())
        return 0.0;
    return speeds[std::min<qsizetype>(s, speeds.size()) - 1];
}

double PanasonicDriver::modelSpeed(int axis, int s) const
{
    return sign(s) * tableSpeed(axis, std::abs(s));
}

void PanasonicDriver::open()
{
    if (session.isOpen())
        return;
    session.open();
    // The frame may have moved while the driver was closed, so its position is unknown until the
    // next home.
    frameIsKnown = false;
    model.reset(now());
    std::fill(std::begin(steps), std::end(steps), 0);
    std::fill(std::begin(lastSent), std::end(lastSent), 0);
}

void PanasonicDriver::close()
{
    if (!session.isOpen())
        return;
    // A step that is unknown counts as moving: the camera gets its stop. So does a motion
    // command dropped in flight, such as a stop given just before the close.
    QList<QByteArray> stops;
    if (std::any_of(std::begin(lastSent), std::end(lastSent), [](int s) { return s != 0; }) ||
        session.kindOnItsWay(PanTiltRequest) || session.kindOnItsWay(ZoomRequest))
        stops = {"PTS5050", "Z50"};
    // The check above reads the session and lastSent, so it has to run before the session closes
    // and the steps are cleared.
    session.close(stops);
    for (AxisGoto &g : gotos)
        g.active = false;
    std::fill(std::begin(steps), std::end(steps), 0);
    std::fill(std::begin(lastSent), std::end(lastSent), 0);
    resendPanTilt = false;
    frameIsKnown = false;
    homeRequested = false;
    known[Pan] = known[Tilt] = known[Zoom] = false;
    setOnline(false);
}

// Both gotos end even if one axis is driven, since one command carries both steps. While the line
// is busy the steps wait, and a newer call overwrites them, so no backlog of moves builds up.
void PanasonicDriver::drivePanTilt(int panStep, int tiltStep)
{
    gotos[0].active = gotos[1].active = false;
    steps[0] = panStep;
    steps[1] = tiltStep;
    pump();
}

void PanasonicDriver::driveZoom(int s)
{
    gotos[2].active = false;
    steps[2] = s;
    pump();
}

void PanasonicDriver::stopAll()
{
    homeRequested = false;
    for (AxisGoto &g : gotos)
        g.active = false;
    std::fill(std::begin(steps), std::end(steps), 0);
    pump();
}

// pump sends the home once the line is free, even during an earlier hold. The steps are zeroed
// because sending it also zeroes lastSent, and a leftover step would go out as a new move after
// the hold.
void PanasonicDriver::home()
{
    if (!online)
        return;
    for (AxisGoto &g : gotos)
        g.active = false;
    std::fill(std::begin(steps), std::end(steps), 0);
    homeRequested = true;
    pump();
}

// Records a target without sending anything; a later tick chooses the step. The position is
// limited before the comparison, so two requests beyond the same end count as one target.
void PanasonicDriver::setGoto(int axis, double pos, int speed, bool sameTargetResetsTries)
{
    const double t = pos > config.rangeMax[axis]   ? config.rangeMax[axis]
                     : pos < config.rangeMin[axis] ? config.rangeMin[axis]
                                                   : pos;
    AxisGoto &g = gotos[axis];
    if (g.active && g.target == t) {
        if (sameTargetResetsTries)
            g.tries = 0;
        return;
    }
    if (g.active) {
        // A running goto keeps its direction and may speed up, such as from -1 to -3 at speed 3;
        // chooseStep stops it if the new target lies the other way.
        if (steps[axis] != 0 && std::abs(steps[axis]) < speed)
            steps[axis] = sign(steps[axis]) * speed;
    } else {
        // A manual drive has to come to rest first, as chooseStep starts a goto from standstill.
        steps[axis] = 0;
    }
    g.active = true;
    g.target = t;
    g.speed = speed;
    g.tries = 0;
}

void PanasonicDriver::gotoPanTilt(double pan, double tilt, int panSpeed, int tiltSpeed)
{
    if (!online)
        return;
    // Must come before setGoto, because home clears every goto. The new targets then wait until
    // the hold is over.
    if (!frameIsKnown)
        home();
    setGoto(0, pan, panSpeed, true);
    setGoto(1, tilt, tiltSpeed, true);
}

void PanasonicDriver::gotoZoom(double z, int speed)
{
    if (!online)
        return;
    if (!frameIsKnown)
        home();
    setGoto(2, z, speed, false);
}

void PanasonicDriver::gotoZoom(double z)
{
    gotoZoom(z, 2);
}

// Answers from the model without asking the camera, and through the event loop, so nothing is
// reported inside the call itself. While the frame is unknown there is no answer.
void PanasonicDriver::requestPosition(int ch)
{
    if (ch < 0 || ch > 2 || !online || !frameIsKnown)
        return;
    QTimer::singleShot(0, this, [this, ch] {
        const double t = now();
        model.advance(t);
        if (ch == 2) {
            reportPosition(Zoom, model.zoom, t);
        } else {
            reportPosition(Pan, model.x, t);
            reportPosition(Tilt, model.y, t);
        }
    });
}

void PanasonicDriver::probe(int ch)
{
    // A channel outside the table is not there either.
    const bool supported = ch >= 0 && ch < ChannelCount && !config.unsupported[ch];
    QTimer::singleShot(0, this, [this, ch, supported] { emit probed(ch, supported); });
}

void PanasonicDriver::setExposureMode(int mode)
{
    if (!online)
        return;
    // The camera's own codes: 1 auto, 2 shutter priority, 3 manual; it has no iris priority.
    if (mode == ExposureMode::Auto || mode == ExposureMode::ShutterPriority ||
        mode == ExposureMode::Manual) {
        // Manual goes out as XSF:3, but parseStatus reads it back as OSF with value 2.
        queueCamCommand("XSF:" + QByteArray::number(mode == ExposureMode::Manual ? 3 : mode));
        exposureMode = mode;
    }
}

void PanasonicDriver::setWhiteBalanceMode(int mode)
{
    if (!online)
        return;
    switch (mode) {
    case WhiteBalanceMode::Auto:
        rememberWhiteBalanceMode(mode);
        queueCamCommand("OAW:0");
        break;
    case WhiteBalanceMode::OnePush:
        rememberWhiteBalanceMode(mode);
        queueCamCommand("OAW:1");
        queueCamCommand("OWS");
        // The end is signalled after a fixed time, whatever the camera has answered by then.
        QTimer::singleShot(panasonic::Ue4OnePushMs, this, [this] { emit onePushFinished(); });
        break;
    case WhiteBalanceMode::Temperature:
        setLook(ColorTemp, known[ColorTemp] ? value[ColorTemp] : 5600);
        break;
    default:
        break;
    }
}

// Turns the rounded value into the camera's code, queues it and reports the value at once, before
// the camera has answered. parseStatus holds the reverse formulas, so the two must change
// together.
void PanasonicDriver::setLook(int ch, double v)
{
    if (!online || ch < 0 || ch >= ChannelCount || config.unsupported[ch])
        return;
    const long a = std::lround(v);
    const double t0 = now();
    switch (ch) {
    case ColorTemp: {
        // Two presets exist, with 4400 halfway between: 4300 becomes 3200 and 4400 becomes 5600.
        // The preset is reported, not the value asked for.
        const int t = a < 4400 ? 3200 : 5600;
        if (whiteBalanceMode == WhiteBalanceMode::Temperature && known[ColorTemp] &&
            value[ColorTemp] == t)
            return;
        rememberWhiteBalanceMode(WhiteBalanceMode::Temperature);
        reportPosition(ColorTemp, t, t0);
        queueCamCommand(t == 3200 ? "OAW:4" : "OAW:5");
        return;
    }
    case Saturation:
        // 150 gives 13 and 50 gives 3. Whole-number division drops the rest, so 147 gives 12, just
        // as 140 does.
        queueCamCommand("OCG:" + panasonicHex(int((a - 100) / 10 + 8), 2));
        break;
    case Brightness:
        queueCamCommand("OSD:48:" + panasonicHex(int(a + 46), 2));
        break;
    case Contrast:
        queueCamCommand("OSD:50:" + QByteArray::number(qlonglong(a)));
        break;
    case Gain:
        queueCamCommand("OGU:" + panasonicHex(int(3 * a + 8), 2));
        break;
    case Shutter:
        // The list depends on fiftyHz, which the status line OSE:77 sets; the clamp keeps the
        // index inside it.
        queueCamCommand(
            "OSJ:06:" +
            panasonicShutterCodes(fiftyHz).at(int(std::clamp<long>(a, 0, 9))).toLatin1());
        break;
    case GainLimit:
        queueCamCommand("OSD:69:" + panasonicHex(int(a + 4), 2));
        break;
    case Sharpness:
        queueCamCommand("ODT:" + QByteArray::number(qlonglong(a)));
        break;
    case Wdr:
        queueCamCommand("OSE:33:" + QByteArray::number(qlonglong(a)));
        break;
    default:
        return;
    }
    reportPosition(ch, double(a), t0);
}

void PanasonicDriver::queueCamCommand(const QByteArray &command)
{
    if (!online)
        return;
    session.queueCamCommand(command);
    pump();
}

double PanasonicDriver::minimum(int ch) const
{
    if (ch == ColorTemp)
        return 3200;
    if (ch == Saturation)
        return 50;
    return 0;
}

// The ends of the settings match the limits in parseStatus: gain 14 is sent as code 50, and (50 -
// 8) / 3 is 14 again.
double PanasonicDriver::maximum(int ch) const
{
    switch (ch) {
    case ColorTemp:
        return 5600;
    case Saturation:
        return 150;
    case Brightness:
        return 8;
    case Contrast:
        return 4;
    case Gain:
        return 14;
    case Shutter:
        return 9;
    case GainLimit:
        return 3;
    case Sharpness:
        return 3;
    case Wdr:
        return 1;
    default:
        return CameraDriver::maximum(ch);
    }
}

// Steps are chosen only while the line is free, since a step chosen earlier would be out of date
// when sent. pump runs in either case, for waiting moves and due status requests.
void PanasonicDriver::tick()
{
    const double t = now();
    model.advance(t);
    if (session.isOpen() && !session.busy() && !homeRequested && t >= holdUntil &&
        std::any_of(std::begin(gotos), std::end(gotos),
                    [](const AxisGoto &g) { return g.active; })) {
        // A copy is run ahead, so the model itself stays at the present; the copy also carries out
        // commands still on their way.
        FrameModel p = model;
        p.advance(t + gotoLookAhead);
        // Zoom goes first: its decision can end the zoom goto, which pan and tilt check to see
        // whether their room is changing.
        for (int axis : {2, 1, 0}) {
            if (gotos[axis].active)
                steps[axis] = chooseStep(axis, p);
        }
    }
    pump();
}

// Returns the signed step the axis should have now. p is the frame predicted for when a command
// would take effect, while model is the present. Zero can mean stop or wait; the goto is over only
// when g.active is cleared.
int PanasonicDriver::chooseStep(int axis, const FrameModel &p)
{
    const int n = int(config.calibration[axis].speeds.size());
    const int cur = steps[axis];
    AxisGoto &g = gotos[axis];
    if (n == 0) {
        g.active = false;
        return 0;
    }
    const double pos = position(p, axis);
    const double diff = g.target - pos;
    const double dist = std::abs(diff);
    const int dir = diff > 0 ? 1 : -1;
    // A start waits until no event is pending, or it would be planned from a frame that is still
    // to change speed.
    const bool atRest = cur == 0 && lastSent[axis] == 0 && model.events.isEmpty();
    const bool panTilt = axis < 2;
    const bool coupling = panTilt && (gotos[2].active || p.vz != 0);
    const bool endMode = axis == 2 && (g.target <= 0 || g.target >= 1000);
    const double k = panTilt ? roomFactor[axis] : 0;

    if (endMode && cur != 0) {
        if (model.zoom != g.target) {
            endReachedAt = 0;
            return cur;
        }
        // Zero means that the end has not been reached yet; pump resets it with each zoom command.
        if (endReachedAt == 0)
            endReachedAt = model.time;
        // At an end the drive runs on after the model has arrived, in case the real frame lags
        // behind. With an overrun of 60 and a speed of 300 that takes 0.2 + 0.04 s.
        if (model.time - endReachedAt >= overrun / tableSpeed(2, std::abs(cur)) + 0.04) {
            overrun = 0;
            return 0;
        }
        return cur;
    }

    // Half a unit of room or less in the wanted direction counts as the edge: at zoom 500 pan has
    // 200, so 199.5 is there.
    const bool atEdge = panTilt && k * p.zoom - 0.5 <= dir * pos;

    if (cur == 0) {
        if (!atRest)
            return 0;
        // The model is at the end, but an earlier fast zoom left its overrun unused, so a slow
        // step makes up for it before the goto ends.
        if (endMode && dist <= tolerance[axis] && overrun > 0)
            return g.target >= 1000 ? 1 : -1;
        // While zoom is involved the goto stays alive, because the changing room can free the way
        // or push the frame off its target.
        if (dist <= tolerance[axis] || atEdge) {
            if (!coupling)
                g.active = false;
            return 0;
        }
        // Counts starts from rest: 0 to 4 let five starts through, and the next one ends the goto,
        // so it cannot hunt around the target endlessly.
        if (g.tries++ > 4) {
            g.active = false;
            return 0;
        }
        if (!g.active)
            return 0;
    } else {
        if (sign(cur) != dir)
            return 0; // the prediction has passed the target
        if (atEdge && !coupling)
            return 0;
        if (panTilt) {
            const bool edgeFlag = axis == 0 ? model.panAtEdge : model.tiltAtEdge;
            const double modelPos = axis == 0 ? model.x : model.y;
            // Zoom has opened room after the model stopped at the edge, more than 0.06 s of travel
            // at the slowest speed. The unchanged steps are sent again to get the axis moving.
            if (edgeFlag && 0.06 * tableSpeed(axis, 1) < k * model.zoom - std::abs(modelPos))
                resendPanTilt = true;
        }
    }

    // Slows down with the distance left. With table speeds 20, 60 and 200 and 20 units to go, step
    // 3 would need 24 + 3 and step 2 needs 7.2 + 3, so step 2 is chosen.
    int s = std::clamp(g.speed, 1, n);
    if (panTilt || endMode) {
        while (s > 1 && dist < 0.12 * tableSpeed(axis, s) + 0.15 * tableSpeed(axis, 1))
            --s;
    } else {
        // A zoom target between the ends has no stop to run against, so it is approached at the
        // slowest speed.
        s = 1;
    }

    if (cur != 0)
        return dir * std::min(std::abs(cur), s); // a moving axis only slows down

    if (coupling) {
        const double z = p.zoom;
        const double zt = gotos[2].active ? gotos[2].target : z;
        // A slower step can fit where a fast one does not. Say zoom 300 grows by 100 a second
        // towards 600 and pan goes from 0 to 150: at speed 300 it arrives at zoom 350, where the
        // limit is 140; at speed 100 zoom is 450 by then and the limit 180.
        for (; s >= 1; --s) {
            double zEnd = p.vz * dist / tableSpeed(axis, s) + z;
            zEnd = p.vz > 0 ? std::min(std::max(z, zt), zEnd) : std::max(0.0, zEnd);
            // The frame keeps room to move both now and on arrival.
            if (k * z - dir * pos > 8 && k * zEnd - dir * g.target > 8)
                return dir * s;
        }
        // No start was made, so the try counted above is given back while the axis waits for room.
        --g.tries;
        return 0;
    }
    return dir * s;
}

void PanasonicDriver::send(int kind, const QByteArray &text)
{
    session.send({kind, text});
}

// Sends at most one command, in the order home, motion, queued settings, status. With a busy line
// it just returns; the wish stays in steps, homeRequested or the queue for a later call.
void PanasonicDriver::pump()
{
    if (!session.isOpen() || session.busy())
        return;
    const double t = now();
    model.advance(t);

    // Until a status answer has brought the camera online, nothing but status requests goes out.
    if (!online) {
        if (t >= session.nextStatus)
            send(StatusRequest);
        return;
    }
    // Model and camera start afresh together here, and later motion waits for HomeHold to pass.
    // The frame counts as known from the sending, not from the answer.
    if (homeRequested) {
        frameIsKnown = true;
        homeRequested = false;
        lastMotion = t;
        holdUntil = t + panasonic::HomeHold;
        model.reset(t);
        overrun = 0;
        std::fill(std::begin(lastSent), std::end(lastSent), 0);
        send(HomeRequest, "APC80008000");
        return;
    }
    if (t < holdUntil)
        return;

    const bool ptChange = steps[0] != lastSent[0] || steps[1] != lastSent[1] ||
                          (resendPanTilt && (steps[0] != 0 || steps[1] != 0));
    // A pan or tilt stop goes before a zoom start, as a late stop would carry the frame too far.
    // With pan going from 2 to 0 and zoom from 0 to 1, pan is sent first; a zoom stop still
    // precedes both.
    const bool ptStop =
        ptChange && ((steps[0] == 0 && lastSent[0] != 0) || (steps[1] == 0 && lastSent[1] != 0));

    if (steps[2] != lastSent[2] && (!ptStop || steps[2] == 0)) {
        // Recorded before the answer is in; onFailed replaces it with UnknownStep if the command
        // does not get through.
        lastSent[2] = steps[2];
        lastMotion = t;
        endReachedAt = 0;
        // After a fast zoom, the next goto to an end of the range runs on by this many units.
        if (std::abs(steps[2]) > 1)
            overrun = 60;
        model.events.append({t + commandDelay, 1, modelSpeed(2, steps[2]), 0});
        send(ZoomRequest, "Z" + zoomCode(steps[2]));
        return;
    }
    if (ptChange) {
        lastSent[0] = steps[0];
        lastSent[1] = steps[1];
        resendPanTilt = false;
        lastMotion = t;
        model.events.append(
            {t + commandDelay, 0, modelSpeed(0, steps[0]), modelSpeed(1, steps[1])});
        send(PanTiltRequest, "PTS" + panTiltCode(steps[0]) + panTiltCode(steps[1]));
        return;
    }
    // The flag can still be set here only when both axes are to stand still, so there is nothing
    // to repeat.
    resendPanTilt = false;

    const bool anyGoto =
        std::any_of(std::begin(gotos), std::end(gotos), [](const AxisGoto &g) { return g.active; });
    if (anyGoto) {
        FrameModel p = model;
        p.advance(t + statusLookAhead);
        for (int axis = 0; axis < 3; ++axis) {
            if (!gotos[axis].active || steps[axis] == 0)
                continue;
            // An axis about to arrive needs the line free for its stop.
            if (sign(steps[axis]) * (gotos[axis].target - position(p, axis)) <=
                0.15 * tableSpeed(axis, 1))
                return;
        }
    }

    if (!session.queue.isEmpty()) {
        session.send(session.queue.takeFirst());
        return;
    }

    // Status requests wait for standstill, but a long move does not hold them back for good: the
    // wait counts from the last motion command.
    if (t >= session.nextStatus) {
        const bool still =
            t >= holdUntil && !anyGoto &&
            std::all_of(std::begin(steps), std::end(steps), [](int s) { return s == 0; }) &&
            std::all_of(std::begin(lastSent), std::end(lastSent), [](int s) { return s == 0; }) &&
            !homeRequested;
        if (still || t - lastMotion > panasonic::StatusHoldWhileMoving)
            send(StatusRequest);
    }
}

void PanasonicDriver::onAnswered(const PanasonicSession::Command &command, const QByteArray &body)
{
    if (command.kind == StatusRequest) {
        // Counted from the answer, so a slow camera is not asked again at once.
        session.nextStatus = now() + panasonic::StatusInterval;
        parseStatus(body);
        if (!online) {
            setOnline(true);
            emit message(
                bilingual("%1 cannot tell where its frame is. \"Home position\" shows the whole "
                          "picture once; from then on Korvestra knows the position",
                          "%1 は切り出し枠の位置を知らせません。「ホームポジション」で一度映像"
                          "全体を表示すると、それ以降は Korvestra が位置を把握します")
                    .arg(config.name));
        }
    } else if (command.kind == CamRequest) {
        // The setting did not take hold although setLook has already reported it; the status read
        // that follows corrects the value.
        if (body.toUpper().startsWith("ER")) {
            emit message(bilingual("%1 does not take this setting in its present mode (%2)",
                                   "%1 は現在のモードではこの設定を受け付けません（%2）")
                             .arg(config.name, QString::fromLatin1(body.trimmed())));
            session.nextStatus = 0; // read the true values at once
        }
    }
    // The line is free again, so goto steps are chosen afresh and the next command leaves without
    // waiting for the session's tick.
    if (session.isOpen())
        tick();
}

void PanasonicDriver::onRefused(const PanasonicSession::Command &command, int status)
{
    // The camera is there and refuses this one command, as an "ER" answer would: a setting gives
    // the mode message; a move or a home is not sent again.
    const QString detail = QStringLiteral("HTTP %1").arg(status);
    if (command.kind == CamRequest) {
        session.sayOnce(PanasonicSession::RefusalTopic + command.kind,
                        bilingual("%1 does not take this setting in its present mode (%2)",
                                  "%1 は現在のモードではこの設定を受け付けません（%2）")
                            .arg(config.name, detail));
        session.nextStatus = 0;
    } else {
        // lastSent keeps the refused step and homeRequested stays cleared, so pump finds no reason
        // to repeat the command.
        session.sayOnce(PanasonicSession::RefusalTopic + command.kind,
                        bilingual("%1 refused the command %2 (%3)",
                                  "%1 がコマンド %2 を拒否しました（%3）")
                            .arg(config.name, QString::fromLatin1(command.text), detail));
    }
    if (session.isOpen())
        tick();
}

// The camera may or may not have got the command, so its step becomes unknown and pump sends the
// wanted one again. A lost link cancels the repeat of a home, yet an unknown step remains and
// leads to a stop once the camera is back online.
void PanasonicDriver::onFailed(const PanasonicSession::Command &command, int, bool linkLost)
{
    if (command.kind == PanTiltRequest)
        lastSent[0] = lastSent[1] = UnknownStep;
    else if (command.kind == ZoomRequest)
        lastSent[2] = UnknownStep;
    else if (command.kind == HomeRequest)
        homeRequested = true;
    if (linkLost) {
        for (AxisGoto &g : gotos)
            g.active = false;
        std::fill(std::begin(steps), std::end(steps), 0);
        resendPanTilt = false;
        frameIsKnown = false;
        homeRequested = false;
        known[Pan] = known[Tilt] = known[Zoom] = false;
        setOnline(false);
    }
}

// A status value is as old as its request: if that left at 10.0 and a setting changed at 10.2, an
// answer at 10.3 does not overwrite the change.
void PanasonicDriver::report(int ch, double v, double at)
{
    if (config.unsupported[ch] || (known[ch] && sampleTime[ch] > at))
        return;
    reportPosition(ch, v, at);
}

void PanasonicDriver::parseStatus(const QByteArray &body)
{
    const double at = session.sendTime;
    auto waits = [this](const QByteArray &prefix) { return session.cameraCommandWaits(prefix); };
    for (const QByteArray &raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("OID:") && line != "OID:AW-UE4") {
            session.sayOnce(PanasonicSession::ModelTopic,
                            bilingual("%1 is not an AW-UE4 but %2. Choose \"Panasonic HTTP "
                                      "(PTZ)\" in the camera settings",
                                      "%1 は AW-UE4 ではなく %2 です。カメラ設定で「Panasonic "
                                      "HTTP（首振り）」を選んでください")
                                .arg(config.name, QString::fromLatin1(line.mid(4))));
        }
        if (line == "p0") {
            // One topic with the authentication message: a camera that asks for a password
            // is not also said to be in standby.
            session.sayOnce(PanasonicSession::AuthenticationTopic,
                            bilingual("%1 is in standby. Switch it on to use it",
                                      "%1 はスタンバイ中です。使うには電源を入れてください")
                                .arg(config.name));
            continue;
        }
        // Keys can hold a colon themselves, so the last one separates the value: OSD:48:32 has the
        // key OSD:48 and hexadecimal 32, which is 50 and gives brightness 4.
        const qsizetype colon = line.lastIndexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        int n = 0;
        // A value out of range is no value: it must not reach the arithmetic below.
        if (!readPanasonicHex(line.mid(colon + 1), &n) || waits(key))
            continue;

        if (key == "OSE:77") {
            fiftyHz = n == 1;
        } else if (key == "OSF") {
            // The mode is set through XSF but reported as OSF, so the check on the key above does
            // not cover it.
            if (!waits("XSF"))
                exposureMode = n == 0   ? ExposureMode::Auto
                               : n == 1 ? ExposureMode::ShutterPriority
                               : n == 2 ? ExposureMode::Manual
                                        : ExposureMode::Other;
        } else if (key == "OAW") {
            rememberWhiteBalanceMode(n == 0                ? WhiteBalanceMode::Auto
                                     : (n == 4 || n == 5) ? WhiteBalanceMode::Temperature
                                                          : WhiteBalanceMode::OnePush);
            if (n == 4)
                report(ColorTemp, 3200, at);
            else if (n == 5)
                report(ColorTemp, 5600, at);
        } else if (key == "OSJ:06") {
            // Both lists are searched, so the code is found even before fiftyHz is known; a code
            // in neither leaves the shutter value as it was.
            const QString code = QString::fromLatin1(panasonicHex(n, 4));
            qsizetype i = panasonicShutterCodes(false).indexOf(code);
            if (i < 0)
                i = panasonicShutterCodes(true).indexOf(code);
            if (i >= 0)
                report(Shutter, double(i), at);
        } else if (key == "OSD:48") {
            report(Brightness, std::clamp(n - 46, 0, 8), at);
        } else if (key == "OSD:69") {
            report(GainLimit, std::clamp(n - 4, 0, 3), at);
        } else if (key == "OSD:50") {
            report(Contrast, std::clamp(n, 0, 4), at);
        } else if (key == "OSE:33") {
            report(Wdr, n != 0 ? 1 : 0, at);
        } else if (key == "ODT") {
            report(Sharpness, std::clamp(n, 0, 3), at);
        } else if (key == "OCG") {
            // Codes 3 to 13 become 50 to 150 in steps of ten.
            report(Saturation, (std::clamp(n, 3, 13) + 2) * 10, at);
        } else if (key == "OGU") {
            // Codes between two steps are rounded down, so 10 gives 0 and 11 gives 1.
            report(Gain, std::clamp((n - 8) / 3, 0, 14), at);
        }
    }
}

} // namespace kr
