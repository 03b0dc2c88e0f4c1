#include "model/compressed.h"

#include "model/zlibinflater.h"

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

    ZlibInflater inflater;
    inflater.setInput(data.constData() + 4, data.size() - 4);

    // The declared length is only a hint: a few bytes can claim hundreds of MiB. Start
    // from what the input can plausibly hold and grow while the stream goes on.
    QByteArray buffer;
    qint64 capacity =
        std::clamp<qint64>(qint64(data.size()) * 8, 64, std::max<qint64>(declared, 64));
    buffer.resize(qsizetype(capacity));
    qint64 produced = 0;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= limit)
                return UncompressResult::TooLarge;
            qint64 next = std::min<qint64>(capacity * 2, limit);
            if (declared > capacity && declared < next)
                next = declared; // an honest length needs no slack
            capacity = next;
            buffer.resize(qsizetype(capacity));
        }
        qsizetype got = 0;
        const ZlibInflater::Status status =
            inflater.inflate(buffer.data() + produced, qsizetype(capacity - produced), &got);
        produced += got;
        if (status == ZlibInflater::End)
            break;
        if (status == ZlibInflater::Error || (got == 0 && inflater.needsInput()))
            return UncompressResult::Damaged; // corrupt or cut short
    }
    buffer.resize(qsizetype(produced));
    *out = buffer;
    return UncompressResult::Ok;
}

quint32 adler32Of(std::string_view text, quint32 adler)
{
    return quint32(adler32_z(adler, reinterpret_cast<const Bytef *>(text.data()), text.size()));
}

quint32 adler32Combine(quint32 first, quint32 second, qint64 secondSize)
{
    return quint32(adler32_combine(first, second, z_off_t(secondSize)));
}

} // namespace kr
