/*
 * Keeps one queued exchange open at a time. Commands and inquiries wait in separate queues; pump
 * and sendNextCommand choose what goes out, and dispatch or a timer closes the exchange and pumps
 * again. The outstanding flags guard that turn-taking, and a running probe holds both queues back.
 * Command times, failure counts and versionAsks decide whether an answer is used, so they must be
 * updated before the next message is sent. The version answer sets the scales by which later
 * positions are decoded.
 */
#include "drivers/visca/viscadriver.h"

#include "drivers/visca/viscalink.h"
#include "drivers/visca/viscamessages.h"
#include "drivers/visca/viscatiming.h"
#include "model/bilingual.h"
#include "model/channels.h"
#include "model/project.h"

#include <algorithm>

// The paced line of the VISCA driver: queued commands and inquiries one at a time, what the
// camera replies, the answers' decoding and the status tick.
namespace kr {

using namespace visca;

namespace {

// In the form commandKey yields, without the leading 0x01, so it can be compared with
// outstandingKey directly.
const QByteArray onePushKey("\x04\x10", 2);

} // namespace

// ---- line ----------------------------------------------------------------------------

bool ViscaDriver::lineIdle() const
{
    return !commandOutstanding && commandQueue.isEmpty() && !inquiryOutstanding &&
           pendingInquiries.isEmpty() && !probePending();
}

int ViscaDriver::addressByte() const
{
    // VISCA over IP always addresses camera 1; IP VISCA carries the configured address.
    if (config.protocol != Protocol::ViscaTcp)
        return 0x81;
    // Addresses 1 to 7 give 0x81 to 0x87; a configured 9 is sent as 0x87, because 0x88 would be
    // the VISCA broadcast address.
    return 0x80 | std::clamp(config.address, 1, 7);
}

bool ViscaDriver::lineReady() const
{
    return link && link->ready();
}

qint64 ViscaDriver::nextSequence() const
{
    // Without a link this is -1, as on a transport that numbers nothing.
    return link ? link->nextSequence() : -1;
}

void ViscaDriver::sendNow(const QByteArray &payload)
{
    // Sends past the queue: no outstanding flag, timer or pacing is touched, so sendNextCommand
    // sets these itself before calling here.
    sendPacket(PayloadCommand, char(addressByte()) + payload + char(0xFF));
}

void ViscaDriver::sendPacket(quint16 payloadType, const QByteArray &message)
{
    if (link)
        link->send(payloadType, message);
}

void ViscaDriver::queueCommand(const QByteArray &payload)
{
    const QByteArray key = commandKey(payload);
    // Noted already at queueing, so that the answer to an inquiry sent before this moment counts
    // as stale in dispatch.
    lastCommandTime[key] = now();
    for (int i = 0; i < commandQueue.size(); ++i) {
        if (commandKey(commandQueue[i]) != key)
            continue;
        // A newer mode command goes to the end, behind the values queued before it: mode A, value,
        // mode B becomes value, mode B. Any other command takes over the place of its predecessor,
        // so of several queued values for one key just the last is sent.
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
    // While no command is outstanding, commandTimer serves the pacing pause. A pause already
    // running is left alone, or each new call would put it off. The added millisecond makes up for
    // the truncation: 0.25 s starts 251 ms, so the timer does not fire too early.
    const double wait = nextCommandAt - now();
    if (wait > 0) {
        if (!commandTimer.isActive())
            commandTimer.start(1 + int(1000.0 * wait));
        return;
    }
    const QByteArray payload = commandQueue.takeFirst();
    // The pause counts from sending, not from completion, and depends on the command just taken.
    nextCommandAt = now() + commandPacing(payload);
    commandOutstanding = true;
    commandFailed = false;
    outstandingKey = commandKey(payload);
    lastWasInquiry = false;
    // Must be read before sending, because the link moves its counter on with each numbered
    // message.
    commandSequence = nextSequence();
    sendNow(payload);
    commandTimer.start(CommandTimeoutMs);
}

void ViscaDriver::onCommandTimer()
{
    // The timer has two meanings. With a command outstanding it is the time-out, or the zero delay
    // dispatch sets after a refusal, and both end the command unconfirmed; otherwise the pacing
    // pause is over.
    if (commandOutstanding)
        commandCompleted(false);
    else
        sendNextCommand();
}

void ViscaDriver::commandCompleted(bool confirmed)
{
    commandOutstanding = false;
    commandFailed = false;
    // Moves the key's time from queueing to completion; answers to inquiries sent earlier than
    // that are dropped as stale.
    if (lastCommandTime.contains(outstandingKey))
        lastCommandTime[outstandingKey] = now();
    // Only a camera that reported the one-push as done has finished measuring; a refused
    // or unanswered trigger ends quietly.
    if (outstandingKey == onePushKey && confirmed)
        onePushTimer.start(OnePushMeasureMs);
    // Stopped before pump, which may start the same timer for the next command. A waiting inquiry
    // gets its turn first; sendNextCommand then returns at once if the line is taken.
    commandTimer.stop();
    pump();
    sendNextCommand();
}

void ViscaDriver::queueInquiry(int index)
{
    if (index < 0 || index >= InquiryCount)
        return;
    // Too many failures in a row silence an inquiry for good, until parseVersion clears the counts
    // for a Sony camera. An answer that arrives sets its count back to 0.
    if (inquiryFailures[index] > InquiryFailuresAllowed)
        return;
    // One question per index is enough, whether on the line or waiting, so repeated requests do
    // not lengthen the queue.
    if (inquiryOutstanding && inquiryIndex == index)
        return;
    if (pendingInquiries.contains(index))
        return;
    pendingInquiries.append(index);
    pump();
}

void ViscaDriver::sendInquiry(int index)
{
    // The 0x09 is a QByteArray on purpose: two plain chars joined by + would be added as numbers
    // instead of concatenated.
    const QByteArray message = char(addressByte()) + QByteArray(1, '\x09') +
                               inquiryBytes(index, kind == Extended) + char(0xFF);
    inquiryOutstanding = true;
    inquiryIndex = index;
    // The sending time serves twice in dispatch: for dating the measured value and for finding
    // stale answers.
    inquirySentAt = now();
    inquirySequence = nextSequence();
    lastWasInquiry = true;
    sendPacket(PayloadInquiry, message);
    inquiryTimer.start(InquiryTimeoutMs);
}

void ViscaDriver::pump()
{
    if (inquiryOutstanding || commandOutstanding || probePending())
        return;
    if (pendingInquiries.isEmpty()) {
        sendNextCommand();
        return;
    }
    // Inquiries and commands alternate when both wait: after an inquiry a due command goes first,
    // after a command the next inquiry. A command still in its pacing pause does not hold
    // inquiries up.
    if (lastWasInquiry && !commandQueue.isEmpty() && nextCommandAt <= now()) {
        sendNextCommand();
        return;
    }
    if (!lineReady())
        return;
    sendInquiry(pendingInquiries.takeFirst());
}

// Frees the line after an unanswered inquiry. Failures count only while online, so an absent
// camera does not use up the allowance of values it may well support.
void ViscaDriver::inquiryTimedOut()
{
    // Only picture values give up; positions are asked for as long as the camera is there.
    if (online && inquiryOutstanding && inquiryIndex > IrisInquiry)
        ++inquiryFailures[inquiryIndex];
    inquiryOutstanding = false;
    pump();
}

void ViscaDriver::dispatch(const QByteArray &reply, qint64 seq)
{
    if (reply.size() < 3)
        return;
    // Any reply of at least three bytes counts as a sign of life, even one that is ignored further
    // down.
    lastReply = now();
    setOnline(true);
    // The high nibble is the kind of reply: 0x40 acknowledge, 0x50 completion or answer, 0x60
    // error; the low nibble is the socket. So 90 41 FF acknowledges on socket 1, 90 51 FF
    // completes there, and 90 50 02 FF is an answer carrying data.
    const int type = quint8(reply[1]) & 0xF0;
    const bool completion = type == 0x50 && reply.size() == 3;

    if (probePending() && probeTries > 0 && !probeCommand.isEmpty()) {
        // A running probe command takes every reply. Once the camera is known to echo numbers,
        // replies to other messages are dropped here.
        if (sequenceEchoed && seq >= 0 && seq != probeSequence)
            return;
        if (type == 0x40) {
            probeAcked = true;
            probeTimer.start(ProbeCompletionMs);
        } else if (completion) {
            probeDone(true);
        } else if (type == 0x60) {
            // A syntax error means the camera does not know the command. Not executable now means
            // it knows it, so the probe succeeds. Other codes leave the probe waiting.
            const int code = quint8(reply[2]);
            if (code == 0x02)
                probeDone(false);
            else if (code == 0x41)
                probeDone(true);
        }
        return;
    }

    if (commandOutstanding) {
        // Until echoing is proven, or when the reply has no number, the reply is taken for the
        // outstanding command.
        const bool belongs = !sequenceEchoed || seq < 0 || seq == commandSequence;
        if (belongs) {
            if (completion) {
                commandCompleted(true);
                return;
            }
            // The refusal is not completed here: the zero timer does that from the event loop,
            // after the error has been reported below. commandFailed keeps further errors from
            // restarting the timer.
            if (type == 0x60 && !commandFailed) {
                commandFailed = true;
                commandTimer.start(0);
            } else if (type == 0x40) {
                commandTimer.start(AcknowledgedCommandMs);
                return;
            }
        }
    }

    if (quint8(reply[1]) == 0x50 && reply.size() > 3 && inquiryOutstanding) {
        // An answer of the wrong length belongs to another question (one that timed out);
        // read as this one it would put a wrong value into the loop.
        if (!answerFits(inquiryIndex, int(reply.size())))
            return;
        // The first matching number proves that this camera echoes them. Before that a different
        // number is accepted; afterwards it marks an answer to an older inquiry.
        if (seq >= 0) {
            if (seq == inquirySequence)
                sequenceEchoed = true;
            else if (sequenceEchoed)
                return;
        }
        // The inquiry is closed before decoding, since decodeAnswer can call refreshAll and a new
        // inquiry would overwrite inquiryIndex; hence also the copy in index.
        inquiryTimer.stop();
        inquiryOutstanding = false;
        const double t = now();
        // The value is dated to the middle of the round trip: sent at 10.00 and answered at 10.06
        // gives 10.03.
        const double at = t - (t - inquirySentAt) / 2.0;
        const int index = inquiryIndex;
        inquiryFailures[index] = 0;
        bool stale = false;
        // From iris on, an answer is dropped if a command for the same key came after the inquiry
        // left. Asked at 5.00, commanded at 5.02, answered at 5.05: the answer may still hold the
        // old value. Pan/tilt, zoom and focus are exempt.
        if (index >= IrisInquiry) {
            const auto it = lastCommandTime.constFind(inquiryKey(index, kind == Extended));
            stale = it != lastCommandTime.constEnd() && it.value() > inquirySentAt;
        }
        if (!stale) {
            decodeAnswer(index, reply, at);
            // A probe without a command of its own only waits for a usable answer about its
            // channel.
            if (probePending() && probeCommand.isEmpty() && channelInquiry(probeChannel) == index)
                probeDone(true);
        }
        pump();
        return;
    }

    if (type == 0x60) {
        const int socketNumber = quint8(reply[1]) & 0x0F;
        // Inquiries are answered on socket 0, and so are refused direct commands. Once the
        // camera echoes sequence numbers, an error numbered for another datagram is that
        // command's, and the inquiry's own answer is still to come.
        const bool forInquiry = inquiryOutstanding && socketNumber == 0 &&
                                !(sequenceEchoed && seq >= 0 && seq != inquirySequence);
        // Refusals from white balance on just count towards giving up; position and iris errors,
        // and those of commands, go to the user.
        if (forInquiry && inquiryIndex >= WhiteBalanceInquiry)
            ++inquiryFailures[inquiryIndex]; // counted quietly, like a time-out
        else
            reportError(quint8(reply[2]));
        if (forInquiry) {
            inquiryOutstanding = false;
            inquiryTimer.stop();
            // A refused version inquiry settles the matter: the kind stays as it is, and
            // everything is asked again because pan, tilt and focus answers were held back until
            // now.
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
    // Errors within the interval are only counted. After a first message, three silent errors and
    // a fourth past the interval give one message with count 4 and the latest error's text.
    if (t - lastErrorMessage <= ErrorMessageInterval)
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
    // Pan, tilt and focus depend on scales the version answer may change, so their answers are
    // ignored until it is settled (-1) or has been asked for VersionWaitAsks times. Zoom needs no
    // scale.
    const bool decodeMotion = versionAsks >= VersionWaitAsks || versionAsks == -1;
    // Joins the last two of four value nibbles: 90 50 00 00 05 0C FF gives 0x5C, or 92.
    auto twoNibble = [&r]() { return ((quint8(r[4]) << 4) & 0xFF) | (quint8(r[5]) & 0x0F); };
    // Counted from the end, so it fits both the 4-byte and the 7-byte form of an answer.
    auto lastNibble = [&r, n]() { return quint8(r[n - 2]) & 0x0F; };
    switch (index) {
    case PanTiltInquiry: {
        if (n < 11 || !decodeMotion)
            return;
        // The length tells the digits, with three bytes around them: 11 is 4 + 4, 12 is 5 + 4, 13
        // is 5 + 5. Tilt starts right after pan, so a wrong pan count would spoil both.
        panDigits = n >= 12 ? 5 : 4;
        tiltDigits = n >= 13 ? 5 : 4;
        const qint64 pan = fromNibbles(r, 2, panDigits, true);
        const qint64 tilt = fromNibbles(r, 2 + panDigits, tiltDigits, true);
        reportPosition(Pan, double(pan) / panTiltScale, at);
        reportPosition(Tilt, double(tilt) / panTiltScale, at);
        return;
    }
    case ZoomInquiry:
        if (n >= 7)
            reportPosition(Zoom, double(fromNibbles(r, 2, 4)), at);
        return;
    case FocusInquiry:
        if (n >= 7 && decodeMotion)
            reportPosition(Focus, double(fromNibbles(r, 2, 4)) / focusScale, at);
        return;
    case WhiteBalanceInquiry:
        whiteBalanceAnswer(quint8(r[2]), at);
        return;
    case RGainInquiry:
    case BGainInquiry:
        if (n < 7)
            return;
        if (kind == Extended) {
            // Maps the camera's count, with 990 as its middle, to 0..255: 0 gives 0, 990 gives
            // 128, and 1980 gives 256, which is clamped to 255.
            const double v = (double(fromNibbles(r, 2, 4)) - 990.0) * 128.0 / 990.0 + 128.0;
            reportPosition(index + 1, double(std::clamp(std::lround(v), 0L, 255L)), at);
        } else {
            // The channel is the inquiry index plus one, the reverse of channelInquiry.
            reportPosition(index + 1, twoNibble(), at);
        }
        return;
    case SaturationInquiry:
        // Steps of ten from 60: nibble 4 is 100, 14 is 200, and 15 is held at 200 too.
        if (n >= 7)
            reportPosition(Saturation, std::min(quint8(r[5]) & 0x0F, 14) * 10 + 60, at);
        return;
    case IrisInquiry:
    case BrightnessInquiry:
    case ContrastInquiry:
    case GainInquiry:
    case ShutterInquiry:
    case SharpnessInquiry:
        if (n >= 7)
            reportPosition(index + 1, twoNibble(), at);
        return;
    case GainLimitInquiry:
    case HueInquiry:
    case WdrInquiry:
        reportPosition(index + 1, lastNibble(), at);
        return;
    case ExposureInquiry:
        if (kind == Extended) {
            // The extended kind has no single mode byte; iris, gain and shutter each report an
            // automatic flag, kept at index 0, 1 and 2.
            autoFlags[0] = quint8(r[2]) == 0x02;
            applyExposureRule();
        } else {
            switch (quint8(r[2])) {
            case 0x00:
                exposureMode = ExposureMode::Auto;
                break;
            case 0x03:
                exposureMode = ExposureMode::Manual;
                break;
            case 0x0A:
                exposureMode = ExposureMode::ShutterPriority;
                break;
            case 0x0B:
                exposureMode = ExposureMode::IrisPriority;
                break;
            default:
                exposureMode = ExposureMode::Other;
                break;
            }
        }
        return;
    case GainAutoInquiry:
    case ShutterAutoInquiry:
        autoFlags[index == GainAutoInquiry ? 1 : 2] = quint8(r[2]) == 0x02;
        applyExposureRule();
        return;
    case ColorTempInquiry:
        // Outside temperature mode the answer is not taken as the current temperature.
        if (n >= 7 && whiteBalanceMode == WhiteBalanceMode::Temperature)
            reportPosition(ColorTemp, double(fromNibbles(r, 2, 4)), at);
        return;
    case VersionInquiry:
        if (qEnvironmentVariableIsSet("KR_TRACE"))
            emit message(QStringLiteral("version: ") + hex(r));
        // parseVersion reads up to byte 5. A shorter answer ends the asking without a model.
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
        int mode = WhiteBalanceMode::None;
        if (d == 0x00 || d == 0x04)
            mode = WhiteBalanceMode::Auto;
        else if (d == 0x03)
            mode = WhiteBalanceMode::OnePush;
        else if (d == 0x05)
            mode = WhiteBalanceMode::Manual;
        else if (d == 0x0A && kind == Extended)
            mode = WhiteBalanceMode::Temperature;
        rememberWhiteBalanceMode(mode);
        return;
    }
    // The bytes 0x00, 0x03 and 0x05 are not in the preset table, so they give -1 and are read as
    // modes at the end; 0x04 is 5000 K here, though it means automatic for the other kinds.
    const int kelvin = temperatureOfByte(d);
    // While gains stand in for a temperature, a report of manual mode changes nothing, so
    // temperature mode is kept.
    if (d == 0x05 && gainsForTemperature)
        return;
    if (d != lastPresetByte)
        lastPresetByte = -1;
    gainsForTemperature = false;
    if (kelvin > 0) {
        // A preset byte only resolves 100 K. If the camera merely repeats the last one, the known
        // temperature stays rather than being replaced by the rounded value.
        if (!(d == lastPresetByte && whiteBalanceMode == WhiteBalanceMode::Temperature &&
              known[ColorTemp])) {
            rememberWhiteBalanceMode(WhiteBalanceMode::Temperature);
            reportPosition(ColorTemp, kelvin, at);
        }
        return;
    }
    rememberWhiteBalanceMode(d == 0x00   ? WhiteBalanceMode::Auto
                             : d == 0x03 ? WhiteBalanceMode::OnePush
                             : d == 0x05 ? WhiteBalanceMode::Manual
                                         : WhiteBalanceMode::None);
}

void ViscaDriver::applyExposureRule()
{
    // A negative flag has not been answered yet; no mode is derived from a partial set.
    if (autoFlags[0] < 0 || autoFlags[1] < 0 || autoFlags[2] < 0)
        return;
    const bool iris = autoFlags[0];
    const bool gain = autoFlags[1];
    const bool shutter = autoFlags[2];
    if (iris && gain && shutter)
        exposureMode = ExposureMode::Auto;
    else if (iris && gain && !shutter)
        exposureMode = ExposureMode::ShutterPriority;
    else if (!iris && gain && shutter)
        exposureMode = ExposureMode::IrisPriority;
    else if (!iris && !gain && !shutter)
        exposureMode = ExposureMode::Manual;
    else
        exposureMode = ExposureMode::Other;
}

void ViscaDriver::parseVersion(const QByteArray &r)
{
    // Set first, so that the answers refreshAll asks for are decoded and statusTick stops asking
    // for the version.
    versionAsks = -1;
    versionReply = r;
    const int vendor = (quint8(r[2]) << 8) | quint8(r[3]);
    const int model = (quint8(r[4]) << 8) | quint8(r[5]);
    if (vendor == 0x0220 && model == 0x0950) {
        fmkModel = true;
        irisMax = 12;
        gainMax = 20;
        inquiryFailures[GainInquiry] = InquiryFailuresAllowed + 1; // its gain is never asked
    } else {
        fmkModel = false;
        if (vendor == 0x0001) {
            kind = Sony;
            if (const SonyModel *m = findSonyModel(model)) {
                // Counts per degree become counts per driver unit. A Sony model not in the table
                // keeps the scale it had.
                panTiltScale = m->scale / UnitsPerDegree;
                kind = m->kind;
                // Until the first pan/tilt answer shows them, the model tells the digits.
                panDigits = m->panDigits;
                tiltDigits = m->tiltDigits;
            }
            irisMax = 25;
            focusScale = 16;
            gainMax = 17;
            // Values read earlier may rest on the old scale or kind, so they count as unknown; the
            // failure counts are cleared because the kind also changes which bytes are asked.
            for (int ch : {Pan, Tilt, Focus, Iris, ColorTemp})
                known[ch] = false;
            rememberWhiteBalanceMode(WhiteBalanceMode::None);
            std::fill(std::begin(inquiryFailures), std::end(inquiryFailures), 0);
        }
    }
    refreshAll();
    emit identified();
}

void ViscaDriver::refreshAll()
{
    requestLook();
    for (int ch = 0; ch < ChannelCount; ++ch)
        requestPosition(ch);
}

void ViscaDriver::statusTick()
{
    if (lastReply < 0 || now() - lastReply > OfflineAfter)
        setOnline(false);
    // Appended directly, past the failure limit of queueInquiry. At VersionWaitAsks decoding of
    // motion begins without a version, so the positions ignored so far are asked again.
    if (online && versionAsks >= 0 && versionAsks < VersionAsksMax) {
        ++versionAsks;
        pendingInquiries.append(VersionInquiry);
        if (versionAsks == VersionWaitAsks)
            refreshAll();
    }
    // An empty inquiry queue gets a pan request, so that replies keep coming for the offline test
    // above and a returning camera is noticed. Otherwise pump revives a queue that stalled while
    // the line was not ready.
    if (pendingInquiries.isEmpty() && !inquiryOutstanding)
        requestPosition(Pan);
    else
        pump();
}

} // namespace kr
