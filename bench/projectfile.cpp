// Save, load, history record and difference of a large project: 8 cameras, 100 presets of
// 8 tracks with 20 keys each. Record and difference run on the GUI thread after every
// edit, save and load on the user's commands.
#include "model/history.h"
#include "model/historydiff.h"
#include "model/project.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

kr::Project largeProject()
{
    kr::Project p;
    for (int c = 0; c < 8; ++c) {
        kr::CameraConfig cam = kr::CameraConfig::defaults(c % 5);
        cam.id = QStringLiteral("camera-%1").arg(c);
        cam.name = QStringLiteral("Camera %1").arg(c + 1);
        for (int q = 1; q <= 10; ++q)
            cam.setQuickPosition(
                {q, QStringLiteral("Q%1").arg(q), q * 10.0, q * 5.0, q * 100.0, 50});
        p.cameras.append(cam);
    }
    for (int s = 0; s < 100; ++s) {
        kr::Preset preset;
        preset.id = QStringLiteral("preset-%1").arg(s);
        preset.name = QStringLiteral("Preset %1").arg(s + 1);
        for (int c = 0; c < 8; ++c) {
            kr::Track t;
            t.cameraId = p.cameras[c].id;
            t.enabled = kr::defaultChannels();
            for (int k = 0; k < 20; ++k) {
                kr::Key key;
                key.t = k * 1.5;
                for (int ch = 0; ch < kr::ChannelCount; ++ch)
                    key.value[ch] = (k * 37 + ch * 11 + s) % 97;
                key.smooth = k > 0 && k < 19 && k % 3 == 0;
                t.insertKey(key);
            }
            t.automation[kr::Iris] = {{0, 5}, {3, 6}, {9, 7}};
            t.updateSmoothHandles();
            preset.tracks.append(t);
        }
        p.presets.append(preset);
    }
    return p;
}

const kr::Project &large()
{
    static const kr::Project p = largeProject();
    return p;
}

void saveLarge(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.korvestra");
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(large().save(path, &error, QJsonValue()));
    state.counters["bytes"] = double(QFileInfo(path).size());
}

void loadLarge(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.korvestra");
    QString error;
    large().save(path, &error, QJsonValue());
    for (auto _ : state) {
        kr::Project p;
        benchmark::DoNotOptimize(kr::Project::load(path, &p, &error, nullptr));
    }
}

void toJsonLarge(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(large().toJson());
}

// One key's value moved, as a drag on the timeline commits it.
kr::Project edited(const kr::Project &p, int n)
{
    kr::Project e = p;
    e.presets[50].tracks[3].keys[7].value[kr::Pan] = 1000 + n;
    return e;
}

void recordSmallEdit(benchmark::State &state)
{
    kr::History h;
    h.reset(large());
    int n = 0;
    for (auto _ : state) {
        const kr::Project next = edited(large(), ++n);
        benchmark::DoNotOptimize(h.record(next));
    }
}

void recordUnchanged(benchmark::State &state)
{
    kr::History h;
    h.reset(large());
    const kr::Project same = largeProject(); // equal, but sharing nothing
    for (auto _ : state)
        benchmark::DoNotOptimize(h.record(same));
}

void diffSmallEdit(benchmark::State &state)
{
    const kr::Project after = edited(large(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(kr::diffProjects(large(), after));
}

void diffUnshared(benchmark::State &state)
{
    kr::Project after = largeProject();
    after.presets[50].tracks[3].keys[7].value[kr::Pan] = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(kr::diffProjects(large(), after));
}

void storedHistory(benchmark::State &state)
{
    kr::History h;
    h.reset(large());
    for (int n = 1; n <= 3; ++n)
        h.record(edited(large(), n));
    for (auto _ : state)
        benchmark::DoNotOptimize(h.toJson());
}

} // namespace

BENCHMARK(saveLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(loadLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(toJsonLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(recordSmallEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(diffSmallEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(diffUnshared)->Unit(benchmark::kMicrosecond);
BENCHMARK(storedHistory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
