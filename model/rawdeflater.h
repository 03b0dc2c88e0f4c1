#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <string_view>

namespace kr {

// Compresses texts into raw deflate pieces that lean on nothing before them and end on a
// byte boundary, so that pieces made at different times join into one stream in any order.
class RawDeflater
{
public:
    explicit RawDeflater(int level);
    ~RawDeflater();
    RawDeflater(const RawDeflater &) = delete;
    RawDeflater &operator=(const RawDeflater &) = delete;

    QByteArray deflate(std::string_view text);

    // One raw deflate stream made of texts handed over in turn; the last one ends it.
    void stream(std::string_view text, bool last,
                const std::function<void(const char *, qsizetype)> &out);

    // zlib could not start or refused its work (out of memory): what it made is incomplete.
    bool failed() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace kr
