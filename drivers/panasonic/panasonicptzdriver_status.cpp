/*
 * Turns the text of a status page into driver state in two passes. identify notes the model and
 * the keys the page holds; parseStatus then reads the values and reports them by channel. identify
 * has to come first, because parseStatus uses the presence of keys to choose between two lines
 * that give the same quantity. Values that a queued command is about to change are skipped, so an
 * old page does not undo a new setting.
 */
#include "drivers/panasonic/panasonicptzdriver.h"

#include "drivers/panasonic/panasonicptzcodes.h"
#include "model/bilingual.h"
#include "model/project.h"

#include <algorithm>
#include <cmath>

// The PTZ driver's reading of the status page: what the camera is, and its current values.
namespace kr {

using namespace panasonic;

// Builds the model and the key set anew from one page, so nothing of an earlier camera remains. A
// key is the text before the last colon: "OSJ:03:1" gives "OSJ:03".
void PanasonicPtzDriver::identify(const QByteArray &body)
{
    model.clear();
    statusKeys.clear();
    for (const QByteArray &raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("OID:")) {
            model = QString::fromLatin1(line.mid(4));
        } else if (line.startsWith("OSI:20:")) {
            // This value may be followed by a further colon and field, which the last-colon rule
            // below would make part of the key.
            statusKeys.insert(QStringLiteral("OSI:20"));
        } else if (line.indexOf(':') >= 1) {
            statusKeys.insert(QString::fromLatin1(line.left(line.lastIndexOf(':'))));
        }
    }
    statusRead = true;
    // The session paces by its own copy of the spacing, so both must change together.
    spacing = hasShutterCodeSet() ? PtzFastSpacing : PtzSpacing;
    session.spacing = spacing;
    // A query in refusedUntilOpen stays off however often identify runs.
    ptvWorks = hasShutterCodeSet() && !refusedUntilOpen.contains(PositionQuery);
    lpiWorks = !refusedUntilOpen.contains(LensQuery);
    // -1 stands for no shutter state read yet; the exposure mode below then never comes out as
    // ShutterPriority.
    shutterState = -1;
    gainMax = int(maximum(Gain));
    if (model == QLatin1String("AW-UE4"))
        emit message(bilingual("%1 is an AW-UE4, which cuts out its picture. Choose \"Panasonic "
                               "HTTP (AW-UE4)\" in the camera settings",
                               "%1 は映像を切り出す AW-UE4 です。カメラ設定で「Panasonic HTTP"
                               "（AW-UE4）」を選んでください")
                         .arg(config.name));
}

// Reads each line on its own, but gathers what depends on several lines (exposure mode, white
// balance, colour temperature) and settles it after the loop, so the order of lines on the page
// does not matter.
void PanasonicPtzDriver::parseStatus(const QByteArray &body)
{
    // Values carry the time the page was requested, not the time it is read.
    const double at = session.sendTime;
    // The exposure mode comes from these settings together. If one still waits, the page would mix
    // old and new, so the whole group is left alone.
    const bool exposurePending = cameraCommandWaits("ORS") || cameraCommandWaits("OGU") ||
                                 cameraCommandWaits("OSJ:03") || cameraCommandWaits("OSH");
    const bool full = hasFullSet();
    const bool codes = hasShutterCodeSet();
    const bool studio = isStudioModel();
    // w = -1 and t = 0 mean that the page gave no such value; nothing is then reported from them.
    int w = -1;
    int t = 0;

    for (const QByteArray &raw : body.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line == "p0") {
            session.sayOnce(PanasonicSession::StandbyTopic,
                            bilingual("%1 is in standby. Switch it on to use it",
                                      "%1 はスタンバイ中です。使うには電源を入れてください")
                                .arg(config.name));
            continue;
        }
        if (line == "sWZ1") {
            session.sayOnce(
                PanasonicSession::ZoomSpeedTopic,
                bilingual("%1: \"Speed With Zoom Pos.\" is on. It makes pan and tilt slower the "
                          "further the camera zooms in, and the moves do not come out as planned. "
                          "Switch it off in the menu of the camera",
                          "%1：「Speed With Zoom Pos.」がオンです。ズームインするほどパンと"
                          "チルトが遅くなり、動きが計画どおりになりません。カメラのメニューで"
                          "オフにしてください")
                    .arg(config.name));
            continue;
        }
        // Cuts a trailing field: "OSI:20:00C80:0" becomes "OSI:20:00C80". Otherwise the split at
        // the last colon would take the 0 as the value. The search starts at 8, past the prefix of
        // seven characters.
        if (line.startsWith("OSI:20:")) {
            const qsizetype extra = line.indexOf(':', 8);
            if (extra >= 0)
                line.truncate(extra);
        }
        const qsizetype colon = line.lastIndexOf(':');
        if (colon < 0)
            continue;
        const QByteArray keyBytes = line.left(colon);
        int n = 0;
        // A value out of range is no value: it must not reach the arithmetic below.
        if (!readPanasonicHex(line.mid(colon + 1), &n))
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
            // 0x80 means that the camera controls the gain, and manualGain keeps its last value.
            // Other codes are offset by 8: 0x14 (20) gives a gain of 12.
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
            // OSJ:06 reports the same channel, so OSH yields to it, and shutterState then comes
            // from OSJ:03 alone.
            if (hasStatusKey("OSJ:06"))
                continue;
            // Translates the OSH code into the numbers OSJ:03 uses, as the exposure mode below
            // tests only those.
            if (!exposurePending)
                shutterState = n == 0 ? 0 : n == 11 ? 2 : n == 12 ? 3 : 1;
            // Codes 2 and 4 are looked up as 3. The reported value is the index in the table; a
            // code outside its eight entries reports nothing.
            const int code = (n == 2 || n == 4) ? 3 : n;
            const int *end = classicShutterCodes + 8;
            const int *found = std::find(classicShutterCodes, end, code);
            if (found != end)
                report(Shutter, double(found - classicShutterCodes), at);
        } else if (key == QLatin1String("OSJ:06")) {
            if (full) {
                // indexOf gives -1 for a missing code, so the maximum is the index from the list
                // that has it, and -1 only when neither does.
                const QString code = QString::fromLatin1(panasonicHex(n, 4));
                const int i = int(std::max(panasonicShutterCodes(true).indexOf(code),
                                           panasonicShutterCodes(false).indexOf(code)));
                if (i >= 0)
                    report(Shutter, i, at);
            } else {
                // Counts the denominators up to n; one less is the index of the last that fits in
                // an ascending table. A value below them all gives 0.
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
            // Used only without OSI:20, which would otherwise compete for t. Outside the studio
            // models n = 8 gives 3200; for those the clamp keeps the index within the table.
            if (!hasStatusKey("OSI:20"))
                t = studio ? panasonicStudioColourTemps().at(std::clamp(n, 0, 119))
                           : 2400 + 100 * n;
        } else if (key == QLatin1String("OSG:39") || key == QLatin1String("OSG:3A") ||
                   ((key == QLatin1String("ORI") || key == QLatin1String("OBI")) &&
                    !hasStatusKey("OSG:39"))) {
            // Both scales are centred on 128: an offset of minus the full range gives 0, none
            // gives 128, plus the full range gives 255. The factors differ because there are 128
            // steps below the centre and 127 above.
            const bool osg = key.startsWith(QLatin1String("OSG"));
            const int e = osg ? n - 2048 : n - 150;
            const double v = (e < 0 ? 128.0 : 127.0) * e / colourGainRange() + 128;
            const double g = clampHighFirst(double(std::lround(v)), 0.0, 255.0);
            const bool red = key == QLatin1String("OSG:39") || key == QLatin1String("ORI");
            report(red ? RGain : BGain, g, at);
        } else if (key == QLatin1String("OCG")) {
            // Codes 3 to 13 become 50 to 150 in tens, so 8 gives 100.
            if (full)
                report(Saturation, (clampHighFirst(n, 3, 13) + 2) * 10, at);
        } else if (key == QLatin1String("OSD:B0")) {
            // The first form is offset by 28; the other has seven steps, 0 to 6, for 70 to 130.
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
            // Code 97 is the low end, so 128 gives 31, the middle of 0 to 62.
            report(Hue, clampHighFirst(n - 97, 0, 62), at);
        } else if (key == QLatin1String("ODT")) {
            report(Sharpness, clampHighFirst(double(n), 0.0, maximum(Sharpness)), at);
        } else if (key == QLatin1String("OSE:33")) {
            report(Wdr, clampHighFirst(double(n), 0.0, maximum(Wdr)), at);
        }
    }

    // Needs both keys; without them the last known mode stays.
    if (!exposurePending && hasStatusKey("ORS") && hasStatusKey("OGU")) {
        // With automatic gain, a manual iris decides first, then shutter state 1 or 2. With manual
        // gain, only a manual iris makes the mode Manual; an automatic one has no mode of its own
        // and becomes Other.
        if (gainControlOn)
            exposureMode = !autoIris ? ExposureMode::IrisPriority
                           : (shutterState == 1 || shutterState == 2) ? ExposureMode::ShutterPriority
                                                                      : ExposureMode::Auto;
        else
            exposureMode = autoIris ? ExposureMode::Other : ExposureMode::Manual;
    }

    if (w >= 0) {
        int mode = WhiteBalanceMode::Auto;
        // On these models OAW value 3 is an automatic mode; on the others it counts as manual,
        // like 1 and 2.
        const bool autoOnThree = model.contains(QLatin1String("HE40")) ||
                                 model.contains(QLatin1String("UE70")) ||
                                 model.contains(QLatin1String("HE42"));
        if (w == 1 || w == 2 || (w == 3 && !autoOnThree)) {
            // The same values stand for a one-push measurement while one is pending.
            mode = onePushPending ? WhiteBalanceMode::OnePush : WhiteBalanceMode::Manual;
        } else if (w == 3) {
            mode = WhiteBalanceMode::Auto;
        } else {
            onePushPending = false;
            mode = (w == 4 || w == 5 || w == 9) ? WhiteBalanceMode::Temperature
                                                : WhiteBalanceMode::Auto;
        }
        if (mode != whiteBalanceMode)
            rememberWhiteBalanceMode(mode);
        // Modes 4 and 5 have fixed temperatures; 9 needs the t read above. A temperature still
        // queued is newer than this page, so nothing is reported then.
        if (mode == WhiteBalanceMode::Temperature && !cameraCommandWaits("OSI:20:") && !cameraCommandWaits("OSD:B1:")) {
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
