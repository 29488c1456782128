#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UiLayout.h"
#include "UiMovies.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "zktest/TempFolder.h"

namespace uilayout_test {

using uimovies::ClipRect;
using uimovies::Layout;

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
    return value;
}

// A stage of 568 x 320 stretches by exactly 2 into the design space.
//   1: a 100 x 50 rectangle; 2: a text field of 80 x 20;
//   3: a button: the rectangle as "surface", the text at (10, 15);
//   4: a panel: the rectangle scaled 2, "btn_ok" (3) at half size at
//      (20, 10), "empty" (5, nothing drawn), "tf_title" (2) at (0, 100);
//   6: an unnamed holder of a named button; 7: the rectangle squeezed to no
//      width (a gauge at zero).
// The root: "panel" at (100, 50), the holder, "gauge", "btn_turned" a quarter turn at
// (200, 100), "gone" removed and "slid" moved before the first frame ends,
// "later" only on the second frame.
std::string small_movie(int width, int height)
{
    return R"({"version": 10, "width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
           R"(, "rate": 30, "tags": [
  {"type": "font", "id": 20, "name": "Franklin Gothic Demi Italic"},
  {"type": "shape", "id": 1, "fills": [{"color": [1, 2, 3, 255]}], "paths": [{"fill0": 1, "move": [0, 0], "edges": [[100, 0], [100, 50], [0, 50], [0, 0]]}]},
  {"type": "editText", "id": 2, "bounds": [0, 80, 0, 20], "font": 20, "height": 12, "text": "OK"},
  {"type": "sprite", "id": 3, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [1, 0, 0, 1, 0, 0], "name": "surface"},
    {"type": "place", "depth": 2, "id": 2, "matrix": [1, 0, 0, 1, 200, 300]}, {"type": "frame"}]},
  {"type": "sprite", "id": 5, "frameCount": 1, "tags": [{"type": "frame"}]},
  {"type": "sprite", "id": 4, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [2, 0, 0, 2, 0, 0]},
    {"type": "place", "depth": 2, "id": 3, "matrix": [0.5, 0, 0, 0.5, 400, 200], "name": "btn_ok"},
    {"type": "place", "depth": 3, "id": 5, "matrix": [1, 0, 0, 1, 0, 0], "name": "empty"},
    {"type": "place", "depth": 4, "id": 2, "matrix": [1, 0, 0, 1, 0, 2000], "name": "tf_title"}, {"type": "frame"}]},
  {"type": "sprite", "id": 6, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 3, "matrix": [1, 0, 0, 1, 0, 0], "name": "btn_hidden"}, {"type": "frame"}]},
  {"type": "sprite", "id": 7, "frameCount": 1, "tags": [
    {"type": "place", "depth": 1, "id": 1, "matrix": [0, 0, 0, 1, 0, 0]}, {"type": "frame"}]},
  {"type": "place", "depth": 1, "id": 4, "matrix": [1, 0, 0, 1, 2000, 1000], "name": "panel"},
  {"type": "place", "depth": 4, "id": 7, "matrix": [1, 0, 0, 1, 0, 0], "name": "gauge"},
  {"type": "place", "depth": 2, "id": 6, "matrix": [1, 0, 0, 1, 0, 0]},
  {"type": "place", "depth": 3, "id": 3, "matrix": [0, -1, 1, 0, 4000, 2000], "name": "btn_turned"},
  {"type": "place", "depth": 9, "id": 1, "matrix": [1, 0, 0, 1, 0, 0], "name": "gone"},
  {"type": "remove", "depth": 9},
  {"type": "place", "depth": 10, "id": 3, "matrix": [1, 0, 0, 1, 0, 0], "name": "slid"},
  {"type": "place", "depth": 10, "move": true, "matrix": [1, 0, 0, 1, 6000, 0]},
  {"type": "frame"},
  {"type": "place", "depth": 11, "id": 3, "matrix": [1, 0, 0, 1, 0, 0], "name": "later"},
  {"type": "frame"}]})";
}

void expect_rect(const Layout& layout, const std::string& path, const ClipRect& want, double tolerance = 1e-9)
{
    const auto found = layout.find(path);
    ASSERT_NE(found, layout.end()) << path;
    const ClipRect& got = found->second;
    EXPECT_NEAR(got.left, want.left, tolerance) << path;
    EXPECT_NEAR(got.top, want.top, tolerance) << path;
    EXPECT_NEAR(got.right, want.right, tolerance) << path;
    EXPECT_NEAR(got.bottom, want.bottom, tolerance) << path;
}

TEST(UiLayout, BoxesOfTheFirstFrameComposedDownTheTree)
{
    Layout layout;
    std::string error;
    ASSERT_TRUE(uimovies::compute_layout(parse(small_movie(568, 320)), layout, error)) << error;
    struct Row {
        const char* path;
        ClipRect rect;  // stage pixels times 2
    };
    const Row rows[] = {
        // (100, 50) plus the union of the scaled rectangle (200 x 100), the
        // button (20, 10)-(70, 35) and the title (0, 100)-(80, 120).
        {"panel", {200, 100, 600, 340}},
        // Half size inside the panel: the text at (10, 15) lies inside.
        {"panel.btn_ok", {240, 120, 340, 170}},
        {"panel.btn_ok.surface", {240, 120, 340, 170}},
        {"panel.tf_title", {200, 300, 360, 340}},
        // A quarter turn, [a, b, c, d] read as the player does (x' = a x +
        // b y, y' = c x + d y): (x, y) goes to (200 - y, 100 + x), 150 to
        // 200 across and 100 to 200 down.
        {"btn_turned", {300, 200, 400, 400}},
        {"btn_turned.surface", {300, 200, 400, 400}},
        {"slid", {600, 0, 800, 100}},
        {"slid.surface", {600, 0, 800, 100}},
    };
    std::vector<std::string> paths;
    for (const Row& row : rows) {
        expect_rect(layout, row.path, row.rect);
        paths.emplace_back(row.path);
    }
    // Nothing drawn ("empty", "gauge"), no path (below the unnamed holder), gone
    // before the frame ended, or not there yet: left out.
    std::vector<std::string> listed;
    for (const auto& [path, rect] : layout) {
        listed.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(listed, paths);
}

TEST(UiLayout, StageStretchesUnevenlyIntoTheDesignSpace)
{
    Layout layout;
    std::string error;
    ASSERT_TRUE(uimovies::compute_layout(parse(small_movie(800, 480)), layout, error)) << error;
    // The button spans (120, 60)-(170, 85) on the stage.
    expect_rect(layout, "panel.btn_ok", {120 * 1.42, 60 * 4.0 / 3.0, 170 * 1.42, 85 * 4.0 / 3.0});
}

TEST(UiLayout, IndexFileIsSortedWithFixedDecimals)
{
    zktest::TempFolder folder("ui-layout");
    const std::string tiny = R"({"movies": {"tiny.swf": {"width": 568, "height": 320, "tags": [
  {"type": "shape", "id": 1, "fills": [{"color": [1, 2, 3]}], "paths": [{"fill0": 1, "move": [0, 0], "edges": [[100, 0], [100, 50.25], [0, 50.25], [0, 0]]}]},
  {"type": "sprite", "id": 2, "frameCount": 1, "tags": [{"type": "place", "depth": 1, "id": 1, "name": "b\"q"}, {"type": "frame"}]},
  {"type": "place", "depth": 2, "id": 2, "matrix": [1, 0, 0, 1, 20, -20], "name": "zeta"},
  {"type": "place", "depth": 1, "id": 2, "matrix": [1, 0, 0, 1, 0, 0], "name": "alpha"},
  {"type": "frame"}]}}})";
    folder.Write("movies.json", tiny);
    folder.MakeDir("out");
    std::string error;
    ASSERT_TRUE(uimovies::build_all_with_layouts(folder / "movies.json", folder / "out", error)) << error;
    EXPECT_TRUE(folder.Has("out/tiny.swf"));
    const std::string text = folder.Read("out/tiny.swf.layout.json");
    EXPECT_EQ(text,
              "{\n"
              "  \"movie\": \"tiny.swf\",\n"
              "  \"stage\": [568, 320],\n"
              "  \"design\": [1136, 640],\n"
              "  \"clips\": {\n"
              "    \"alpha\": [0.00, 0.00, 200.00, 100.50],\n"
              "    \"alpha.b\\\"q\": [0.00, 0.00, 200.00, 100.50],\n"
              "    \"zeta\": [2.00, -2.00, 202.00, 98.50],\n"
              "    \"zeta.b\\\"q\": [2.00, -2.00, 202.00, 98.50]\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(parse(text)["clips"]["alpha.b\"q"][3].asDouble(), 100.5);

    // The same description writes the same bytes again.
    std::string again;
    ASSERT_TRUE(uimovies::build_layout(folder / "movies.json", "tiny.swf", again, error)) << error;
    EXPECT_EQ(again, text);
    // The plain build leaves the index out.
    zktest::TempFolder plain("ui-layout-plain");
    ASSERT_TRUE(uimovies::build_all(folder / "movies.json", plain.Path(), error)) << error;
    EXPECT_TRUE(plain.Has("tiny.swf"));
    EXPECT_FALSE(plain.Has("tiny.swf.layout.json"));
}

TEST(UiLayout, BrokenDescriptionsAreRefusedWithAReason)
{
    struct Case {
        const char* movie;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"width": 0, "height": 480, "tags": []})", "stage size"},
        {R"({"tags": [{"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 2, "name": "a"}]},
                      {"type": "place", "depth": 1, "id": 2, "name": "a"}]})",
         "places itself"},
        {R"({"tags": [{"type": "shape", "id": 1, "paths": [{"move": [0, "x"], "edges": []}]},
                      {"type": "place", "depth": 1, "id": 1, "name": "a"}]})",
         "number"},
        {R"({"tags": [{"type": "shape", "id": 1, "paths": [{"edges": [{"x": 1}]}]},
                      {"type": "place", "depth": 1, "id": 1, "name": "a"}]})",
         "layout"},
        {R"({"tags": [{"type": "place", "depth": 1, "id": 1, "matrix": [1, 0, 0, 1, "x", 0], "name": "a"}]})",
         "layout"},
        {R"([1, 2])", "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        Layout layout;
        std::string error;
        EXPECT_FALSE(uimovies::compute_layout(parse(c.movie), layout, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(layout.empty());
    }
}

// ---------------------------------------------------------------------------
// The game's own movies.

Json::Value movies()
{
    std::ifstream in(UI_MOVIES_DESCRIPTION);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str())["movies"];
}

const Json::Value* definition(const Json::Value& tags, int id)
{
    for (const Json::Value& tag : tags) {
        if (tag["id"].asInt() == id && tag["type"].asString() != "place") {
            return &tag;
        }
        if (tag["type"].asString() == "sprite") {
            if (const Json::Value* inner = definition(tag["tags"], id)) {
                return inner;
            }
        }
    }
    return nullptr;
}

// Where a dotted path's origin lies on the stage (pixels), following the
// named placements of the description; every matrix on these paths is a
// plain translation.
bool origin_of(const Json::Value& movie, const std::string& path, double& x, double& y)
{
    x = y = 0.0;
    const Json::Value* tags = &movie["tags"];
    std::istringstream names(path);
    std::string name;
    while (std::getline(names, name, '.')) {
        const Json::Value* place = nullptr;
        for (const Json::Value& tag : *tags) {
            if (tag["type"].asString() == "place" && tag["name"].asString() == name) {
                place = &tag;
                break;
            }
        }
        if (place == nullptr) {
            return false;
        }
        const Json::Value& m = (*place)["matrix"];
        EXPECT_EQ(m[0].asDouble(), 1.0) << name;
        EXPECT_EQ(m[3].asDouble(), 1.0) << name;
        x += m[4].asDouble() / 20.0;
        y += m[5].asDouble() / 20.0;
        const Json::Value* character = definition(movie["tags"], (*place)["id"].asInt());
        if (character == nullptr) {
            return false;
        }
        tags = &(*character)["tags"];
    }
    return true;
}

TEST(UiLayout, KnownClipsOfTheGameMovies)
{
    const Json::Value all = movies();
    struct Known {
        const char* movie;
        const char* path;
        // The drawn box around the clip's origin, in stage pixels.
        ClipRect content;
    };
    const Known known[] = {
        // A 48 x 48 square, the "II" text 4 pixels down over it.
        {"free_ride.swf", "pause_container.btn_back", {0, 0, 48, 52}},
        // 100 x 30 surfaces with their text 4 pixels down.
        {"free_ride.swf", "mc_results.btn_continue", {0, 0, 100, 34}},
        {"free_ride.swf", "mc_results.btn_redo", {0, 0, 100, 34}},
        {"free_ride.swf", "mc_results.btn_redo.surface", {0, 0, 100, 30}},
        // The 240 x 80 bubble; its text field of 220 x 60 at (10, 10).
        {"dialog_bubble.swf", "mc_bubble", {0, 0, 240, 80}},
        {"dialog_bubble.swf", "mc_bubble.tf_text", {0, 0, 220, 60}},
        {"tycoon.swf", "mc_coins.tf_coins", {0, 0, 170, 30}},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.movie) + " " + k.path);
        const Json::Value& movie = all[k.movie];
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(origin_of(movie, k.path, x, y));
        const double sx = 1136.0 / movie["width"].asDouble();
        const double sy = 640.0 / movie["height"].asDouble();
        Layout layout;
        std::string error;
        ASSERT_TRUE(uimovies::compute_layout(movie, layout, error)) << error;
        expect_rect(layout, k.path,
                    {(x + k.content.left) * sx, (y + k.content.top) * sy, (x + k.content.right) * sx,
                     (y + k.content.bottom) * sy});
    }
}

// The player's own bounds of every listed clip, once the movie has run its
// first frame, are the index's boxes.
class QuietHost : public swfcore::HostInterface {
public:
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        out.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
        return true;
    }
    int print(int, const char* text) override { return int(std::strlen(text)); }
};

TEST(UiLayout, AgreesWithThePlayersBoundsInEveryGameMovie)
{
    zktest::TempFolder folder("ui-layout-player");
    std::string error;
    ASSERT_TRUE(uimovies::build_all_with_layouts(UI_MOVIES_DESCRIPTION, folder.Path(), error)) << error;
    for (const char* name : {"free_ride.swf", "dialog_bubble.swf", "grandprix.swf", "tycoon.swf"}) {
        SCOPED_TRACE(name);
        const Json::Value index = parse(folder.Read(std::string(name) + ".layout.json"));
        ASSERT_TRUE(index["clips"].isObject());
        EXPECT_GT(index["clips"].size(), 0u);
        const double sx = 1136.0 / index["stage"][0].asDouble();
        const double sy = 640.0 / index["stage"][1].asDouble();
        QuietHost host;
        swfcore::init_library(&host);
        {
            swfcore::RenderFX fx;
            ASSERT_TRUE(fx.load((folder / name).c_str()));
            fx.update(0);
            swfcore::CharacterHandle root = fx.getRootHandle();
            for (const std::string& path : index["clips"].getMemberNames()) {
                SCOPED_TRACE(path);
                swfcore::CharacterHandle clip = fx.findCharacterHandle(path.c_str(), root);
                ASSERT_TRUE(clip.isValid());
                swfcore::Rect bounds;
                clip.getWorldBounds(bounds);
                const Json::Value& box = index["clips"][path];
                // Two decimals in the file; the player keeps floats.
                EXPECT_NEAR(box[0].asDouble(), bounds.xMin * sx, 0.01);
                EXPECT_NEAR(box[1].asDouble(), bounds.yMin * sy, 0.01);
                EXPECT_NEAR(box[2].asDouble(), bounds.xMax * sx, 0.01);
                EXPECT_NEAR(box[3].asDouble(), bounds.yMax * sy, 0.01);
            }
            fx.unload();
        }
        swfcore::shutdown_library();
    }
}

}  // namespace uilayout_test
