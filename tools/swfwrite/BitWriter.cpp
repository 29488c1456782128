/*
 * Packs numbers into a growing byte vector, keeping up to seven pending bits in an accumulator
 * between calls. The bit-field writers end in ub, which moves the accumulator to the output
 * whenever a byte fills. The byte writers align first, directly or through u8. Records such as
 * rectangles measure their values with signedBits, then write that width ahead of the values so a
 * reader knows how many bits to take.
 */
#include "BitWriter.h"

#include <cmath>
#include <cstring>

namespace swfwrite {

// Bits of value above the low n are ignored. From an empty accumulator, ub(5, 3) leaves 101
// pending, and align then emits 0xA0.
void BitWriter::ub(uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        mAcc = (mAcc << 1) | ((value >> i) & 1u);
        if (++mUsed == 8) {
            mOut.push_back(uint8_t(mAcc));
            mAcc = 0;
            mUsed = 0;
        }
    }
}

// The cast keeps the two's complement pattern, so -3 in 3 bits goes out as 101. A narrower n than
// signedBits gives would lose the sign.
void BitWriter::sb(int32_t value, int n)
{
    ub(uint32_t(value), n);
}

void BitWriter::fb(double value, int n)
{
    sb(int32_t(std::lround(value * 65536.0)), n);
}

void BitWriter::align()
{
    if (mUsed != 0) {
        mOut.push_back(uint8_t(mAcc << (8 - mUsed)));
        mAcc = 0;
        mUsed = 0;
    }
}

void BitWriter::u8(uint32_t value)
{
    align();
    mOut.push_back(uint8_t(value));
}

void BitWriter::u16(uint32_t value)
{
    u8(value);
    u8(value >> 8);
}

void BitWriter::u32(uint32_t value)
{
    u16(value & 0xFFFF);
    u16(value >> 16);
}

void BitWriter::float16(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t sign = (bits >> 16) & 0x8000;
    // Rebiases the exponent from 127 to 16: 1.0 becomes 0x4000. The mantissa is cut to its top 10
    // bits, not rounded.
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 16;
    uint32_t half = sign;
    if (exponent > 0 && exponent < 32 && (bits & 0x7FFFFFFF) != 0) {
        half |= uint32_t(exponent) << 10 | ((bits >> 13) & 0x3FF);
    }
    u16(half);
}

void BitWriter::encodedU32(uint32_t value)
{
    align();
    // Low seven bits first, the top bit marking that more follow: 300 becomes 0xAC 0x02. Testing
    // at the end gives zero its one byte.
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        mOut.push_back(byte);
    } while (value != 0);
}

void BitWriter::string(const std::string& text)
{
    align();
    mOut.insert(mOut.end(), text.begin(), text.end());
    mOut.push_back(0);
}

void BitWriter::lengthString(const std::string& text)
{
    u8(uint32_t(text.size()));
    mOut.insert(mOut.end(), text.begin(), text.end());
}

void BitWriter::bytes(const std::vector<uint8_t>& data)
{
    align();
    mOut.insert(mOut.end(), data.begin(), data.end());
}

// A value of 4 needs 4 bits but -4 only 3, as the negative range reaches one further. An empty
// list gives 1.
int BitWriter::signedBits(const std::vector<int32_t>& values)
{
    int bits = 1;
    for (int32_t v : values) {
        int need = 1;
        while (need < 32 && (v < -(int64_t(1) << (need - 1)) || v >= (int64_t(1) << (need - 1)))) {
            ++need;
        }
        bits = need > bits ? need : bits;
    }
    return bits;
}

void BitWriter::rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    align();
    const int n = signedBits({xMin, xMax, yMin, yMax});
    ub(uint32_t(n), 5);
    sb(xMin, n);
    sb(xMax, n);
    sb(yMin, n);
    sb(yMax, n);
    align();
}

void BitWriter::matrix(double a, double b, double c, double d, int32_t tx, int32_t ty)
{
    align();
    const int32_t fa = int32_t(std::lround(a * 65536.0));
    const int32_t fd = int32_t(std::lround(d * 65536.0));
    const int32_t fb = int32_t(std::lround(b * 65536.0));
    const int32_t fc = int32_t(std::lround(c * 65536.0));
    // Compared after rounding, so a scale of 1.000001 counts as identity.
    const bool hasScale = fa != 65536 || fd != 65536;
    ub(hasScale ? 1 : 0, 1);
    if (hasScale) {
        const int n = signedBits({fa, fd});
        ub(uint32_t(n), 5);
        sb(fa, n);
        sb(fd, n);
    }
    const bool hasRotate = fb != 0 || fc != 0;
    ub(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        const int n = signedBits({fc, fb});
        ub(uint32_t(n), 5);
        sb(fc, n);
        sb(fb, n);
    }
    if (tx == 0 && ty == 0) {
        ub(0, 5);
    } else {
        const int n = signedBits({tx, ty});
        ub(uint32_t(n), 5);
        sb(tx, n);
        sb(ty, n);
    }
    align();
}

void BitWriter::cxform(const std::vector<int32_t>& mul, const std::vector<int32_t>& add, bool withAlpha)
{
    align();
    const size_t channels = withAlpha ? 4 : 3;
    std::vector<int32_t> all;
    for (size_t i = 0; i < channels; ++i) {
        if (i < mul.size()) {
            all.push_back(mul[i]);
        }
        if (i < add.size()) {
            all.push_back(add[i]);
        }
    }
    // The add flag precedes the multiply flag, although the multiply terms are written first.
    ub(add.empty() ? 0 : 1, 1);
    ub(mul.empty() ? 0 : 1, 1);
    const int n = all.empty() ? 1 : signedBits(all);
    ub(uint32_t(n), 4);
    for (size_t i = 0; i < channels && !mul.empty(); ++i) {
        sb(i < mul.size() ? mul[i] : 256, n);
    }
    for (size_t i = 0; i < channels && !add.empty(); ++i) {
        sb(i < add.size() ? add[i] : 0, n);
    }
    align();
}

// Calling this inside a bit field pads it early. The reference is to the live buffer, which later
// writes change.
const std::vector<uint8_t>& BitWriter::data()
{
    align();
    return mOut;
}

}  // namespace swfwrite
