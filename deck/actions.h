#pragma once

#include <QList>
#include <QString>

namespace kr::deck {

// One entry of an action catalogue; group and label are in the current language.
struct Action
{
    QString id;
    QString group; // empty in the dial catalogue
    QString label;
};

// "none": a key or dial without an action.
const QString &noAction();

// The key actions in menu order, labelled in the current language.
QList<Action> keyActions();
// The dial actions: nothing, the 17 channels, the preset and the camera.
QList<Action> dialActions();
// The key action's label, or "Nothing" for an unknown id.
QString actionLabel(const QString &id);

} // namespace kr::deck
