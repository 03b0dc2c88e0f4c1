#include "model/rawdeflater.h"

#include <zlib.h>

namespace kr {

struct RawDeflater::State
{
    z_stream zs{};
    bool ready = false;
    bool streaming = false;
    bool failed = false;
};

RawDeflater::RawDeflater(int level) : d(std::make_unique<State>())
{
    // Negative window bits: raw deflate, with no header or checksum of its own.
    d->ready = deflateInit2(&d->zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    d->failed = !d->ready;
}

RawDeflater::~RawDeflater()
{
    if (d->ready)
        deflateEnd(&d->zs);
}

bool RawDeflater::failed() const
{
    return d->failed;
}

QByteArray RawDeflater::deflate(std::string_view text)
{
    QByteArray out;
    if (!d->ready)
        return out;
    z_stream &zs = d->zs;
    d->streaming = false;
    deflateReset(&zs); // a fresh window: the piece leans on nothing before it
    out.resize(qsizetype(deflateBound(&zs, uLong(text.size()))) + 16);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    // A sync flush ends the piece with an empty stored block: aligned, and not the last.
    int rc;
    while ((rc = ::deflate(&zs, Z_SYNC_FLUSH)) == Z_OK && zs.avail_out == 0) {
        const qsizetype done = out.size();
        out.resize(done * 2);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        zs.avail_out = uInt(out.size() - done);
    }
    if (rc != Z_OK || zs.avail_in > 0)
        d->failed = true;
    out.resize(out.size() - qsizetype(zs.avail_out));
    return out;
}

void RawDeflater::stream(std::string_view text, bool last,
                         const std::function<void(const char *, qsizetype)> &out)
{
    if (!d->ready)
        return;
    z_stream &zs = d->zs;
    if (!d->streaming) {
        deflateReset(&zs);
        d->streaming = true;
    }
    char buffer[1 << 16];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    zs.avail_in = uInt(text.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = ::deflate(&zs, flush);
        const qsizetype made = qsizetype(sizeof buffer - zs.avail_out);
        if (made > 0)
            out(buffer, made);
    } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0 || last));
    // Without a flush, no room to make progress is zlib's way of saying it is done.
    if (last ? rc != Z_STREAM_END : (rc != Z_OK && rc != Z_BUF_ERROR) || zs.avail_in > 0)
        d->failed = true;
    if (last)
        d->streaming = false;
}

} // namespace kr
