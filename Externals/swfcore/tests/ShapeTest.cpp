/*
 * Takes shapes through their whole life: descriptions are encoded as tag bodies, read into shape
 * definitions, hit tested, tessellated into mesh sets and drawn to a handler that records its
 * calls. Coordinates are written and kept in paths as twips, 20 to a pixel, while point tests,
 * line widths, meshes and tolerances use pixels, so many expected numbers are the written ones
 * divided by 20. Style indices in paths start at 1, and those in the style arrays at 0. Fringe,
 * outline and tessellation flags are settings of the whole library, so tests that change them put
 * them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "ShapeTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/BitmapFactories.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/render/Tesselator.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Image.h"
#include "swfcore/swf/Matrix.h"

namespace {

using swfcore::Edge;
using swfcore::FillStyle;
using swfcore::Mesh;
using swfcore::MeshSet;
using swfcore::Path;
using swfcore::ShapeCharacterDef;
using swfcore::StrongRef;
using swftest::ScopedLibrary;
using swftest::solid_fill;
using swftest::solid_line;
using swfwrite::curve_to;
using swfwrite::line_to;
using swfwrite::rectangle_path;
using swfwrite::ShapeDescription;
using swfwrite::ShapePath;

// The library flags for one test, put back afterwards.
class ScopedTessellationFlags {
public:
    // The member initialisers run before the body, so the old values are saved before the new ones
    // replace them.
    ScopedTessellationFlags(bool fringe, bool outline)
        : mFringe(swfcore::get_fringe_flag()), mOutline(swfcore::get_outline_flag())
    {
        swfcore::set_fringe_flag(fringe);
        swfcore::set_outline_flag(outline);
    }
    ~ScopedTessellationFlags()
    {
        swfcore::set_fringe_flag(mFringe);
        swfcore::set_outline_flag(mOutline);
    }
    ScopedTessellationFlags(const ScopedTessellationFlags&) = delete;
    ScopedTessellationFlags& operator=(const ScopedTessellationFlags&) = delete;

private:
    bool mFringe;
    bool mOutline;
};

// Builds a DefineShape2 shape whose styles can be told apart by colour: fills differ in red, lines
// in green. Lines are 40 twips, or 2 pixels, wide.
StrongRef<ShapeCharacterDef> shape_with(int fills, int lines, const std::vector<ShapePath>& paths)
{
    ShapeDescription d;
    for (int i = 0; i < fills; ++i) {
        // The first fill has red 10, the second 20, and so on. The byte holds this up to 25 fills;
        // a 26th would wrap from 260 to 4.
        d.fills.push_back(solid_fill(uint8_t(10 * (i + 1)), 0, 0));
    }
    for (int j = 0; j < lines; ++j) {
        d.lines.push_back(solid_line(40, 0, uint8_t(10 * (j + 1)), 0));
    }
    d.paths = paths;
    return swftest::read_test_shape(22, d);
}

// A polyline path (line style only) through the points, in twips.
ShapePath polyline(int32_t line, const std::vector<std::pair<int32_t, int32_t>>& points)
{
    ShapePath path;
    path.line = line;
    // The first point is the start of the path and adds no edge, so the list must hold at least
    // one point.
    path.x = points[0].first;
    path.y = points[0].second;
    for (size_t i = 1; i < points.size(); ++i) {
        path.edges.push_back(line_to(points[i].first, points[i].second));
    }
    return path;
}

// Gives null for a layer or column out of range as well as for an empty column. Columns run
// through all fill styles first and then the line styles, so with two fills the outline of the
// first line is in column 2.
const Mesh* mesh_at(const MeshSet& set, int32_t layer, int32_t column)
{
    if (layer >= set.getLayerCount()) {
        return nullptr;
    }
    const auto& meshes = set.getLayer(layer).meshes;
    return column < meshes.size() ? meshes[column] : nullptr;
}

int32_t strip_count(const MeshSet& set)
{
    int32_t n = 0;
    for (int32_t i = 0; i < set.getLayerCount(); ++i) {
        n += set.getLayer(i).lineStrips.size();
    }
    return n;
}

// Adds half the absolute cross product of each triangle, so the winding does not matter.
// Overlapping triangles would count twice; the sum equals the covered area only if there are none.
double triangle_area(const Mesh& mesh)
{
    double area = 0.0;
    for (const swfcore::MeshPart& part : mesh.getTriangleParts()) {
        const float* v = part.coordinates.data();
        for (int32_t i = 0; i + 2 < part.indices.size(); i += 3) {
            const float* a = v + 2 * part.indices[i];
            const float* b = v + 2 * part.indices[i + 1];
            const float* c = v + 2 * part.indices[i + 2];
            area += std::fabs(double(b[0] - a[0]) * (c[1] - a[1]) - double(c[0] - a[0]) * (b[1] - a[1])) / 2.0;
        }
    }
    return area;
}

// --- Reading -----------------------------------------------------------

TEST(ShapeRead, EdgesOfEveryKindReadBackAsWritten)
{
    ScopedLibrary library;
    ShapePath path;
    path.fill0 = 1;
    path.x = 100;
    path.y = -40;
    // General, vertical and horizontal straight edges, a curve, and a delta
    // that needs wide fields.
    path.edges = {line_to(300, 200), line_to(300, -5000), line_to(-7, -5000), curve_to(40, 40, 100, -40)};
    ShapeDescription d;
    d.fills = {solid_fill(1, 2, 3)};
    d.paths = {path};
    // The tag codes of DefineShape, DefineShape2, DefineShape3 and DefineShape4.
    for (uint16_t code : {2, 22, 32, 83}) {
        SCOPED_TRACE(code);
        StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(code, d);
        ASSERT_EQ(shape->getPaths().size(), 1);
        const Path& p = shape->getPaths()[0];
        EXPECT_EQ(p.fill0, 1);
        EXPECT_EQ(p.ax, 100.0f);
        EXPECT_EQ(p.ay, -40.0f);
        ASSERT_EQ(p.edges.size(), 4);
        EXPECT_TRUE(p.edges[0].isStraight());
        EXPECT_EQ(p.edges[1].ay, -5000.0f);
        EXPECT_EQ(p.edges[2].ax, -7.0f);
        EXPECT_FALSE(p.edges[3].isStraight());
        EXPECT_EQ(p.edges[3].cx, 40.0f);
        EXPECT_EQ(p.edges[3].ay, -40.0f);
        EXPECT_EQ(shape->getFillStyles()[0].color.b, 3);
        // Codes 2 and 22 store colours without alpha, so there the reader itself has to supply
        // 255.
        EXPECT_EQ(shape->getFillStyles()[0].color.a, 255);
    }
}

TEST(ShapeRead, StyleCountsAndTheEscape)
{
    ScopedLibrary library;
    const struct {
        uint16_t code;
        int fills;
        int lines;
    } cases[] = {
        // 255 in DefineShape is a count; from DefineShape2 on it announces a
        // 16-bit count, for line styles in every tag.
        {2, 255, 2}, {22, 255, 1}, {22, 300, 0}, {2, 3, 300}, {83, 1, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.fills) + " " + std::to_string(c.lines));
        ShapeDescription d;
        d.fills.assign(size_t(c.fills), solid_fill(9, 8, 7));
        d.lines.assign(size_t(c.lines), solid_line(20, 1, 2, 3));
        d.paths = {rectangle_path(0, 0, 100, 100, 1)};
        StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(c.code, d);
        EXPECT_EQ(shape->getFillStyles().size(), c.fills);
        EXPECT_EQ(shape->getLineStyles().size(), c.lines);
        ASSERT_EQ(shape->getPaths().size(), 1);
        // The path comes after the style arrays in the tag, so a count misread above would leave
        // the reader at the wrong bit and spoil these four edges.
        EXPECT_EQ(shape->getPaths()[0].edges.size(), 4);
    }
}

TEST(ShapeRead, NewStylesCountFromTheNewArrays)
{
    ScopedLibrary library;
    ShapeDescription d;
    d.fills = {solid_fill(255, 0, 0), solid_fill(0, 255, 0)};
    ShapePath second = rectangle_path(200, 200, 400, 400, 1);
    second.newStyles = true;
    second.newFills = {solid_fill(0, 0, 255)};
    second.newLines = {solid_line(60, 1, 1, 1)};
    second.line = 1;
    d.paths = {rectangle_path(0, 0, 100, 100, 2), second};
    StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(22, d);
    ASSERT_EQ(shape->getFillStyles().size(), 3);
    ASSERT_EQ(shape->getLineStyles().size(), 1);
    const auto& paths = shape->getPaths();
    // Two paths were written; the third entry is the marker that starts the new style group.
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths[0].fill0, 2);
    // The group marker, then the path whose index 1 is the first new style.
    EXPECT_TRUE(paths[1].newShape);
    EXPECT_TRUE(paths[1].edges.empty());
    // Index 1 of the new array follows the two earlier fills: 2 + 1 = 3. No line style came
    // before, so the line index stays 1.
    EXPECT_EQ(paths[2].fill0, 3);
    EXPECT_EQ(paths[2].line, 1);
    EXPECT_EQ(shape->getFillStyles()[2].color.b, 255);
    // 60 twips are 3 pixels.
    EXPECT_FLOAT_EQ(shape->getLineStyles()[0].width, 3.0f);
}

TEST(ShapeRead, DefineShape4LineStylesAndFlags)
{
    ScopedLibrary library;
    ShapeDescription d;
    swfwrite::ShapeLine filled = solid_line(100, 0, 0, 0);
    filled.hasFill = true;
    filled.fill = solid_fill(5, 6, 7, 8);
    d.lines = {solid_line(30, 1, 2, 3), filled};
    d.paths = {polyline(1, {{0, 0}, {100, 0}, {100, 100}})};
    StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(83, d);
    ASSERT_EQ(shape->getLineStyles().size(), 2);
    EXPECT_FLOAT_EQ(shape->getLineStyles()[0].width, 1.5f);
    EXPECT_EQ(shape->getLineStyles()[0].color.g, 2);
    EXPECT_TRUE(shape->getLineStyles()[1].hasFill);
    // The 8 is the alpha of the line's own fill, so that fill was read and not just the flag
    // announcing it.
    EXPECT_EQ(shape->getLineStyles()[1].fillStyle.color.a, 8);
    EXPECT_EQ(shape->getPaths()[0].line, 1);
}

TEST(ShapeRead, HostileCountsStopAtTheTagEnd)
{
    ScopedLibrary library;
    // A DefineShape2 body announcing 65535 gradient fills in 10 bytes.
    swfwrite::BitWriter w;
    w.rect(0, 100, 0, 100);
    w.u8(0xFF);
    w.u16(0xFFFF);
    w.u8(0x12);
    w.u8(0);
    swftest::ShapeTagReader reader(22, w.data());
    auto shape = swftest::make_object<ShapeCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
    shape->read(*reader.stream, 22, true, nullptr);
    // The loop over the styles ends with the data and does not go on to the announced 65535.
    EXPECT_LT(shape->getFillStyles().size(), 3);
    EXPECT_TRUE(shape->getPaths().empty());
}

// --- Point tests ---------------------------------------------------------

TEST(ShapePointTest, CrossingsTable)
{
    ScopedLibrary library;
    Path edge;
    edge.fill0 = 1;
    // An edge from the default start (0, 0) down to (0, 100). Crossings to the right of the point
    // are counted and nothing asks for a closed path, so this lone edge already gives a hit on its
    // left side. The test point at x -0.05 is one twip away from it.
    edge.edges.push_back(Edge(0, 100, 0, 100));
    Path square;
    square.fill0 = 1;
    for (const auto& p : std::vector<std::pair<float, float>>{{200, 0}, {200, 200}, {0, 200}, {0, 0}}) {
        square.edges.push_back(Edge(p.first, p.second, p.first, p.second));
    }
    Path twice = square;
    // Each crossing now occurs twice, and an even number means outside.
    for (int32_t i = 0; i < square.edges.size(); ++i) {
        twice.edges.push_back(square.edges[i]);
    }
    Path curved;
    curved.fill0 = 1;
    // The control point is at y -100, but the curve itself only reaches -50 twips, or -2.5 pixels,
    // at x 100. The test point at y -4 is thus inside the control triangle and still outside the
    // curve.
    curved.edges.push_back(Edge(100, -100, 200, 0));
    curved.edges.push_back(Edge(200, 200, 0, 0));
    Path negative = square;
    // The geometry is that of the square that gets hit; only the fill index makes the answer
    // false.
    negative.fill0 = -1;
    const struct {
        const char* name;
        const Path* path;
        float x, y;
        bool hit;
    } cases[] = {
        {"left of a vertical edge crosses it", &edge, -0.05f, 2.5f, true},
        {"right of it does not", &edge, 0.05f, 2.5f, false},
        {"a closed square holds its centre", &square, 5.0f, 5.0f, true},
        {"outside the square", &square, 11.0f, 5.0f, false},
        {"the square twice is an even count", &twice, 5.0f, 5.0f, false},
        {"inside the curves", &curved, 5.0f, 1.0f, true},
        {"beyond the curve's bulge", &curved, 5.0f, -4.0f, false},
        {"a path after a style change holds nothing", &negative, 5.0f, 5.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.path->pointTest(c.x, c.y), c.hit);
    }
}

TEST(ShapePointTest, TheBoundsComeFirst)
{
    ScopedLibrary library;
    ShapeDescription d;
    d.fills = {solid_fill(1, 1, 1)};
    d.paths = {rectangle_path(0, 0, 200, 200, 1)};
    StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(22, d);
    // The square is 200 twips, or 10 pixels, wide, so 9.9 is just inside and 10.5 outside the
    // bounds.
    EXPECT_TRUE(shape->pointTest(5, 5));
    EXPECT_TRUE(shape->pointTest(9.9f, 9.9f));
    EXPECT_FALSE(shape->pointTest(10.5f, 5));
    const swfcore::Rect box = swfcore::computePathBounds(shape->getPaths());
    EXPECT_EQ(box.xMax, 10.0f);
    EXPECT_EQ(box.yMin, 0.0f);
}

TEST(ShapeEdge, NonFiniteCoordinatesAreZeroAndStraightMeansEqual)
{
    const Edge bad(INFINITY, NAN, 3.0f, -INFINITY);
    // Each coordinate is checked by itself: the two infinities and the NaN become 0 one by one.
    EXPECT_EQ(bad.cx, 0.0f);
    EXPECT_EQ(bad.cy, 0.0f);
    EXPECT_EQ(bad.ay, 0.0f);
    EXPECT_TRUE(Edge(1, 2, 1, 2).isStraight());
    // The control point is compared with the end point exactly, without a tolerance, so a
    // difference of 0.0001 already makes a curve.
    EXPECT_FALSE(Edge(1, 2.0001f, 1, 2).isStraight());
}

// --- Gradients -------------------------------------------------------------

std::vector<std::vector<uint8_t>> sCapturedTextures;

// Serves as the library's bitmap maker and keeps a copy of the pixels given to it. Descriptions
// without an RGBA image are passed over, and the null result means that no bitmap comes into
// being.
swfcore::BitmapInfo* capture_texture(const swfcore::BitmapDescription& description)
{
    const swfcore::Image* image = description.rgbaImage;
    if (image != nullptr) {
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < image->height(); ++y) {
            // Rows are pitch() bytes apart, which may be more than width * 4, so they are copied
            // one at a time to get a gapless buffer.
            const uint8_t* row = image->data() + int64_t(y) * image->pitch();
            pixels.insert(pixels.end(), row, row + image->width() * 4);
        }
        sCapturedTextures.push_back(pixels);
    }
    return nullptr;
}

// Each stop is a ratio and a red value; green and blue stay 0, so red alone tells which colour was
// picked.
FillStyle gradient_of(int32_t type, const std::vector<std::pair<uint8_t, uint8_t>>& stops)
{
    FillStyle fill;
    fill.type = type;
    for (const auto& s : stops) {
        swfcore::GradientRecord record;
        record.ratio = s.first;
        record.color.r = s.second;
        record.color.g = 0;
        record.color.b = 0;
        fill.gradients.push_back(record);
    }
    return fill;
}

TEST(ShapeGradient, TexturesOfTheGradientColours)
{
    ScopedLibrary library;
    sCapturedTextures.clear();
    const swfcore::BitmapInfoMaker previous = swfcore::set_bitmap_info_maker(&capture_texture);
    // One record: the whole texture is its colour.
    FillStyle single = gradient_of(FillStyle::kLinearGradient, {{128, 77}});
    single.createGradientBitmap();
    // Red equal to the ratio: the texture shows which ratio each pixel took.
    FillStyle radial = gradient_of(FillStyle::kRadialGradient, {{0, 0}, {255, 255}});
    radial.createGradientBitmap();
    // Comes before the assertions because a failed ASSERT leaves the test at once and would keep
    // the capturing maker installed for later tests.
    swfcore::set_bitmap_info_maker(previous);
    ASSERT_EQ(sCapturedTextures.size(), 2u);
    const std::vector<uint8_t>& linear = sCapturedTextures[0];
    // A linear gradient becomes a single row of 256 RGBA pixels, the radial one below a square of
    // 64 by 64.
    ASSERT_EQ(linear.size(), 256u * 4);
    for (size_t x = 0; x < 256; ++x) {
        ASSERT_EQ(linear[x * 4], 77) << x;
    }
    const std::vector<uint8_t>& r = sCapturedTextures[1];
    ASSERT_EQ(r.size(), 64u * 64 * 4);
    const auto red = [&r](int x, int y) { return int(r[size_t(y * 64 + x) * 4]); };
    // The centre lies between the four middle pixels, each about 0.707 pixels away from it. Out of
    // a radius near 32 that is roughly 5.6 of 255, which is cut to 5.
    EXPECT_EQ(red(31, 31), 5);
    EXPECT_EQ(red(32, 32), 5);
    EXPECT_EQ(red(31, 32), 5);
    // The corners are about 45 pixels from the centre, beyond the radius, so they take the last
    // colour.
    EXPECT_EQ(red(0, 0), 255);
    EXPECT_EQ(red(63, 63), 255);
    EXPECT_EQ(red(0, 63), 255);
}

TEST(ShapeGradient, SamplingTable)
{
    const FillStyle fill = gradient_of(FillStyle::kLinearGradient, {{10, 100}, {20, 200}, {20, 50}, {200, 0}});
    // Ratios before the first or after the last record take that record's colour. 15 is halfway
    // from 10 to 20 and gives 150. At 20, where two records meet, the first one wins with 200;
    // above it the second one counts, so 110, halfway from 20 to 200, gives 25.
    const struct {
        int32_t ratio;
        int red;
    } cases[] = {{0, 100}, {10, 100}, {15, 150}, {20, 200}, {110, 25}, {255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(fill.sampleGradient(c.ratio).r, c.red);
    }
}

TEST(ShapeGradient, MatricesMapTheSquareToTexels)
{
    ScopedLibrary library;
    ShapeDescription d;
    swfwrite::ShapeFill linear;
    linear.type = 0x10;
    // The gradient square shrunk to 100 twips wide (5 pixels), moved 10
    // pixels right.
    linear.matrix[0] = 100.0 / 32768.0;
    linear.matrix[3] = 100.0 / 32768.0;
    linear.matrix[4] = 200;
    linear.stops = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    swfwrite::ShapeFill radial = linear;
    radial.type = 0x12;
    swfwrite::ShapeFill focal = radial;
    focal.type = 0x13;
    focal.focalPoint = -0.5;
    d.fills = {linear, radial, focal};
    d.paths = {rectangle_path(0, 0, 400, 400, 1)};
    StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(32, d);
    ASSERT_EQ(shape->getFillStyles().size(), 3);
    // The square is centred at x 10 and 5 pixels wide, so it spans 7.5 to 12.5. The linear texture
    // spreads 256 texels over it: 7.5 maps to 0, 10 to 128 and 12.5 to 256. The radial and focal
    // textures have 64, hence 32 in the middle and 64 at the right edge.
    const struct {
        int index;
        float x, u;
    } cases[] = {{0, 10.0f, 128.0f}, {0, 12.5f, 256.0f}, {0, 7.5f, 0.0f},
                 {1, 10.0f, 32.0f},  {1, 12.5f, 64.0f},  {2, 12.5f, 64.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.x));
        float u = 0.0f;
        float v = 0.0f;
        // The outputs come first. The matrix goes from shape pixels to texels, the reverse of the
        // matrix written in the tag.
        shape->getFillStyles()[c.index].gradientMatrix.transformPoint(u, v, c.x, 0.0f);
        EXPECT_NEAR(u, c.u, 0.01f);
    }
    EXPECT_EQ(shape->getFillStyles()[2].type, FillStyle::kFocalGradient);
    EXPECT_EQ(shape->getFillStyles()[2].gradients.size(), 2);
}

// --- Tessellation ----------------------------------------------------------

TEST(ShapeTessellation, FringeRingsAndTheLoneFillAccumulator)
{
    ScopedLibrary library;
    ScopedTessellationFlags flags(true, false);
    // No fill styles: the one accumulator still collects index 1 and gets a
    // fringe. A square ring of 4 points: 2 (4 + 1) vertices, 24 indices.
    auto shape = swftest::make_object<ShapeCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
    Path square;
    square.fill0 = 1;
    for (const auto& p : std::vector<std::pair<float, float>>{{2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}}) {
        square.edges.push_back(Edge(p.first, p.second, p.first, p.second));
    }
    shape->getPaths().push_back(square);
    MeshSet set(shape.get(), 10.0f);
    const Mesh* mesh = mesh_at(set, 0, 0);
    ASSERT_NE(mesh, nullptr);
    // The shape has no styles, yet index 1 finds a place in column 0.
    EXPECT_GT(mesh->triangleIndexCount(), 0);
    EXPECT_EQ(mesh->fringeVertexCount(), 10);
    EXPECT_EQ(mesh->fringeIndexCount(), 24);
    EXPECT_TRUE(mesh->isRectilinear());
    // The fringe width stays the tolerance given (10 pixels here) while the
    // curves use 8: a square corner pushes its fringe point 18 / cos 45
    // pixels out.
    const swfcore::MeshPart& part = mesh->getFringeParts()[0];
    const float dx = part.coordinates[2] - part.coordinates[0];
    const float dy = part.coordinates[3] - part.coordinates[1];
    // 18 / cos 45 is about 25.46, measured between the first two fringe vertices, which belong to
    // the same corner.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 18.0f / std::cos(0.785398f), 0.01f);
    // Bitmap fills get no fringe.
    ShapeDescription d;
    swfwrite::ShapeFill bitmap;
    bitmap.type = 0x41;
    d.fills = {bitmap};
    d.paths = {rectangle_path(0, 0, 2000, 2000, 1)};
    StrongRef<ShapeCharacterDef> bitmapShape = swftest::read_test_shape(22, d);
    MeshSet bitmapSet(bitmapShape.get(), 10.0f);
    // The fill itself must still be there, or the missing fringe would prove nothing.
    ASSERT_NE(mesh_at(bitmapSet, 0, 0), nullptr);
    EXPECT_EQ(mesh_at(bitmapSet, 0, 0)->fringeVertexCount(), 0);
}

TEST(ShapeTessellation, CurveTolerances)
{
    ScopedLibrary library;
    // A stroke along one curve: the strip's points tell the curve tolerance.
    // Its flattening errors are 2304 / 4^k twips: 9 lies between 8 and 10,
    // 0.5625 between 0.375 and 0.75.
    ShapePath arc;
    arc.line = 1;
    arc.edges = {curve_to(4000, 4608, 8000, 0)};
    StrongRef<ShapeCharacterDef> shape = shape_with(0, 1, {arc});
    // Counts the points of the one strip, or gives -1 if there is not exactly one. The flags are
    // set inside, so each call tessellates under its own setting.
    const auto points = [&](float tolerance, bool fringe) {
        ScopedTessellationFlags flags(fringe, false);
        MeshSet set(shape.get(), tolerance);
        return strip_count(set) == 1 ? set.getLayer(0).lineStrips[0]->pointCount() : -1;
    };
    // Tolerances of zero or below are treated as 1.
    EXPECT_EQ(points(0.0f, false), points(1.0f, false));
    EXPECT_EQ(points(-3.0f, false), points(1.0f, false));
    // With fringes on, 10 is lowered to 8 for curves. Without them it stays 10, where an error of
    // 9 is still accepted, so one halving fewer is needed and the counts differ.
    EXPECT_EQ(points(10.0f, true), points(8.0f, false));
    EXPECT_NE(points(10.0f, false), points(8.0f, false));
    EXPECT_GT(points(0.375f, false), points(0.75f, false));
}

// The finer tessellation flag flattens a displayed shape at 0.8 times the
// tolerance its scale asks for; without it, at the usual 0.75 of a pixel.
TEST(ShapeTessellation, TheFinerFlagNarrowsTheDisplayedTolerance)
{
    ScopedLibrary library;
    ShapePath arc;
    arc.line = 1;
    arc.edges = {curve_to(4000, 4608, 8000, 0)};
    const struct {
        int32_t flag;
        float tolerance;
    } rows[] = {{0, 0.75f}, {1, 0.6f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flag);
        const int32_t previous = swfcore::get_tesselation_flag();
        swfcore::set_tesselation_flag(row.flag);
        // A shape keeps the mesh sets it has built, so each row needs a fresh one; otherwise the
        // second row could find the set of the first.
        StrongRef<ShapeCharacterDef> shape = shape_with(0, 1, {arc});
        shape->display(swfcore::Matrix(), swfcore::ColorTransform(), 1.0f, shape->getFillStyles(),
                       shape->getLineStyles());
        // Put back before the assertion below, which may leave the test early.
        swfcore::set_tesselation_flag(previous);
        ASSERT_EQ(shape->getMeshSetCount(), 1);
        // The flag turns 0.75 into 0.75 * 0.8 = 0.6.
        EXPECT_FLOAT_EQ(shape->getMeshSet(0)->getTolerance(), row.tolerance);
    }
}

TEST(ShapeTessellation, ContoursStripsAndFlushes)
{
    ScopedLibrary library;
    // Gives the number of fringe vertices in the first mesh, from which the ring size follows: a
    // ring of n points has 2 (n + 1) of them. Without a mesh it is -1.
    const auto fringe_vertices = [](const StrongRef<ShapeCharacterDef>& shape) {
        ScopedTessellationFlags flags(true, false);
        MeshSet set(shape.get(), 1.0f);
        const Mesh* mesh = mesh_at(set, 0, 0);
        return mesh != nullptr ? mesh->fringeVertexCount() : -1;
    };
    // A closed fill contour loses its closing point: a square is a ring of 4.
    EXPECT_EQ(fringe_vertices(shape_with(1, 0, {rectangle_path(0, 0, 2000, 2000, 1)})), 10);
    // Two open halves meeting end to end become one ring of 5 points; left
    // apart they would run on into a ring of 6 with a doubled point.
    ShapePath first;
    first.fill0 = 1;
    first.edges = {line_to(2000, 0), line_to(2000, 2000), line_to(1000, 2000)};
    ShapePath second;
    second.fill0 = 1;
    second.x = 1000;
    second.y = 2000;
    second.edges = {line_to(0, 2000), line_to(0, 0)};
    // The joined ring has 5 points and so 2 (5 + 1) = 12 vertices; a ring of 6 would give 14.
    EXPECT_EQ(fringe_vertices(shape_with(1, 0, {first, second})), 12);

    // Line contours are never joined, keep their closing point, and a strip
    // of two points is dropped.
    ShapePath lineA = polyline(1, {{0, 0}, {1000, 0}, {1000, 1000}});
    // Starts exactly where lineA ends. Fill contours would be joined there, but these two must
    // remain separate strips.
    ShapePath lineB = polyline(1, {{1000, 1000}, {0, 1000}, {0, 2000}});
    ShapePath single = polyline(1, {{0, 0}, {3000, 3000}});
    ShapePath closed = rectangle_path(0, 0, 1000, 1000, 0, 0, 1);
    StrongRef<ShapeCharacterDef> lines = shape_with(0, 1, {lineA, lineB, single, closed});
    MeshSet set(lines.get(), 1.0f);
    // Four paths went in; the one with only two points is missing, and the others keep their
    // order.
    ASSERT_EQ(strip_count(set), 3);
    EXPECT_EQ(set.getLayer(0).lineStrips[0]->pointCount(), 3);
    EXPECT_EQ(set.getLayer(0).lineStrips[1]->pointCount(), 3);
    // Four corners and the repeated start point.
    EXPECT_EQ(set.getLayer(0).lineStrips[2]->pointCount(), 5);
    // 1000 twips are 50 pixels.
    EXPECT_FLOAT_EQ(set.getLayer(0).lineStrips[2]->xMax, 50.0f);

    // Fills of one layer form one polygon: two overlapping squares of one
    // style leave their overlap empty (odd winding); a second layer is
    // tessellated apart.
    StrongRef<ShapeCharacterDef> overlap =
        shape_with(1, 0, {rectangle_path(0, 0, 2000, 2000, 1), rectangle_path(1000, 1000, 3000, 3000, 1)});
    MeshSet overlapSet(overlap.get(), 1.0f);
    ASSERT_NE(mesh_at(overlapSet, 0, 0), nullptr);
    // Each square covers 100 by 100 pixels and the overlap 50 by 50. The overlap is lost from both
    // squares: 2 * 10000 - 2 * 2500 = 15000.
    EXPECT_NEAR(triangle_area(*mesh_at(overlapSet, 0, 0)), 15000.0, 1.0);

    ShapeDescription layered;
    layered.fills = {solid_fill(1, 1, 1)};
    ShapePath next = rectangle_path(1000, 1000, 3000, 3000, 1);
    next.newStyles = true;
    next.newFills = {solid_fill(2, 2, 2)};
    layered.paths = {rectangle_path(0, 0, 2000, 2000, 1), next};
    StrongRef<ShapeCharacterDef> layeredShape = swftest::read_test_shape(22, layered);
    MeshSet layeredSet(layeredShape.get(), 1.0f);
    ASSERT_EQ(layeredSet.getLayerCount(), 2);
    ASSERT_NE(mesh_at(layeredSet, 0, 0), nullptr);
    // The style of the second layer is index 1 of its own array but the second fill of the whole
    // shape, so its mesh is in column 1.
    ASSERT_NE(mesh_at(layeredSet, 1, 1), nullptr);
    // Both squares keep their full 10000, since the overlap cancels only within one layer.
    EXPECT_NEAR(triangle_area(*mesh_at(layeredSet, 0, 0)), 10000.0, 1.0);
    EXPECT_NEAR(triangle_area(*mesh_at(layeredSet, 1, 1)), 10000.0, 1.0);
}

TEST(ShapeTessellation, PathsWithoutEdgesOrWithUnknownStyles)
{
    ScopedLibrary library;
    auto shape = swftest::make_object<ShapeCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
    // One style makes fill index 1 valid, while the 7 used below is out of range.
    shape->getFillStyles().push_back(FillStyle());
    Path square;
    square.fill0 = 1;
    for (const auto& p : std::vector<std::pair<float, float>>{{2000, 0}, {2000, 2000}, {0, 2000}, {0, 0}}) {
        square.edges.push_back(Edge(p.first, p.second, p.first, p.second));
    }
    Path empty;
    empty.fill0 = 1;
    Path unknown = square;
    unknown.fill0 = 7;
    // Only an edgeless path: nothing collected, one empty layer.
    shape->getPaths().push_back(empty);
    {
        MeshSet set(shape.get(), 1.0f);
        EXPECT_EQ(set.getLayerCount(), 1);
        EXPECT_EQ(mesh_at(set, 0, 0), nullptr);
    }
    // A style beyond the counts: the path is left out.
    shape->getPaths()[0] = unknown;
    {
        MeshSet set(shape.get(), 1.0f);
        EXPECT_EQ(mesh_at(set, 0, 0), nullptr);
    }
    // A square followed by an edgeless last path still gets its fill.
    shape->getPaths()[0] = square;
    shape->getPaths().push_back(empty);
    {
        MeshSet set(shape.get(), 1.0f);
        ASSERT_NE(mesh_at(set, 0, 0), nullptr);
        EXPECT_NEAR(triangle_area(*mesh_at(set, 0, 0)), 10000.0, 1.0);
    }
}

TEST(ShapeTessellation, StrokeOutlines)
{
    ScopedLibrary library;
    ScopedTessellationFlags flags(false, true);
    // Out to the right and straight back: the turn gives no point, so the
    // outline is the two ends' butts, a ring of 4.
    StrongRef<ShapeCharacterDef> back = shape_with(2, 1, {polyline(1, {{0, 0}, {2000, 0}, {0, 0}})});
    MeshSet set(back.get(), 1.0f);
    // With outlines on, strokes become meshes and leave no line strips behind.
    EXPECT_EQ(strip_count(set), 0);
    // The two fill styles take columns 0 and 1, so the first line is in column 2, even though no
    // path uses those fills.
    const Mesh* outline = mesh_at(set, 0, 2);
    ASSERT_NE(outline, nullptr);
    // 2 (4 + 1) vertices: an outline has a fringe although the fringe flag is off.
    EXPECT_EQ(outline->fringeVertexCount(), 10);
    // A right-angle stroke 2 pixels wide: a filled band around the path.
    StrongRef<ShapeCharacterDef> corner = shape_with(0, 1, {polyline(1, {{0, 0}, {2000, 0}, {2000, 2000}})});
    MeshSet cornerSet(corner.get(), 1.0f);
    ASSERT_NE(mesh_at(cornerSet, 0, 0), nullptr);
    // Two legs of 100 pixels, each 2 wide, make 400. The allowance of 4 takes in the corner, where
    // the legs meet.
    EXPECT_NEAR(triangle_area(*mesh_at(cornerSet, 0, 0)), 2 * 100 * 2.0, 4.0);
    // The outline is filled with its line style's colour.
    swftest::ScopedRecordingHandler recording;
    recording.handler.setVisibleRect(swftest::make_rect(0, 0, 1000, 1000));
    cornerSet.display(swfcore::Matrix(), swfcore::ColorTransform(), corner->getFillStyles(), corner->getLineStyles());
    recording.handler.flushPending();
    int meshes = 0;
    for (const auto& call : recording.handler.calls) {
        if (call.name == "drawMesh") {
            ++meshes;
            // shape_with gives its first line style green 10.
            EXPECT_EQ(call.state.color.g, 10);
        }
    }
    // The single outline accounts for two draw calls, both in the colour of the line.
    EXPECT_EQ(meshes, 2);
}

TEST(ShapeTessellation, LargeShapesSplitAndOutgrowThePool)
{
    ScopedLibrary library;
    // A regular polygon of 10000 points: more than the pool's first block,
    // tessellated whole.
    ShapePath polygon;
    polygon.fill0 = 1;
    const int n = 10000;
    const double radius = 20000.0;
    polygon.x = int32_t(radius);
    for (int i = 1; i <= n; ++i) {
        // For i = n the remainder is 0, so the last edge ends exactly on the starting point and
        // closes the contour.
        const double a = 2.0 * M_PI * (i % n) / n;
        polygon.edges.push_back(
            line_to(int32_t(std::lround(radius * std::cos(a))), int32_t(std::lround(radius * std::sin(a)))));
    }
    // A zigzag stroke of 70000 points: strips below 65536 points each.
    ShapePath zigzag;
    zigzag.line = 1;
    for (int i = 1; i < 70000; ++i) {
        // The y value alternates between 0 and 40 twips, so no three neighbouring points lie on
        // one line.
        zigzag.edges.push_back(line_to(i, (i & 1) * 40));
    }
    StrongRef<ShapeCharacterDef> shape = shape_with(1, 1, {polygon, zigzag});
    MeshSet set(shape.get(), 1.0f);
    ASSERT_NE(mesh_at(set, 0, 0), nullptr);
    // 20000 twips are a radius of 1000 pixels. The allowance covers the rounding of the corners to
    // whole twips and the area lost between polygon and circle.
    EXPECT_NEAR(triangle_area(*mesh_at(set, 0, 0)), M_PI * 1000.0 * 1000.0, 1000.0);
    int32_t points = 0;
    for (const swfcore::LineStrip* strip : set.getLayer(0).lineStrips) {
        EXPECT_LE(strip->pointCount(), Mesh::kMaxPartVertices);
        points += strip->pointCount();
    }
    // The start point and 69999 edges make 70000 points. They do not fit into one strip, and the
    // point where the stroke is split appears in both strips, which adds one.
    EXPECT_EQ(points, 70000 + 1);
}

// --- Display and the mesh set cache ---------------------------------------

TEST(ShapeDisplay, MeshSetsPerToleranceBand)
{
    ScopedLibrary library;
    swftest::ScopedRecordingHandler recording;
    recording.handler.setVisibleRect(swftest::make_rect(0, 0, 1000, 1000));
    ShapeDescription d;
    d.fills = {solid_fill(200, 0, 0)};
    d.paths = {rectangle_path(0, 0, 2000, 2000, 1)};
    StrongRef<ShapeCharacterDef> shape = swftest::read_test_shape(22, d);
    // Displays the shape at one uniform scale. The tolerance asked for is 0.75 divided by that
    // scale.
    const auto show = [&](float scale) {
        swfcore::Matrix m;
        m.a = m.d = scale;
        shape->display(m, swfcore::ColorTransform(), 1.0f, shape->getFillStyles(), shape->getLineStyles());
    };
    // A scale of zero builds no mesh set and also draws nothing.
    show(0.0f);
    EXPECT_EQ(shape->getMeshSetCount(), 0);
    show(1.0f);
    ASSERT_EQ(shape->getMeshSetCount(), 1);
    EXPECT_FLOAT_EQ(shape->getMeshSet(0)->getTolerance(), 0.75f);
    show(2.0f);
    ASSERT_EQ(shape->getMeshSetCount(), 2);
    // The first set is still in place: a finer one is added after it and does not replace it.
    EXPECT_FLOAT_EQ(shape->getMeshSet(0)->getTolerance(), 0.75f);
    EXPECT_FLOAT_EQ(shape->getMeshSet(1)->getTolerance(), 0.375f);
    // This scale asks for 0.5, between the two tolerances present, and is served by an existing
    // set, so no third one is built.
    show(1.5f);
    EXPECT_EQ(shape->getMeshSetCount(), 2);
    recording.handler.flushPending();
    int meshes = 0;
    for (const auto& call : recording.handler.calls) {
        if (call.name == "drawMesh") {
            ++meshes;
            EXPECT_EQ(call.state.color.r, 200);
            EXPECT_EQ(call.state.fillBitmap, nullptr);
        }
    }
    // One draw each for the scales 1, 2 and 1.5.
    EXPECT_EQ(meshes, 3);
}

}  // namespace

namespace {

// Every cut of a shape and a morph body, and every byte of them inverted,
// read and tessellated: the readers stay in the tag and the tessellation
// copes with whatever came out.
TEST(ShapeRead, TruncatedAndCorruptBodies)
{
    ScopedLibrary library;
    ScopedTessellationFlags flags(true, false);
    ShapeDescription d;
    swfwrite::ShapeFill radial;
    radial.type = 0x12;
    radial.stops = {{0, {1, 2, 3, 255}}, {255, {4, 5, 6, 255}}};
    d.fills = {solid_fill(9, 9, 9), radial};
    d.lines = {solid_line(60, 1, 1, 1)};
    ShapePath curve;
    curve.fill0 = 2;
    curve.line = 1;
    curve.edges = {curve_to(400, -300, 800, 0), line_to(800, 800), line_to(0, 0)};
    d.paths = {rectangle_path(0, 0, 1000, 1000, 1), curve};
    swfwrite::MorphDescription m;
    m.startFills = {solid_fill(1, 1, 1)};
    m.endFills = {solid_fill(2, 2, 2)};
    m.startLines = {solid_line(20, 0, 0, 0)};
    m.endLines = {solid_line(40, 0, 0, 0)};
    m.startPaths = {rectangle_path(0, 0, 1000, 1000, 0, 1, 1)};
    m.endPaths = {rectangle_path(100, 100, 2000, 1500, 0, 1, 1)};
    // The codes are those of DefineShape4 and DefineMorphShape2.
    const struct {
        uint16_t code;
        std::vector<uint8_t> body;
    } bodies[] = {{83, swfwrite::encode_shape(83, 1, d)}, {84, swfwrite::encode_morph_shape(84, 1, m)}};
    for (const auto& b : bodies) {
        // One counter covers both kinds of damage. Below the body size it is the length to cut to;
        // from there on, cut minus the size is the byte to invert. For 50 bytes, 2 to 49 shorten
        // the body and 50 to 99 invert bytes 0 to 49. It starts at 2 because the character id
        // needs two bytes.
        for (size_t cut = 2; cut < b.body.size() * 2; ++cut) {
            std::vector<uint8_t> body = b.body;
            if (cut < b.body.size()) {
                body.resize(cut);
            } else {
                body[cut - b.body.size()] ^= 0xFF;
            }
            swftest::ShapeTagReader reader(b.code, body);
            // The encoded body begins with the character id, which the read methods expect to be
            // consumed already.
            reader.stream->readU16();
            if (b.code == 84) {
                auto morph =
                    swftest::make_object<swfcore::MorphCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
                morph->read(*reader.stream, b.code, nullptr);
                // Halfway between the two ends, so start and end data are both used, even where
                // the damage left them unequal.
                morph->interpolate(0.5f);
                // The returned mesh set belongs to the caller, so it is deleted here; a null
                // result would be harmless to delete.
                delete morph->tessellate(0.75f);
            } else {
                auto shape = swftest::make_object<ShapeCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
                shape->read(*reader.stream, b.code, true, nullptr);
                delete shape->tessellate(0.75f);
                // Any answer is acceptable, as the outcome depends on the damage; the call only
                // has to return.
                shape->pointTest(10.0f, 10.0f);
            }
            // However wrong the counts and field widths have become, the read position must not
            // pass the end of the data.
            EXPECT_LE(reader.stream->getPosition(), int32_t(reader.bytes.size()));
        }
    }
}

}  // namespace
