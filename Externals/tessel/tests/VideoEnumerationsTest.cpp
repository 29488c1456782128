/*
 * Checks the arithmetic that converts between index, primitive and triangle counts, and the shape
 * of the enumeration name lists. Both tests are tables walked by a loop, with a trace that names
 * the failing row. They call free functions directly and share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/EngineEnumerationNames.h"

namespace tessel::video {
namespace {

TEST(VideoEnumerations, CountsOfEveryPrimitiveType)
{
    struct CountCase {
        u32 type;
        u32 n;
        u32 primitives;  // of n indices
        u32 indices;     // for n primitives
        u32 triangles;   // of n indices
    };
    // Strips and fans spend their first indices on opening the shape: 4 line strip indices make 3
    // lines, and 4 lines need 5 indices. Counts too short for one primitive must give 0 instead of
    // wrapping below zero, and leftover indices are dropped, as in 7 / 3 = 2 triangles.
    const CountCase cases[] = {
        {EPT_POINTS, 5, 5, 5, 0},         {EPT_LINE_STRIP, 0, 0, 1, 0},
        {EPT_LINE_STRIP, 4, 3, 5, 0},     {EPT_LINE_LOOP, 4, 4, 4, 0},
        {EPT_LINES, 10, 5, 20, 0},        {EPT_LINES, 7, 3, 14, 0},
        {EPT_TRIANGLE_STRIP, 1, 0, 3, 0}, {EPT_TRIANGLE_STRIP, 5, 3, 7, 3},
        {EPT_TRIANGLE_FAN, 2, 0, 4, 0},   {EPT_TRIANGLE_FAN, 6, 4, 8, 4},
        {EPT_TRIANGLES, 7, 2, 21, 2},     {EPT_QUAD_STRIP, 3, 0, 8, 0},
        {EPT_QUAD_STRIP, 6, 2, 14, 4},    {EPT_QUADS, 8, 2, 32, 4},
        {EPT_QUADS, 11, 2, 44, 4},        {9, 10, 0, 0, 0},
        {0xFFFFFFFF, 10, 0, 0, 0},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " n " << c.n);
        EXPECT_EQ(getPrimitiveCount(c.type, c.n), c.primitives);
        EXPECT_EQ(getIndexCount(c.type, c.n), c.indices);
        EXPECT_EQ(getTriangleCount(c.type, c.n), c.triangles);
    }
}

TEST(VideoEnumerations, NameListsCloseWithAnEmptyEntry)
{
    struct ListCase {
        const char* const* names;
        u32 count;
        const char* first;
        const char* last;
    };
    const ListCase cases[] = {
        {getTextureTypeNames(), 8, "1D", "Projection"},
        {getTextureLayoutNames(), 5, "Linear", "PSP2 Raw"},
        {getCubeMapFaceNames(), 6, "Position X", "Negative Z"},
        {getTextureFilterNames(), 6, "Nearest", "Linear Mipmap Linear"},
        {getTextureWrapNames(), 5, "Repeat", "Mirror"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.first);
        for (u32 i = 0; i < c.count; ++i) {
            ASSERT_NE(c.names[i], nullptr) << i;
        }
        // The entry at index count is the null that ends the list, so a name added or removed
        // moves it and fails here.
        EXPECT_EQ(c.names[c.count], nullptr);
        EXPECT_STREQ(c.names[0], c.first);
        EXPECT_STREQ(c.names[c.count - 1], c.last);
    }
    EXPECT_STREQ(getCubeMapFaceNames()[2], "Position Y");
    EXPECT_STREQ(getTextureLayoutNames()[1], "Linear Uniform Pitch");
}

}  // namespace
}  // namespace tessel::video
