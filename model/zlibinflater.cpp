/*
 * Keeps one zlib stream alive between calls, so a caller can repeat inflate() until End or Error
 * and hand over new input when needsInput() turns true.
 */
#include "model/zlibinflater.h"

#include <zlib.h>

#include <algorithm>

namespace kr {

struct ZlibInflater::State
{
    z_stream zs{};
    bool ready = false;
};

ZlibInflater::ZlibInflater() : d(std::make_unique<State>())
{
    d->ready = inflateInit(&d->zs) == Z_OK;
}

ZlibInflater::~ZlibInflater()
{
    if (d->ready)
        inflateEnd(&d->zs);
}

void ZlibInflater::setInput(const char *data, qsizetype size)
{
    d->zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    d->zs.avail_in = uInt(size);
}

bool ZlibInflater::needsInput() const
{
    return d->zs.avail_in == 0;
}

ZlibInflater::Status ZlibInflater::inflate(char *out, qsizetype capacity, qsizetype *produced)
{
    *produced = 0;
    if (!d->ready)
        return Error;
    d->zs.next_out = reinterpret_cast<Bytef *>(out);
    // One call offers zlib at most 1 << 30 bytes, which fits its uInt counter; a larger buffer is
    // filled over several calls.
    d->zs.avail_out = uInt(std::min<qsizetype>(capacity, 1 << 30));
    const uInt before = d->zs.avail_out;
    const int rc = ::inflate(&d->zs, Z_NO_FLUSH);
    *produced = before - d->zs.avail_out;
    if (rc == Z_STREAM_END)
        return End;
    // Z_BUF_ERROR only says that no progress was possible. With the output full or the input used
    // up the stream is still whole and can go on.
    if (rc == Z_OK || (rc == Z_BUF_ERROR && (d->zs.avail_out == 0 || d->zs.avail_in == 0)))
        return More;
    return Error; // data error, out of memory
}

} // namespace kr
