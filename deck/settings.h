#pragma once

#include "deck/model.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QStringList>

namespace kr::deck {

// The actions of one model: pages of keyCount key actions, and dialCount dial actions.
struct Layout
{
    QList<QStringList> pages;
    QStringList dials;

    bool operator==(const Layout &other) const
    {
        return pages == other.pages && dials == other.dials;
    }
    bool operator!=(const Layout &other) const { return !(*this == other); }
};

// The built-in layout of a model; empty for an unknown kind.
Layout defaultLayout(ModelKind kind);

// Exactly n entries of the array: known ids kept, anything else "none".
QStringList readActionList(const QJsonValue &value, int n, const QSet<QString> &known);

// What the user sets for the Stream Deck, kept under the settings key "streamDeck".
struct Settings
{
    bool enabled = false;
    int brightness = 70; // percent, 5..100
    // Only the models whose layout the user changed.
    QHash<ModelKind, Layout> layouts;

    Layout layoutFor(ModelKind kind) const;

    static Settings load();
    void save() const;

    // Never fails: whatever cannot be read takes its default.
    static Settings fromJson(const QByteArray &bytes);
    QByteArray toJson() const;

    bool operator==(const Settings &other) const
    {
        return enabled == other.enabled && brightness == other.brightness &&
               layouts == other.layouts;
    }
    bool operator!=(const Settings &other) const { return !(*this == other); }
};

} // namespace kr::deck
