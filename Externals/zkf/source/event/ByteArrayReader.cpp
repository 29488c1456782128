/*
 * Reads little-endian values from memory it does not own, so the bytes must outlive the reader. A
 * read that would pass the end sets mFailed and leaves the position alone; the number readers then
 * return 0, so callers check the flag to tell this from a real 0.
 */
#include "zkf/event/ByteArrayReader.h"

#include "zkf/core/Assert.h"
#include "zkf/core/LittleEndian.h"

#include <cstring>

namespace zkf {

// Null data or a size of 0 or less gives an empty range.
ByteArrayReader::ByteArrayReader(const void* data, int32_t size)
    : mBegin(static_cast<const uint8_t*>(data)), mPos(mBegin), mEnd(mBegin + (data && size > 0 ? size : 0))
{
}

int8_t ByteArrayReader::ReadInt8()
{
    uint8_t byte = 0;
    if (mEnd - mPos < 1) {
        ZKF_ASSERT_MSG(mPos + 1 <= mEnd, "mPos + 1 <= mEnd");
        mFailed = true;
        return 0;
    }
    byte = *mPos++;
    return static_cast<int8_t>(byte);
}

int16_t ByteArrayReader::ReadInt16()
{
    if (mEnd - mPos < 2) {
        ZKF_ASSERT_MSG(mPos + 2 <= mEnd, "mPos + 2 <= mEnd");
        mFailed = true;
        return 0;
    }
    const uint16_t value = ReadLe16(mPos);
    mPos += 2;
    return static_cast<int16_t>(value);
}

int32_t ByteArrayReader::ReadInt32()
{
    // With 3 bytes left this fails without consuming them, so a later ReadInt16 can still succeed.
    if (mEnd - mPos < 4) {
        ZKF_ASSERT_MSG(mPos + 4 <= mEnd, "mPos + 4 <= mEnd");
        mFailed = true;
        return 0;
    }
    const uint32_t value = ReadLe32(mPos);
    mPos += 4;
    return static_cast<int32_t>(value);
}

float ByteArrayReader::ReadFloat()
{
    const auto bits = static_cast<uint32_t>(ReadInt32());
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool ByteArrayReader::ReadBytes(void* out, int32_t count)
{
    // All or nothing: on failure the output is not touched.
    if (count < 0 || count > GetRemaining()) {
        mFailed = true;
        return false;
    }
    if (count > 0)
        std::memcpy(out, mPos, static_cast<size_t>(count));
    mPos += count;
    return true;
}

}  // namespace zkf
