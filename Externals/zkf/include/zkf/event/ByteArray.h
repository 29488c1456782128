#pragma once

#include <cstdint>
#include <vector>

namespace zkf {

// A growable byte buffer written front to back; multi-byte values go out
// little-endian whatever the host.
class ByteArray {
public:
    ByteArray() = default;
    virtual ~ByteArray();

    // Null while nothing was written.
    virtual const uint8_t* GetData() const;
    virtual const char* GetText() const;
    virtual int32_t GetSize() const { return mSize; }

    void WriteInt8(int8_t value);
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    // The bits of the 32-bit form.
    void WriteFloat(float value);
    void WriteBytes(const void* bytes, int32_t count);

    int32_t GetPosition() const { return mPosition; }

private:
    std::vector<uint8_t> mBytes;
    int32_t mPosition = 0;
    int32_t mSize = 0;
};

}  // namespace zkf
