/*
 * Turns drawn pictures into the image bytes a deck model takes. Key and screen pictures are scaled
 * to the model's size, then turned or mirrored as it needs, then encoded as JPEG or, for some
 * models' keys, as BMP. An empty array means there is nothing to send.
 */
#include "deck/encode.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTransform>
#include <QtDebug>

namespace kr::deck {

// exchange hands false to one caller only, so repeated failures log a single warning, even across
// threads.
std::atomic<bool> jpegWarned{false};

namespace {

// Writes the lowest byte first, as BMP requires: 54 becomes 36 00 00 00 in hex. The four bytes
// must already exist.
void put32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

void put16(QByteArray &bytes, int at, quint16 value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

} // namespace

QImage orientImage(const QImage &image, int rotation, bool mirrorHorizontal, bool mirrorVertical)
{
    QImage out = image;
    // Qt turns clockwise for positive angles, so 90 here is a quarter turn counterclockwise.
    // Mirroring follows the turn; swapping them would change the result for quarter turns.
    if (rotation % 360 != 0)
        out = out.transformed(QTransform().rotate(-rotation), Qt::FastTransformation);
    if (mirrorHorizontal || mirrorVertical)
        out = out.mirrored(mirrorHorizontal, mirrorVertical);
    return out;
}

QByteArray encodeJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        if (!jpegWarned.exchange(true))
            qWarning().noquote() << "STREAMDECK JPEG encoding failed:" << writer.errorString();
        return {};
    }
    return bytes;
}

QByteArray encodeBmp(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    // BMP rows are padded to a multiple of 4 bytes: 73 pixels need 219 bytes and take 220.
    const int rowLength = (width * 3 + 3) / 4 * 4;
    const int pixelBytes = rowLength * height;
    // 14 bytes of file header and 40 of info header. The zero fill also supplies the row padding
    // and the unset fields, among them "no compression".
    QByteArray bytes(54 + pixelBytes, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, quint32(bytes.size()));
    put32(bytes, 10, 54);
    put32(bytes, 14, 40);
    put32(bytes, 18, quint32(width));
    put32(bytes, 22, quint32(height));
    put16(bytes, 26, 1);
    put16(bytes, 28, 24);
    put32(bytes, 34, quint32(pixelBytes));
    put32(bytes, 38, 2835);
    put32(bytes, 42, 2835);
    char *out = bytes.data() + 54;
    // A positive height means the bottom row is stored first.
    for (int y = height - 1; y >= 0; --y, out += rowLength) {
        const uchar *in = rgb.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the outer two swap.
            out[3 * x] = char(in[3 * x + 2]);
            out[3 * x + 1] = char(in[3 * x + 1]);
            out[3 * x + 2] = char(in[3 * x]);
        }
    }
    return bytes;
}

QByteArray encodeKeyImage(const ModelInfo &model, const QImage &image)
{
    if (image.isNull())
        return {};
    const int s = model.keyImageSize;
    QImage picture = image;
    if (picture.size() != QSize(s, s))
        picture = picture.scaled(s, s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture = orientImage(picture, model.rotation, model.mirrorHorizontal, model.mirrorVertical);
    return model.jpeg ? encodeJpeg(picture) : encodeBmp(picture);
}

QByteArray encodeScreenImage(const ModelInfo &model, const QImage &image)
{
    if (model.screenSize.isEmpty() || image.isNull())
        return {};
    QImage picture = image;
    if (picture.size() != model.screenSize)
        picture = picture.scaled(model.screenSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Mirroring both ways equals a half turn, so the size stays.
    if (model.screenMirrored)
        picture = picture.mirrored(true, true);
    return encodeJpeg(picture);
}

} // namespace kr::deck
