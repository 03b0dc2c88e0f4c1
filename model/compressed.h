#pragma once

#include <QByteArray>

namespace kr {

// Largest uncompressed size accepted from a stored blob: far above any real project's
// history, small enough that a crafted length cannot exhaust memory.
constexpr qint64 MaxUncompressedSize = qint64(256) * 1024 * 1024;

enum class UncompressResult { Ok, TooLarge, Damaged };

// Qt's qCompress form: a 4-byte big-endian uncompressed length, then a zlib stream.
// Unlike qUncompress, this never produces more than `limit` bytes, whatever the stream
// or its declared length claim.
UncompressResult uncompressBounded(const QByteArray &data, QByteArray *out,
                                   qint64 limit = MaxUncompressedSize);

} // namespace kr
