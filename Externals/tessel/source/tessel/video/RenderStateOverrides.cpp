#include "tessel/video/RenderStateOverrides.h"

#include <cstring>
#include <type_traits>

#include "tessel/core/loadBytes.h"
#include "tessel/video/SRenderState.h"

namespace tessel::video {

namespace {

static_assert(std::is_trivially_copyable_v<SRenderState>, "the overrides treat the state as eight words");

// State word 1 bits that the flag mask bits set or clear; 0 for none. Bits 3
// and 5 share one state bit, so a later bit's value stays.
constexpr u32 OverrideFlagBits[16] = {0x10000,  0x20000,   0x40000,  0x80000,   0x100000,  0x80000,
                                      0x200000, 0x400000,  0x800000, 0x1000000, 0x2000000, 0x4000000,
                                      0,        0x8000000, 0,        0};

// How many 32-bit values each value mask bit consumes, and the state word
// that receives the first of them (the second of bit 6 goes to the next);
// 0 for none.
constexpr u8 OverrideValueCounts[16] = {1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr u8 OverrideValueWords[16] = {2, 0, 0, 0, 3, 4, 5, 7, 0, 0, 0, 0, 0, 0, 0, 0};

// Where each byte mask bit's byte goes: state word, first bit, width; width
// 0 for none. Bit 2 takes two bytes (the low and high nibbles of the blend
// factors) and bit 3 two that go nowhere.
struct SOverrideByteField {
    u8 word;
    u8 shift;
    u8 bits;
};
constexpr SOverrideByteField OverrideByteFields[17] = {
    {0, 24, 3}, {0, 0, 0},  {0, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 27, 3}, {1, 12, 2}, {1, 14, 2}, {1, 0, 3},
    {0, 8, 8},  {0, 16, 8}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 3, 3},  {1, 6, 3},  {1, 9, 3}};

u32 overrideBytesOf(u32 bit)
{
    return bit == 2 || bit == 3 ? 2 : 1;
}

void placeOverrideBits(u32& word, u32 shift, u32 bits, u32 value)
{
    const u32 mask = ((1u << bits) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}

}  // namespace

size_t getRenderStateOverrideSize(const u8* record, size_t available)
{
    if (record == nullptr || available < 8) {
        return 0;
    }
    const u16 flagMask = core::loadBytes<u16>(record);
    const u16 valueMask = core::loadBytes<u16>(record + 2);
    const u32 byteMask = core::loadBytes<u32>(record + 4);
    size_t size = 8 + (flagMask != 0 ? 4 : 0);
    for (u32 bit = 0; bit < 16; ++bit) {
        if ((valueMask >> bit) & 1u) {
            size += 4u * OverrideValueCounts[bit];
        }
    }
    for (u32 bit = 0; bit < 32; ++bit) {
        if ((byteMask >> bit) & 1u) {
            size += overrideBytesOf(bit);
        }
    }
    return size;
}

const u8* applyRenderStateOverrides(const u8* record, SRenderState& state, size_t available)
{
    const size_t size = getRenderStateOverrideSize(record, available);
    if (size == 0 || size > available) {
        return nullptr;
    }
    u32 words[8];
    static_assert(sizeof(words) == sizeof(SRenderState));
    std::memcpy(words, &state, sizeof(words));

    const u16 flagMask = core::loadBytes<u16>(record);
    const u16 valueMask = core::loadBytes<u16>(record + 2);
    const u32 byteMask = core::loadBytes<u32>(record + 4);
    const u8* at = record + 8;
    if (flagMask != 0) {
        const u32 flags = core::loadBytes<u32>(at);
        at += 4;
        for (u32 bit = 0; bit < 16; ++bit) {
            const u32 target = OverrideFlagBits[bit];
            if (((flagMask >> bit) & 1u) == 0 || target == 0) {
                continue;
            }
            words[1] = ((flags >> bit) & 1u) != 0 ? (words[1] | target) : (words[1] & ~target);
        }
    }
    for (u32 bit = 0; bit < 16; ++bit) {
        if (((valueMask >> bit) & 1u) == 0) {
            continue;
        }
        for (u32 k = 0; k < OverrideValueCounts[bit]; ++k, at += 4) {
            if (OverrideValueWords[bit] != 0) {
                words[OverrideValueWords[bit] + k] = core::loadBytes<u32>(at);
            }
        }
    }
    for (u32 bit = 0; bit < 32; ++bit) {
        if (((byteMask >> bit) & 1u) == 0) {
            continue;
        }
        const SOverrideByteField field = bit < 17 ? OverrideByteFields[bit] : SOverrideByteField{0, 0, 0};
        if (bit == 2) {
            placeOverrideBits(words[0], 0, 8, (at[0] & 0xFu) | ((at[1] & 0xFu) << 4));
        } else if (field.bits != 0) {
            placeOverrideBits(words[field.word], field.shift, field.bits, at[0]);
        }
        at += overrideBytesOf(bit);
    }
    std::memcpy(&state, words, sizeof(words));
    return at;
}

}  // namespace tessel::video
