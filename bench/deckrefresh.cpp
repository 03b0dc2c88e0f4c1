// Cost of one controller refresh of a deck, which runs every 100 ms for every open deck:
// the looks are asked for every key, only those that changed are drawn and sent.
#include "deck/controller.h"
#include "deck/reports.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace kr::deck;

namespace {

// Accepts what the controller sends and drops it, so the timings contain no device traffic.
// DoNotOptimize keeps the image arguments from being optimised away.
class NullDevice : public Device
{
public:
    using Device::Device;
    void open() override {}
    void setBrightness(int) override {}
    void setKeyImage(int, QByteArray image) override { benchmark::DoNotOptimize(image); }
    void setScreenImage(QByteArray image, QRect) override { benchmark::DoNotOptimize(image); }
    void close(bool) override {}
};

// Hands out NullDevices and remembers the latest one, so that the benchmark can emit its signals.
// The caller owns the device; last is a plain pointer that is valid only as long as that owner
// keeps it.
class NullBackend : public Backend
{
public:
    void start() override {}
    void stop() override {}
    std::unique_ptr<Device> createDevice(const DeviceInfo &info) override
    {
        auto device = std::make_unique<NullDevice>(info);
        last = device.get();
        return device;
    }
    Device *last = nullptr;
};

// One open deck of a model, with looks as busy as a show's.
struct Rig
{
    // Builds the controller, gives it settings and then plays the part of the hardware: a deck is
    // reported, and its device says it has opened. The keyLook callback captures this, so a Rig
    // must stay where it was built.
    explicit Rig(ModelKind kind)
    {
        auto owned = std::make_unique<NullBackend>();
        backend = owned.get();
        Callbacks callbacks;
        callbacks.keyLook = [this](const QString &action) {
            KeyLook look;
            look.caption = QStringLiteral("PRESET");
            // Just the action named by changing follows title; other keys show their action name
            // and stay the same between refreshes.
            look.title = action == changing ? title : action;
            look.subtitle = QStringLiteral("Wide to close");
            look.accent = QColor(43, 209, 190);
            look.icon = KeyIcon::up;
            return look;
        };
        callbacks.onKey = [](const QString &, bool) {};
        callbacks.dialLook = [](const QString &action) {
            return DialLook{action, QStringLiteral("1234"), QColor(253, 214, 99)};
        };
        callbacks.onDial = [](const QString &, int) {};
        callbacks.screenLook = [] {
            return ScreenLook{QStringLiteral("Running"), QStringLiteral("0:42"),
                              QStringLiteral("Preset 3 - Wide to close"), true};
        };
        // The controller takes over the backend; the plain pointer kept above still reaches it.
        controller = std::make_unique<Controller>(std::move(owned), callbacks);

        model = &modelInfo(kind);
        Settings settings;
        settings.enabled = true;
        Layout layout = defaultLayout(kind);
        if (layout.pages.size() < 2) {
            // Two pages with a page key in the last place, so the page can change.
            layout.pages.first().last() = QStringLiteral("pageNext");
            QStringList second = layout.pages.first();
            // The last place is left out of the reversal, so the page key is in the same spot on
            // both pages: A B C pageNext becomes C B A pageNext.
            std::reverse(second.begin(), second.end() - 1);
            layout.pages.append(second);
        }
        settings.layouts.insert(kind, layout);
        controller->applySettings(settings);
        // The result is dereferenced at once, so kind needs an entry in knownProducts.
        const KnownProduct product = *std::find_if(
            knownProducts().begin(), knownProducts().end(),
            [kind](const KnownProduct &p) { return p.model == kind; });
        // The device has to be created during this emit, because the next statement already uses
        // last.
        emit backend->devicesEnumerated(
            {DeviceInfo{"/dev/hidraw0", elgatoVendorId, product.productId, kind, product.name}},
            false);
        emit backend->last->opened();
        // Chosen from the first page, which is the one the title change is meant to show on.
        changing = layout.pages.first().first();
    }

    // Builds an input report with one key down, or none for -1. Key bytes start at keyOffset, and
    // the touch points follow the regular keys, so with 8 keys index 9 is the second touch point.
    QByteArray keyReport(int key) const
    {
        QByteArray report(model->keyOffset + model->keyCount + model->touchKeyCount, '\0');
        report[0] = 0x01;
        if (key >= 0)
            report[model->keyOffset + key] = 0x01;
        return report;
    }

    NullBackend *backend = nullptr;
    std::unique_ptr<Controller> controller;
    const ModelInfo *model = nullptr;
    QString changing;
    QString title = QStringLiteral("A");
};

// The base cost of a refresh: looks are asked for and compared, while the title stays the same
// throughout.
void nothingChanged(benchmark::State &state)
{
    Rig rig(ModelKind(state.range(0)));
    for (auto _ : state)
        rig.controller->renderAll();
    state.SetLabel(rig.model->id.toStdString());
}
BENCHMARK(nothingChanged)->Arg(xl)->Arg(neo)->Unit(benchmark::kMicrosecond);

void oneKeyChanged(benchmark::State &state)
{
    Rig rig(ModelKind(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        // The title differs from the previous pass each time after the first: A, B, A and so on.
        // The first pass sets the "A" that the Rig starts with.
        rig.title = (++n % 2) ? QStringLiteral("A") : QStringLiteral("B");
        rig.controller->renderAll();
    }
    state.SetLabel(rig.model->id.toStdString());
}
BENCHMARK(oneKeyChanged)->Arg(xl)->Arg(neo)->Unit(benchmark::kMicrosecond);

// A press of the page key (the Neo's second touch point) turns the page and draws it;
// the release is not timed.
void pageChange(benchmark::State &state)
{
    Rig rig(ModelKind(state.range(0)));
    // Indexes count from 0, so on a deck with 32 keys and no touch points the page key is 31.
    const int key = rig.model->touchKeyCount > 0 ? rig.model->keyCount + 1
                                                 : rig.model->keyCount - 1;
    const QByteArray press = rig.keyReport(key);
    const QByteArray release = rig.keyReport(-1);
    Device *device = rig.backend->last;
    for (auto _ : state) {
        // The controller's work is timed through this signal. The release has to follow before the
        // next press, so that each pass is a new press; the timer is paused for it.
        emit device->inputReport(press);
        state.PauseTiming();
        emit device->inputReport(release);
        state.ResumeTiming();
    }
    state.SetLabel(rig.model->id.toStdString());
}
BENCHMARK(pageChange)->Arg(xl)->Arg(neo)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the application object, which picks its platform when it is built; a value set
    // by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
