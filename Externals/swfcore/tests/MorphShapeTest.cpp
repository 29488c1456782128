/*
 * Checks how a morph shape is read from its tag, blended at a ratio and drawn. A test takes the
 * pair of forms from growing_square, reads them back through the library, calls interpolate or
 * display and looks at the blended paths, styles, bounds or mesh. A definition holds one blended
 * state at a time, so instances sharing it overwrite each other's result and the order of calls
 * matters. The last two tests go through a whole movie instead of a lone tag.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "ShapeTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::MorphCharacterDef;
using swfcore::StrongRef;
using swftest::ScopedLibrary;
using swftest::solid_fill;
using swftest::solid_line;
using swfwrite::curve_to;
using swfwrite::line_to;
using swfwrite::MorphDescription;
using swfwrite::ShapePath;

// A square growing into a wider, curved one, red turning blue, with a
// stroke from 1 to 3 pixels.
MorphDescription growing_square()
{
    // Widths and coordinates are written in twips, twenty to the pixel: 20 and 60 are the strokes
    // of 1 and 3 pixels, 1000 and 2000 are 50 and 100 pixels.
    MorphDescription m;
    m.startFills = {solid_fill(255, 0, 0)};
    m.endFills = {solid_fill(0, 0, 255)};
    m.startLines = {solid_line(20, 0, 0, 0)};
    m.endLines = {solid_line(60, 0, 200, 0)};
    ShapePath start = swfwrite::rectangle_path(0, 0, 1000, 1000, 0, 1, 1);
    ShapePath end;
    // The end path has four edges like the rectangle, so each edge has a partner to blend with. It
    // names no fills and no line; those come from the start path.
    end.x = 100;
    end.y = 100;
    end.edges = {curve_to(1000, -400, 2000, 100), line_to(2000, 2000), line_to(100, 2000), line_to(100, 100)};
    m.startPaths = {start};
    m.endPaths = {end};
    return m;
}

TEST(MorphShape, RatiosZeroAndOneGiveTheForms)
{
    ScopedLibrary library;
    StrongRef<MorphCharacterDef> morph = swftest::read_test_morph(46, growing_square());
    EXPECT_EQ(morph->getFillStyleCount(), 1);
    EXPECT_EQ(morph->getLineStyleCount(), 1);
    EXPECT_FLOAT_EQ(morph->getCachedRatio(), -1.0f);
    const swfcore::Array<swfcore::Path>& start = morph->getStartShape()->getPaths();
    const swfcore::Array<swfcore::Path>& end = morph->getEndShape()->getPaths();
    ASSERT_EQ(start.size(), 1);
    ASSERT_EQ(end.size(), 1);

    morph->interpolate(0.0f);
    // The reference is taken once and read again after later calls, so interpolate has to update
    // the paths in place; reallocating them would leave it dangling.
    const swfcore::Path& own = morph->getPaths()[0];
    // The two fill sides change places.
    EXPECT_EQ(own.fill0, start[0].fill1);
    EXPECT_EQ(own.fill1, start[0].fill0);
    EXPECT_EQ(own.line, 1);
    EXPECT_EQ(own.ax, start[0].ax);
    for (int32_t i = 0; i < own.edges.size(); ++i) {
        EXPECT_EQ(own.edges[i].ax, start[0].edges[i].ax);
        EXPECT_EQ(own.edges[i].cy, start[0].edges[i].cy);
    }
    EXPECT_EQ(morph->getFillStyles()[0].color.r, 255);
    EXPECT_FLOAT_EQ(morph->getLineStyles()[0].width, 1.0f);

    morph->interpolate(1.0f);
    // Path coordinates stay in twips, so the end form's starting point is 100 here, not 5.
    EXPECT_EQ(own.ax, 100.0f);
    EXPECT_EQ(own.ay, 100.0f);
    for (int32_t i = 0; i < own.edges.size(); ++i) {
        EXPECT_EQ(own.edges[i].cx, end[0].edges[i].cx);
        EXPECT_EQ(own.edges[i].ay, end[0].edges[i].ay);
    }
    EXPECT_EQ(morph->getFillStyles()[0].color.b, 255);
    EXPECT_FLOAT_EQ(morph->getLineStyles()[0].width, 3.0f);
    EXPECT_EQ(morph->getLineStyles()[0].color.g, 200);

    morph->interpolate(0.5f);
    EXPECT_FLOAT_EQ(morph->getLineStyles()[0].width, 2.0f);
    // Halfway from 255 to 0 is 127.5, which is expected rounded up.
    EXPECT_EQ(morph->getFillStyles()[0].color.r, 128);
    // Bounds are in pixels, unlike the paths: right edges at 1000 and 2000 twips are 50 and 100
    // pixels, and halfway gives 75.
    EXPECT_FLOAT_EQ(morph->getBounds().xMax, (50.0f + 100.0f) / 2.0f);
}

TEST(MorphShape, InstancesAtTwoRatiosRebuildTheMesh)
{
    ScopedLibrary library;
    swftest::ScopedRecordingHandler recording;
    recording.handler.setVisibleRect(swftest::make_rect(0, 0, 1000, 1000));
    swfcore::Player player;
    StrongRef<MorphCharacterDef> morph = swftest::read_test_morph(84, growing_square());
    auto a = swftest::make_object<swfcore::GenericCharacter>(&player, morph.get(), nullptr, 1);
    auto b = swftest::make_object<swfcore::GenericCharacter>(&player, morph.get(), nullptr, 1);
    a->setRatio(0.25f);
    b->setRatio(0.75f);
    for (int frame = 0; frame < 2; ++frame) {
        morph->display(a.get());
        morph->display(b.get());
    }
    // The definition keeps one mesh, for its latest ratio. Alternating 0.25 and 0.75 misses it at
    // each call: two instances over two frames, four builds.
    EXPECT_EQ(morph->getMeshBuildCount(), 4);
    // One ratio shared: one tessellation.
    b->setRatio(0.25f);
    // The mesh left over is for 0.75, so this first call builds the fifth; the next two find 0.25
    // and reuse it.
    morph->display(a.get());
    morph->display(b.get());
    morph->display(a.get());
    EXPECT_EQ(morph->getMeshBuildCount(), 5);
    ASSERT_NE(morph->getCachedMesh(), nullptr);
    // Tessellated as a shape would be at this scale: the fringe width is
    // the pixel tolerance, not twenty times it.
    EXPECT_FLOAT_EQ(morph->getCachedMesh()->getTolerance(), 0.75f);
    recording.handler.flushPending();
    int meshes = 0;
    for (const auto& call : recording.handler.calls) {
        meshes += call.name == "drawMesh" ? 1 : 0;
    }
    EXPECT_GT(meshes, 0);
}

TEST(MorphShape, StylesOfTheSecondTagAndTheEscape)
{
    ScopedLibrary library;
    MorphDescription m = growing_square();
    // A stroke with its own fill draws opaque white.
    swfwrite::ShapeLine filled = solid_line(40, 10, 20, 30);
    filled.hasFill = true;
    filled.fill = solid_fill(0, 255, 0);
    m.startLines.push_back(filled);
    m.endLines.push_back(filled);
    // Focal gradients and unsmoothed bitmaps are read in the published
    // layout.
    swfwrite::ShapeFill focal;
    focal.type = 0x13;
    focal.stops = {{0, {1, 2, 3, 4}}, {255, {5, 6, 7, 8}}};
    swfwrite::ShapeFill bitmap;
    bitmap.type = 0x42;
    bitmap.bitmapId = 9;
    m.startFills.push_back(focal);
    m.endFills.push_back(focal);
    m.startFills.push_back(bitmap);
    m.endFills.push_back(bitmap);
    // 300 solid fills: the count takes the escape.
    for (int i = 0; i < 297; ++i) {
        m.startFills.push_back(solid_fill(uint8_t(i), 0, 0));
        m.endFills.push_back(solid_fill(0, uint8_t(i), 0));
    }
    StrongRef<MorphCharacterDef> morph = swftest::read_test_morph(84, m);
    // One fill from growing_square, the focal gradient, the bitmap and the 297 from the loop make
    // 300. A one-byte count can't hold that, so 255 announces a sixteen-bit count after it.
    EXPECT_EQ(morph->getFillStyleCount(), 300);
    EXPECT_EQ(morph->getLineStyleCount(), 2);
    EXPECT_TRUE(morph->usesScalingStrokes());
    EXPECT_FALSE(morph->usesNonScalingStrokes());
    morph->interpolate(0.5f);
    const swfcore::RGBA white = morph->getLineStyles()[1].color;
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.g, 255);
    EXPECT_EQ(white.a, 255);
    EXPECT_EQ(morph->getFillStyles()[1].type, swfcore::FillStyle::kFocalGradient);
    EXPECT_EQ(morph->getFillStyles()[1].gradients.size(), 2);
    EXPECT_EQ(morph->getFillStyles()[2].type, swfcore::FillStyle::kRepeatingHardBitmap);
    // The last fill comes from i = 296, which wraps to 40 in a byte: red 40 at the start, 0 at the
    // end, 20 halfway. A misread style before it would upset this value.
    EXPECT_EQ(morph->getFillStyles()[299].color.r, 20);
    ASSERT_EQ(morph->getPaths().size(), 1);
    EXPECT_EQ(morph->getPaths()[0].edges.size(), 4);
}

TEST(MorphShape, AShortEndFormKeepsTheStartEdges)
{
    ScopedLibrary library;
    MorphDescription m = growing_square();
    // The curve and the first line stay; edges 2 and 3 of the start form lose their partners.
    m.endPaths[0].edges.resize(2);
    StrongRef<MorphCharacterDef> morph = swftest::read_test_morph(46, m);
    morph->interpolate(1.0f);
    const swfcore::Path& own = morph->getPaths()[0];
    ASSERT_EQ(own.edges.size(), 4);
    EXPECT_EQ(own.edges[1].ay, 2000.0f);
    const swfcore::Path& start = morph->getStartShape()->getPaths()[0];
    EXPECT_EQ(own.edges[2].ax, start.edges[2].ax);
    EXPECT_EQ(own.edges[3].ay, start.edges[3].ay);
    morph->interpolate(0.5f);
    // An edge without a partner stays put halfway as well, not just at the full ratio.
    EXPECT_EQ(own.edges[3].ay, start.edges[3].ay);
}

TEST(MorphShape, TheLoaderPutsMorphsAndShapesInTheDictionary)
{
    swfwrite::SwfWriter writer;
    swfwrite::ShapeDescription shape;
    shape.fills = {solid_fill(1, 2, 3)};
    shape.paths = {swfwrite::rectangle_path(0, 0, 200, 200, 1)};
    writer.addTag(32, swfwrite::encode_shape(32, 3, shape));
    writer.addTag(84, swfwrite::encode_morph_shape(84, 4, growing_square()));
    writer.showFrame();
    swftest::LoadedMovie movie(writer.finish(false), false);
    ASSERT_NE(movie.definition.get(), nullptr);
    swfcore::CharacterDef* plain = movie.definition->getCharacterDef(3);
    ASSERT_NE(plain, nullptr);
    // The square is 200 twips wide, 10 pixels, so (5, 5) in pixels is its middle. The cast is
    // unchecked: id 3 has to stay the shape and id 4 the morph.
    EXPECT_TRUE(static_cast<swfcore::ShapeCharacterDef*>(plain)->pointTest(5, 5));
    auto* morph = static_cast<MorphCharacterDef*>(movie.definition->getCharacterDef(4));
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->getFillStyleCount(), 1);
    EXPECT_EQ(morph->getEndShape()->getPaths().size(), 1);
}

}  // namespace

namespace {

// swf-build's shapes in pixels: placed, they hit where the JSON drew them.
TEST(MorphShape, SwfBuildShapesArePlacedAndHit)
{
    std::ifstream in(SWFCORE_SHAPES_SAMPLE);
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as an empty string, so this stops the test before it tries
    // to load nothing.
    ASSERT_FALSE(json.empty());
    swftest::LoadedMovie movie(json, false);
    ASSERT_NE(movie.definition.get(), nullptr);
    swfcore::SpriteInstance* root = movie.root();
    EXPECT_TRUE(root->hitTestPoint(30.0f, 30.0f, true));
    EXPECT_TRUE(root->hitTestPoint(64.0f, 64.0f, true));
    EXPECT_FALSE(root->hitTestPoint(5.0f, 100.0f, true));
    auto* morph = static_cast<MorphCharacterDef*>(movie.definition->getCharacterDef(2));
    ASSERT_NE(morph, nullptr);
    // The sample is drawn in pixels but paths are stored in twips: 600 is 30 pixels.
    EXPECT_EQ(morph->getEndShape()->getPaths()[0].edges[1].ay, 600.0f);
}

}  // namespace
