/*
 * Checks CPU skinning by running small hand-computed inputs through three static functions: the
 * vertex blend, the product that builds a skinning matrix, and the check of a raw skin block.
 * Matrices and influence records come from the helpers at the top, so expected values can be
 * worked out on paper. The block check is fed byte buffers whose counts are wrong one at a time,
 * and the message it returns shows which check stopped it.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/collada/CColladaSoftwareSkinTechnique.h"
#include "tessel/core/matrix4.h"

namespace {

using tessel::f32;
using tessel::u32;
using tessel::u8;
using tessel::collada::CColladaSoftwareSkinTechnique;
using tessel::core::matrix4;

// Elements 0, 5, 10 and 15 are the diagonal, hence the test on i % 5. The translation sits in
// elements 12 to 14, so each group of four elements is the image of one axis.
matrix4 skinTestTranslation(f32 x, f32 y, f32 z)
{
    matrix4 m;
    f32* p = m.pointer();
    for (u32 i = 0; i < 16; ++i) {
        p[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    p[12] = x;
    p[13] = y;
    p[14] = z;
    return m;
}

// A quarter turn about z: (x, y) -> (-y, x).
matrix4 skinTestQuarterTurn()
{
    matrix4 m = skinTestTranslation(0, 0, 0);
    f32* p = m.pointer();
    // Elements 0 to 2 are where the x axis goes, here (0, 1, 0), and elements 4 to 6 are where y
    // goes, here (-1, 0, 0).
    p[0] = 0;
    p[1] = 1;
    p[4] = -1;
    p[5] = 0;
    return m;
}

// One influence record of `n` weights.
std::vector<u8> skinTestRecord(std::vector<u8> joints, std::vector<f32> weights)
{
    // Four joint bytes come first whatever the weight count, then one float per weight: two
    // weights make 4 + 8 = 12 bytes. Unused joint bytes stay zero.
    std::vector<u8> record(4 + 4 * weights.size(), 0);
    for (size_t i = 0; i < joints.size() && i < 4; ++i) {
        record[i] = joints[i];
    }
    std::memcpy(record.data() + 4, weights.data(), 4 * weights.size());
    return record;
}

// Joint 0 moves by (10, 0, 0), joint 1 turns a quarter about z.
TEST(SoftwareSkinning, BlendsEachVertexByItsInfluences)
{
    // For position (1, 2, 3) joint 0 gives (11, 2, 3) and joint 1 gives (-2, 1, 3), so equal
    // halves give (4.5, 1.5, 3). The normal (1, 0, 0) ignores the translation and becomes (1, 0,
    // 0) and (0, 1, 0).
    const matrix4 palette[2] = {skinTestTranslation(10, 0, 0), skinTestQuarterTurn()};
    const struct {
        const char* name;
        std::vector<u8> joints;
        std::vector<f32> weights;
        f32 position[3];
        f32 normal[3];
        u32 skipped;
    } cases[] = {
        {"one joint", {0, 0}, {1.0f, 0.0f}, {11, 2, 3}, {1, 0, 0}, 0},
        {"half and half", {0, 1}, {0.5f, 0.5f}, {4.5f, 1.5f, 3}, {0.5f, 0.5f, 0}, 0},
        // Nothing is renormalised: weights summing to 0.5 halve the vertex.
        {"weights below one", {0, 1}, {0.25f, 0.25f}, {2.25f, 0.75f, 1.5f}, {0.25f, 0.25f, 0}, 0},
        // The first zero weight ends the list, even before a non-zero one.
        {"zero ends the list", {1, 0}, {0.0f, 1.0f}, {0, 0, 0}, {0, 0, 0}, 0},
        // An index past the joints is skipped, not read.
        {"index past the joints", {7, 0}, {0.5f, 0.5f}, {5.5f, 1, 1.5f}, {0.5f, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> record = skinTestRecord(c.joints, c.weights);
        const f32 position[3] = {1, 2, 3};
        const f32 normal[3] = {1, 0, 0};
        // Starting from -1 proves that a vertex without usable weights is written as zero rather
        // than left alone.
        f32 outPosition[3] = {-1, -1, -1};
        f32 outNormal[3] = {-1, -1, -1};
        const CColladaSoftwareSkinTechnique::SSkinStream streams[2] = {
            {reinterpret_cast<const u8*>(position), 12, reinterpret_cast<u8*>(outPosition), 12},
            {reinterpret_cast<const u8*>(normal), 12, reinterpret_cast<u8*>(outNormal), 12},
        };
        // The skipped influence counts once, although it would have applied to both the position
        // and the normal stream.
        EXPECT_EQ(CColladaSoftwareSkinTechnique::skinVertices(palette, 2, record.data(),
                                                              static_cast<u32>(c.weights.size()), 1, streams, 2),
                  c.skipped);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(outPosition[k], c.position[k]) << k;
            EXPECT_FLOAT_EQ(outNormal[k], c.normal[k]) << k;
        }
    }
}

// The skinning matrix applies the inverse bind matrix first; a joint
// without node skins with the identity.
TEST(SoftwareSkinning, SkinningMatrixIsTheAffineProduct)
{
    const matrix4 joint = skinTestQuarterTurn();
    const matrix4 inverseBind = skinTestTranslation(-1, 0, 0);
    const matrix4 m = CColladaSoftwareSkinTechnique::skinningMatrix(&joint, inverseBind);
    // (2, 0, 0) -> (1, 0, 0) -> (0, 1, 0).
    EXPECT_FLOAT_EQ(m[12] + 2 * m[0], 0.0f);
    // The product has m[13] = -1 and m[1] = 1, so y is -1 + 2 = 1. In the opposite order the point
    // would end at (-1, 2, 0).
    EXPECT_FLOAT_EQ(m[13] + 2 * m[1], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    // Without a joint the inverse bind matrix is dropped too: the result is the plain identity,
    // not the translation by -1.
    const matrix4 identity = CColladaSoftwareSkinTechnique::skinningMatrix(nullptr, inverseBind);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

// Every count of the skin block is checked against what it counts.
TEST(SoftwareSkinning, SkinBlockCountsAreChecked)
{
    // A block of two joints: matrices at 148, ids at 276, boxes at 284.
    const auto block = [](u32 joints, u32 boxes, u8 influences) {
        // Two 64-byte matrices run from 148 to 276, two 4-byte ids to 284, and two 24-byte boxes
        // to the end at 332.
        std::vector<u8> bytes(284 + 24 * 2, 0);
        const auto put = [&](u32 at, u32 value) { std::memcpy(bytes.data() + at, &value, 4); };
        // Offsets are stored relative to the field that holds them, so the field at 4 holds 144 to
        // reach 148.
        put(4, 148 - 4);
        put(76, joints);
        put(80, 276 - 80);
        put(132, boxes);
        put(136, 284 - 136);
        bytes[144] = influences;
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<u8> bytes;
        // Three vertices with two influences need 3 * 12 bytes. The five-influence case gets 3 *
        // 24, enough for its larger records, so only the influence count can be at fault.
        u32 vertexBytes;
        const char* problem;
    } cases[] = {
        {"valid", block(2, 2, 2), 3 * 12, nullptr},
        {"short header", std::vector<u8>(100, 0), 0, "the skin block is shorter than its header"},
        {"too many joints", block(3, 0, 2), 3 * 12, "the inverse bind matrices do not fit the joint count"},
        {"too many boxes", block(2, 3, 2), 3 * 12, "the joint boxes do not fit the joint count"},
        {"no influences", block(2, 2, 0), 3 * 12, "the influences per vertex are not 1 to 4"},
        {"five influences", block(2, 2, 5), 3 * 24, "the influences per vertex are not 1 to 4"},
        {"short vertex data", block(2, 2, 2), 3 * 12 - 1, "the skin vertex data is shorter than the source's vertices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* problem = CColladaSoftwareSkinTechnique::checkSkinBlock(
            c.bytes.data(), static_cast<u32>(c.bytes.size()), c.vertexBytes, 3);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, nullptr) << problem;
        } else {
            ASSERT_NE(problem, nullptr);
            EXPECT_STREQ(problem, c.problem);
        }
    }
}

}  // namespace
