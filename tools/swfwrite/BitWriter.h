#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfwrite {

// Writes SWF record fields: bit fields most significant bit first, and
// byte-aligned little-endian numbers and strings. Every byte-aligned write
// first pads the pending bits with zeros to the next byte.
class BitWriter {
public:
    // Unsigned and signed bit fields of n bits (n up to 32).
    void ub(uint32_t value, int n);
    void sb(int32_t value, int n);
    // 16.16 fixed point in n bits.
    void fb(double value, int n);
    void align();

    void u8(uint32_t value);
    void u16(uint32_t value);
    void u32(uint32_t value);
    // Sign, 5-bit exponent biased by 16, 10-bit mantissa.
    void float16(float value);
    void encodedU32(uint32_t value);
    // Zero-terminated.
    void string(const std::string& text);
    // One length byte, then the text.
    void lengthString(const std::string& text);
    void bytes(const std::vector<uint8_t>& data);

    // The fewest bits that hold every value as a signed field.
    static int signedBits(const std::vector<int32_t>& values);

    // RECT in twips: the field width, then xMin, xMax, yMin, yMax.
    void rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
    // MATRIX: scale and rotate-skew when not identity (16.16), the
    // translation in twips (0 translate bits when both are 0).
    void matrix(double a, double b, double c, double d, int32_t tx, int32_t ty);
    // CXFORM (3 channels) or CXFORMWITHALPHA (4): multiply terms in 8.8,
    // add terms in colour units; empty vectors leave a group out.
    void cxform(const std::vector<int32_t>& mul, const std::vector<int32_t>& add, bool withAlpha);

    const std::vector<uint8_t>& data();

private:
    std::vector<uint8_t> mOut;
    uint32_t mAcc = 0;
    int mUsed = 0;
};

}  // namespace swfwrite
