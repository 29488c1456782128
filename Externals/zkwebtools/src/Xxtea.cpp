/*
 * Encrypts and decrypts buffers with XXTEA, a block cipher that treats the whole message as one
 * block of 32-bit words. Both entry points check their arguments, then Run turns bytes into words,
 * applies the chosen cipher and writes the words back. Decryption yields the padded length, so
 * callers who need the original size must keep it themselves.
 */
#include "zkwebtools/Xxtea.h"

#include <cstring>
#include <vector>

namespace zkwebtools {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t LoadWord(const uint8_t* p)
{
    // Built byte by byte, so any alignment and host byte order works: 01 02 03 04 becomes
    // 0x04030201.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void StoreWord(uint8_t* p, uint32_t word)
{
    p[0] = static_cast<uint8_t>(word);
    p[1] = static_cast<uint8_t>(word >> 8);
    p[2] = static_cast<uint8_t>(word >> 16);
    p[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t Mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t key[4])
{
    // e is at most 3, so the key index stays within 0 to 3.
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

void EncryptWords(std::vector<uint32_t>& v, const uint32_t key[4])
{
    const uint32_t n = static_cast<uint32_t>(v.size());
    // Short messages get more rounds: 2 words give 6 + 26 = 32, 53 or more give 6. An n of 0 would
    // divide by zero; the length checks keep it out.
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p = 0;
        for (; p < n - 1; ++p) {
            const uint32_t y = v[p + 1];
            z = v[p] += Mix(y, z, sum, p, e, key);
        }
        const uint32_t y = v[0];
        z = v[n - 1] += Mix(y, z, sum, p, e, key);
    } while (--rounds != 0);
}

void DecryptWords(std::vector<uint32_t>& v, const uint32_t key[4])
{
    const uint32_t n = static_cast<uint32_t>(v.size());
    uint32_t rounds = 6 + 52 / n;
    // Starts at the sum encryption ended with, modulo 2^32, and steps back down while the words
    // are undone from last to first.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    do {
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p = n - 1;
        for (; p > 0; --p) {
            const uint32_t z = v[p - 1];
            y = v[p] -= Mix(y, z, sum, p, e, key);
        }
        const uint32_t z = v[n - 1];
        y = v[0] -= Mix(y, z, sum, p, e, key);
        sum -= kDelta;
    } while (--rounds != 0);
}

// Copies `length` input bytes (zero-padded to `padded`) into words, runs
// `cipher` and stores the words into the output.
template <typename Cipher>
void Run(const void* input, size_t length, void* output, size_t padded, const uint32_t key[4], Cipher cipher)
{
    std::vector<uint8_t> bytes(padded, 0);
    // The input is copied before any output is written, so both may be the same buffer.
    std::memcpy(bytes.data(), input, length);
    std::vector<uint32_t> words(padded / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = LoadWord(&bytes[i * 4]);
    }
    cipher(words, key);
    auto* out = static_cast<uint8_t*>(output);
    for (size_t i = 0; i < words.size(); ++i) {
        StoreWord(out + i * 4, words[i]);
    }
}

}  // namespace

size_t XxteaPaddedSize(size_t length)
{
    // 9 becomes 12 and 8 stays 8. The three largest size_t values wrap to 0, which XxteaEncrypt
    // catches by comparing the result with the length.
    return (length + 3) / 4 * 4;
}

bool XxteaEncrypt(const void* input, size_t length, void* output, size_t capacity, const uint32_t key[4])
{
    if (input == nullptr || output == nullptr || key == nullptr || length < 8) {
        return false;
    }
    const size_t padded = XxteaPaddedSize(length);
    if (padded < length || capacity < padded || padded / 4 > UINT32_MAX) {
        return false;
    }
    Run(input, length, output, padded, key, EncryptWords);
    return true;
}

bool XxteaDecrypt(const void* input, size_t length, void* output, size_t capacity, const uint32_t key[4])
{
    if (input == nullptr || output == nullptr || key == nullptr || length == 0 || length % 4 != 0 ||
        capacity < length || length / 4 > UINT32_MAX) {
        return false;
    }
    Run(input, length, output, length, key, DecryptWords);
    return true;
}

}  // namespace zkwebtools
