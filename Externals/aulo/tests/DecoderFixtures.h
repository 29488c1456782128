#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace aulotest {

// The checked-in decoder fixtures of tests/decoders (see make_fixtures.sh).
inline std::string DecoderFixture(const std::string& name)
{
    std::ifstream in(std::string(AULO_TESTS_DIR) + "/decoders/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoder of one type over bytes in memory with one cursor open, as the
// engine opens a source: memory stream, stream cursor, decoding cursor.
class OpenedSource {
public:
    using Factory = aulo::DecoderInterface* (*)(void*);

    OpenedSource(const std::string& bytes, Factory factory, void* argument = nullptr)
        : mBytes(bytes), mStream(aulo::MemoryBufferDesc{mBytes.data(), static_cast<int32_t>(mBytes.size())})
    {
        mDecoder = factory(argument);
        mCursor = OpenCursor();
    }
    ~OpenedSource()
    {
        CloseCursor(mCursor);
        aulo::Delete(mDecoder);
    }
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;

    // Another cursor on its own stream cursor; give it back with CloseCursor.
    aulo::DecoderCursorInterface* OpenCursor()
    {
        aulo::StreamCursorInterface* stream = mStream.CreateNewCursor();
        if (!stream || !mDecoder) {
            mStream.DestroyCursor(stream);
            return nullptr;
        }
        aulo::DecoderCursorInterface* cursor = mDecoder->CreateNewCursor(stream);
        if (!cursor) {
            mStream.DestroyCursor(stream);
        }
        return cursor;
    }
    void CloseCursor(aulo::DecoderCursorInterface* cursor)
    {
        if (!cursor) {
            return;
        }
        aulo::StreamCursorInterface* stream = cursor->GetStreamCursor();
        mDecoder->DestroyCursor(cursor);
        mStream.DestroyCursor(stream);
    }

    aulo::DecoderCursorInterface* Cursor() const { return mCursor; }
    int Channels() const { return mCursor ? mCursor->GetFormat().channels : 0; }

private:
    std::string mBytes;
    aulo::StreamMemoryBuffer mStream;
    aulo::DecoderInterface* mDecoder = nullptr;
    aulo::DecoderCursorInterface* mCursor = nullptr;
};

// Everything a cursor delivers for up to `limit` bytes, in requests of `step`
// bytes (odd steps check that only whole frames come out).
inline std::string DecodeAll(aulo::DecoderCursorInterface* cursor, size_t limit = 1 << 22, int32_t step = 999)
{
    std::string out;
    std::string buffer(static_cast<size_t>(step), '\0');
    while (cursor && out.size() < limit && cursor->HasData()) {
        const int32_t n = cursor->Decode(buffer.data(), step);
        if (n <= 0) {
            break;
        }
        out.append(buffer.data(), static_cast<size_t>(n));
    }
    return out.substr(0, limit < out.size() ? limit : out.size());
}

// Our own little RIFF/WAVE writer for the files sox does not make.
inline std::string Le16(int value)
{
    const char bytes[2] = {static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255)};
    return std::string(bytes, 2);
}

inline std::string Le32(int64_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 255);
    }
    return bytes;
}

// One chunk with its pad byte when odd; `size` overrides the size field.
inline std::string WavChunk(const std::string& id, const std::string& body, int64_t size = -1)
{
    std::string chunk = id + Le32(size < 0 ? static_cast<int64_t>(body.size()) : size) + body;
    if (body.size() & 1) {
        chunk += '\0';
    }
    return chunk;
}

// The 16 standard "fmt " bytes.
inline std::string WavFormat(int tag, int channels, int rate, int blockAlign, int bits)
{
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(int64_t{rate} * blockAlign) + Le16(blockAlign) + Le16(bits);
}

// "RIFF" around the chunks; `sizeDelta` makes the RIFF size lie.
inline std::string WavFile(std::initializer_list<std::string> chunks, int64_t sizeDelta = 0)
{
    std::string body = "WAVE";
    for (const std::string& chunk : chunks) {
        body += chunk;
    }
    return "RIFF" + Le32(static_cast<int64_t>(body.size()) + sizeDelta) + body;
}

// Interleaved 16-bit samples counting up from `first`.
inline std::string Ramp(int samples, int first = 0)
{
    std::string bytes;
    for (int i = 0; i < samples; ++i) {
        bytes += Le16(first + i);
    }
    return bytes;
}

}  // namespace aulotest
