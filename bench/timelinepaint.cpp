// Cost of the timeline's painting: while a preset runs the playhead moves at every 30 ms tick,
// which repaints only the ruler and the playhead's strips; any edit repaints it all.
#include "model/project.h"
#include "ui/theme.h"
#include "widgets/timelinewidget.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace kr;

namespace {

// Four cameras with six keys each, two look channels with values, at a show's window size.
Project showProject()
{
    Project project;
    Preset preset;
    preset.id = QStringLiteral("show");
    preset.name = QStringLiteral("Opening");
    for (int c = 0; c < 4; ++c) {
        CameraConfig camera = CameraConfig::defaults(Protocol::Simulator);
        camera.id = QStringLiteral("cam%1").arg(c + 1);
        camera.name = QStringLiteral("Camera %1").arg(c + 1);
        project.cameras.append(camera);
        Track track;
        track.cameraId = camera.id;
        track.setChannelEnabled(Focus, true);
        track.setChannelEnabled(Brightness, true);
        for (int k = 0; k < 6; ++k) {
            Key key;
            key.t = 1.6 * k;
            key.value[Pan] = 300.0 * ((k + c) % 3);
            key.value[Tilt] = 40.0 * (k % 2);
            key.value[Zoom] = 2000.0 * k;
            key.value[Focus] = 1000.0 + 500.0 * k;
            key.value[Brightness] = 5.0 + (k % 3);
            track.insertKey(key);
        }
        track.updateSmoothHandles();
        preset.tracks.append(track);
    }
    project.presets.append(preset);
    return project;
}

// The timeline is given a pointer to project, so project is declared first: it is built before the
// widget and destroyed after it.
struct Shown
{
    Project project = showProject();
    TimelineWidget timeline;

    Shown()
    {
        timeline.resize(1400, 640);
        timeline.setProject(&project, 0);
        timeline.show();
        // Handles the events that showing the widget has queued, so that they do not count in the
        // first timed iteration.
        QCoreApplication::processEvents();
    }
};

void playheadTick(benchmark::State &state)
{
    Shown shown;
    double t = 0;
    for (auto _ : state) {
        // About 300 steps of 0.03 s lead from 0 to 9, a little past the last key at 8.0, then the
        // playhead jumps back to the start.
        t = t < 9 ? t + 0.03 : 0;
        shown.timeline.setPlayhead(t);
        // Repaints wait in the event queue, so without this the loop would time little more than
        // the setter.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(playheadTick)->Unit(benchmark::kMillisecond);

void wholeRepaint(benchmark::State &state)
{
    Shown shown;
    shown.timeline.setPlayhead(4.3);
    for (auto _ : state) {
        // update() only asks for a paint, and Qt merges requests that are still waiting; handling
        // the events in each iteration gives one paint per request.
        shown.timeline.update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(wholeRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QApplication reads this variable when it is constructed, so it must be set before; a
    // platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyTheme(&app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
