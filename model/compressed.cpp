#include "model/compressed.h"

#include <zlib.h>

#include <algorithm>

namespace kr {

UncompressResult uncompressBounded(const QByteArray &data, QByteArray *out, qint64 limit)
{
    out->clear();
    if (data.size() < 4)
        return UncompressResult::Damaged;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint32 declared =
        (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
    if (qint64(declared) > limit)
        return UncompressResult::TooLarge;
    if (data.size() == 4 && declared == 0)
        return UncompressResult::Ok; // qCompress writes no stream for empty data

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return UncompressResult::Damaged;
    zs.next_in = const_cast<Bytef *>(bytes + 4);
    zs.avail_in = uInt(data.size() - 4);

    // The declared length is only a hint: a few bytes can claim hundreds of MiB. Start
    // from what the input can plausibly hold and grow while the stream goes on.
    QByteArray buffer;
    qint64 capacity =
        std::clamp<qint64>(qint64(data.size()) * 8, 64, std::max<qint64>(declared, 64));
    buffer.resize(qsizetype(capacity));
    qint64 produced = 0;
    UncompressResult result = UncompressResult::Damaged;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= limit) {
                result = UncompressResult::TooLarge;
                break;
            }
            qint64 next = std::min<qint64>(capacity * 2, limit);
            if (declared > capacity && declared < next)
                next = declared; // an honest length needs no slack
            capacity = next;
            buffer.resize(qsizetype(capacity));
        }
        zs.next_out = reinterpret_cast<Bytef *>(buffer.data() + produced);
        zs.avail_out = uInt(std::min<qint64>(capacity - produced, 1 << 30));
        const uInt before = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += before - zs.avail_out;
        if (rc == Z_STREAM_END) {
            result = UncompressResult::Ok;
            break;
        }
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && zs.avail_out == 0)
            continue;
        break; // data error, truncated input, out of memory
    }
    inflateEnd(&zs);
    if (result != UncompressResult::Ok)
        return result;
    buffer.resize(qsizetype(produced));
    *out = buffer;
    return UncompressResult::Ok;
}

} // namespace kr
