#pragma once

#include "deck/model.h"

#include <QByteArray>
#include <QList>
#include <QRect>

namespace kr::deck {

// One decoded input event; fields an event does not use are 0.
struct InputEvent
{
    enum Type : int {
        keyDown = 0,
        keyUp = 1,
        dialTurn = 2,
        dialPress = 3,
        dialRelease = 4,
        tap = 5,
        longPress = 6,
        swipe = 7,
    };
    Type type = keyDown;
    int index = 0; // key, touch point or dial, from 0
    int value = 0; // signed dial ticks
    int x = 0;
    int y = 0;
    int x2 = 0; // end of a swipe
    int y2 = 0;
};

// Byte i as 0..255, or 0 past the end of the report.
int byteAt(const QByteArray &report, int i);

QByteArray brightnessReport(const ModelInfo &model, int percent);
QByteArray resetReport(const ModelInfo &model);
QByteArray blankOutputReport(const ModelInfo &model);
// The output reports that carry one encoded key image; empty for a bad key or image.
QList<QByteArray> keyImageReports(const ModelInfo &model, int key, const QByteArray &image);
// The output reports that carry one encoded screen image; an invalid rect means the
// whole screen. Empty for models without a screen.
QList<QByteArray> screenImageReports(const ModelInfo &model, const QByteArray &image,
                                     const QRect &rect);

// Input state of one open device: turns reports into changes of keys and dials.
class InputDecoder
{
public:
    explicit InputDecoder(const ModelInfo &model);

    void reset();
    QList<InputEvent> decode(const QByteArray &report);

    ModelInfo model;
    QByteArray keyStates;  // keys then touch points, 1 = pressed
    QByteArray dialStates; // 1 = pushed

private:
    void decodeKeys(const QByteArray &report, int offset, int count, QList<InputEvent> &out);
    void decodeTouch(const QByteArray &report, QList<InputEvent> &out) const;
    void decodeDials(const QByteArray &report, QList<InputEvent> &out);
};

} // namespace kr::deck
