#pragma once

#include <cstdint>

#include "swfcore/core/VarU32.h"

namespace swfcore {

// Reads bytecode fields from the bytes of one tag and never past them: a
// read beyond the end gives 0 and sets the overrun flag for good.
class AbcCursor {
public:
    AbcCursor(const uint8_t* bytes, int32_t size) : mBytes(bytes), mSize(size) {}

    bool overrun() const { return mOverrun; }
    int32_t position() const { return mPos; }
    int32_t left() const { return mSize - mPos; }

    uint32_t u8()
    {
        if (mPos >= mSize) {
            mOverrun = true;
            return 0;
        }
        return mBytes[mPos++];
    }
    uint32_t u16()
    {
        const uint32_t low = u8();
        return low | (u8() << 8);
    }
    uint32_t u30()
    {
        return decode_var_u32([this] { return u8(); });
    }
    // Moves over n bytes; false (and overrun) when fewer are left.
    bool skip(uint32_t n)
    {
        if (n > uint32_t(left())) {
            mPos = mSize;
            mOverrun = true;
            return false;
        }
        mPos += int32_t(n);
        return true;
    }
    const uint8_t* here() const { return mBytes + mPos; }

private:
    const uint8_t* mBytes;
    int32_t mSize;
    int32_t mPos = 0;
    bool mOverrun = false;
};

}  // namespace swfcore
