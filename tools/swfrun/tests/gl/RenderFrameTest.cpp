#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../ShellQuote.h"
#include "FontWriter.h"
#include "ShapeWriter.h"
#include "SwfWriter.h"
#include "zktest/Picture.h"
#include "zktest/RunProgram.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"

// Movies written by our SWF writer, drawn by `swfrun --render`, against
// rsvg-convert's picture of the writer's SVG twin of the same shapes.

namespace {

using swfwrite::curve_to;
using swfwrite::line_to;
using swfwrite::rectangle_path;
using swfwrite::ShapeBitmap;
using swfwrite::ShapeColor;
using swfwrite::ShapeDescription;
using swfwrite::ShapeFill;
using swfwrite::ShapePath;
using swfwrite::SwfWriter;

// A pixel matches when every channel is within this of the peer's.
constexpr int kChannelTolerance = 16;
constexpr uint16_t kDefineShape3 = 32;
constexpr uint16_t kDefineMorphShape = 46;
constexpr uint16_t kDefineText = 11;
constexpr uint16_t kDefineFont2 = 48;

using swfruntest::quoted;
using zktest::Picture;

ShapeFill solid(uint8_t r, uint8_t g, uint8_t b)
{
    ShapeFill fill;
    fill.color = ShapeColor{r, g, b, 255};
    return fill;
}

// A bitmap fill of `id` whose texels are `scale` pixels wide, its corner at
// (x, y) pixels.
ShapeFill bitmap_fill(int type, uint16_t id, double scale, double x, double y)
{
    ShapeFill fill;
    fill.type = type;
    fill.bitmapId = id;
    fill.matrix[0] = fill.matrix[3] = 20.0 * scale;
    fill.matrix[4] = x * 20.0;
    fill.matrix[5] = y * 20.0;
    return fill;
}

// A 16 x 16 bitmap of four colour quadrants with a lighter diagonal, so
// that tiles, their order and stretched edges all show.
ShapeBitmap quadrant_bitmap(uint16_t id)
{
    static constexpr uint8_t kQuadrants[4][3] = {{230, 40, 40}, {40, 200, 60}, {40, 80, 230}, {240, 220, 40}};
    ShapeBitmap bitmap;
    bitmap.id = id;
    bitmap.width = 16;
    bitmap.height = 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint8_t* c = kQuadrants[(y / 8) * 2 + x / 8];
            const bool diagonal = x == y;
            for (int k = 0; k < 3; ++k) {
                bitmap.rgba.push_back(diagonal ? uint8_t((c[k] + 255) / 2) : c[k]);
            }
            bitmap.rgba.push_back(255);
        }
    }
    return bitmap;
}

// DefineBitsLossless, format 5: a pad byte, then red, green and blue.
void add_bitmap(SwfWriter& writer, const ShapeBitmap& bitmap)
{
    std::vector<uint8_t> data;
    for (size_t i = 0; i + 3 < bitmap.rgba.size(); i += 4) {
        data.insert(data.end(), {255, bitmap.rgba[i], bitmap.rgba[i + 1], bitmap.rgba[i + 2]});
    }
    writer.addLossless(bitmap.id, false, 5, uint16_t(bitmap.width), uint16_t(bitmap.height), data);
}

void place(SwfWriter& writer, uint16_t depth, uint16_t id, bool move = false)
{
    SwfWriter::PlaceObject p;
    p.depth = depth;
    p.characterId = id;
    p.move = move;
    p.hasMatrix = true;
    writer.addPlaceObject(p);
}

// Scenes on a 128 x 128 stage of `background`.
class SwfRunRender : public ::testing::Test {
protected:
    SwfWriter movie()
    {
        SwfWriter writer;
        writer.as3 = false;
        writer.version = 8;
        writer.width = kStage;
        writer.height = kStage;
        writer.setBackgroundColor(background.r, background.g, background.b);
        return writer;
    }

    // Writes the movie, renders it with `arguments`, reads the picture.
    Picture render(const std::string& name, const SwfWriter& writer, const std::string& arguments)
    {
        Picture out;
        const std::string swf = folder / (name + ".swf");
        const std::string png = folder / (name + "_ours.png");
        const std::vector<uint8_t> bytes = writer.finish(false);
        std::ofstream(swf, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const zktest::CommandOutcome outcome = zktest::RunCommand(quoted(SWFRUN_PROGRAM) + " --render " + quoted(png) +
                                                                  " " + arguments + " " + quoted(swf));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_TRUE(zktest::ReadPng(png, out)) << png;
        return out;
    }

    Picture reference(const std::string& name, const ShapeDescription& shape, int width, int height, double scale,
                      const std::vector<ShapeBitmap>& bitmaps = {})
    {
        const double placement[6] = {scale, 0, 0, scale, 0, 0};
        std::string error;
        Picture out = zktest::SvgPicture(swfwrite::shape_svg(shape, width, height, placement, background, bitmaps),
                                         folder / name, error);
        EXPECT_EQ(error, "");
        return out;
    }

    // At least 99% of the pixels off a one-pixel band around the peer's
    // edges within 16/255; the pictures in the test's working folder
    // otherwise, or always when SWFRUN_RENDER_PICTURES is set (diff: red
    // wrong, green right, grey edge band).
    void compare(const std::string& name, const Picture& ours, const Picture& peer)
    {
        EXPECT_EQ(zktest::PictureMismatch("swfrun_" + name, ours, peer, kChannelTolerance, "SWFRUN_RENDER_PICTURES"),
                  "")
            << name;
    }

    // One shape placed at depth 1 in frame 1, drawn at the stage size and at
    // twice it.
    void checkScene(const std::string& name, const ShapeDescription& shape,
                    const std::vector<ShapeBitmap>& bitmaps = {})
    {
        SCOPED_TRACE(name);
        SwfWriter writer = movie();
        for (const ShapeBitmap& bitmap : bitmaps) {
            add_bitmap(writer, bitmap);
        }
        writer.addTag(kDefineShape3, swfwrite::encode_shape(kDefineShape3, 1, shape));
        place(writer, 1, 1);
        writer.showFrame();
        compare(name, render(name, writer, ""), reference(name, shape, kStage, kStage, 1.0, bitmaps));
        compare(name + "_x2", render(name + "_x2", writer, "--size 256x256"),
                reference(name + "_x2", shape, 2 * kStage, 2 * kStage, 2.0, bitmaps));
    }

    static constexpr int kStage = 128;
    ShapeColor background{20, 30, 50, 255};
    zktest::TempFolder folder{"swfrun_render"};
};

TEST_F(SwfRunRender, SolidAndGradientFillsAtTheStageSizeAndScaled)
{
    ShapeDescription shape;
    ShapeFill linear;
    linear.type = 0x10;
    linear.matrix[0] = linear.matrix[3] = 2000.0 / 32768.0;
    linear.matrix[4] = linear.matrix[5] = 1280;
    linear.stops = {{0, {255, 255, 0, 255}}, {255, {0, 0, 255, 255}}};
    shape.fills = {solid(220, 40, 40), linear};
    ShapePath circle;
    circle.fill0 = 1;
    circle.x = 2200;
    circle.y = 600;
    circle.edges = {curve_to(2200, 1100, 1700, 1100), curve_to(1200, 1100, 1200, 600), curve_to(1200, 100, 1700, 100),
                    curve_to(2200, 100, 2200, 600)};
    shape.paths = {circle, rectangle_path(200, 1300, 2400, 2400, 2)};
    checkScene("fills", shape);
}

TEST_F(SwfRunRender, BitmapFillsRepeatedAndClamped)
{
    const std::vector<ShapeBitmap> bitmaps = {quadrant_bitmap(7)};
    const struct {
        const char* name;
        int type;
        // Texel size in pixels: whole texels on pixel centres for the
        // unsmoothed types, fractional for the smoothed ones.
        double scale;
    } kCases[] = {
        {"bitmap_repeat", 0x40, 4.5},
        {"bitmap_clip", 0x41, 4.5},
        {"bitmap_repeat_hard", 0x42, 1.0},
        {"bitmap_clip_hard", 0x43, 1.0},
    };
    for (const auto& c : kCases) {
        ShapeDescription shape;
        // The bitmap's corner inside the square, so that the fill reaches
        // past it on every side.
        shape.fills = {bitmap_fill(c.type, 7, c.scale, 40.0, 48.0)};
        shape.paths = {rectangle_path(200, 200, 2400, 2400, 1)};
        checkScene(c.name, shape, bitmaps);
    }
}

// An even-odd hole, and a morph placed at half its ratio against the SVG of
// the blended paths.
TEST_F(SwfRunRender, HolesAndAMorphAtHalfRatio)
{
    ShapeDescription hole;
    hole.fills = {solid(250, 250, 250)};
    hole.paths = {rectangle_path(100, 100, 2460, 2460, 1), rectangle_path(700, 700, 1700, 1700, 1)};
    checkScene("hole", hole);

    swfwrite::MorphDescription m;
    m.startFills = {solid(250, 40, 40)};
    m.endFills = {solid(40, 40, 250)};
    ShapePath end;
    end.x = 600;
    end.y = 400;
    end.edges = {curve_to(1600, -200, 2400, 600), line_to(2400, 2400), line_to(600, 2400), line_to(600, 400)};
    m.startPaths = {rectangle_path(200, 200, 1200, 1200, 0, 1)};
    m.endPaths = {end};
    SwfWriter writer = movie();
    writer.addTag(kDefineMorphShape, swfwrite::encode_morph_shape(kDefineMorphShape, 1, m));
    SwfWriter::PlaceObject p;
    p.depth = 1;
    p.characterId = 1;
    p.hasMatrix = true;
    p.ratio = 32768;
    writer.addPlaceObject(p);
    writer.showFrame();
    compare("morph", render("morph", writer, ""),
            reference("morph", swfwrite::blend_morph(m, 32768.0 / 65535.0), kStage, kStage, 1.0));
}

// --frame N draws the display list after N frames: frame 2 moves the first
// shape away and brings another.
TEST_F(SwfRunRender, FrameChoosesTheDisplayList)
{
    ShapeDescription first;
    first.fills = {solid(250, 250, 250)};
    first.paths = {rectangle_path(200, 200, 1200, 1200, 1)};
    ShapeDescription second;
    second.fills = {solid(40, 220, 90)};
    second.paths = {rectangle_path(1000, 1000, 2400, 2200, 1)};
    SwfWriter writer = movie();
    writer.addTag(kDefineShape3, swfwrite::encode_shape(kDefineShape3, 1, first));
    writer.addTag(kDefineShape3, swfwrite::encode_shape(kDefineShape3, 2, second));
    place(writer, 1, 1);
    writer.showFrame();
    writer.addRemoveObject(1);
    place(writer, 2, 2);
    writer.showFrame();
    compare("frame1", render("frame1", writer, "--frame 1"), reference("frame1", first, kStage, kStage, 1.0));
    compare("frame2", render("frame2", writer, "--frame 2 --size 128x128"),
            reference("frame2", second, kStage, kStage, 1.0));
}

// A line of static text in DejaVu's embedded outlines against the same
// outlines as one SVG path.
TEST_F(SwfRunRender, StaticTextInEmbeddedOutlines)
{
    const std::u16string line = u"Haxg 1";
    std::vector<uint16_t> codes(line.begin(), line.end());
    std::string error;
    swfwrite::FontData font = swfwrite::load_font(zktest::SystemFont("DejaVuSans.ttf"), "DejaVu", codes, 1024, error);
    ASSERT_TRUE(error.empty()) << error;
    swfwrite::TextDescription text;
    text.bounds[2] = text.bounds[3] = kStage * 20;
    swfwrite::TextRecordDescription record =
        swfwrite::text_line(font, line, 600, 100, 1400, ShapeColor{250, 240, 200, 255});
    record.fontId = 1;
    text.records = {record};
    SwfWriter writer = movie();
    writer.addTag(kDefineFont2, swfwrite::encode_define_font2(kDefineFont2, 1, font));
    writer.addTag(kDefineText, swfwrite::encode_text(kDefineText, 2, text));
    place(writer, 1, 2);
    writer.showFrame();
    const ShapeDescription outlines = swfwrite::text_shape(text, font);
    const Picture ours = render("text", writer, "");
    compare("text", ours, reference("text", outlines, kStage, kStage, 1.0));
    // The glyphs cover too little of the stage for the share alone to tell
    // that they were drawn at all.
    int lit = 0;
    for (int y = 0; y < ours.height; ++y) {
        for (int x = 0; x < ours.width; ++x) {
            lit += ours.at(x, y)[0] > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 300);
    compare("text_x2", render("text_x2", writer, "--size 256x256"),
            reference("text_x2", outlines, 2 * kStage, 2 * kStage, 2.0));
}

}  // namespace
