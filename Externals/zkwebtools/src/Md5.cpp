/*
 * Computes MD5 digests piece by piece: Md5Init sets the state, Md5Update may be called repeatedly,
 * and Md5Final pads, writes the digest and wipes the context. Bytes that do not fill a 64-byte
 * block wait in the context's buffer. The bit count, held in two 32-bit words, tells both how full
 * that buffer is and which length the padding must carry. Md5Hex runs the whole sequence for one
 * input.
 */
#include "zkwebtools/Md5.h"

#include <cstring>

#include "zkwebtools/Hex.h"

namespace zkwebtools {

namespace {

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr uint8_t kMd5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// n must be between 1 and 31; at 0 the right shift would be by 32, which is undefined.
uint32_t RotateLeft(uint32_t x, uint32_t n)
{
    return (x << n) | (x >> (32 - n));
}

void Md5Block(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are built by shifts in little-endian order, so neither the host's byte order nor
        // the alignment of the block matters.
        m[i] = uint32_t{block[i * 4]} | (uint32_t{block[i * 4 + 1]} << 8) | (uint32_t{block[i * 4 + 2]} << 16) |
               (uint32_t{block[i * 4 + 3]} << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        const int round = i / 16;
        if (round == 0) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (round == 1) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (round == 2) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t next = d;
        d = c;
        c = b;
        // Needs the old a, which is why a is replaced only afterwards. The shift table has four
        // entries per round: step 21 is in round 1 at position 1, so it reads entry 5, a shift of
        // 9.
        b = b + RotateLeft(a + f + kMd5Sines[i] + m[g], kMd5Shifts[round * 4 + (i & 3)]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5Init(Md5Context* context)
{
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void Md5Update(Md5Context* context, const void* bytes, int32_t length)
{
    if (length <= 0) {
        return;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    auto remaining = static_cast<uint32_t>(length);
    uint32_t used = (context->count[0] >> 3) & 63;
    const uint32_t bits = remaining << 3;
    context->count[0] += bits;
    // A sum smaller than what was added means the low word wrapped, so one is carried into the
    // high word.
    if (context->count[0] < bits) {
        ++context->count[1];
    }
    // The shift by 3 pushed the top three bits of the length out of `bits`; they are added to the
    // high word here.
    context->count[1] += remaining >> 29;
    if (used > 0) {
        const uint32_t take = remaining < 64 - used ? remaining : 64 - used;
        std::memcpy(context->buffer + used, in, take);
        in += take;
        remaining -= take;
        used += take;
        if (used < 64) {
            return;
        }
        Md5Block(context->state, context->buffer);
    }
    for (; remaining >= 64; remaining -= 64, in += 64) {
        Md5Block(context->state, in);
    }
    std::memcpy(context->buffer, in, remaining);
}

void Md5Final(Md5Context* context, uint8_t digest[16])
{
    // The length is copied out before padding, because the padding goes through Md5Update and
    // advances the count.
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(context->count[0] >> (i * 8));
        length[i + 4] = static_cast<uint8_t>(context->count[1] >> (i * 8));
    }
    static const uint8_t kPadding[64] = {0x80};
    const uint32_t used = (context->count[0] >> 3) & 63;
    // Pads to byte 56 of a block so that the 8 length bytes complete it: 3 buffered bytes take 53
    // more, while 60 take another 60 and spill into a second block.
    Md5Update(context, kPadding, static_cast<int32_t>(used < 56 ? 56 - used : 120 - used));
    Md5Update(context, length, 8);
    for (int i = 0; i < 16; ++i) {
        digest[i] = static_cast<uint8_t>(context->state[i / 4] >> ((i % 4) * 8));
    }
    std::memset(context, 0, sizeof(*context));
}

bool Md5Hex(const void* bytes, size_t length, char out[32])
{
    // Empty input returns false and leaves `out` untouched; it does not produce the digest of an
    // empty string.
    if (bytes == nullptr || out == nullptr || length == 0) {
        return false;
    }
    Md5Context context;
    Md5Init(&context);
    // The update takes signed 32-bit lengths: feed larger inputs in pieces.
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        const size_t piece = length < 0x40000000u ? length : 0x40000000u;
        Md5Update(&context, in, static_cast<int32_t>(piece));
        in += piece;
        length -= piece;
    }
    uint8_t digest[16];
    Md5Final(&context, digest);
    for (int i = 0; i < 16; ++i) {
        ByteToHex(digest[i], out + i * 2);
    }
    return true;
}

}  // namespace zkwebtools
