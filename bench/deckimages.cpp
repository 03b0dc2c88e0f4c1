// Cost of the Stream Deck pictures: every key is rendered ten times a second, and changed
// pictures are encoded for the device.
#include "deck/encode.h"
#include "deck/render.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace kr::deck;

namespace {

// A look with caption, title, subtitle, accent and icon all set, so that a rendering has each of
// these parts to draw.
KeyLook busyLook()
{
    KeyLook look;
    look.caption = "PRESET";
    look.title = "Go to start";
    look.subtitle = "3/12";
    look.accent = QColor(43, 209, 190);
    look.icon = KeyIcon::up;
    return look;
}

void renderKeyAt(benchmark::State &state)
{
    const KeyLook look = busyLook();
    const int size = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderKey(look, size));
}
// The argument is the size passed to renderKey.
BENCHMARK(renderKeyAt)->Arg(72)->Arg(96)->Arg(120);

// One refresh of a full XL page, as the controller does it every 100 ms.
void renderXlPage(benchmark::State &state)
{
    KeyLook look = busyLook();
    for (auto _ : state) {
        for (int key = 0; key < 32; ++key) {
            // A new subtitle per key makes the 32 pictures of a page differ.
            look.subtitle = QString::number(key);
            benchmark::DoNotOptimize(renderKey(look, 96));
        }
    }
}
BENCHMARK(renderXlPage)->Unit(benchmark::kMillisecond);

// Rendering happens once before the loop, so the time covers encoding alone. The label shows the
// model's id instead of a bare number.
void encodeKey(benchmark::State &state)
{
    const ModelInfo &model = modelInfo(ModelKind(state.range(0)));
    const QImage image = renderKey(busyLook(), model.keyImageSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeKeyImage(model, image));
    state.SetLabel(model.id.toStdString());
}
// The numbers are cast to ModelKind, so they must stay valid values of it.
BENCHMARK(encodeKey)->DenseRange(0, 4);

// Unlike encodeKey, this times drawing and encoding together, as both are inside the loop.
void plusStrip(benchmark::State &state)
{
    const ModelInfo &model = modelInfo(plus);
    QList<DialLook> dials;
    for (const char *name : {"Pan", "Tilt", "Zoom", "Focus"})
        dials.append(DialLook{name, "1234", QColor(253, 214, 99)});
    const ScreenLook screen{"Running", "0:42", "Preset 3 - Wide to close", true};
    for (auto _ : state) {
        const QImage image = renderDialStrip(dials, screen, model.screenSize);
        benchmark::DoNotOptimize(encodeScreenImage(model, image));
    }
}
BENCHMARK(plusStrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Lets the benchmark run without a display, while a platform chosen by the caller is kept. It
    // must be set before the application object is built, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
