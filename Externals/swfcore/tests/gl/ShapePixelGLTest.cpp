/*
 * Compares what the engine draws for shapes, morphs and text with pictures of the same content
 * made by independent renderers. A test describes its content once; the description is encoded as
 * a tag and read back by the engine for one picture, and turned into SVG for the other. The device
 * text test differs: it paints its peer picture itself from FreeType bitmaps. Every pair ends in
 * compare, which tolerates small channel differences. The fringe and outline flags outlive a test,
 * so the fixture saves and restores them.
 */
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cmath>
#include <functional>
#include <string>

#include "../ShapeTestSupport.h"
#include "../TextTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/text/TextCharacterDef.h"

namespace {

using swfwrite::curve_to;
using swfwrite::line_to;
using swfwrite::rectangle_path;
using swfwrite::ShapeDescription;
using swfwrite::ShapePath;

// In pixels. Shape coordinates are twips, 20 to the pixel, so the canvas spans 0 to 2560 in the
// descriptions below.
constexpr int kShapeCanvas = 128;
// A pixel matches when every channel is within this of the peer's.
constexpr int kChannelTolerance = 16;

// Shapes drawn by the engine's handler in a window, against rsvg-convert's
// rendering of the writer's SVG of the same shape.
class ShapePixelGL : public swftest::EngineWindowTest<swftest::FontHost> {
protected:
    ShapePixelGL() : EngineWindowTest(kShapeCanvas, "swfcore_shape_gl") {}

    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // The flags are read and set through free functions and not held by the fixture, so a test
        // that changes them would alter the drawing of later ones. TearDown puts these values back
        // even when an assertion has ended the test early.
        fringe = swfcore::get_fringe_flag();
        outline = swfcore::get_outline_flag();
    }
    void TearDown() override
    {
        swfcore::set_fringe_flag(fringe);
        swfcore::set_outline_flag(outline);
        EngineWindowTest::TearDown();
    }

    // Draws the definition (its own styles) placed by `matrix` on black.
    zktest::Picture render(const std::function<void(const swfcore::Matrix&)>& display, const swfcore::Matrix& matrix)
    {
        // The matrix reaches the drawing only as the callback's argument. The morph and text
        // callbacks ignore it and display through their character instance, so a different matrix
        // passed here would not move them.
        beginFrame();
        handler->setVisibleRect(canvasRect());
        display(matrix);
        return endFrame();
    }

    // The peer's picture of the SVG.
    zktest::Picture reference(const std::string& name, const std::string& svg)
    {
        // A failure of the converter is reported without ending the test, so the comparison still
        // runs on whatever picture came back.
        std::string error;
        zktest::Picture out = zktest::SvgPicture(svg, folder / name, error);
        EXPECT_EQ(error, "");
        return out;
    }

    // At least 99% of the pixels off a one-pixel band around the peer's
    // edges within 16/255; the pictures (ours, the peer's and where they
    // differ) in the starting folder otherwise, or always when
    // SWFCORE_SHAPE_PICTURES is set.
    void compare(const std::string& name, const zktest::Picture& ours, const zktest::Picture& peer)
    {
        // PictureMismatch answers with a description of the difference, and an empty string means
        // the pictures agree.
        EXPECT_EQ(zktest::PictureMismatch(previous.string() + "/shape_" + name, ours, peer, kChannelTolerance,
                                          "SWFCORE_SHAPE_PICTURES"),
                  "")
            << name;
    }

    // The shape read from the writer's tag, drawn at `matrix`, against the
    // SVG of the same description.
    void checkShape(const std::string& name, uint16_t code, const ShapeDescription& description,
                    const swfcore::Matrix& matrix)
    {
        SCOPED_TRACE(name);
        swfcore::StrongRef<swfcore::ShapeCharacterDef> shape = swftest::read_test_shape(code, description);
        const zktest::Picture ours = render(
            [&](const swfcore::Matrix& m) {
                shape->display(m, swfcore::ColorTransform(), 1.0f, shape->getFillStyles(), shape->getLineStyles());
            },
            matrix);
        // The SVG gets the very matrix the engine draws with, so an error in placing or scaling
        // shows up as a mismatch. The SVG's ground is opaque black because render draws on black.
        const double placement[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty};
        compare(name, ours,
                reference(name, swfwrite::shape_svg(description, kShapeCanvas, kShapeCanvas, placement,
                                                    swfwrite::ShapeColor{0, 0, 0, 255})));
    }

    bool fringe = false;
    bool outline = false;
};

// A circle of eight quadratic curves around (cx, cy), twips.
ShapePath circle_path(int32_t cx, int32_t cy, int32_t r, int32_t fill0)
{
    // Each curve spans 45 degrees. Its control point lies where the tangents at its two ends meet,
    // at r / cos(22.5 degrees), about 1.082 r, which is the square root below. With centre 1280
    // and r 1000 the first curve runs from (2280, 1280) by control (2280, 1694) to (1987, 1987).
    // Points are rounded from the centre each time, so errors do not add up and the last curve
    // ends exactly on the start.
    ShapePath path;
    path.fill0 = fill0;
    path.x = cx + r;
    path.y = cy;
    const double k = std::tan(M_PI / 8.0);
    for (int i = 1; i <= 8; ++i) {
        const double a0 = M_PI / 4.0 * (i - 1);
        const double a1 = M_PI / 4.0 * i;
        const double am = (a0 + a1) / 2.0;
        const double rc = r * std::sqrt(1.0 + k * k);
        path.edges.push_back(
            curve_to(cx + int32_t(std::lround(rc * std::cos(am))), cy + int32_t(std::lround(rc * std::sin(am))),
                     cx + int32_t(std::lround(r * std::cos(a1))), cy + int32_t(std::lround(r * std::sin(a1)))));
    }
    return path;
}

swfcore::Matrix placed(float scale, float tx, float ty)
{
    // Scales evenly about the origin and then moves by tx and ty, which are pixels. The circle
    // centred at 64 pixels, placed with 0.5, 20 and 30, ends up centred at (52, 62) with half its
    // radius.
    swfcore::Matrix m;
    m.a = m.d = scale;
    m.tx = tx;
    m.ty = ty;
    return m;
}

swfwrite::ShapeFill gradient_fill(int type, double scale, int32_t tx, int32_t ty)
{
    // The scale applies to the gradient square, and tx and ty are the twips its centre moves to.
    // The middle stop sits at 128 of 255, so red falls at about half of the ramp.
    swfwrite::ShapeFill fill;
    fill.type = type;
    fill.matrix[0] = scale;
    fill.matrix[3] = scale;
    fill.matrix[4] = tx;
    fill.matrix[5] = ty;
    fill.stops = {{0, {255, 255, 0, 255}}, {128, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
    return fill;
}

TEST_F(ShapePixelGL, SolidFillsHolesAndCurves)
{
    ShapeDescription solid;
    solid.fills = {swftest::solid_fill(220, 40, 40), swftest::solid_fill(40, 200, 90)};
    // Fill numbers count from 1, so 2 is the second entry of fills. The rectangles overlap from
    // (1000, 800) to (1200, 1000), which makes the stacking of the two colours part of the
    // comparison.
    solid.paths = {rectangle_path(200, 200, 1200, 1000, 1), rectangle_path(1000, 800, 2200, 2200, 2)};
    checkShape("solid", 22, solid, placed(1.0f, 0.0f, 0.0f));

    // A square with a square hole: one path group, even-odd.
    ShapeDescription hole;
    hole.fills = {swftest::solid_fill(250, 250, 250)};
    hole.paths = {rectangle_path(100, 100, 2300, 2300, 1), rectangle_path(700, 700, 1700, 1700, 1)};
    checkShape("hole", 32, hole, placed(1.0f, 0.0f, 0.0f));

    ShapeDescription curves;
    curves.fills = {swftest::solid_fill(80, 120, 250)};
    curves.paths = {circle_path(1280, 1280, 1000, 1)};
    checkShape("curves", 22, curves, placed(1.0f, 0.0f, 0.0f));
    checkShape("curves_scaled", 22, curves, placed(0.5f, 20.0f, 30.0f));
}

TEST_F(ShapePixelGL, Gradients)
{
    ShapeDescription linear;
    // The gradient square (32768 twips) shrunk to 100 pixels, centred.
    linear.fills = {gradient_fill(0x10, 2000.0 / 32768.0, 1280, 1280)};
    // The ramp covers 280 to 2280 twips, pixels 14 to 114, while the rectangle runs from pixel 5
    // to 123. The 9 pixels left over on each side test the colour beyond the ends of the ramp.
    linear.paths = {rectangle_path(100, 100, 2460, 2460, 1)};
    checkShape("linear", 32, linear, placed(1.0f, 0.0f, 0.0f));

    ShapeDescription radial;
    radial.fills = {gradient_fill(0x12, 2000.0 / 32768.0, 1280, 1280)};
    radial.paths = {rectangle_path(100, 100, 2460, 2460, 1)};
    checkShape("radial", 32, radial, placed(1.0f, 0.0f, 0.0f));
}

TEST_F(ShapePixelGL, FringeAndStrokeOutlines)
{
    // One flag is tested at a time: the circle is drawn with the fringe on, and the fringe is
    // switched off again before the strokes turn the outline flag on.
    swfcore::set_fringe_flag(true);
    ShapeDescription circle;
    circle.fills = {swftest::solid_fill(250, 200, 40)};
    circle.paths = {circle_path(1280, 1280, 1100, 1)};
    checkShape("fringe", 22, circle, placed(1.0f, 0.0f, 0.0f));

    swfcore::set_fringe_flag(false);
    swfcore::set_outline_flag(true);
    ShapeDescription strokes;
    // Widths are twips: 40, 120 and 200 give strokes of 2, 6 and 10 pixels. The thin path is a
    // single line, while the other two turn corners, so joins are compared as well.
    strokes.lines = {swftest::solid_line(40, 250, 250, 250), swftest::solid_line(120, 250, 80, 80),
                     swftest::solid_line(200, 80, 250, 80)};
    ShapePath thin;
    thin.line = 1;
    thin.x = 200;
    thin.y = 300;
    thin.edges = {line_to(2300, 300)};
    ShapePath medium;
    medium.line = 2;
    medium.x = 200;
    medium.y = 900;
    medium.edges = {line_to(1200, 900), line_to(1200, 1500)};
    ShapePath wide;
    wide.line = 3;
    wide.x = 1600;
    wide.y = 900;
    wide.edges = {line_to(2300, 900), line_to(2300, 2200), line_to(1600, 2200)};
    strokes.paths = {thin, medium, wide};
    checkShape("strokes", 22, strokes, placed(1.0f, 0.0f, 0.0f));
}

TEST_F(ShapePixelGL, MorphAtThreeRatios)
{
    swfwrite::MorphDescription m;
    m.startFills = {swftest::solid_fill(250, 40, 40)};
    m.endFills = {swftest::solid_fill(40, 40, 250)};
    ShapePath start = rectangle_path(200, 200, 1200, 1200, 0, 1);
    ShapePath end;
    end.x = 600;
    end.y = 400;
    // The outline has four edges like the starting rectangle, but the first is a curve, so a
    // straight side has to bend as the ratio grows.
    end.edges = {curve_to(1600, -200, 2400, 600), line_to(2400, 2400), line_to(600, 2400), line_to(600, 400)};
    m.startPaths = {start};
    m.endPaths = {end};
    swfcore::StrongRef<swfcore::MorphCharacterDef> morph = swftest::read_test_morph(46, m);
    swfcore::Player player;
    auto instance = swftest::make_object<swfcore::GenericCharacter>(&player, morph.get(), nullptr, 1);
    for (double ratio : {0.0, 0.5, 1.0}) {
        const std::string name = "morph_" + std::to_string(int(ratio * 100));
        SCOPED_TRACE(name);
        const zktest::Picture ours = render(
            [&](const swfcore::Matrix&) {
                // The ratio is kept by the instance and not by the definition, so it has to be set
                // before display. At 0.5 the fill lies midway between (250, 40, 40) and (40, 40,
                // 250), which is (145, 40, 145).
                instance->setRatio(float(ratio));
                morph->display(instance.get());
            },
            placed(1.0f, 0.0f, 0.0f));
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        compare(name, ours,
                reference(name, swfwrite::shape_svg(swfwrite::blend_morph(m, ratio), kShapeCanvas, kShapeCanvas,
                                                    identity, swfwrite::ShapeColor{0, 0, 0, 255})));
    }
}

// A line of DefineText in embedded DejaVu outlines against the SVG of the
// same outlines placed at the same pen positions.
TEST_F(ShapePixelGL, StaticTextInEmbeddedOutlines)
{
    std::string error;
    const swfwrite::FontData font =
        swfwrite::load_font(swftest::dejavu_sans(), "DejaVu Sans", swftest::codes_of(u"Textgy!"), 1024, error);
    ASSERT_EQ(error, "");
    swfcore::StrongRef<swfcore::Font> face = swftest::read_font(48, swfwrite::encode_define_font2(48, 1, font));
    // 11 is DefineText and 33 is DefineText2, which adds alpha to its colours. All colours here
    // are opaque, so both codes must give the same picture. The description is built anew for each
    // code because it is changed further down.
    for (uint16_t code : {uint16_t(11), uint16_t(33)}) {
        swfwrite::TextDescription text;
        text.bounds[1] = 2560;
        text.bounds[3] = 2560;
        text.records.push_back(swfwrite::text_line(font, u"Text", 600, 100, 900, {250, 220, 80, 255}));
        text.records.back().fontId = 1;
        // No offsets: the pen goes on from the first line's end.
        text.records.push_back(swfwrite::text_line(font, u"gy!", 480, 0, 0, {90, 200, 250, 255}));
        text.records.back().fontId = 1;
        text.records.back().hasX = false;
        text.records.back().hasY = false;
        text.records.push_back(swfwrite::text_line(font, u"yg", 900, 200, 2100, {240, 240, 240, 255}));
        text.records.back().fontId = 1;
        // Moves all the lines down by 100 twips: the baseline at 900 lands at 1000, which is pixel
        // 50. The peer's outlines are made from the same description and get the same shift.
        text.matrix[5] = 100;
        swftest::ShapeTagReader reader(code, swfwrite::encode_text(code, 2, text));
        // Takes the character id off the stream, since the definition already has its id, 2, from
        // the constructor and read goes on from what follows.
        reader.stream->readU16();
        auto definition =
            swftest::make_object<swfcore::TextCharacterDef>(static_cast<swfcore::Player*>(nullptr), 2, nullptr);
        definition->read(*reader.stream, code, nullptr);
        ASSERT_EQ(definition->getRecords().size(), 3);
        // The definition is read without a player, so the font is handed to each record directly
        // instead of being found by its id.
        for (swfcore::TextRecord& record : definition->getRecords()) {
            record.font = face.get();
        }
        swfcore::Player player;
        auto instance = swftest::make_object<swfcore::GenericCharacter>(&player, definition.get(), nullptr, 1);
        const std::string name = "text_" + std::to_string(code);
        const zktest::Picture ours =
            render([&](const swfcore::Matrix&) { definition->display(instance.get()); }, placed(1.0f, 0.0f, 0.0f));
        // The second record continues the first one's pen and baseline.
        text.records[1].hasX = true;
        text.records[1].hasY = true;
        // The peer needs an explicit start, so this adds the advances of the four glyphs of "Text"
        // to that line's x of 100. It must stay after encode_text, or the tag would carry the
        // position and the continued pen would go untested.
        text.records[1].x = int16_t(100 + text.records[0].glyphs[0].advance + text.records[0].glyphs[1].advance +
                                    text.records[0].glyphs[2].advance + text.records[0].glyphs[3].advance);
        text.records[1].y = 900;
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        compare(name, ours,
                reference(name, swfwrite::shape_svg(swfwrite::text_shape(text, font), kShapeCanvas, kShapeCanvas,
                                                    identity, swfwrite::ShapeColor{0, 0, 0, 255})));
    }
}

// A line of device text: glyph quads out of the glyph cache against
// FreeType's own bitmaps placed by the test at the same pen positions.
TEST_F(ShapePixelGL, DeviceTextMatchesFreeTypeBitmaps)
{
    host.mapFile("Sans", swftest::dejavu_sans());
    auto font = swftest::make_object<swfcore::Font>(static_cast<swfcore::Player*>(nullptr), 1);
    font->setName("Sans");
    const int32_t size = 20;
    const std::u16string text = u"Glyphs 42!";
    swfcore::Array<swfcore::TextRecord> records;
    records.resize(1);
    // This reference stays good only while records is not resized again; the loop below adds
    // glyphs to the record, not records to the array.
    swfcore::TextRecord& record = records[0];
    record.font = font.get();
    record.needsFont = false;
    record.height = float(size);
    record.color = swfcore::RGBA{250, 230, 120, 255};
    record.hasX = record.hasY = true;
    // Pixels here, not the twips of the text tags: the pen below starts from this x and is used
    // directly as a pixel column.
    record.x = 6.0f;
    record.y = 60.0f;
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, swftest::dejavu_sans().c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    zktest::Picture peer(kShapeCanvas, kShapeCanvas, 0, 0, 0);
    float pen = record.x;
    for (char16_t c : text) {
        swfcore::TextGlyph glyph;
        glyph.code = uint16_t(c);
        glyph.size = uint16_t(size);
        // A space has nothing to draw, so no glyph is requested for it. It still joins the record
        // with its advance, which moves the next character on.
        if (c != u' ') {
            ASSERT_TRUE(font->getDeviceGlyph(glyph, uint16_t(c), size)) << char(c);
        }
        glyph.code = uint16_t(c);
        glyph.size = uint16_t(size);
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        // FreeType gives the advance in 64ths of a pixel, and the integer division keeps whole
        // pixels: 832 becomes 13. The engine's glyph and the test's pen use this same value, so
        // the two pictures cannot drift apart along the line.
        const float advance = float(face->glyph->advance.x / 64);
        glyph.advance = advance;
        record.glyphs.push_back(glyph);
        const FT_Bitmap& b = face->glyph->bitmap;
        for (uint32_t y = 0; y < b.rows; ++y) {
            for (uint32_t x = 0; x < b.width; ++x) {
                // bitmap_left counts right from the pen and bitmap_top counts up from the
                // baseline. With the baseline at 60 and a top of 15, the first bitmap row lands on
                // row 45.
                const int px = int(pen) + face->glyph->bitmap_left + int(x);
                const int py = int(record.y) - face->glyph->bitmap_top + int(y);
                if (px < 0 || py < 0 || px >= kShapeCanvas || py >= kShapeCanvas) {
                    continue;
                }
                // Rows lie pitch bytes apart, which can be more than the width. Each byte is a
                // coverage from 0 to 255 that scales the text colour over black: 128 turns (250,
                // 230, 120) into (125, 115, 60).
                const int a = b.buffer[y * uint32_t(b.pitch) + x];
                uint8_t* d = peer.at(px, py);
                d[0] = uint8_t(250 * a / 255);
                d[1] = uint8_t(230 * a / 255);
                d[2] = uint8_t(120 * a / 255);
            }
        }
        pen += advance;
    }
    // The peer picture holds its own pixels by now, so FreeType can be closed before the
    // comparison, the face ahead of the library that owns it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    swfcore::Player player;
    // The instance has no definition; the glyph records are passed to the drawing call directly.
    auto instance = swftest::make_object<swfcore::GenericCharacter>(&player, nullptr, nullptr, 1);
    const zktest::Picture ours = render(
        [&](const swfcore::Matrix&) {
            swfcore::display_glyph_records(nullptr, 0.0f, 0.0f, instance.get(), records, nullptr, 0, 0, 0, nullptr);
        },
        placed(1.0f, 0.0f, 0.0f));
    compare("device_text", ours, peer);
}

}  // namespace
