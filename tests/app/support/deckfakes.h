#pragma once

#include "deck/backend.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <utility>

namespace kr::test {

// A deck that writes down what the window's controller hands it and sends its signals when the
// test says.
class FakeDeck : public deck::Device
{
    Q_OBJECT

public:
    explicit FakeDeck(const deck::DeviceInfo &info) : Device(info) {}

    void open() override { ++opens; }
    void setBrightness(int percent) override { brightness << percent; }
    void setKeyImage(int key, QByteArray image) override
    {
        keyImages << std::make_pair(key, image);
    }
    void setScreenImage(QByteArray image, QRect) override { screenImages << image; }
    void close(bool resetDevice) override { closes << resetDevice; }

    // An input report with exactly these keys down, as the device's reader would pass it on.
    void press(const QList<int> &keys);
    // A + report turning each dial by its signed ticks.
    void turn(const QList<int> &ticks);

    int opens = 0;
    QList<int> brightness;
    QList<std::pair<int, QByteArray>> keyImages;
    QList<QByteArray> screenImages;
    QList<bool> closes;
};

// A backend whose enumeration passes the test makes.
class FakeDeckBackend : public deck::Backend
{
    Q_OBJECT

public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    std::unique_ptr<deck::Device> createDevice(const deck::DeviceInfo &info) override;

    // One enumeration pass that finds these decks; each new one reports it opened.
    void plug(const QList<deck::DeviceInfo> &decks);
    // The newest deck made for that path, or null.
    FakeDeck *deck(const QString &path) const;

    int starts = 0;
    int stops = 0;
    QList<QPointer<FakeDeck>> made;
};

// The first product of the table for that model, at this path.
deck::DeviceInfo deckInfo(deck::ModelKind model, const QString &path);

// Gives the windows built from now on a fake deck backend, enabled in the settings, in place of
// the fixture's backend that finds nothing; made after the AppFixture, whose settings store and
// backend seam it changes. The newest backend made is `backend`.
class DeckPlug
{
public:
    DeckPlug();
    ~DeckPlug();
    DeckPlug(const DeckPlug &) = delete;
    DeckPlug &operator=(const DeckPlug &) = delete;

    // Plugs one deck and returns it, opened.
    FakeDeck *plug(deck::ModelKind model, const QString &path = QStringLiteral("/dev/hidraw0"));

    QPointer<FakeDeckBackend> backend;
};

} // namespace kr::test
