#pragma once

#include "deck/backend.h"
#include "deck/render.h"
#include "deck/reports.h"
#include "deck/settings.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kr::deck {

// What the deck asks of the program that uses it. Looks are plain functions of the
// program's state; they are asked for ten times a second.
struct Callbacks
{
    std::function<KeyLook(const QString &action)> keyLook;
    std::function<void(const QString &action, bool pressed)> onKey;
    std::function<DialLook(const QString &action)> dialLook;
    std::function<void(const QString &action, int steps)> onDial;
    std::function<ScreenLook()> screenLook;
};

// The one object through which the program uses Stream Decks: opens every deck the
// backend finds while enabled, draws the keys and screens from the callbacks' looks and
// turns keys, dials and touches into callback calls. GUI thread only.
class Controller : public QObject
{
    Q_OBJECT

public:
    static constexpr int refreshIntervalMs = 100;
    // A swipe shorter than this along the strip is no page change.
    static constexpr int swipeDistance = 60;

    Controller(std::unique_ptr<Backend> backend, Callbacks callbacks,
               QObject *parent = nullptr);
    ~Controller() override;

    void applySettings(const Settings &settings);

    // The open decks, in path order.
    QList<DeviceInfo> openDevices() const;
    // Device path to "product: detail", for decks that failed to open.
    QHash<QString, QString> openFailures() const { return failures; }
    bool isElgatoSoftwareRunning() const { return elgatoSoftwareRunning; }
    // The actions of keys pressed on an open deck and not yet released, in path order.
    // Their releases still reach onKey, even after a page change.
    QStringList heldActions() const;

    // How a key with this action looks on a page of pageCount pages: the page keys and
    // "none" are the deck's own, every other action is the program's.
    KeyLook keyLook(const QString &action, int page, int pageCount) const;

    // Draws every open deck; only pictures that changed go to the device.
    void renderAll();

    // Ends everything, once: afterwards settings, enumerations and the timer do nothing.
    void shutdown();

signals:
    // The open decks, the open failures or the maker-software flag may have changed.
    void statusChanged();

private:
    struct DeviceEntry
    {
        DeviceEntry(std::unique_ptr<Device> device, const ModelInfo &model, Layout layout);

        std::unique_ptr<Device> device;
        InputDecoder decoder;
        Layout layout;
        int page = 0;
        bool open = false;
        QHash<int, QString> heldKeys;
        QHash<int, QImage> keyImages;
        QImage screenImage;
        // The looks the stored pictures were drawn from: an unchanged look is not
        // drawn again.
        QHash<int, KeyLook> keyLooks;
        QList<DialLook> screenDialLooks;
        ScreenLook screenLook;
    };

    // Callbacks may run nested event loops (a modal box); while any handler is on the
    // stack, closed devices are kept instead of destroyed.
    class Busy;

    void onDevicesEnumerated(const QList<DeviceInfo> &devices, bool softwareRunning);
    void openDevice(const DeviceInfo &info);
    void onOpened(const QString &path);
    void onOpenFailed(const QString &path, const QString &name, const QString &detail);
    void onInputReport(const QString &path, const QByteArray &report);
    void onImageDropped(const QString &path, int key);
    // Closes the deck outside its own signal, unless another device took its path.
    void closeLater(const QString &path, Device *device);
    void closeDevice(const QString &path, bool resetDevice);
    void closeAll();
    void releaseHeldKeys(DeviceEntry &entry);
    void render(DeviceEntry &entry);
    void renderScreen(DeviceEntry &entry, const ModelInfo &model);
    void handleEvent(DeviceEntry &entry, const InputEvent &event);
    DeviceEntry *entryAt(const QString &path) const;
    QStringList paths() const;
    void retire(std::unique_ptr<DeviceEntry> entry);
    void postDestroyRetired();

    std::unique_ptr<Backend> backend;
    Callbacks callbacks;
    Settings settings;
    bool backendRunning = false;
    bool shutDown = false;
    bool elgatoSoftwareRunning = false;
    std::map<QString, std::unique_ptr<DeviceEntry>> entries;
    QHash<QString, QString> failures;
    QTimer timer;
    // Closed entries waiting until no handler is on the stack.
    std::vector<std::unique_ptr<DeviceEntry>> retired;
    int busy = 0;
    bool destroyPosted = false;
};

} // namespace kr::deck
