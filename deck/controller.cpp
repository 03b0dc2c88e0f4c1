/*
 * Keeps a set of open decks in step with the enumerated devices, turns their input into action
 * callbacks and draws their keys and screens. Entries are found by device path: an enumeration
 * pass opens new paths and closes missing ones, and a deck takes input and pictures only after its
 * opened signal. Callbacks may re-enter the controller or run an event loop, so closed entries
 * wait in retired until no guarded handler is on the stack, which keeps references to them valid.
 * Rendering runs on a timer and after input, and sends only pictures that differ from the last
 * ones sent.
 */
#include "deck/controller.h"

#include "deck/actions.h"
#include "deck/encode.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kr::deck {

namespace {

const QString pagePrevAction = QStringLiteral("pagePrev");
const QString pageNextAction = QStringLiteral("pageNext");

// value() answers for a page or key outside the layout too: on a deck with more keys than the
// layout has entries, the rest get noAction().
QString actionAt(const Layout &layout, int page, int index)
{
    return layout.pages.value(page).value(index, noAction());
}

// One page further by delta, wrapping; a single page never turns.
int turnedPage(int page, int pages, int delta)
{
    if (pages < 2)
        return page;
    // In C++ % keeps the sign: going back from page 0 of 3, -1 % 3 is -1, and adding 3 before the
    // second % gives page 2.
    return ((page + delta) % pages + pages) % pages;
}

int clampedPage(int page, int pages)
{
    // With no pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    return pages < 1 ? 0 : std::clamp(page, 0, pages - 1);
}

// Whether the key's state has changed again since this event was decoded.
bool overtaken(const InputDecoder &decoder, const InputEvent &event)
{
    if (event.type != InputEvent::keyDown && event.type != InputEvent::keyUp)
        return false;
    if (event.index < 0 || event.index >= decoder.keyStates.size())
        return false;
    const bool pressed = decoder.keyStates.at(event.index) != 0;
    return pressed != (event.type == InputEvent::keyDown);
}

} // namespace

// Counts the guarded handlers on the stack. While the count is above zero the queued cleanup
// destroys no retired entry, so a handler can go on using its DeviceEntry after a callback has
// closed that deck; the last one to leave posts the cleanup.
class Controller::Busy
{
public:
    explicit Busy(Controller *controller) : controller(controller) { ++controller->busy; }
    ~Busy()
    {
        if (--controller->busy == 0 && !controller->retired.empty())
            controller->postDestroyRetired();
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    Controller *controller;
};

Controller::DeviceEntry::DeviceEntry(std::unique_ptr<Device> device, const ModelInfo &model,
                                     Layout layout)
    : device(std::move(device)), decoder(model), layout(std::move(layout))
{}

Controller::Controller(std::unique_ptr<Backend> backend, Callbacks callbacks, QObject *parent)
    : QObject(parent), backend(std::move(backend)), callbacks(std::move(callbacks))
{
    timer.setInterval(refreshIntervalMs);
    connect(&timer, &QTimer::timeout, this, &Controller::renderAll);
    // this-> is needed: the parameter of the same name has been moved from and is null.
    connect(this->backend.get(), &Backend::devicesEnumerated, this,
            &Controller::onDevicesEnumerated);
}

// Devices go before the backend that created them. Retired entries are cleared here because the
// queued cleanup is dropped with this object.
Controller::~Controller()
{
    shutdown();
    entries.clear();
    retired.clear();
    backend.reset();
}

void Controller::applySettings(const Settings &newSettings)
{
    if (shutDown)
        return;
    Busy guard(this);
    settings = newSettings;
    if (settings.enabled) {
        for (const QString &path : paths()) {
            DeviceEntry *entry = entryAt(path);
            if (!entry)
                continue;
            // Ends the actions held under the old layout; the physical release that follows later
            // finds no held key and does nothing.
            releaseHeldKeys(*entry);
            // The release callback may have closed this deck. Its entry then lives on in retired,
            // so a new deck on the same path cannot have the same address.
            if (entryAt(path) != entry)
                continue;
            entry->layout = settings.layoutFor(entry->device->info().model);
            entry->page = clampedPage(entry->page, int(entry->layout.pages.size()));
            if (entry->open)
                entry->device->setBrightness(settings.brightness);
        }
        if (!backendRunning) {
            backend->start();
            backendRunning = true;
        }
        renderAll();
    } else {
        // A result that the backend has already queued may still arrive; onDevicesEnumerated()
        // ignores it while the settings are disabled.
        if (backendRunning) {
            backend->stop();
            backendRunning = false;
        }
        closeAll();
        failures.clear();
        elgatoSoftwareRunning = false;
    }
    emit statusChanged();
}

QList<DeviceInfo> Controller::openDevices() const
{
    QList<DeviceInfo> out;
    for (const auto &[path, entry] : entries)
        if (entry->open)
            out.append(entry->device->info());
    return out;
}

QStringList Controller::heldActions() const
{
    QStringList out;
    for (const auto &[path, entry] : entries) {
        if (!entry->open)
            continue;
        QList<int> keys = entry->heldKeys.keys();
        std::sort(keys.begin(), keys.end());
        for (int key : keys)
            out.append(entry->heldKeys.value(key));
    }
    return out;
}

// Page keys and empty keys get their look without asking the callback. Pages count from 0 inside,
// so page 0 of 3 shows 1/3.
KeyLook Controller::keyLook(const QString &action, int page, int pageCount) const
{
    if (action == pagePrevAction || action == pageNextAction) {
        KeyLook look;
        look.title = QStringLiteral("PAGE");
        look.subtitle = QStringLiteral("%1/%2").arg(page + 1).arg(pageCount);
        look.background = QColor(37, 41, 48);
        look.textColor = Qt::white;
        look.accent = Qt::transparent;
        look.icon = action == pagePrevAction ? KeyIcon::left : KeyIcon::right;
        look.dimmed = pageCount < 2;
        return look;
    }
    if (action == noAction()) {
        KeyLook look;
        look.background = Qt::black;
        return look;
    }
    return callbacks.keyLook ? callbacks.keyLook(action) : KeyLook();
}

void Controller::renderAll()
{
    if (shutDown)
        return;
    Busy guard(this);
    for (const QString &path : paths()) {
        DeviceEntry *entry = entryAt(path);
        if (entry && entry->open)
            render(*entry);
    }
}

void Controller::shutdown()
{
    if (shutDown)
        return;
    // Set first, so that callbacks made by closeAll() cannot start a render or apply settings, and
    // a close still queued by closeLater() returns at once.
    shutDown = true;
    timer.stop();
    if (backendRunning) {
        backend->stop();
        backendRunning = false;
    }
    closeAll();
}

void Controller::onDevicesEnumerated(const QList<DeviceInfo> &devices, bool softwareRunning)
{
    if (shutDown || !settings.enabled)
        return;
    Busy guard(this);
    bool changed = softwareRunning != elgatoSoftwareRunning;
    elgatoSoftwareRunning = softwareRunning;

    QSet<QString> reported;
    for (const DeviceInfo &info : devices) {
        reported.insert(info.path);
        // A deck that failed to open leaves entries through closeLater(), so a later pass tries it
        // again.
        if (!entries.count(info.path)) {
            openDevice(info);
            changed = true;
        }
    }
    for (const QString &path : paths()) {
        if (!reported.contains(path)) {
            closeDevice(path, false);
            changed = true;
        }
    }
    // On every pass: a deck failing on each pass would otherwise keep the text of one
    // that is gone.
    for (auto it = failures.begin(); it != failures.end();) {
        if (reported.contains(it.key())) {
            ++it;
        } else {
            it = failures.erase(it);
            changed = true;
        }
    }
    if (changed)
        emit statusChanged();
}

void Controller::openDevice(const DeviceInfo &info)
{
    std::unique_ptr<Device> created = backend->createDevice(info);
    if (!created)
        return;
    Device *device = created.get();
    auto entry = std::make_unique<DeviceEntry>(std::move(created), modelInfo(info.model),
                                               settings.layoutFor(info.model));
    const QString path = info.path;
    const QString name = info.name;
    connect(device, &Device::opened, this, [this, path] { onOpened(path); });
    connect(device, &Device::openFailed, this,
            [this, path, name](const QString &detail) { onOpenFailed(path, name, detail); });
    connect(device, &Device::inputReport, this,
            [this, path](const QByteArray &report) { onInputReport(path, report); });
    // The device pointer goes along because the close is put off, and the path may belong to a new
    // deck by then.
    connect(device, &Device::disconnected, this, [this, path, device] {
        closeLater(path, device);
    });
    connect(device, &Device::imageDropped, this,
            [this, path](int key) { onImageDropped(path, key); });
    entries[path] = std::move(entry);
    device->open();
}

void Controller::onOpened(const QString &path)
{
    Busy guard(this);
    DeviceEntry *entry = entryAt(path);
    if (!entry)
        return;
    entry->open = true;
    entry->decoder.reset();
    failures.remove(path);
    entry->device->setBrightness(settings.brightness);
    render(*entry);
    timer.start();
    emit statusChanged();
}

// The text stays in failures until the deck opens, its path is no longer reported or the decks are
// disabled. With the entry already gone, closeLater() gets null and only announces the new status.
void Controller::onOpenFailed(const QString &path, const QString &name, const QString &detail)
{
    failures[path] = QStringLiteral("%1: %2").arg(name, detail);
    DeviceEntry *entry = entryAt(path);
    closeLater(path, entry ? entry->device.get() : nullptr);
}

void Controller::onInputReport(const QString &path, const QByteArray &report)
{
    Busy guard(this);
    DeviceEntry *entry = entryAt(path);
    if (!entry || !entry->open)
        return;
    const QList<InputEvent> events = entry->decoder.decode(report);
    for (const InputEvent &event : events) {
        // A callback may have closed the deck, or a new one may hold its path.
        if (entryAt(path) != entry)
            return;
        // A callback that runs an event loop (a modal box) lets later reports of this deck
        // through at once, so that "stop" still works meanwhile; a key change of this
        // report that one of them has overtaken is stale, and a press handled after its
        // release would hold the key for good.
        if (overtaken(entry->decoder, event))
            continue;
        handleEvent(*entry, event);
    }
    if (entryAt(path) != entry)
        return;
    // An action can change what other keys and decks show, so all are refreshed now, not at the
    // next timer tick.
    renderAll();
}

void Controller::handleEvent(DeviceEntry &entry, const InputEvent &event)
{
    const ModelInfo &model = modelInfo(entry.device->info().model);
    const int pages = int(entry.layout.pages.size());
    switch (event.type) {
    case InputEvent::keyDown:
        if (event.index < model.keyCount) {
            const QString action = actionAt(entry.layout, entry.page, event.index);
            if (action == pageNextAction) {
                entry.page = turnedPage(entry.page, pages, 1);
            } else if (action == pagePrevAction) {
                entry.page = turnedPage(entry.page, pages, -1);
            } else if (action != noAction()) {
                // The action is kept with the key, not looked up at release: if key 3 starts
                // panLeft on page 0 and the page turns before it is let go, the release still ends
                // panLeft. It is stored before the callback, so a close made from there releases
                // it.
                entry.heldKeys[event.index] = action;
                if (callbacks.onKey)
                    callbacks.onKey(action, true);
            }
        } else {
            // The Neo's touch points: the first goes back, the second forward.
            entry.page = turnedPage(entry.page, pages, event.index == model.keyCount ? -1 : 1);
        }
        break;
    case InputEvent::keyUp:
        if (entry.heldKeys.contains(event.index)) {
            // Taken out before the callback, so a close made from it does not release the key
            // twice.
            const QString action = entry.heldKeys.take(event.index);
            if (callbacks.onKey)
                callbacks.onKey(action, false);
        }
        break;
    case InputEvent::dialTurn: {
        const QString action = entry.layout.dials.value(event.index, noAction());
        if (action != noAction() && callbacks.onDial)
            callbacks.onDial(action, event.value);
        break;
    }
    case InputEvent::swipe:
        // A swipe to the right shows the page before.
        if (std::abs(event.x - event.x2) >= swipeDistance)
            entry.page = turnedPage(entry.page, pages, event.x < event.x2 ? -1 : 1);
        break;
    case InputEvent::dialPress:
    case InputEvent::dialRelease:
    case InputEvent::tap:
    case InputEvent::longPress:
        break;
    }
}

// Forgets the picture as well as the look. With only the look removed, the next render would draw
// the same picture, find it in keyImages and not send it.
void Controller::onImageDropped(const QString &path, int key)
{
    DeviceEntry *entry = entryAt(path);
    if (!entry)
        return;
    if (key < 0) {
        entry->screenImage = QImage();
        entry->screenDialLooks.clear();
        entry->screenLook = ScreenLook();
    } else {
        entry->keyImages.remove(key);
        entry->keyLooks.remove(key);
    }
}

// Puts the close off to the event loop, so the device is not closed in the middle of its own
// signal. The QPointer turns null if the device is destroyed first, and the comparison spares a
// new deck that has taken the path.
void Controller::closeLater(const QString &path, Device *device)
{
    const QPointer<Device> guarded(device);
    QMetaObject::invokeMethod(
        this,
        [this, path, guarded] {
            if (shutDown)
                return;
            const DeviceEntry *entry = entryAt(path);
            if (entry && guarded && entry->device.get() == guarded.data())
                closeDevice(path, false);
            emit statusChanged();
        },
        Qt::QueuedConnection);
}

void Controller::closeDevice(const QString &path, bool resetDevice)
{
    const auto it = entries.find(path);
    if (it == entries.end())
        return;
    Busy guard(this);
    std::unique_ptr<DeviceEntry> entry = std::move(it->second);
    // Out of the map before any callback runs, so a nested call for this path finds nothing to
    // close.
    entries.erase(it);
    releaseHeldKeys(*entry);
    // Signals from calls that the worker threads have already queued then reach no handler here.
    disconnect(entry->device.get(), nullptr, this, nullptr);
    entry->device->close(resetDevice);
    if (entries.empty())
        timer.stop();
    retire(std::move(entry));
}

void Controller::closeAll()
{
    while (!entries.empty())
        closeDevice(entries.begin()->first, true);
}

void Controller::releaseHeldKeys(DeviceEntry &entry)
{
    // Empties the set first, so a callback that re-enters finds nothing held and no release is
    // sent twice.
    const QHash<int, QString> held = std::exchange(entry.heldKeys, {});
    QList<int> keys = held.keys();
    std::sort(keys.begin(), keys.end());
    for (int key : keys)
        if (callbacks.onKey)
            callbacks.onKey(held.value(key), false);
}

void Controller::render(DeviceEntry &entry)
{
    const ModelInfo &model = modelInfo(entry.device->info().model);
    const int pages = int(entry.layout.pages.size());
    for (int i = 0; i < model.keyCount; ++i) {
        const KeyLook look = keyLook(actionAt(entry.layout, entry.page, i), entry.page, pages);
        // Drawing is most of a refresh; an unchanged look gives the same picture.
        const auto drawn = entry.keyLooks.constFind(i);
        if (drawn != entry.keyLooks.constEnd() && *drawn == look)
            continue;
        const QImage picture = renderKey(look, model.keyImageSize);
        const auto sent = entry.keyImages.constFind(i);
        // A new look can still give the same picture; then only the look is remembered and nothing
        // is sent.
        if (sent != entry.keyImages.constEnd() && *sent == picture) {
            entry.keyLooks[i] = look;
            continue;
        }
        const QByteArray bytes = encodeKeyImage(model, picture);
        // Nothing is recorded for an empty encoding, so the next refresh tries this key again.
        if (bytes.isEmpty())
            continue;
        entry.device->setKeyImage(i, bytes);
        entry.keyImages[i] = picture;
        entry.keyLooks[i] = look;
    }
    if (model.screenSize.isValid())
        renderScreen(entry, model);
}

void Controller::renderScreen(DeviceEntry &entry, const ModelInfo &model)
{
    QList<DialLook> dials;
    if (model.kind == plus) {
        for (const QString &id : entry.layout.dials)
            dials.append(id == noAction() || !callbacks.dialLook ? DialLook()
                                                                 : callbacks.dialLook(id));
    }
    const ScreenLook screen = callbacks.screenLook ? callbacks.screenLook() : ScreenLook();
    // A null screenImage means that nothing was sent yet or an image was dropped, so it forces a
    // drawing even if the looks are equal.
    if (!entry.screenImage.isNull() && dials == entry.screenDialLooks &&
        screen == entry.screenLook)
        return;
    const QImage picture = model.kind == plus
                               ? renderDialStrip(dials, screen, model.screenSize)
                               : renderInfoScreen(screen, model.screenSize);
    if (picture != entry.screenImage) {
        const QByteArray bytes = encodeScreenImage(model, picture);
        if (bytes.isEmpty())
            return;
        entry.device->setScreenImage(bytes, QRect(QPoint(0, 0), model.screenSize));
        entry.screenImage = picture;
    }
    entry.screenDialLooks = dials;
    entry.screenLook = screen;
}

Controller::DeviceEntry *Controller::entryAt(const QString &path) const
{
    const auto it = entries.find(path);
    return it == entries.end() ? nullptr : it->second.get();
}

// A copy of the paths, so that callers can loop over it while callbacks add or remove entries.
QStringList Controller::paths() const
{
    QStringList out;
    for (const auto &[path, entry] : entries)
        out.append(path);
    return out;
}

void Controller::retire(std::unique_ptr<DeviceEntry> entry)
{
    retired.push_back(std::move(entry));
    if (busy == 0)
        postDestroyRetired();
}

void Controller::postDestroyRetired()
{
    if (destroyPosted)
        return;
    destroyPosted = true;
    // A modal box opened by a callback runs this inside its own event loop; the
    // outermost handler posts it again when it returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the busy test, so that if the entries must wait, the last Busy can
            // post the cleanup again.
            destroyPosted = false;
            if (busy == 0)
                retired.clear();
        },
        Qt::QueuedConnection);
}

} // namespace kr::deck
