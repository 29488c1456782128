/*
 * Checks how render state fields are packed into two 32-bit words, their defaults, and what the
 * setters return. The field list macro is expanded into a table of positions, getters and setters,
 * so a field added to that list is tested too. One test first proves that the table covers the
 * words without overlap and then writes through the setters over several backgrounds.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "tessel/video/SRenderState.h"

namespace tessel::video {
namespace {

TEST(RenderState, DefaultsPackIntoTheKnownWords)
{
    const SRenderState state;
    EXPECT_EQ(state.Words[0], 0x18FF0001u);
    EXPECT_EQ(state.Words[1], 0x00180007u);
    EXPECT_EQ(state.BlendColor, SColor(0, 0, 0, 0));
    EXPECT_EQ(state.LineWidth, 1.0f);
    EXPECT_EQ(state.PointSize, 1.0f);
    EXPECT_EQ(state.PolygonOffsetFactor, 0.0f);
    EXPECT_EQ(state.PolygonOffsetUnits, 1.0f);
    EXPECT_EQ(state.SampleCoverageValue, 1.0f);

    EXPECT_EQ(state.getBlendFactorSrc(), EBF_ONE);
    EXPECT_EQ(state.getBlendFactorDest(), EBF_ZERO);
    EXPECT_EQ(state.getStencilFuncMask(), 255);
    EXPECT_EQ(state.getDepthFunc(), ECFN_LEQUAL);
    EXPECT_EQ(state.getStencilFunc(), ECFN_ALWAYS);
    EXPECT_TRUE(state.getDepthTestEnable());
    EXPECT_TRUE(state.getDepthMask());
    EXPECT_FALSE(state.getBlendEnable());

    SRenderState changed;
    // Sets all field bits of word 1 and leaves bits 28-31, which belong to no field, at zero, so
    // the byte compare below does not depend on what setDefaults() does with them.
    changed.Words[0] = changed.Words[1] = 0x0FFFFFFF;
    changed.LineWidth = 7.0f;
    changed.BlendColor = SColor(1, 2, 3, 4);
    changed.setDefaults();
    EXPECT_EQ(std::memcmp(&changed, &state, sizeof(state)), 0);
}

struct SFieldCase {
    const char* name;
    u32 word;
    u32 shift;
    u32 bits;
    u32 (*get)(const SRenderState&);
    bool (*set)(SRenderState&, u32);
};

// The lambdas capture nothing, so they convert to the plain function pointers of SFieldCase. The
// trailing comma lets the expansions follow one another as array elements.
#define TESSEL_FIELD_CASE(name, type, word, shift, bits)                              \
    SFieldCase{#name,                                                                 \
               word,                                                                  \
               shift,                                                                 \
               bits,                                                                  \
               [](const SRenderState& s) { return static_cast<u32>(s.get##name()); }, \
               [](SRenderState& s, u32 v) { return s.set##name(static_cast<type>(v)); }},

constexpr SFieldCase kFields[] = {TESSEL_RENDER_STATE_FIELDS(TESSEL_FIELD_CASE)};
#undef TESSEL_FIELD_CASE

TEST(RenderState, EveryFieldWritesOnlyItsOwnBits)
{
    // The fields tile bits 0-31 of word 0 and 0-27 of word 1 exactly once.
    u32 covered[2] = {0, 0};
    for (const SFieldCase& field : kFields) {
        // Shifting a 32-bit value by 32 is undefined, so a full-width field takes 0 - 1, all ones,
        // instead. Three bits at shift 27 give 7 << 27 = 0x38000000.
        const u32 mask = ((field.bits == 32 ? 0u : 1u << field.bits) - 1u) << field.shift;
        EXPECT_EQ(covered[field.word] & mask, 0u) << field.name;
        covered[field.word] |= mask;
    }
    EXPECT_EQ(covered[0], 0xFFFFFFFFu);
    EXPECT_EQ(covered[1], 0x0FFFFFFFu);

    for (const SFieldCase& field : kFields) {
        SCOPED_TRACE(field.name);
        const u32 mask = ((1u << field.bits) - 1u) << field.shift;
        const u32 largest = (1u << field.bits) - 1u;
        // Zeros show bits set by mistake, ones show bits cleared by mistake, and the pattern mixes
        // both.
        for (const u32 background : {0x00000000u, 0xFFFFFFFFu, 0xA5A5A5A5u}) {
            // A three-bit field gets 7, 1, 0 and 3; a one-bit field just repeats 1 and 0.
            for (const u32 value : {largest, 1u, 0u, largest >> 1}) {
                SRenderState state;
                state.Words[0] = state.Words[1] = background;
                const u32 before[2] = {state.Words[0], state.Words[1]};
                const bool differs = ((before[field.word] & mask) >> field.shift) != value;

                EXPECT_EQ(field.set(state, value), differs);
                EXPECT_EQ(field.get(state), value);
                // Looks at the raw bits, since a getter and setter that shared a wrong position
                // would agree with each other.
                EXPECT_EQ((state.Words[field.word] & mask) >> field.shift, value);
                EXPECT_EQ(state.Words[field.word] & ~mask, before[field.word] & ~mask);
                EXPECT_EQ(state.Words[1 - field.word], before[1 - field.word]);
                EXPECT_FALSE(field.set(state, value));
            }
        }
    }
}

TEST(RenderState, SettersReportChangesOnly)
{
    SRenderState state;
    EXPECT_TRUE(state.setBlendEnable(true));
    EXPECT_FALSE(state.setBlendEnable(true));
    EXPECT_EQ(state.Words[1] & (1u << 16), 1u << 16);

    EXPECT_TRUE(state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA));
    // The source factor sits in the low nibble (4) and the destination in the next one (5).
    EXPECT_EQ(state.Words[0] & 0xFFu, 0x54u);
    EXPECT_FALSE(state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA));
    // Either factor changing is a change.
    EXPECT_TRUE(state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE));
    EXPECT_EQ(state.Words[0] & 0xFFFFFF00u, 0x18FF0000u);

    // A value wider than its field is cut to it and never reaches a neighbour.
    EXPECT_TRUE(state.setStencilFunc(static_cast<E_COMPARE_FUNC>(8 | ECFN_LESS)));
    EXPECT_EQ(state.getStencilFunc(), ECFN_LESS);
    // The 8 is the first bit past the three-bit function field; uncut, it would land in the bits
    // above.
    EXPECT_EQ(state.getStencilOpFail(), ESO_KEEP);
}

TEST(RenderState, StencilReferenceAndMaskServeBothFaces)
{
    SRenderState state;
    state.setStencilFuncRef(0x42);
    state.setStencilFuncMask(0x0F);
    for (const E_CULL_FACE face : {ECF_BACK, ECF_FRONT, ECF_FRONT_AND_BACK}) {
        // One stored value answers for all three face arguments.
        EXPECT_EQ(state.getStencilFuncRef(face), 0x42);
        EXPECT_EQ(state.getStencilFuncMask(face), 0x0F);
    }
}

}  // namespace
}  // namespace tessel::video
