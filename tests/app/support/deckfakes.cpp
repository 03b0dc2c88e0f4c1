#include "support/deckfakes.h"

#include "app/devicefactories.h"
#include "deck/model.h"

#include <QSettings>

namespace kr::test {

void FakeDeck::press(const QList<int> &keys)
{
    const deck::ModelInfo &model = deck::modelInfo(info().model);
    // The + reports its keys after a longer header than its table's key offset says.
    const int offset = model.kind == deck::plus ? 4 : model.keyOffset;
    QByteArray report(offset + model.keyCount + model.touchKeyCount, '\0');
    report[0] = 0x01;
    for (int key : keys)
        report[offset + key] = 0x01;
    emit inputReport(report);
}

void FakeDeck::turn(const QList<int> &ticks)
{
    QByteArray report(9, '\0');
    report[0] = 0x01;
    report[1] = 0x03;
    report[4] = 0x01;
    for (int i = 0; i < ticks.size() && i < 4; ++i)
        report[5 + i] = char(qint8(ticks.at(i)));
    emit inputReport(report);
}

std::unique_ptr<deck::Device> FakeDeckBackend::createDevice(const deck::DeviceInfo &info)
{
    auto device = std::make_unique<FakeDeck>(info);
    made << device.get();
    return device;
}

void FakeDeckBackend::plug(const QList<deck::DeviceInfo> &decks)
{
    const int before = int(made.size());
    emit devicesEnumerated(decks, false);
    for (int i = before; i < made.size(); ++i)
        if (made.at(i))
            emit made.at(i)->opened();
}

FakeDeck *FakeDeckBackend::deck(const QString &path) const
{
    for (auto it = made.crbegin(); it != made.crend(); ++it)
        if (*it && (*it)->info().path == path)
            return *it;
    return nullptr;
}

deck::DeviceInfo deckInfo(deck::ModelKind model, const QString &path)
{
    for (const deck::KnownProduct &p : deck::knownProducts())
        if (p.model == model)
            return {path, deck::elgatoVendorId, p.productId, model, p.name};
    return {};
}

DeckPlug::DeckPlug()
{
    QSettings().setValue(QStringLiteral("streamDeck"), QByteArray(R"({"enabled":true})"));
    testing::setDeckBackendFactory([this] {
        auto made = std::make_unique<FakeDeckBackend>();
        backend = made.get();
        return made;
    });
}

DeckPlug::~DeckPlug()
{
    // Windows built later still get a backend that finds nothing, never the real one.
    testing::setDeckBackendFactory([] { return std::make_unique<FakeDeckBackend>(); });
}

FakeDeck *DeckPlug::plug(deck::ModelKind model, const QString &path)
{
    QList<deck::DeviceInfo> decks;
    for (FakeDeck *deck : backend->made)
        if (deck && deck->closes.isEmpty() && deck->info().path != path)
            decks << deck->info();
    decks << deckInfo(model, path);
    backend->plug(decks);
    return backend->deck(path);
}

} // namespace kr::test
