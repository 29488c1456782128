/*
 * Checks one drawing along two routes. The calls in kDrawing become a bytecode script or a frame
 * action, which swf-build packs into a movie and swfrun renders; drawing_shape holds the same
 * outlines by hand and becomes the reference picture through SVG. Both pictures then meet in a
 * comparison with a tolerance, at the movie's own size and at twice that. A change to kDrawing
 * needs the same change in drawing_shape.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../ShellQuote.h"
#include "ShapeWriter.h"
#include "zktest/Picture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

// Rectangles and curves drawn by scripts (the AS3 Graphics object and the
// AS2 MovieClip methods), drawn by `swfrun --render`, against
// rsvg-convert's picture of the SVG twin of a shape with the same paths.

namespace drawing_picture_test {

using swfruntest::json_text;
using swfruntest::quoted;
using swfwrite::curve_to;
using swfwrite::ShapeColor;
using swfwrite::ShapeDescription;
using swfwrite::ShapeFill;
using swfwrite::ShapePath;
using zktest::Picture;

// Must equal the width and height drawing_movie writes into its JSON as 128, because the reference
// picture takes its size from here.
constexpr int kDrawingStage = 128;
constexpr int kDrawingTolerance = 16;

// One drawing call with integer arguments (pixels, colours).
struct DrawCall {
    const char* method;
    std::vector<int> args;
};

// A red rectangle, then a blue round shape of four curves below and right
// of it.
const std::vector<DrawCall> kDrawing = {
    {"beginFill", {0xDC2828}},
    {"moveTo", {10, 10}},
    {"lineTo", {70, 10}},
    {"lineTo", {70, 50}},
    {"lineTo", {10, 50}},
    {"lineTo", {10, 10}},
    {"endFill", {}},
    {"beginFill", {0x2850E6}},
    {"moveTo", {110, 85}},
    {"curveTo", {110, 120, 80, 120}},
    {"curveTo", {50, 120, 50, 85}},
    {"curveTo", {50, 50, 80, 50}},
    {"curveTo", {110, 50, 110, 85}},
    {"endFill", {}},
};

// Coordinates are kDrawing's pixels times 20: the corner 70, 50 becomes 1400, 1000, and the
// curves' start 110, 85 becomes 2200, 1700.
ShapeDescription drawing_shape()
{
    ShapeDescription shape;
    ShapeFill red;
    red.color = ShapeColor{0xDC, 0x28, 0x28, 255};
    ShapeFill blue;
    blue.color = ShapeColor{0x28, 0x50, 0xE6, 255};
    shape.fills = {red, blue};
    ShapePath round;
    // Fills are numbered from 1 in the order of shape.fills, so 2 is blue and the rectangle's 1 is
    // red.
    round.fill0 = 2;
    round.x = 2200;
    round.y = 1700;
    round.edges = {curve_to(2200, 2400, 1600, 2400), curve_to(1000, 2400, 1000, 1700), curve_to(1000, 1000, 1600, 1000),
                   curve_to(2200, 1000, 2200, 1700)};
    shape.paths = {swfwrite::rectangle_path(200, 200, 1400, 1000, 1), round};
    return shape;
}

// The entry script of a bytecode movie: each call on the root's graphics.
std::string drawing_abc()
{
    std::string body;
    for (const DrawCall& call : kDrawing) {
        // The receiver goes on the stack first, then the arguments in call order, then the call
        // names how many to take.
        body += "  getlocal0\n  getproperty \"graphics\"\n";
        for (int a : call.args) {
            body += "  pushint " + std::to_string(a) + "\n";
        }
        body += "  callpropvoid \"" + std::string(call.method) + "\" " + std::to_string(call.args.size()) + "\n";
    }
    // The deepest stack is curveTo's, the receiver and four arguments, so 5 of the 8 slots are
    // used; a call with more than seven arguments would need a larger maxstack.
    return "method $main\nend\nbody $main\n  maxstack 8\n  locals 1\n" + body +
           "  returnvoid\nend\nscript\n  init $main\nend\n";
}

// A frame action making the same calls on _root.
std::string drawing_actions()
{
    std::string actions;
    for (const DrawCall& call : kDrawing) {
        // Here the first argument must end up on top, so they are pushed last to first: lineTo 70,
        // 10 pushes 10, then 70, then the count 2, the object and the method name.
        for (auto it = call.args.rbegin(); it != call.args.rend(); ++it) {
            actions += "push " + std::to_string(*it) + "\n";
        }
        // The closing pop drops the call's result, which would otherwise pile up on the stack with
        // each call.
        actions += "push " + std::to_string(call.args.size()) + "\npush \"_root\"\ngetvariable\npush \"" +
                   std::string(call.method) + "\"\ncallmethod\npop\n";
    }
    return actions;
}

std::string drawing_movie(bool as3)
{
    // The script holds quotes and newlines, so json_text has to escape it before it can sit inside
    // the movie's JSON.
    const std::string script = as3 ? R"({"type": "abc", "script": )" + json_text(drawing_abc()) + "}"
                                   : R"({"type": "action", "script": )" + json_text(drawing_actions()) + "}";
    return std::string(R"({"version": )") + (as3 ? "10" : "8") + R"(, "as3": )" + (as3 ? "true" : "false") +
           R"(, "width": 128, "height": 128, "rate": 24, "tags": [{"type": "background", "color": [20, 30, 50]}, )" +
           script + R"(, {"type": "frame"}]})";
}

class DrawingPicture : public ::testing::Test {
protected:
    // The checks are EXPECT_ ones because ASSERT_ cannot be used in a function that returns a
    // value; after a failure the remaining steps still run.
    Picture render(const std::string& name, const std::string& json, const std::string& arguments)
    {
        Picture out;
        const std::string source = folder / (name + ".json");
        const std::string swf = folder / (name + ".swf");
        const std::string png = folder / (name + "_ours.png");
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // swf-build opens it.
        std::ofstream(source) << json;
        zktest::CommandOutcome outcome =
            zktest::RunCommand(quoted(SWF_BUILD_PROGRAM) + " " + quoted(source) + " " + quoted(swf));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        outcome = zktest::RunCommand(quoted(SWFRUN_PROGRAM) + " --render " + quoted(png) + " " + arguments + " " +
                                     quoted(swf));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_TRUE(zktest::ReadPng(png, out)) << png;
        return out;
    }

    Picture reference(const std::string& name, int size, double scale)
    {
        const double placement[6] = {scale, 0, 0, scale, 0, 0};
        std::string error;
        Picture out = zktest::SvgPicture(swfwrite::shape_svg(drawing_shape(), size, size, placement, background, {}),
                                         folder / name, error);
        EXPECT_EQ(error, "");
        return out;
    }

    void compare(const std::string& name, const Picture& ours, const Picture& peer)
    {
        EXPECT_EQ(zktest::PictureMismatch("swfrun_" + name, ours, peer, kDrawingTolerance, "SWFRUN_RENDER_PICTURES"),
                  "")
            << name;
    }

    // The same colour as the background tag in drawing_movie; if they differed, the area around
    // the shapes would no longer match.
    ShapeColor background{20, 30, 50, 255};
    zktest::TempFolder folder{"swfrun_drawing"};
};

TEST_F(DrawingPicture, ScriptDrawnRectanglesAndCurvesMatchTheirSvg)
{
    for (bool as3 : {true, false}) {
        const std::string name = as3 ? "graphics" : "movieclip";
        SCOPED_TRACE(name);
        const std::string json = drawing_movie(as3);
        // The two pictures may be made in either order, so their files have separate names.
        compare(name, render(name, json, ""), reference(name + "_svg", kDrawingStage, 1.0));
        // 256 is twice kDrawingStage, and the reference scales its shape by the same 2.0.
        compare(name + "_x2", render(name + "_x2", json, "--size 256x256"),
                reference(name + "_x2_svg", 2 * kDrawingStage, 2.0));
    }
}

}  // namespace drawing_picture_test
