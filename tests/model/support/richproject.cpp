/*
 * Builds one fixed project for tests and turns projects into compact JSON text. Cameras are made
 * first, one per protocol number, because the tracks of the presets point to them by id. Each
 * track then gets its keys before its curves, since the segments between keys exist only once the
 * keys do. Nothing is random or read from outside, so two calls give projects with the same text.
 */
#include "support/richproject.h"

#include "model/jsonwriter.h"
#include "model/projectfile.h"

namespace kr::testing {

// Each pair writes one slot of the value array, so a channel listed twice keeps its last value.
// The channel number is used as an index without a check.
Key makeKey(double t, std::initializer_list<std::pair<int, double>> values, bool smooth)
{
    Key key;
    key.t = t;
    for (const auto &[channel, value] : values)
        key.value[channel] = value;
    key.smooth = smooth;
    return key;
}

QByteArray fileText(const Project &project)
{
    JsonWriter out(JsonWriter::Compact);
    writeProject(out, project);
    return out.take();
}

Project richProject()
{
    Project p;
    for (int protocol = 0; protocol <= 4; ++protocol) {
        CameraConfig cam = CameraConfig::defaults(protocol);
        // The defaults carry a fresh random id on each call, so it must be overwritten for
        // repeatable text.
        cam.id = QStringLiteral("cam-%1").arg(protocol);
        cam.name = QStringLiteral("Camera %1").arg(protocol);
        if (protocol != Protocol::Simulator)
            cam.host = QStringLiteral("10.0.0.%1").arg(10 + protocol);
        // Port and address leave their defaults on the TCP camera only: 5679 instead of 5678, and
        // 3 instead of 1.
        cam.port = protocol == Protocol::ViscaTcp ? 5679 : cam.port;
        cam.address = protocol == Protocol::ViscaTcp ? 3 : 1;
        cam.mac = QStringLiteral("00:11:22:33:44:%1").arg(protocol, 2, 10, QLatin1Char('0'));
        cam.model = QStringLiteral("Model %1").arg(protocol);
        cam.firmware = QStringLiteral("1.%1").arg(protocol);
        // Each reverse flag is set on a different camera, so a mix-up between the three would
        // show.
        cam.reversePan = protocol == 0;
        cam.reverseTilt = protocol == 1;
        cam.reverseZoom = protocol == 4;
        p.cameras.append(cam);
    }

    // A measured pan table with a start delay and an inverted tilt, as a calibration leaves them.
    CameraConfig &visca = p.cameras[0];
    // This replaces the whole calibration, so it has to come before the measured flag and the
    // delay. Five steps from 10.5 to 700.25 grow by about 2.86 each: 10.5, 30, 85.7, 245, 700.25.
    visca.calibration[Pan] = ChannelCalibration::geometric(2, 5, 10.5, 700.25);
    visca.calibration[Pan].measured = true;
    visca.calibration[Pan].delay = 0.125;
    visca.calibration[Tilt].measured = true;
    visca.calibration[Tilt].inverted = true;
    visca.calibration[Tilt].byPosition = 321.5;
    visca.calibration[Iris].speeds = {1.5, 3};
    visca.calibration[Gain].speeds = {2, 4, 8};
    // Only one end of each range is changed; the other keeps its default.
    visca.rangeMin[Pan] = -2000;
    visca.rangeMax[Zoom] = 12000.5;
    visca.unsupported[Focus] = true;
    visca.unsupported[Wdr] = true;
    visca.setQuickPosition({1, QStringLiteral("Wide"), -100.5, 20, 0, 300});
    visca.setQuickPosition({7, QStringLiteral("Desk"), 250, -30.25, 8000, std::nan("")});
    visca.setQuickPosition({40, QStringLiteral("Door — 入口"), 1, 2, 3, 4});
    p.cameras[4].setQuickPosition({3, QString(), 0, 0, 0, std::nan("")});

    Preset a;
    a.id = QStringLiteral("preset-a");
    a.name = QStringLiteral("Opening");
    a.finalSettle = true;
    {
        Track t;
        t.cameraId = visca.id;
        t.setChannelEnabled(Focus, true);
        t.setChannelEnabled(Iris, true);
        t.setChannelEnabled(ColorTemp, true);
        t.exposureMode = ExposureMode::IrisPriority;
        t.whiteBalanceMode = WhiteBalanceMode::Temperature;
        t.insertKey(makeKey(
            0, {{Pan, -500}, {Tilt, 0}, {Zoom, 0}, {Focus, 100}, {Iris, 6}, {ColorTemp, 5600}}));
        t.insertKey(makeKey(2.5, {{Pan, 0}, {Tilt, 100}, {Zoom, 4000}, {Iris, 7}}, true));
        t.insertKey(
            makeKey(4, {{Pan, 800}, {Tilt, 50}, {Zoom, 9000}, {Iris, 8}, {ColorTemp, 4300}}));
        t.insertKey(makeKey(6.75, {{Pan, 800}, {Tilt, 50}, {Zoom, 9000}}));
        // Four keys give three segments, so 0 and 2 are the first and the last. The y values -0.5
        // and 1.5 lie outside 0 to 1 and make the zoom overshoot.
        t.segments[0].curve[Zoom] = {0.1, -0.5, 0.9, 1.5};
        t.segments[2].curve.fill(Curve{0, 0, 1, 1});
        t.automation[Iris] = {{0.5, 6}, {1.25, 6.5}, {3, 7.75}};
        t.automation[Saturation] = {{0, 100}, {6, 120}};
        // Runs after the keys, the smooth flag and the curves are in place, because the handles
        // depend on them.
        t.updateSmoothHandles();
        a.tracks.append(t);
    }
    {
        Track t;
        t.cameraId = p.cameras[3].id;
        t.exposureMode = ExposureMode::Manual;
        t.whiteBalanceMode = WhiteBalanceMode::Manual;
        t.setChannelEnabled(RGain, true);
        t.setChannelEnabled(Gain, true);
        t.insertKey(makeKey(0, {{Pan, 0}, {Tilt, 0}, {Zoom, 100}, {RGain, 120}, {Gain, 3}}));
        t.insertKey(makeKey(3, {{Pan, 300}, {Tilt, -100}, {Zoom, 900}, {RGain, 140}, {Gain, 6}}));
        a.tracks.append(t);
    }
    p.presets.append(a);

    Preset b;
    b.id = QStringLiteral("preset-b");
    b.name = QStringLiteral("プリセット 2");
    b.finalSettle = false;
    {
        Track t;
        t.cameraId = p.cameras[2].id;
        t.exposureMode = ExposureMode::ShutterPriority;
        t.whiteBalanceMode = WhiteBalanceMode::OnePush;
        t.setChannelEnabled(Brightness, true);
        t.setChannelEnabled(Contrast, true);
        t.insertKey(
            makeKey(1, {{Pan, 10}, {Tilt, 20}, {Zoom, 30}, {Brightness, 100}, {Contrast, 14}}));
        b.tracks.append(t);
    }
    {
        Track t; // a camera without keys
        t.cameraId = p.cameras[1].id;
        t.enabled.fill(false);
        t.whiteBalanceMode = WhiteBalanceMode::Auto;
        t.exposureMode = ExposureMode::Auto;
        b.tracks.append(t);
    }
    p.presets.append(b);

    // Has an id but neither name nor tracks, to cover the empty case.
    Preset empty;
    empty.id = QStringLiteral("preset-c");
    p.presets.append(empty);
    return p;
}

} // namespace kr::testing
