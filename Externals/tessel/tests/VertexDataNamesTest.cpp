/*
 * Checks two separate things: the printable name tables of the engine's enumerations, and the
 * bounding boxes computed from raw vertex bytes. The name test walks each table to its null end
 * and then samples entries by enumeration value. The box tests describe vertex data by component
 * type, component count, stride and vertex count, run it through the plain or the transformed
 * computation, and compare both corners. Boxes start with recognisable values where the test must
 * show whether they were overwritten.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/core/matrix4.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/VertexBoundingBox.h"

namespace tessel::video {
namespace {

// Counts entries up to the null pointer that ends a table. There is no other bound, so a table
// without that end would be read past its last entry.
u32 countOf(const char* const* names)
{
    u32 count = 0;
    while (names[count] != nullptr) {
        ++count;
    }
    return count;
}

TEST(EngineEnumerationNames, TablesAsPrinted)
{
    // Samples pair an enumeration value with the text at that index, so an entry inserted or
    // removed in the middle shows up even if the total were corrected. A sampled value must stay
    // below the row's count, because it indexes the table directly.
    struct Case {
        const char* table;
        const char* const* names;
        u32 count;
        std::vector<std::pair<u32, const char*>> samples;
    };
    const Case cases[] = {
        {"usage", getBufferUsageNames(), 5, {{0, "Static"}, {3, "System"}, {4, "None"}}},
        {"attribute",
         getVertexAttributeNames(),
         30,
         {{0, "Position"},
          {1, "TexCoord0"},
          {14, "TexCoord13"},
          {15, "Normal"},
          {17, "Color1"},
          {21, "Tangent3"},
          {22, "Binormal0"},
          {26, "SkinWeights"},
          {27, "SkinIndices"},
          {28, "Custom"},
          {29, "InstanceId"}}},
        {"component", getComponentTypeNames(), 7, {{1, "Unsigned Byte"}, {3, "Unsigned Short"}, {6, "Float"}}},
        {"pixel format",
         getPixelFormatNames(),
         54,
         {{0, "L8"},
          {9, "A1R5G5B5"},
          {13, "A8R8G8B8"},
          {18, "A2B10G10R10"},
          {30, "COMPRESSED_RGBA_PVRTCII_4BPP"},
          {31, "COMPRESSED_RGB8_ETC"},
          {32, "COMPRESSED_RGB8_ETC"},
          {36, "OMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA"},
          {44, "EPF_LF"},
          {53, "STENCIL8"}}},
        {"shader target",
         getShaderTargetNames(),
         21,
         {{5, "vs_4_0_level_9_3"},
          {6, "GLSL ES Vertex"},
          {8, "3DS Vertex"},
          {19, "GLSL ES Fragment"},
          {20, "CG Fragment"}}},
        {"gui element",
         getGUIElementTypeNames(),
         22,
         {{0, "button"}, {7, "colorSelectDialog"}, {13, "modalScreen"}, {21, "window"}}},
        {"gui alignment", getGUIAlignmentNames(), 4, {{0, "upperLeft"}, {1, "lowerRight"}, {3, "scale"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(countOf(c.names), c.count);
        for (const auto& [value, name] : c.samples) {
            EXPECT_STREQ(c.names[value], name) << value;
        }
    }
    // Ties the published constant to the table's real length, so the two have to change together.
    EXPECT_EQ(countOf(getPixelFormatNames()), PIXEL_FORMAT_NAME_COUNT);
}

// Copies the values' memory as it stands, so the bytes follow the host's byte order, as the typed
// reads in the box computation expect. T must be trivially copyable.
template <typename T>
std::vector<u8> bytesOf(const std::vector<T>& values)
{
    std::vector<u8> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Compares component by component, so a failure names the axis and corner; EXPECT_FLOAT_EQ allows
// a few units in the last place.
void expectBox(const core::aabbox3df& box, const core::vector3df& lowest, const core::vector3df& highest)
{
    EXPECT_FLOAT_EQ(box.MinEdge.X, lowest.X);
    EXPECT_FLOAT_EQ(box.MinEdge.Y, lowest.Y);
    EXPECT_FLOAT_EQ(box.MinEdge.Z, lowest.Z);
    EXPECT_FLOAT_EQ(box.MaxEdge.X, highest.X);
    EXPECT_FLOAT_EQ(box.MaxEdge.Y, highest.Y);
    EXPECT_FLOAT_EQ(box.MaxEdge.Z, highest.Z);
}

TEST(VertexBoundingBox, EveryComponentType)
{
    // Here count is the number of components per vertex and stride the bytes from one vertex to
    // the next. Components that the data lacks are expected as 0 in both corners.
    struct Case {
        const char* name;
        std::vector<u8> data;
        u32 type;
        u32 count;
        u32 stride;
        u32 vertices;
        core::vector3df lowest;
        core::vector3df highest;
    };
    // The first two rows read the same bytes under different types: 255 is the highest x when
    // unsigned, but -1 and thus the lowest when signed. In the padding row a stride of 3 visits 1,
    // 5 and 3 and skips the nines. The value 0x80000000 would turn negative if it were read as
    // signed.
    const Case cases[] = {
        {"unsigned bytes", {255, 0, 0, 1, 2, 3}, ECT_UNSIGNED_BYTE, 3, 3, 2, {1, 0, 0}, {255, 2, 3}},
        {"signed bytes", {255, 0, 0, 1, 2, 3}, ECT_BYTE, 3, 3, 2, {-1, 0, 0}, {1, 2, 3}},
        {"stride skips padding", {1, 9, 9, 5, 9, 9, 3, 9, 9}, ECT_UNSIGNED_BYTE, 1, 3, 3, {1, 0, 0}, {5, 0, 0}},
        {"shorts", bytesOf<s16>({-300, 7, 300, -7}), ECT_SHORT, 2, 4, 2, {-300, -7, 0}, {300, 7, 0}},
        {"unsigned shorts", bytesOf<u16>({65535, 1}), ECT_UNSIGNED_SHORT, 1, 2, 2, {1, 0, 0}, {65535, 0, 0}},
        {"ints", bytesOf<s32>({-5, 0, 0, 5, 1, -1}), ECT_INT, 3, 12, 2, {-5, 0, -1}, {5, 1, 0}},
        {"unsigned ints", bytesOf<u32>({0x80000000u, 2}), ECT_UNSIGNED_INT, 1, 4, 2, {2, 0, 0}, {2147483648.f, 0, 0}},
        {"two-component floats", bytesOf<f32>({1, 2, -1, 4}), ECT_FLOAT, 2, 8, 2, {-1, 2, 0}, {1, 4, 0}},
        {"fourth component ignored",
         bytesOf<f32>({1, 2, 3, 99, 0, 0, 0, -99}),
         ECT_FLOAT,
         4,
         16,
         2,
         {0, 0, 0},
         {1, 2, 3}},
        {"no vertex", {}, ECT_FLOAT, 3, 12, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting box lies away from the expected corners, so a result that merely extended
        // it would fail. With no vertices the box must still be reset to zero.
        core::aabbox3df box(core::vector3df(7, 7, 7), core::vector3df(8, 8, 8));
        computeBoundingBox(c.data.data(), c.type, c.count, c.stride, c.vertices, box);
        expectBox(box, c.lowest, c.highest);
    }
    core::aabbox3df box(core::vector3df(7, 7, 7), core::vector3df(8, 8, 8));
    const u8 bytes[3] = {1, 2, 3};
    // Component types have seven names, 0 to 6, so 7 is the first value outside them. Such a type
    // leaves the box untouched.
    computeBoundingBox(bytes, 7, 3, 3, 1, box);
    expectBox(box, {7, 7, 7}, {8, 8, 8});
}

TEST(VertexBoundingBox, TransformedBoxes)
{
    core::matrix4 translation;
    translation.setTranslation(core::vector3df(10, 0, 0));
    // A quarter turn about x: y goes to z, z to -y.
    core::matrix4 rotation;
    // Element 6 carries y into z and element 9 carries z into y. With the 2-component data, the
    // second vertex (0, 5) therefore ends at z = 5.
    rotation[5] = 0;
    rotation[6] = 1;
    rotation[9] = -1;
    rotation[10] = 0;

    const std::vector<f32> origin = {0, 0, 0};
    const std::vector<f32> flat = {0, 0, 0, 5};
    // Rows point at the vectors and matrices above, which must outlive the loop.
    struct Case {
        const char* name;
        const std::vector<f32>* data;
        u32 count;
        u32 vertices;
        const core::matrix4* matrix;
        core::vector3df lowest;
        core::vector3df highest;
    };
    const Case cases[] = {
        {"translated origin", &origin, 3, 1, &translation, {10, 0, 0}, {10, 0, 0}},
        // The second vertex's z counts although the data has two components.
        {"rotated 2-component data", &flat, 2, 2, &rotation, {0, 0, 0}, {0, 0, 5}},
        {"no vertex", &origin, 3, 0, &translation, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::aabbox3df box;
        // The floats are tightly packed, so the stride is the component count times 4 bytes.
        EXPECT_TRUE(
            computeTransformedBoundingBox(c.data->data(), ECT_FLOAT, c.count, c.count * 4, c.vertices, box, *c.matrix));
        EXPECT_TRUE(box.MinEdge.equals(c.lowest, 1e-5f))
            << box.MinEdge.X << " " << box.MinEdge.Y << " " << box.MinEdge.Z;
        EXPECT_TRUE(box.MaxEdge.equals(c.highest, 1e-5f))
            << box.MaxEdge.X << " " << box.MaxEdge.Y << " " << box.MaxEdge.Z;
    }
    core::aabbox3df box(core::vector3df(7, 7, 7), core::vector3df(8, 8, 8));
    const u8 bytes[3] = {1, 2, 3};
    // Byte components are refused here, unlike in the plain computation: the call returns false
    // and the box keeps its old corners.
    EXPECT_FALSE(computeTransformedBoundingBox(bytes, ECT_UNSIGNED_BYTE, 3, 3, 1, box, translation));
    expectBox(box, {7, 7, 7}, {8, 8, 8});
}

}  // namespace
}  // namespace tessel::video
