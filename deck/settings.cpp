/*
 * Keeps the deck settings as compact JSON under one QSettings key and supplies a built-in layout
 * for each model. Loading runs the stored bytes through fromJson, which checks them against the
 * known models and actions; saving writes what toJson gives. Since only changed layouts are
 * stored, layoutFor is the way to get a model's layout: it falls back to defaultLayout.
 */
#include "deck/settings.h"

#include "deck/actions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace kr::deck {

namespace {

const char settingsKey[] = "streamDeck";
constexpr int maxPages = 10;

QSet<QString> idsOf(const QList<Action> &actions)
{
    QSet<QString> ids;
    for (const Action &a : actions)
        ids.insert(a.id);
    return ids;
}

QJsonArray toArray(const QStringList &ids)
{
    QJsonArray array;
    for (const QString &id : ids)
        array.append(id);
    return array;
}

// A whole JSON number clamped into 5..100, else the default.
int readBrightness(const QJsonValue &value)
{
    // Taking the default from a fresh Settings keeps the initial value in the struct as its only
    // source.
    const Settings defaults;
    if (!value.isDouble())
        return defaults.brightness;
    const double d = value.toDouble();
    // A fraction is rejected, not rounded: 70.5 gives the default, while 150 passes here and
    // becomes 100 below.
    if (!std::isfinite(d) || d != std::floor(d))
        return defaults.brightness;
    // Clamping comes before the cast because converting a double outside the range of int is
    // undefined.
    return int(std::clamp(d, 5.0, 100.0));
}

} // namespace

// Nothing here pads or cuts a page, so each must list exactly one id per key, in key order: 6 for
// mini, 8 for neo and plus, 15 for mk2 and 32 for xl.
Layout defaultLayout(ModelKind kind)
{
    const QStringList neoPage1 = {"presetPrev", "presetNext", "cue",     "go",
                                  "cameraPrev", "cameraNext", "reverse", "stop"};
    const QStringList neoPage2 = {"quick1", "quick2", "quick3", "quick4",
                                  "quick5", "quick6", "quick7", "quick8"};
    const QStringList neoPage3 = {"zoomOut", "tiltUp",   "zoomIn",   "cameraNext",
                                  "panLeft", "tiltDown", "panRight", "stop"};
    Layout layout;
    switch (kind) {
    case mini:
        layout.pages = {
            {"presetPrev", "presetNext", "cue", "go", "stop", "pageNext"},
            {"quick1", "quick2", "quick3", "quick4", "quick5", "pageNext"},
            {"pageNext", "tiltUp", "cameraNext", "panLeft", "tiltDown", "panRight"},
        };
        break;
    case neo:
        layout.pages = {neoPage1, neoPage2, neoPage3};
        break;
    case mk2:
        // pageNext has index 9 on both pages, so the same key turns the page from either.
        layout.pages = {
            {"presetPrev", "presetNext", "cue", "go", "stop", "camera1", "camera2", "camera3",
             "reverse", "pageNext", "quick1", "quick2", "quick3", "quick4", "quick5"},
            {"zoomOut", "tiltUp", "zoomIn", "irisUp", "stop", "panLeft", "tiltDown", "panRight",
             "irisDown", "pageNext", "quick6", "quick7", "quick8", "quick9", "quick10"},
        };
        break;
    case xl:
        layout.pages = {{"presetPrev", "presetNext",  "cue",      "go",         "stop",
                         "reverse",    "reverseNext", "runMode",  "camera1",    "camera2",
                         "camera3",    "camera4",     "zoomOut",  "tiltUp",     "zoomIn",
                         "home",       "quick1",      "quick2",   "quick3",     "quick4",
                         "panLeft",    "tiltDown",    "panRight", "quickStore", "quick5",
                         "quick6",     "quick7",      "quick8",   "quick9",     "quick10",
                         "irisDown",   "irisUp"}};
        break;
    case plus:
        layout.pages = {neoPage1, neoPage2, neoPage3};
        layout.dials = {"ch0", "ch1", "ch2", "ch3"};
        break;
    }
    return layout;
}

// The position in the list is the key or dial, so a bad entry is replaced in place and the later
// ones do not shift. With n = 3, an unknown second id gives the first id, noAction() and the third
// id; a fourth is cut. A value that is not an array gives n times noAction().
QStringList readActionList(const QJsonValue &value, int n, const QSet<QString> &known)
{
    const QJsonArray array = value.toArray();
    QStringList ids;
    for (int i = 0; i < n; ++i) {
        const QString id = i < array.size() ? array.at(i).toString() : QString();
        ids.append(known.contains(id) ? id : noAction());
    }
    return ids;
}

// A stored layout replaces the default as a whole; its empty places are not filled from the
// default.
Layout Settings::layoutFor(ModelKind kind) const
{
    const auto it = layouts.constFind(kind);
    return it != layouts.constEnd() ? *it : defaultLayout(kind);
}

// With nothing stored the bytes are empty, and fromJson makes the default settings of them.
// QSettings finds its store by the application's organisation and application names, so those must
// be set first.
Settings Settings::load()
{
    return fromJson(QSettings().value(settingsKey).toByteArray());
}

void Settings::save() const
{
    QSettings().setValue(settingsKey, toJson());
}

Settings Settings::fromJson(const QByteArray &bytes)
{
    Settings s;
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    s.enabled = root.value("enabled").toBool(false);
    s.brightness = readBrightness(root.value("brightness"));

    // Keys and dials are checked against separate sets, so an id known only as a dial action
    // becomes noAction() on a key.
    const QSet<QString> keyIds = idsOf(keyActions());
    const QSet<QString> dialIds = idsOf(dialActions());
    const QJsonObject layouts = root.value("layouts").toObject();
    for (auto it = layouts.constBegin(); it != layouts.constEnd(); ++it) {
        const std::optional<ModelKind> kind = modelFromId(it.key());
        const QJsonValue pages = it.value().toObject().value("pages");
        // A skipped model gets no entry, so layoutFor gives its default. Empty pages are skipped
        // too, which leaves at least one page in each layout read here.
        if (!kind || !pages.isArray() || pages.toArray().isEmpty())
            continue;
        const ModelInfo &m = modelInfo(*kind);
        Layout layout;
        const QJsonArray pageArray = pages.toArray();
        for (int i = 0; i < pageArray.size() && i < maxPages; ++i)
            layout.pages.append(readActionList(pageArray.at(i), m.keyCount, keyIds));
        layout.dials = readActionList(it.value().toObject().value("dials"), m.dialCount, dialIds);
        s.layouts.insert(*kind, layout);
    }
    return s;
}

QByteArray Settings::toJson() const
{
    QJsonObject layoutObject;
    for (auto it = layouts.constBegin(); it != layouts.constEnd(); ++it) {
        QJsonArray pages;
        for (const QStringList &page : it->pages)
            pages.append(toArray(page));
        // The model's id text is the JSON key, and fromJson turns it back into a kind with
        // modelFromId.
        layoutObject.insert(modelInfo(it.key()).id,
                            QJsonObject{{"pages", pages}, {"dials", toArray(it->dials)}});
    }
    const QJsonObject root{
        {"enabled", enabled}, {"brightness", brightness}, {"layouts", layoutObject}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace kr::deck
