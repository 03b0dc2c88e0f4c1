/*
 * Builds the byte reports that set a deck's brightness, reset it or carry images to it, and turns
 * its input reports into events. The builders keep no state: ModelInfo supplies the lengths and
 * the protocol variant, and both image builders pass their bytes to chunked, which calls back for
 * each header. InputDecoder does keep state, because keys and dial pushes arrive as levels, not as
 * changes; it compares them with the last report and emits only the differences. Each open device
 * therefore needs its own decoder.
 */
#include "deck/reports.h"

#include <algorithm>

namespace kr::deck {

namespace {

// Low byte first: 1024 is stored as 0x00, 0x04. Bits above the lowest 16 are lost, and both bytes
// must lie inside the report.
void put16(QByteArray &report, int at, int value)
{
    report[at] = char(value & 0xFF);
    report[at + 1] = char((value >> 8) & 0xFF);
}

// Low byte first, as in put16. Reading through byteAt makes bytes past the end of a short report
// count as 0.
int read16(const QByteArray &report, int at)
{
    return byteAt(report, at) | (byteAt(report, at + 1) << 8);
}

// Cuts the image into payload-sized chunks; header(report, chunk, length, last) fills
// the header of each report in front of its chunk.
template <typename Header>
QList<QByteArray> chunked(const QByteArray &image, int reportLength, int headerLength,
                          Header header)
{
    QList<QByteArray> reports;
    const int payload = reportLength - headerLength;
    // Without room for image bytes offset would never move forward and the loop below would not
    // end.
    if (payload <= 0)
        return reports;
    // With 1024-byte reports and an 8-byte header the payload is 1016, so an image of 2500 bytes
    // gives chunks 0, 1 and 2 of 1016, 1016 and 468 bytes, with last set only for chunk 2.
    for (int offset = 0, chunk = 0; offset < image.size(); offset += payload, ++chunk) {
        const int length = std::min(payload, int(image.size()) - offset);
        const bool last = offset + length >= image.size();
        // Each report has the full length; the zeros pad a short last chunk and any header byte
        // the callback leaves unset.
        QByteArray report(reportLength, '\0');
        header(report, chunk, length, last);
        std::copy_n(image.constData() + offset, length, report.data() + headerLength);
        reports.append(report);
    }
    return reports;
}

} // namespace

int byteAt(const QByteArray &report, int i)
{
    if (i < 0 || i >= report.size())
        return 0;
    // The cast matters where char is signed: 0xF0 would otherwise come back as -16 and spoil the
    // sums in read16.
    return quint8(report.at(i));
}

// A percentage outside 0..100 is clamped, so 150 is sent as 100. The feature report must have room
// for the bytes copied to its front: three in the new protocol, six in the old one.
QByteArray brightnessReport(const ModelInfo &model, int percent)
{
    QByteArray report(model.featureReportLength, '\0');
    const char value = char(std::clamp(percent, 0, 100));
    if (model.newProtocol) {
        const char bytes[] = {0x03, 0x08, value};
        std::copy(std::begin(bytes), std::end(bytes), report.begin());
    } else {
        const char bytes[] = {0x05, 0x55, char(0xAA), char(0xD1), 0x01, value};
        std::copy(std::begin(bytes), std::end(bytes), report.begin());
    }
    return report;
}

QByteArray resetReport(const ModelInfo &model)
{
    QByteArray report(model.featureReportLength, '\0');
    if (model.newProtocol) {
        report[0] = 0x03;
        report[1] = 0x02;
    } else {
        report[0] = 0x0B;
        report[1] = 0x63;
    }
    return report;
}

// Begins with the same 0x02 as the image reports, but every other byte is zero.
QByteArray blankOutputReport(const ModelInfo &model)
{
    QByteArray report(model.outputReportLength, '\0');
    report[0] = 0x02;
    return report;
}

QList<QByteArray> keyImageReports(const ModelInfo &model, int key, const QByteArray &image)
{
    if (key < 0 || key >= model.keyCount || image.isEmpty())
        return {};
    if (model.newProtocol) {
        return chunked(image, model.outputReportLength, model.imageHeaderLength,
                       [key](QByteArray &r, int chunk, int length, bool last) {
                           r[0] = 0x02;
                           r[1] = 0x07;
                           r[2] = char(key);
                           r[3] = char(last ? 1 : 0);
                           put16(r, 4, length);
                           put16(r, 6, chunk);
                       });
    }
    // This header has a single byte for the chunk number and no length field, so the callback
    // ignores the length.
    return chunked(image, model.outputReportLength, model.imageHeaderLength,
                   [key](QByteArray &r, int chunk, int, bool last) {
                       r[0] = 0x02;
                       r[1] = 0x01;
                       r[2] = char(chunk & 0xFF);
                       r[3] = 0x00;
                       r[4] = char(last ? 1 : 0);
                       // Keys count from 1 in this header, so key 0 is sent as 1; the new protocol
                       // above sends the index unchanged.
                       r[5] = char(key + 1);
                   });
}

QList<QByteArray> screenImageReports(const ModelInfo &model, const QByteArray &image,
                                     const QRect &rect)
{
    if (model.screenSize.isEmpty() || image.isEmpty())
        return {};
    // Only the plus header carries a position and size. For other models rect has no effect.
    const QRect target = rect.isValid() ? rect : QRect(QPoint(0, 0), model.screenSize);
    if (model.kind == plus) {
        // Unlike every other header, the chunk number comes before the length here.
        return chunked(image, model.outputReportLength, 16,
                       [target](QByteArray &r, int chunk, int length, bool last) {
                           r[0] = 0x02;
                           r[1] = 0x0C;
                           put16(r, 2, target.x());
                           put16(r, 4, target.y());
                           put16(r, 6, target.width());
                           put16(r, 8, target.height());
                           r[10] = char(last ? 1 : 0);
                           put16(r, 11, chunk);
                           put16(r, 13, length);
                       });
    }
    return chunked(image, model.outputReportLength, 8,
                   [](QByteArray &r, int chunk, int length, bool last) {
                       r[0] = 0x02;
                       r[1] = 0x0B;
                       r[2] = 0x00;
                       r[3] = char(last ? 1 : 0);
                       put16(r, 4, length);
                       put16(r, 6, chunk);
                   });
}

InputDecoder::InputDecoder(const ModelInfo &model) : model(model)
{
    reset();
}

// Everything counts as released afterwards, without release events. A key still held down gives a
// new keyDown with the next report.
void InputDecoder::reset()
{
    keyStates = QByteArray(model.keyCount + model.touchKeyCount, '\0');
    dialStates = QByteArray(model.dialCount, '\0');
}

QList<InputEvent> InputDecoder::decode(const QByteArray &report)
{
    QList<InputEvent> events;
    if (report.isEmpty() || byteAt(report, 0) != 0x01)
        return events;
    // On this model byte 1 tells the source: 0 for keys, 2 for touch, 3 for dials. Other sources
    // give no events.
    if (model.kind == plus) {
        const int source = byteAt(report, 1);
        if (report.size() > 1 && source != 0) {
            if (source == 0x02)
                decodeTouch(report, events);
            else if (source == 0x03)
                decodeDials(report, events);
            return events;
        }
        decodeKeys(report, 4, model.keyCount, events);
        return events;
    }
    // Touch points follow the keys without a gap: with 8 keys and 2 touch points, index 8 is the
    // first touch point.
    decodeKeys(report, model.keyOffset, model.keyCount + model.touchKeyCount, events);
    return events;
}

void InputDecoder::decodeKeys(const QByteArray &report, int offset, int count,
                              QList<InputEvent> &out)
{
    // A short report is dropped whole. Otherwise byteAt would give 0 for the absent bytes and held
    // keys would seem released.
    if (report.size() < offset + count)
        return;
    for (int i = 0; i < count && i < keyStates.size(); ++i) {
        const char pressed = byteAt(report, offset + i) != 0 ? 1 : 0;
        if (pressed == keyStates.at(i))
            continue;
        keyStates[i] = pressed;
        InputEvent e;
        e.type = pressed ? InputEvent::keyDown : InputEvent::keyUp;
        e.index = i;
        out.append(e);
    }
}

void InputDecoder::decodeTouch(const QByteArray &report, QList<InputEvent> &out) const
{
    InputEvent e;
    switch (byteAt(report, 4)) {
    case 1:
        e.type = InputEvent::tap;
        break;
    case 2:
        e.type = InputEvent::longPress;
        break;
    case 3:
        e.type = InputEvent::swipe;
        e.x2 = read16(report, 10);
        e.y2 = read16(report, 12);
        break;
    // An unknown gesture leaves before the append, so no half-filled event gets out.
    default:
        return;
    }
    e.x = read16(report, 6);
    e.y = read16(report, 8);
    out.append(e);
}

void InputDecoder::decodeDials(const QByteArray &report, QList<InputEvent> &out)
{
    // Mode 1 carries turns and mode 0 the push state of each dial, one byte per dial from byte 5.
    const int mode = byteAt(report, 4);
    if (mode != 0 && mode != 1)
        return;
    for (int i = 0; i < model.dialCount && i < dialStates.size(); ++i) {
        const int b = byteAt(report, 5 + i);
        InputEvent e;
        e.index = i;
        if (mode == 1) {
            if (b == 0)
                continue;
            e.type = InputEvent::dialTurn;
            // The byte is a signed tick count: 0x02 is 2 and 0xFF is -1. Turns are relative, so
            // equal bytes in two reports are two turns and nothing is stored.
            e.value = int(qint8(quint8(b)));
        } else {
            const char pushed = b != 0 ? 1 : 0;
            if (pushed == dialStates.at(i))
                continue;
            dialStates[i] = pushed;
            e.type = pushed ? InputEvent::dialPress : InputEvent::dialRelease;
        }
        out.append(e);
    }
}

} // namespace kr::deck
