#pragma once

#include <QByteArray>

#include <string_view>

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

// Adler-32 checksums as a zlib stream carries them, and the checksum of two texts in a row
// from the checksums of each.
quint32 adler32Of(std::string_view text, quint32 adler = 1);
quint32 adler32Combine(quint32 first, quint32 second, qint64 secondSize);

} // namespace kr
