/*
 * Computes SHA-256 piece by piece: Sha256Init loads the starting state, Sha256Update compresses
 * whole 64-byte blocks and buffers the rest, and Sha256Final pads, writes the digest and wipes the
 * context. Compression goes through detail::Sha256Blocks, which picks the processor's SHA
 * instructions or the portable code; both must leave the same state. The context's bit count also
 * tells how full its buffer is. A finished context needs Sha256Init before it is used again.
 */
#include "zkwebtools/Sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "Sha256Blocks.h"
#include "zkf/core/Assert.h"
#include "zkwebtools/Hex.h"

namespace zkwebtools {

namespace {

constexpr uint32_t kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be between 1 and 31, since a shift by 32 is undefined.
uint32_t RotateRight(uint32_t x, uint32_t n)
{
    return (x >> n) | (x << (32 - n));
}

void Sha256Block(uint32_t state[8], const uint8_t block[64])
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Message words are big-endian, so the first byte goes to the top whatever the host's byte
        // order.
        w[i] = (uint32_t{block[i * 4]} << 24) | (uint32_t{block[i * 4 + 1]} << 16) | (uint32_t{block[i * 4 + 2]} << 8) |
               block[i * 4 + 3];
    }
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Each word depends on those 2, 7, 15 and 16 places before it, so the schedule has to be
        // filled in ascending order.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
                            kSha256Rounds[i] + w[i];
        const uint32_t t2 =
            (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The words move down starting from h, so each is copied before it is overwritten. t1 and
        // t2 were computed first because they need the old values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

namespace detail {

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        Sha256Block(state, blocks);
    }
}

#if defined(__x86_64__) || defined(__i386__)

bool HasShaExtensions()
{
    // The processor is asked once; later calls reuse the stored answer, and C++ makes this
    // initialisation happen once even between threads.
    static const bool present = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    return present;
}

// The SHA extensions keep the eight working words as two vectors, ABEF and
// CDGH; each sha256rnds2 does two rounds, each sha256msg1/msg2 pair extends
// the message schedule by four words.
__attribute__((target("sha,sse4.1"))) void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks,
                                                                     size_t count)
{
    // Reverses the bytes within each 32-bit lane, because message words are big-endian and x86
    // loads are little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // Vector names list the lanes from high to low, and a load puts the first word in the lowest
    // lane, hence dcba and hgfe. The two shuffles order the halves so that the alignr and the
    // blend can join them into abef and cdgh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4];
        for (int group = 0; group < 16; ++group) {
            // `w` is a ring of the last four groups of message words. Before it is overwritten,
            // the slot holds the group from four steps back: in group 4, slot 0 goes from words
            // 0-3 to words 16-19.
            __m128i& words = w[group & 3];
            if (group < 4) {
                words =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
            } else {
                const __m128i previous = w[(group - 1) & 3];
                // msg1 adds the s0 terms to the words 16 places back. The alignr picks the words 7
                // places back, which straddle two groups: for words 16-19 these are words 9-12.
                // msg2 then adds the s1 terms, which depend on `previous` and on the first two new
                // words.
                const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(group - 3) & 3]),
                                                  _mm_alignr_epi8(previous, w[(group - 2) & 3], 4));
                words = _mm_sha256msg2_epu32(sum, previous);
            }
            __m128i message =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Rounds + 4 * group)));
            // The result is the new ABEF, although it is stored in `cdgh`. After two rounds the
            // old ABEF has become the new CDGH, so the variables trade roles, and the second call
            // trades them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // sha256rnds2 reads only the two low words of `message`, so the upper two are moved
            // down for the second pair of rounds.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        // Each block's result is added to the state it started from, matching the sums at the end
        // of Sha256Block.
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the regrouping from the start, so `state` is stored in the order a to h that the
    // portable form and Sha256Final use.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

#else

bool HasShaExtensions()
{
    return false;
}

// Keeps the header's declaration defined on other processors; Sha256Blocks does not choose it
// there, because HasShaExtensions returns false.
void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count)
{
    Sha256BlocksPortable(state, blocks, count);
}

#endif

void Sha256Blocks(uint32_t state[8], const uint8_t* blocks, size_t count)
{
    if (HasShaExtensions()) {
        Sha256BlocksShaExtensions(state, blocks, count);
    } else {
        Sha256BlocksPortable(state, blocks, count);
    }
}

}  // namespace detail

int Sha256Init(SHA256_CTX* context)
{
    if (context != nullptr) {
        std::memcpy(context->state, kSha256Initial, sizeof(kSha256Initial));
        context->bitcount = 0;
        std::memset(context->buffer, 0, sizeof(context->buffer));
    }
    return 0;
}

void Sha256Update(SHA256_CTX* context, const void* data, size_t length)
{
    // Tested before the pointers, so a null pointer with length 0 is accepted without an
    // assertion.
    if (length == 0) {
        return;
    }
    if (context == nullptr || data == nullptr) {
        ZKF_ASSERT_MSG(false, "%s", "context != nullptr && data != nullptr");
        return;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    // Must be read before the count grows, as it is the fill level left by earlier calls.
    size_t used = static_cast<size_t>((context->bitcount >> 3) & 63);
    context->bitcount += static_cast<uint64_t>(length) << 3;
    if (used > 0) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->buffer + used, in, take);
        in += take;
        length -= take;
        if (used + take < 64) {
            return;
        }
        detail::Sha256Blocks(context->state, context->buffer, 1);
    }
    const size_t whole = length / 64;
    // Whole blocks are compressed straight from the caller's memory without copying. `whole` may
    // be 0, which leaves the state as it was.
    detail::Sha256Blocks(context->state, in, whole);
    in += whole * 64;
    length -= whole * 64;
    std::memcpy(context->buffer, in, length);
}

void Sha256Final(uint8_t digest[32], SHA256_CTX* context)
{
    if (context == nullptr) {
        ZKF_ASSERT_MSG(false, "%s", "context != nullptr");
        return;
    }
    if (digest != nullptr) {
        // Taken before padding, because the padding goes through Sha256Update and raises the
        // count.
        const uint64_t bits = context->bitcount;
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) {
            length[i] = static_cast<uint8_t>(bits >> (56 - i * 8));
        }
        static const uint8_t kPadding[64] = {0x80};
        const size_t used = static_cast<size_t>((bits >> 3) & 63);
        // Fills up to byte 56 of a block, leaving 8 bytes for the length: 55 buffered bytes need
        // 1, while 56 need 64 and so add a block. That is the largest case and just fits kPadding.
        Sha256Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
        Sha256Update(context, length, 8);
        for (int i = 0; i < 32; ++i) {
            digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (24 - (i % 4) * 8));
        }
    }
    // Also reached when `digest` is null, so such a call only wipes the context.
    std::memset(context, 0, sizeof(*context));
}

bool Sha256Hex(const void* bytes, size_t length, char out[64])
{
    // Empty input returns false without writing to `out`, as in Md5Hex.
    if (bytes == nullptr || out == nullptr || length == 0) {
        return false;
    }
    SHA256_CTX context;
    Sha256Init(&context);
    Sha256Update(&context, bytes, length);
    uint8_t digest[32];
    Sha256Final(digest, &context);
    for (int i = 0; i < 32; ++i) {
        ByteToHex(digest[i], out + i * 2);
    }
    return true;
}

}  // namespace zkwebtools
