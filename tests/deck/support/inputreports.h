#pragma once

#include "deck/model.h"

#include <QByteArray>
#include <QList>

namespace kr::deck::test {

// An input report of the model with exactly these keys (and touch points) pressed.
inline QByteArray keyReport(const ModelInfo &model, const QList<int> &pressed)
{
    const int offset = model.kind == plus ? 4 : model.keyOffset;
    QByteArray report(offset + model.keyCount + model.touchKeyCount, '\0');
    report[0] = 0x01;
    for (int key : pressed)
        report[offset + key] = 0x01;
    return report;
}

// A + dial report turning each dial by its signed ticks.
inline QByteArray dialTurnReport(const QList<int> &ticks)
{
    QByteArray report(9, '\0');
    report[0] = 0x01;
    report[1] = 0x03;
    report[4] = 0x01;
    for (int i = 0; i < ticks.size() && i < 4; ++i)
        report[5 + i] = char(qint8(ticks.at(i)));
    return report;
}

// A + touch strip swipe from x to x2.
inline QByteArray swipeReport(int x, int x2)
{
    QByteArray report(14, '\0');
    report[0] = 0x01;
    report[1] = 0x02;
    report[4] = 0x03;
    report[6] = char(x & 0xFF);
    report[7] = char(x >> 8);
    report[8] = 50;
    report[10] = char(x2 & 0xFF);
    report[11] = char(x2 >> 8);
    report[12] = 50;
    return report;
}

} // namespace kr::deck::test
