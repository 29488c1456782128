#pragma once

#include <cstdint>

namespace zkf {

// A read-only view of bytes written by a ByteArray. A read past the end is
// reported and yields 0 without moving; Failed() tells the caller so.
class ByteArrayReader {
public:
    ByteArrayReader(const void* data, int32_t size);

    int8_t ReadInt8();
    int16_t ReadInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32() { return static_cast<uint32_t>(ReadInt32()); }
    float ReadFloat();
    // False (and nothing copied) when fewer than count bytes remain.
    bool ReadBytes(void* out, int32_t count);

    int32_t GetRemaining() const { return static_cast<int32_t>(mEnd - mPos); }
    bool Failed() const { return mFailed; }

private:
    const uint8_t* mBegin;
    const uint8_t* mPos;
    const uint8_t* mEnd;
    bool mFailed = false;
};

}  // namespace zkf
