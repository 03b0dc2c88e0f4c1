#pragma once

#include <QtGlobal>

#include <memory>

namespace kr {

// Inflates one zlib stream in steps, into buffers the caller owns: nothing is allocated
// from what the stream claims about itself.
class ZlibInflater
{
public:
    enum Status { More, End, Error };

    ZlibInflater();
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater &) = delete;
    ZlibInflater &operator=(const ZlibInflater &) = delete;

    // The next input; it must stay valid until needsInput().
    void setInput(const char *data, qsizetype size);
    bool needsInput() const;
    // Writes up to capacity bytes to out; End once the stream is complete.
    Status inflate(char *out, qsizetype capacity, qsizetype *produced);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace kr
