/*
 * Drives a sprite's drawing calls from script values, AS2 actions, AS3 bytecode and direct canvas
 * calls, then reads back the canvas that recorded them. Script coordinates arrive in pixels and
 * are stored in paths as twips, 20 to the pixel, while the canvas bounds are in pixels again. Fill
 * and line numbers on a path count from 1, with 0 for none, but the style arrays count from 0. The
 * table-driven test looks at the recorded paths and styles, and later tests look at display list
 * placement, hit testing, cloning and the meshes made from the drawing. Each test loads its own
 * movie, so no drawing carries over between them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BuiltinScriptSupport.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"

namespace graphics_test {

using swfcore::ASValue;
using swfcore::Canvas;
using swfcore::Edge;
using swfcore::Path;

// One call of a Graphics method with number arguments.
struct Step {
    const char* method;
    std::vector<double> args;
};

// Looks the method up by name as script would and calls it on a small stack of its own. A name
// that isn't found fails the test through EXPECT_TRUE but does not stop it, so the null check
// below is needed to keep the call from going through a null function.
ASValue call_graphics(swfcore::ASObject* graphics, const char* name, const std::vector<ASValue>& args)
{
    ASValue method;
    EXPECT_TRUE(graphics->getMember(swfcore::String(name), method)) << name;
    auto* function = static_cast<swfcore::ASFunction*>(method.toObject());
    if (function == nullptr) {
        return ASValue();
    }
    swfcore::ASEnvironment env(nullptr, 8);
    // The callee finds its first argument at the top of the stack, so the arguments are pushed
    // last to first. For lineTo(5, 7) the 7 goes down first and the 5 ends up on top.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        env.push(*it);
    }
    ASValue result;
    swfcore::FunctionCall c;
    c.result = &result;
    c.thisObject = graphics;
    c.env = &env;
    c.nargs = int32_t(args.size());
    // The index of the value pushed last, which is the first argument. With no arguments it points
    // at none, and nargs of 0 is what tells the callee so.
    c.firstArgIndex = env.stack().size() - 1;
    function->call(c);
    return result;
}

// Plays the steps in order on the same graphics object, so pen, fill and line state carry from one
// step to the next. Numbers are passed as doubles, colours included, and the results are dropped.
void run_steps(swfcore::ASObject* graphics, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        std::vector<ASValue> args;
        for (double a : step.args) {
            args.push_back(ASValue(a));
        }
        call_graphics(graphics, step.method, args);
    }
}

// The edges of a path as "(ax,ay)" anchors, with "c(cx,cy)" before a curve's.
std::string edge_text(const Path& path)
{
    std::string out;
    char text[80];
    // %g drops trailing zeros, so 100.0f prints as "100" and the expected strings can be written
    // as whole numbers.
    std::snprintf(text, sizeof(text), "@(%g,%g)", double(path.ax), double(path.ay));
    out += text;
    for (const Edge& e : path.edges) {
        if (!e.isStraight()) {
            std::snprintf(text, sizeof(text), " c(%g,%g)", double(e.cx), double(e.cy));
            out += text;
        }
        std::snprintf(text, sizeof(text), " (%g,%g)", double(e.ax), double(e.ay));
        out += text;
    }
    return out;
}

const char* const kEmptyMovie = R"({"version": 10, "as3": false, "tags": [{"type": "frame"}]})";

// Runs each table row against a fresh canvas. The expected coordinates are the script's pixels
// times 20, and the first edge in every expected path is a zero-length one at the path's start.
TEST(Graphics, DrawingBuildsPathsInTwips)
{
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::function<void(const Canvas&)> check;
    } cases[] = {
        {"lineTo on an empty canvas opens a path at the origin with a zero-length edge",
         {{"lineTo", {5, 7}}},
         [](const Canvas& c) {
             // lineTo(5, 7) gives 5 * 20 = 100 and 7 * 20 = 140. With no moveTo before it, the
             // path starts where the pen rests, at the origin.
             ASSERT_EQ(c.getCanvasPaths().size(), 1);
             const Path& p = c.getCanvasPaths()[0];
             EXPECT_EQ(edge_text(p), "@(0,0) (0,0) (100,140)");
             EXPECT_TRUE(p.newShape);
             EXPECT_EQ(p.fill0, 0);
             EXPECT_EQ(p.line, 0);
             // The pen is kept in twips like the paths: 5 pixels read back as 100.
             EXPECT_FLOAT_EQ(c.getPenX(), 100.0f);
         }},
        {"a new fill closes an open filled path back to its start",
         {{"beginFill", {0xFF0000}},
          {"moveTo", {1, 1}},
          {"lineTo", {10, 1}},
          {"lineTo", {10, 10}},
          {"beginFill", {0x00FF00}}},
         [](const Canvas& c) {
             // The first beginFill opens path 0 at the origin, moveTo opens path 1 at (20,20), and
             // the second beginFill opens path 2. Before doing so it adds the edge back to
             // (20,20), which the steps never drew, so that the old fill has a closed outline.
             ASSERT_EQ(c.getCanvasPaths().size(), 3);
             EXPECT_EQ(edge_text(c.getCanvasPaths()[1]), "@(20,20) (20,20) (200,20) (200,200) (20,20)");
             EXPECT_EQ(c.getCanvasPaths()[1].fill0, 1);
             EXPECT_EQ(c.getCanvasPaths()[2].fill0, 2);
             EXPECT_EQ(c.getCurrentFill(), 2);
         }},
        {"a stroke-only path stays open when a fill begins",
         {{"lineStyle", {1}}, {"lineTo", {10, 0}}, {"lineTo", {10, 10}}, {"beginFill", {0x00FF00}}},
         [](const Canvas& c) {
             // A path with a line style but no fill gets no closing edge; one added here would
             // show up as a visible stroke from (200,200) back to the origin.
             ASSERT_EQ(c.getCanvasPaths().size(), 2);
             EXPECT_EQ(edge_text(c.getCanvasPaths()[0]), "@(0,0) (0,0) (200,0) (200,200)");
             EXPECT_EQ(c.getCanvasPaths()[0].line, 1);
         }},
        {"moveTo to the pen starts no path",
         {{"moveTo", {0, 0}}, {"lineTo", {3, 3}}, {"moveTo", {3, 3}}, {"lineTo", {4, 3}}},
         [](const Canvas& c) {
             // Both moveTo calls name the place where the pen already is: the origin at the start,
             // then (3,3) where lineTo ended. Neither splits the path, so all the lines stay in
             // one outline.
             ASSERT_EQ(c.getCanvasPaths().size(), 1);
             EXPECT_EQ(edge_text(c.getCanvasPaths()[0]), "@(0,0) (0,0) (60,60) (80,60)");
         }},
        {"drawRect(0, 0, 10, 5) is one path of five edges",
         {{"drawRect", {0, 0, 10, 5}}},
         [](const Canvas& c) {
             // The rectangle runs down the left side first, then along the bottom, up the right
             // and back along the top. The five edges are the zero-length opening one and the four
             // sides.
             ASSERT_EQ(c.getCanvasPaths().size(), 1);
             EXPECT_EQ(edge_text(c.getCanvasPaths()[0]), "@(0,0) (0,0) (0,100) (200,100) (200,0) (0,0)");
             // Bounds are in pixels although the path beside them is in twips, so the width reads
             // 10 here and 200 in the edges.
             const swfcore::Rect& b = c.getBounds();
             EXPECT_FLOAT_EQ(b.xMin, 0.0f);
             EXPECT_FLOAT_EQ(b.xMax, 10.0f);
             EXPECT_FLOAT_EQ(b.yMax, 5.0f);
         }},
        {"curveTo keeps its control point; bounds leave it out",
         {{"moveTo", {0, 10}}, {"curveTo", {5, -20, 10, 10}}},
         [](const Canvas& c) {
             // The control point at y = -20 is stored as -400 twips. The bounds take in just the
             // anchors, both at y = 10, so yMin stays 10 even though the curve itself bends above
             // that.
             ASSERT_EQ(c.getCanvasPaths().size(), 1);
             EXPECT_EQ(edge_text(c.getCanvasPaths()[0]), "@(0,200) (0,200) c(100,-400) (200,200)");
             EXPECT_FLOAT_EQ(c.getBounds().yMin, 10.0f);
         }},
        {"lineStyle() stops stroking and keeps the styles",
         {{"lineStyle", {2, 0x0000FF}}, {"lineTo", {1, 1}}, {"lineStyle", {}}, {"lineTo", {2, 2}}},
         [](const Canvas& c) {
             EXPECT_EQ(c.getCanvasLineStyles().size(), 1);
             EXPECT_EQ(c.getCurrentLine(), 0);
             ASSERT_EQ(c.getCanvasPaths().size(), 2);
             EXPECT_EQ(c.getCanvasPaths()[1].line, 0);
             EXPECT_FALSE(c.getCanvasPaths()[1].newShape);
         }},
        {"line widths are clamped pixels, colours bytes and alphas fractions",
         {{"lineStyle", {300, 0x123456, 0.5}}, {"lineStyle", {-4}}, {"beginFill", {0xFF8000, 7}}},
         [](const Canvas& c) {
             // Width 300 is cut to 255 and -4 is raised to 0. Alpha 0.5 becomes 127, since 0.5 *
             // 255 = 127.5 loses its fraction, and alpha 7 is held at 255. The second lineStyle
             // gives no colour, and its red comes out as 0.
             ASSERT_EQ(c.getCanvasLineStyles().size(), 2);
             const swfcore::LineStyle& first = c.getCanvasLineStyles()[0];
             EXPECT_FLOAT_EQ(first.width, 255.0f);
             EXPECT_EQ(first.color.r, 0x12);
             EXPECT_EQ(first.color.g, 0x34);
             EXPECT_EQ(first.color.b, 0x56);
             EXPECT_EQ(first.color.a, 127);
             EXPECT_FLOAT_EQ(c.getCanvasLineStyles()[1].width, 0.0f);
             EXPECT_EQ(c.getCanvasLineStyles()[1].color.r, 0);
             ASSERT_EQ(c.getCanvasFillStyles().size(), 1);
             EXPECT_EQ(c.getCanvasFillStyles()[0].color.g, 0x80);
             EXPECT_EQ(c.getCanvasFillStyles()[0].color.a, 255);
         }},
        {"clear empties everything",
         {{"lineStyle", {1}}, {"beginFill", {0xFF}}, {"drawRect", {1, 1, 4, 4}}, {"clear", {}}},
         [](const Canvas& c) {
             EXPECT_EQ(c.getCanvasPaths().size(), 0);
             EXPECT_EQ(c.getCanvasFillStyles().size(), 0);
             EXPECT_EQ(c.getCanvasLineStyles().size(), 0);
             EXPECT_EQ(c.getCurrentPath(), -1);
             EXPECT_FLOAT_EQ(c.getPenX(), 0.0f);
             // Empty bounds are an inverted box, with xMin above xMax, so they cannot be mistaken
             // for a real box of zero size at the origin.
             EXPECT_FLOAT_EQ(c.getBounds().xMin, 5e8f);
             EXPECT_FLOAT_EQ(c.getBounds().xMax, -5e8f);
         }},
        {"too few arguments draw nothing",
         {{"lineTo", {3}}, {"moveTo", {3}}, {"curveTo", {1, 2, 3}}, {"drawRect", {1, 2, 3}}},
         [](const Canvas& c) { EXPECT_EQ(c.getCanvasPaths().size(), 0); }},
        {"endFill closes the fill and ends the path",
         {{"beginFill", {0xFF}}, {"lineTo", {4, 0}}, {"lineTo", {4, 4}}, {"endFill", {}}},
         [](const Canvas& c) {
             // endFill adds the edge back to the origin and leaves no current path, shown as -1,
             // and no current fill, shown as 0. Unlike a new beginFill it opens no further path,
             // so the count stays at one.
             ASSERT_EQ(c.getCanvasPaths().size(), 1);
             EXPECT_EQ(edge_text(c.getCanvasPaths()[0]), "@(0,0) (0,0) (80,0) (80,80) (0,0)");
             EXPECT_EQ(c.getCurrentPath(), -1);
             EXPECT_EQ(c.getCurrentFill(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new movie for each row keeps the pen at the origin and the style numbers starting from
        // 1, which the expected values rely on.
        swftest::LoadedMovie movie(kEmptyMovie);
        swfcore::ASObject* graphics = movie.root()->getGraphics();
        ASSERT_NE(graphics, nullptr);
        run_steps(graphics, c.steps);
        // An ASSERT that fails inside a check returns from that lambda alone, so the remaining
        // rows still run; the trace above names the row that failed.
        c.check(*static_cast<swfcore::ASGraphics*>(graphics)->getCanvas());
    }
}

// Reads the graphics object both as a script member and through the sprite, then follows it to the
// character that shows the drawing. That character is a child of the root at depth 16384, well
// above the shape placed at depth 3.
TEST(Graphics, TheGraphicsObjectIsTheSpritesAndItsDrawingSitsAboveTheChildren)
{
    swftest::LoadedMovie movie(R"({"version": 10, "as3": false, "tags": [
        {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
         "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
        {"type": "place", "depth": 3, "id": 1}, {"type": "frame"}]})");
    swfcore::SpriteInstance* root = movie.root();
    ASValue first;
    ASSERT_TRUE(root->getMemberByName(swfcore::String("graphics"), first));
    auto* graphics = swfcore::as_cast<swfcore::ASGraphics::kGraphicsId, swfcore::ASGraphics>(first.toObject());
    ASSERT_NE(graphics, nullptr);
    // The script member and the C++ accessor must give the very same object; two objects would let
    // script and host draw on different canvases.
    EXPECT_EQ(root->getGraphics(), graphics);
    EXPECT_TRUE(graphics->getCanvas()->is(Canvas::kCanvasId));
    EXPECT_TRUE(graphics->getCanvas()->is(swfcore::CharacterDef::kCharacterDefId));
    swfcore::Character* instance = graphics->getInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getParent(), root);
    EXPECT_EQ(instance->getId(), -1);
    EXPECT_EQ(instance->getDepth(), 16384);

    // The drawing bounds the instance, and a filled point hits it.
    // Path start points count in the bounds: the pen goes first.
    run_steps(graphics,
              {{"moveTo", {20, 30}}, {"beginFill", {0x00FF00}}, {"drawRect", {20, 30, 10, 5}}, {"endFill", {}}});
    // drawRect(20, 30, 10, 5) covers x from 20 to 30 and y from 30 to 35. Had beginFill come
    // before moveTo, its path would have started at the origin and pulled xMin and yMin down to 0.
    swfcore::Rect bounds;
    instance->getBoundsInParent(bounds);
    EXPECT_FLOAT_EQ(bounds.xMin, 20.0f);
    EXPECT_FLOAT_EQ(bounds.xMax, 30.0f);
    EXPECT_FLOAT_EQ(bounds.yMax, 35.0f);
    auto* shown = static_cast<swfcore::GenericCharacter*>(instance);
    EXPECT_FLOAT_EQ(shown->getDefinitionBounds().yMin, 30.0f);
    // (25,32) lies inside the filled rectangle and gives a character; (15,32) is left of its edge
    // at 20 and gives null.
    EXPECT_NE(shown->pointTest(25.0f, 32.0f), nullptr);
    EXPECT_EQ(shown->pointTest(15.0f, 32.0f), nullptr);
}

// Tries an object of the wrong kind, a number and no argument at all. None of them may add a fill
// style or open a path.
TEST(Graphics, BeginBitmapFillWithoutBitmapDataDoesNothing)
{
    swftest::LoadedMovie movie(kEmptyMovie);
    swfcore::ASObject* graphics = movie.root()->getGraphics();
    ASSERT_NE(graphics, nullptr);
    // The strong reference keeps the object alive for the test, because the call below is handed
    // the raw pointer.
    const swfcore::StrongRef<swfcore::ASObject> plain = swftest::make_plain_object(&movie.player);
    call_graphics(graphics, "beginBitmapFill", {ASValue(plain.get())});
    call_graphics(graphics, "beginBitmapFill", {ASValue(3.0)});
    call_graphics(graphics, "beginBitmapFill", {});
    const Canvas& canvas = *static_cast<swfcore::ASGraphics*>(graphics)->getCanvas();
    EXPECT_EQ(canvas.getCanvasFillStyles().size(), 0);
    EXPECT_EQ(canvas.getCanvasPaths().size(), 0);
}

// Calls the canvas directly, with a plain character standing as the bitmap, and looks at the fill
// styles this records. The last argument picks the type: true repeats the bitmap, false clips it.
TEST(Graphics, ACanvasBitmapFillHoldsTheInverseMatrix)
{
    swftest::LoadedMovie movie(kEmptyMovie);
    swfcore::Canvas* canvas = movie.root()->getCanvas();
    ASSERT_NE(canvas, nullptr);
    const swfcore::StrongRef<swfcore::CharacterDef> bitmap =
        swftest::make_object<swfcore::CharacterDef>(&movie.player, 9);
    swfcore::Matrix m;
    m.a = 2.0f;
    m.d = 4.0f;
    m.tx = 10.0f;
    canvas->beginBitmapFill(bitmap.get(), m, true);
    canvas->beginBitmapFill(bitmap.get(), m, false);
    ASSERT_EQ(canvas->getCanvasFillStyles().size(), 2);
    const swfcore::FillStyle& fill = canvas->getCanvasFillStyles()[0];
    EXPECT_EQ(fill.type, swfcore::FillStyle::kRepeatingHardBitmap);
    EXPECT_EQ(canvas->getCanvasFillStyles()[1].type, swfcore::FillStyle::kClippedHardBitmap);
    EXPECT_EQ(fill.bitmapCharacter.get(), bitmap.get());
    // The matrix passed in maps bitmap to drawing, and the fill keeps the way back: 1 / 2 = 0.5, 1
    // / 4 = 0.25, and the offset becomes -10 / 2 = -5.
    EXPECT_FLOAT_EQ(fill.bitmapMatrix.a, 0.5f);
    EXPECT_FLOAT_EQ(fill.bitmapMatrix.d, 0.25f);
    EXPECT_FLOAT_EQ(fill.bitmapMatrix.tx, -5.0f);
    EXPECT_EQ(canvas->getCurrentFill(), 2);
}

// With anti-aliasing each line style's outline gets a fill of its colour, in
// line-style order, in the columns after the drawing's own fills; the
// process-wide flags are left as they were.
TEST(Graphics, AntiAliasedCanvasesFillTheirStrokeOutlines)
{
    swftest::LoadedMovie movie(kEmptyMovie);
    swfcore::ASObject* graphics = movie.root()->getGraphics();
    ASSERT_NE(graphics, nullptr);
    Canvas* canvas = static_cast<swfcore::ASGraphics*>(graphics)->getCanvas();
    // The setting outlasts the drawing: the clear further down does not reset it, so the second
    // tessellation is anti-aliased too.
    canvas->setAntiAliasing(true);
    run_steps(graphics, {{"beginFill", {0x0000FF}},
                         {"drawRect", {0, 0, 10, 10}},
                         {"endFill", {}},
                         {"lineStyle", {2, 0xFF0000}},
                         {"moveTo", {1, 1}},
                         {"lineTo", {50, 1}},
                         {"lineStyle", {4, 0x00FF00}},
                         {"lineTo", {50, 50}}});
    // Both flags are put into a known state first, so that the checks after tessellate can tell
    // whether it restored them.
    swfcore::set_fringe_flag(false);
    swfcore::set_outline_flag(false);
    // The caller owns the returned mesh set, which is why each one is deleted before the pointer
    // is used for the next.
    swfcore::MeshSet* meshSet = canvas->tessellate(10.0f);
    ASSERT_NE(meshSet, nullptr);
    EXPECT_FALSE(swfcore::get_fringe_flag());
    EXPECT_FALSE(swfcore::get_outline_flag());

    // These are the styles tessellate prepared, not the ones the drawing recorded. One drawn fill
    // and two line styles make three: blue, then red and green for the outlines.
    const swfcore::Array<swfcore::FillStyle>& fills = canvas->getFillStyles();
    ASSERT_EQ(fills.size(), 3);
    EXPECT_EQ(fills[0].color.b, 255);
    EXPECT_EQ(fills[1].color.r, 255);
    EXPECT_EQ(fills[1].color.g, 0);
    EXPECT_EQ(fills[2].color.g, 255);
    // Once the strokes are filled outlines, no path may still name a line style, or the stroke
    // would be drawn a second time as a line strip.
    for (const Path& path : canvas->getPaths()) {
        EXPECT_EQ(path.line, 0);
    }
    // The outlines of line styles 0 and 1 sit in columns 1 and 2.
    bool outline[2] = {false, false};
    // A column number is an index into the fill styles, with column 0 for the drawing's own blue
    // fill. A layer may have fewer columns or a null mesh in one, so both are checked, and an
    // outline counts as found if any layer has triangles for it.
    for (int32_t i = 0; i < meshSet->getLayerCount(); ++i) {
        const swfcore::MeshLayer& layer = meshSet->getLayer(i);
        EXPECT_EQ(layer.lineStrips.size(), 0);
        for (int32_t column = 1; column < 3 && column < layer.meshes.size(); ++column) {
            if (layer.meshes[column] != nullptr && layer.meshes[column]->triangleVertexCount() > 0) {
                outline[column - 1] = true;
                EXPECT_GT(layer.meshes[column]->fringeVertexCount(), 0);
            }
        }
    }
    EXPECT_TRUE(outline[0]);
    EXPECT_TRUE(outline[1]);
    delete meshSet;

    // A line style carried by two new-shape paths (lineStyle, then
    // beginFill) still gives each outline its own line style's colour.
    run_steps(graphics, {{"clear", {}},
                         {"lineStyle", {2, 0xFF0000}},
                         {"beginFill", {0x0000FF}},
                         {"drawRect", {0, 0, 10, 10}},
                         {"endFill", {}},
                         {"lineStyle", {3, 0x00FF00}},
                         {"lineTo", {40, 40}}});
    meshSet = canvas->tessellate(10.0f);
    ASSERT_NE(meshSet, nullptr);
    // Again one drawn fill plus two line styles. If the red style were counted once for each path
    // that carries it, a second red entry would push green out of index 2, which the last two
    // colour checks would catch.
    ASSERT_EQ(canvas->getFillStyles().size(), 3);
    EXPECT_EQ(canvas->getFillStyles()[1].color.r, 255);
    EXPECT_EQ(canvas->getFillStyles()[2].color.g, 255);
    EXPECT_EQ(canvas->getFillStyles()[2].color.r, 0);
    delete meshSet;

    // Without anti-aliasing the strokes stay line strips over the copied
    // styles.
    canvas->setAntiAliasing(false);
    // The same drawing is tessellated again with no redrawing, so the earlier passes must have
    // left the recorded paths and styles as they were. The prepared fills go back from three to
    // the single drawn one.
    meshSet = canvas->tessellate(10.0f);
    ASSERT_NE(meshSet, nullptr);
    EXPECT_EQ(canvas->getFillStyles().size(), 1);
    // Strips are summed over all layers, since the test does not depend on which layer holds them.
    int32_t strips = 0;
    for (int32_t i = 0; i < meshSet->getLayerCount(); ++i) {
        strips += meshSet->getLayer(i).lineStrips.size();
    }
    EXPECT_GT(strips, 0);
    delete meshSet;
}

// The MovieClip drawing methods: pixels in, twips on the canvas; alphas in
// percent; clear takes the canvas away.
TEST(Graphics, ActionScript2DrawingMethods)
{
    using namespace as2;
    const std::string root = var("_root");
    // Each call leaves its return value on the stack, so a pop follows it.
    const std::string script =
        call(root, "lineStyle", {lit("300"), lit("0xFF0000"), lit("50")}) + "pop\n" +
        call(root, "beginFill", {lit("0xFF0000"), lit("200")}) + "pop\n" + call(root, "moveTo", {lit("1"), lit("2")}) +
        "pop\n" + call(root, "lineTo", {lit("11"), lit("2")}) + "pop\n" +
        call(root, "curveTo", {lit("11"), lit("12"), lit("1"), lit("12")}) + "pop\n" + call(root, "endFill") + "pop\n" +
        call(root, "beginFill", {lit("0x00FF00"), lit("50")}) + "pop\n";
    swftest::LoadedMovie movie(movie_json(script, 8));
    movie.advance();
    swfcore::SpriteInstance* sprite = movie.root();
    // The movie places nothing itself; the single display list entry is the canvas that the first
    // drawing call created.
    ASSERT_EQ(sprite->getDisplayList().size(), 1);
    Canvas* canvas = sprite->getCanvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->getCanvasLineStyles().size(), 1);
    // Width 300 is cut to 255 as in the graphics object, but alpha is in percent here: 50 gives
    // 127 and 200 is held at 255.
    EXPECT_FLOAT_EQ(canvas->getCanvasLineStyles()[0].width, 255.0f);
    EXPECT_EQ(canvas->getCanvasLineStyles()[0].color.a, 127);
    ASSERT_EQ(canvas->getCanvasFillStyles().size(), 2);
    EXPECT_EQ(canvas->getCanvasFillStyles()[0].color.r, 255);
    EXPECT_EQ(canvas->getCanvasFillStyles()[0].color.a, 255);
    EXPECT_EQ(canvas->getCanvasFillStyles()[1].color.a, 127);
    ASSERT_GE(canvas->getCanvasPaths().size(), 3);
    // lineStyle opened path 0, beginFill path 1 and moveTo path 2, the one with the edges. In
    // twips, (1,2) is (20,40) and (11,12) is (220,240); the last edge is the one endFill added.
    EXPECT_EQ(edge_text(canvas->getCanvasPaths()[2]), "@(20,40) (20,40) (220,40) c(220,240) (20,240) (20,40)");
    EXPECT_FLOAT_EQ(canvas->getBounds().xMax, 11.0f);
}

// After clear the display list is empty, and asking for the canvas makes a new, blank one. The
// empty list has to be checked first, because getCanvas itself adds an entry.
TEST(Graphics, ActionScript2ClearTakesTheCanvasAway)
{
    using namespace as2;
    const std::string root = var("_root");
    swftest::LoadedMovie movie(
        movie_json(call(root, "lineTo", {lit("5"), lit("5")}) + "pop\n" + call(root, "clear") + "pop\n", 8));
    movie.advance();
    EXPECT_EQ(movie.root()->getDisplayList().size(), 0);
    Canvas* again = movie.root()->getCanvas();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getCanvasPaths().size(), 0);
    EXPECT_EQ(movie.root()->getDisplayList().size(), 1);
}

// Clones a sprite that has been drawn on and checks that the copy has a canvas of its own with
// equal paths, styles and bounds. A shared canvas would let drawing on one clip change the other.
TEST(Graphics, DuplicatesDrawTheSame)
{
    swftest::LoadedMovie movie(R"({"version": 8, "as3": false, "tags": [
        {"type": "sprite", "id": 2, "tags": [{"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 2, "name": "orig"}, {"type": "frame"}]})");
    swfcore::Character* orig = movie.root()->getDisplayList().getByName(swfcore::String("orig"));
    ASSERT_NE(orig, nullptr);
    auto* sprite = static_cast<swfcore::SpriteInstance*>(orig);
    Canvas* canvas = sprite->getCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->beginFill(swfcore::RGBA());
    // Direct canvas calls take twips, not pixels, so 100 here is 5 pixels and the bounds below end
    // at 5.
    canvas->lineTo(100.0f, 0.0f);
    canvas->lineTo(100.0f, 100.0f);
    auto* copy = static_cast<swfcore::SpriteInstance*>(sprite->clone(swfcore::String("copy"), 30));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getDisplayList().size(), 1);
    Canvas* copied = copy->getCanvas();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, canvas);
    ASSERT_EQ(copied->getCanvasPaths().size(), 1);
    EXPECT_EQ(edge_text(copied->getCanvasPaths()[0]), edge_text(canvas->getCanvasPaths()[0]));
    EXPECT_EQ(copied->getCanvasFillStyles().size(), 1);
    EXPECT_FLOAT_EQ(copied->getBounds().xMax, 5.0f);
    swfcore::Rect bounds;
    copy->getDisplayList().at(0)->getBoundsInParent(bounds);
    EXPECT_FLOAT_EQ(bounds.xMax, 5.0f);
}

// A bytecode movie's entry script draws through the root's graphics member.
TEST(Graphics, ActionScript3ScriptsDrawThroughTheGraphicsMember)
{
    // The script calls beginFill(65280, 0.5), where 65280 is 0x00FF00, and drawRect(2, 4, 10, 5).
    // It then reads the graphics member twice and traces whether both reads give the same object.
    const char* const abc = R"(
method $main
end
body $main
  maxstack 6
  locals 1
  getlocal0
  getproperty "graphics"
  pushint 65280
  pushdouble 0.5
  callpropvoid "beginFill" 2
  getlocal0
  getproperty "graphics"
  pushint 2
  pushint 4
  pushint 10
  pushint 5
  callpropvoid "drawRect" 4
  findpropstrict "trace"
  getlocal0
  getproperty "graphics"
  getlocal0
  getproperty "graphics"
  equals
  callpropvoid "trace" 1
  returnvoid
end
script
  init $main
end
)";
    swftest::LoadedMovie movie(swftest::one_frame_movie_json(abc));
    ASSERT_TRUE(movie.player.isAS3());
    movie.root()->runEntryScript();
    EXPECT_EQ(movie.output(), "true\n");
    auto* graphics = static_cast<swfcore::ASGraphics*>(movie.root()->getGraphics());
    ASSERT_NE(graphics, nullptr);
    const Canvas& canvas = *graphics->getCanvas();
    // beginFill opened a path at the pen; drawRect's moveTo another.
    ASSERT_EQ(canvas.getCanvasPaths().size(), 2);
    // drawRect(2, 4, 10, 5) starts at (40,80) in twips and reaches x = 12 * 20 = 240 and y = 9 *
    // 20 = 180.
    EXPECT_EQ(edge_text(canvas.getCanvasPaths()[1]), "@(40,80) (40,80) (40,180) (240,180) (240,80) (40,80)");
    ASSERT_EQ(canvas.getCanvasFillStyles().size(), 1);
    EXPECT_EQ(canvas.getCanvasFillStyles()[0].color.g, 255);
    EXPECT_EQ(canvas.getCanvasFillStyles()[0].color.a, 127);
}

}  // namespace graphics_test
