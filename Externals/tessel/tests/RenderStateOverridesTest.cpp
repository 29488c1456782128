/*
 * Checks how packed override records are decoded into a render state. A record has an 8-byte
 * header of three masks, then 4-byte words for the flags and values, then single bytes for the
 * byte mask. The table test applies records to a default state and compares eight state words,
 * along with the end pointer and the separately computed size; the last test cuts a record short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "tessel/video/RenderStateOverrides.h"
#include "tessel/video/SRenderState.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// An override record: the three masks, then the payload words and bytes.
std::vector<u8> overrideRecord(u16 flagMask, u16 valueMask, u32 byteMask, std::initializer_list<u32> words,
                               std::initializer_list<u8> bytes)
{
    // 2 + 2 + 4 bytes of masks, copied in the machine's own byte order without padding.
    std::vector<u8> record(8);
    std::memcpy(record.data(), &flagMask, 2);
    std::memcpy(record.data() + 2, &valueMask, 2);
    std::memcpy(record.data() + 4, &byteMask, 4);
    for (u32 word : words) {
        const size_t at = record.size();
        record.resize(at + 4);
        std::memcpy(record.data() + at, &word, 4);
    }
    record.insert(record.end(), bytes);
    return record;
}

// Reads the state as eight raw words, so index must be below 8. Copying avoids reading the object
// through a pointer of another type.
u32 wordOf(const SRenderState& state, u32 index)
{
    u32 words[8];
    std::memcpy(words, &state, sizeof(words));
    return words[index];
}

struct SOverrideCase {
    const char* what;
    std::vector<u8> record;
    // The state words changed from the defaults: {index, value}.
    std::vector<std::pair<u32, u32>> changed;
};

TEST(RenderStateOverridesTest, RecordsPlaceTheirValuesAndConsumeTheirPayload)
{
    const SRenderState defaults;
    const u32 w0 = wordOf(defaults, 0);
    const u32 w1 = wordOf(defaults, 1);
    const u32 one = 0x3F800000;  // 1.0f
    // A nonzero flag mask brings one word whose bits are the new flag values, even for two flags.
    // With value mask 0x0044, the words 7 and 8 land nowhere, 1.0f goes to state word 5 and 9 to
    // state word 6. One byte-mask bit can take two bytes: 0x4 reads 3 into the low nibble and 2
    // into the high one, giving 0x23.
    const SOverrideCase cases[] = {
        {"all masks 0", overrideRecord(0, 0, 0, {}, {}), {}},
        {"flag 3 cleared", overrideRecord(0x0008, 0, 0, {0}, {}), {{1, w1 & ~0x80000u}}},
        {"flag 5 wins over flag 3", overrideRecord(0x0028, 0, 0, {0x8}, {}), {{1, w1 & ~0x80000u}}},
        {"flags 0 and 13 set", overrideRecord(0x2001, 0, 0, {0x2001}, {}), {{1, w1 | 0x10000u | 0x8000000u}}},
        {"flag 12 goes nowhere", overrideRecord(0x1000, 0, 0, {0x1000}, {}), {}},
        {"values 2 and 6: three consumed, two stored",
         overrideRecord(0, 0x0044, 0, {7, 8, one, 9}, {}),
         {{5, one}, {6, 9}}},
        {"value 0 is the integer word", overrideRecord(0, 0x0001, 0, {0x11223344}, {}), {{2, 0x11223344}}},
        {"values 4, 5 and 7", overrideRecord(0, 0x00B0, 0, {1, 2, 3}, {}), {{3, 1}, {4, 2}, {7, 3}}},
        {"blend factor nibbles", overrideRecord(0, 0, 0x4, {}, {0x03, 0x02}), {{0, (w0 & ~0xFFu) | 0x23u}}},
        {"a wide byte is cut to its field",
         overrideRecord(0, 0, 0x1, {}, {0xFF}),
         {{0, (w0 & ~0x07000000u) | 0x07000000u}}},
        {"depth function", overrideRecord(0, 0, 0x20, {}, {0x2}), {{0, (w0 & ~0x38000000u) | 0x10000000u}}},
        {"stencil reference", overrideRecord(0, 0, 0x200, {}, {0x5A}), {{0, (w0 & ~0xFF00u) | 0x5A00u}}},
        {"stencil operations",
         overrideRecord(0, 0, 0x1C000, {}, {1, 2, 3}),
         {{1, (w1 & ~0xFF8u) | (1u << 3) | (2u << 6) | (3u << 9)}}},
        {"ignored bytes are consumed", overrideRecord(0, 0, 0x80000A, {}, {9, 9, 9, 9}), {}},
    };
    for (const SOverrideCase& c : cases) {
        SCOPED_TRACE(c.what);
        SRenderState state;
        const u8* end = applyRenderStateOverrides(c.record.data(), state, c.record.size());
        // Both functions must agree on the length to the byte, since an override that is ignored
        // still uses up its payload.
        EXPECT_EQ(end, c.record.data() + c.record.size());
        EXPECT_EQ(getRenderStateOverrideSize(c.record.data(), c.record.size()), c.record.size());
        // Unlisted words must keep their defaults, which catches a value stored in the wrong
        // place.
        for (u32 i = 0; i < 8; ++i) {
            u32 expected = wordOf(defaults, i);
            for (const auto& [index, value] : c.changed) {
                expected = index == i ? value : expected;
            }
            EXPECT_EQ(wordOf(state, i), expected) << "word " << i;
        }
    }
}

TEST(RenderStateOverridesTest, ARecordLongerThanItsRoomChangesNothing)
{
    const std::vector<u8> record = overrideRecord(0, 0x0001, 0, {5}, {});
    SRenderState state;
    // The record is 12 bytes: 11 cuts into its only payload word, 7 into the header. Either way
    // the result is null and word 2 keeps its default.
    EXPECT_EQ(applyRenderStateOverrides(record.data(), state, record.size() - 1), nullptr);
    EXPECT_EQ(applyRenderStateOverrides(record.data(), state, 7), nullptr);
    EXPECT_EQ(wordOf(state, 2), wordOf(SRenderState(), 2));
}

}  // namespace
