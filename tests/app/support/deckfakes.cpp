/*
 * Stands in for deck hardware: the test plays the part of the USB side and the fakes record what
 * the window sends back. DeckPlug installs a factory, the window built next takes its backend from
 * it, and plug() then announces decks to that window. A window must therefore exist before plug()
 * is called, since backend is null until the factory has run.
 */
#include "support/deckfakes.h"

#include "app/devicefactories.h"
#include "deck/model.h"
// Header only: the deck tests' report builders, not their library.
#include "tests/deck/support/inputreports.h"

#include <QSettings>

namespace kr::test {

void FakeDeck::press(const QList<int> &keys)
{
    emit inputReport(deck::test::keyReport(deck::modelInfo(info().model), keys));
}

void FakeDeck::turn(const QList<int> &ticks)
{
    emit inputReport(deck::test::dialTurnReport(ticks));
}

std::unique_ptr<deck::Device> FakeDeckBackend::createDevice(const deck::DeviceInfo &info)
{
    auto device = std::make_unique<FakeDeck>(info);
    // The caller owns the deck; this list only watches it, so an entry turns null once the deck is
    // deleted.
    made << device.get();
    return device;
}

void FakeDeckBackend::plug(const QList<deck::DeviceInfo> &decks)
{
    // Whoever handles devicesEnumerated calls createDevice(), which appends to made. With two
    // decks made before and one new, only index 2 reports opened.
    const int before = int(made.size());
    emit devicesEnumerated(decks, false);
    for (int i = before; i < made.size(); ++i)
        if (made.at(i))
            emit made.at(i)->opened();
}

FakeDeck *FakeDeckBackend::deck(const QString &path) const
{
    // Searched from the back, as a deck plugged again at the same path leaves its older entry in
    // the list.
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
    // A pass lists what it finds, so decks still in use are named again. A closed deck is left
    // out, and one at the same path gives way to the new one.
    QList<deck::DeviceInfo> decks;
    for (FakeDeck *deck : backend->made)
        if (deck && deck->closes.isEmpty() && deck->info().path != path)
            decks << deck->info();
    decks << deckInfo(model, path);
    backend->plug(decks);
    return backend->deck(path);
}

} // namespace kr::test
