#pragma once

#include "deck/model.h"

#include <QByteArray>
#include <QImage>

#include <atomic>

namespace kr::deck {

// Set after the first JPEG failure, so the warning is logged once per process.
extern std::atomic<bool> jpegWarned;

// Turns by minus rotation degrees, then mirrors.
QImage orientImage(const QImage &image, int rotation, bool mirrorHorizontal, bool mirrorVertical);
QByteArray encodeJpeg(const QImage &image);
// 24-bit bottom-up BMP with its 54-byte header, as the Mini takes it.
QByteArray encodeBmp(const QImage &image);

// The bytes for one key of that model: scaled, oriented and encoded.
QByteArray encodeKeyImage(const ModelInfo &model, const QImage &image);
// The bytes for the model's screen; empty when it has none.
QByteArray encodeScreenImage(const ModelInfo &model, const QImage &image);

} // namespace kr::deck
