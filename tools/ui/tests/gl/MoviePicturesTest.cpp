// Every interface movie drawn by the player's renderer (swfrun --render) at
// the design size: each screen's background "root1" shows its own colour
// where the layout index puts it, and the status bar's money bar shows its
// colour where its own shape is not covered by its members. The points are
// computed from the description and the layout, so a movie added to the
// description is checked as it comes. The movies the town builder keeps
// drawn over the town show nothing but their strip as loaded.

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "UiLayout.h"
#include "UiMovies.h"
#include "zktest/Picture.h"
#include "zktest/RunProgram.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"

namespace moviepictures_test {

using uimovies::ClipRect;
using uimovies::Layout;

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
// Rasterisers round colours a little differently; a wrong layer is far off.
constexpr int kTolerance = 4;
// Points closer than this to a box's edge are not used: anti-aliased edges
// blend neighbours.
constexpr double kMargin = 3.0;
// Prefix of the names the test gives to unnamed objects so that the layout
// lists them too; no movie names an object like this.
constexpr const char* kUnnamed = "#unnamed";

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

Json::Value read_movies()
{
    std::ifstream file(UI_MOVIES_DESCRIPTION, std::ios::binary);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, file, &value, &errors)) << UI_MOVIES_DESCRIPTION << ": " << errors;
    return value["movies"];
}

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
};

std::string describe(const Rgba& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " (alpha " +
           std::to_string(c.a) + ")";
}

// The definition tag of a character id on the root's tag list, or null.
const Json::Value* definition(const Json::Value& movie, int id)
{
    for (const Json::Value& tag : movie["tags"]) {
        if (tag["type"].asString() != "place" && tag["id"].isIntegral() && tag["id"].asInt() == id) {
            return &tag;
        }
    }
    return nullptr;
}

// The first placement of `tags` named `name`, or null.
const Json::Value* placement(const Json::Value& tags, const std::string& name)
{
    for (const Json::Value& tag : tags) {
        if (tag["type"].asString() == "place" && tag["name"].asString() == name) {
            return &tag;
        }
    }
    return nullptr;
}

// The shape a character draws as its own: the shape itself, or for a sprite
// the first shape its timeline places (through nested sprites).
const Json::Value* own_shape(const Json::Value& movie, int id, int depth = 0)
{
    const Json::Value* tag = definition(movie, id);
    if (tag == nullptr || depth > 16) {
        return nullptr;
    }
    if ((*tag)["type"].asString() == "shape") {
        return tag;
    }
    if ((*tag)["type"].asString() != "sprite") {
        return nullptr;
    }
    for (const Json::Value& child : (*tag)["tags"]) {
        if (child["type"].asString() == "place" && child["id"].isIntegral()) {
            if (const Json::Value* shape = own_shape(movie, child["id"].asInt(), depth + 1)) {
                return shape;
            }
        }
    }
    return nullptr;
}

bool first_fill(const Json::Value* shape, Rgba& colour)
{
    if (shape == nullptr) {
        return false;
    }
    const Json::Value& c = (*shape)["fills"][0]["color"];
    if (!c.isArray() || c.size() < 3) {
        return false;
    }
    colour = {c[0].asInt(), c[1].asInt(), c[2].asInt(), c.size() > 3 ? c[3].asInt() : 255};
    return true;
}

// `top` over an opaque `under`, as the renderer blends.
Rgba over(const Rgba& top, const Rgba& under)
{
    const auto mix = [&](int t, int u) { return int(std::lround((t * top.a + u * (255 - top.a)) / 255.0)); };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

// What the window is cleared to: the movie's background colour, white
// without one.
Rgba stage_colour(const Json::Value& movie)
{
    Rgba colour{255, 255, 255, 255};
    for (const Json::Value& tag : movie["tags"]) {
        const Json::Value& c = tag["color"];
        if (tag["type"].asString() == "background" && c.isArray() && c.size() >= 3) {
            colour = {c[0].asInt(), c[1].asInt(), c[2].asInt(), 255};
        }
    }
    return colour;
}

// Names every unnamed placement of `tags` so that the layout lists it.
void name_unnamed(Json::Value& tags)
{
    int count = 0;
    for (Json::Value& tag : tags) {
        if (tag["type"].asString() == "place" && tag["id"].isIntegral() && !tag.isMember("name")) {
            tag["name"] = std::string(kUnnamed) + std::to_string(++count);
        }
    }
}

bool inside(const ClipRect& box, double x, double y, double margin)
{
    return x >= box.left - margin && x <= box.right + margin && y >= box.top - margin && y <= box.bottom + margin;
}

// The point of `area` (kept kMargin inside it) nearest to (cx, cy) that no
// box of `covers` reaches within kMargin; false when there is none. The
// preferred point itself is tried first, then a grid over the area.
bool free_point(const ClipRect& area, double cx, double cy, const std::vector<ClipRect>& covers, double& x, double& y)
{
    const auto free = [&](double px, double py) {
        if (!inside(area, px, py, -kMargin) || px < 0 || py < 0 || px >= kWidth || py >= kHeight) {
            return false;
        }
        for (const ClipRect& cover : covers) {
            if (inside(cover, px, py, kMargin)) {
                return false;
            }
        }
        return true;
    };
    if (free(cx, cy)) {
        x = cx;
        y = cy;
        return true;
    }
    constexpr int kSteps = 64;
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const double px = std::floor(area.left + (area.right - area.left) * i / kSteps) + 0.5;
            const double py = std::floor(area.top + (area.bottom - area.top) * j / kSteps) + 0.5;
            const double distance = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            if (distance < best && free(px, py)) {
                best = distance;
                x = px;
                y = py;
            }
        }
    }
    return best < std::numeric_limits<double>::max();
}

// The depth at which `tags` first places `name`, or -1.
int depth_of(const Json::Value& tags, const std::string& name)
{
    const Json::Value* tag = placement(tags, name);
    return tag != nullptr ? (*tag)["depth"].asInt() : -1;
}

// The boxes of the root's objects placed above `depth`.
std::vector<ClipRect> root_covers_above(const Json::Value& named, const Layout& layout, int depth)
{
    std::vector<ClipRect> covers;
    for (const auto& [path, box] : layout) {
        if (path.find('.') == std::string::npos && depth_of(named["tags"], path) > depth) {
            covers.push_back(box);
        }
    }
    return covers;
}

class MoviePictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        folder.MakeDir("out");
        ASSERT_TRUE(uimovies::build_all_with_layouts(UI_MOVIES_DESCRIPTION, folder / "out", error)) << error;
        movies = read_movies();
        ASSERT_TRUE(movies.isObject());
    }

    // swfrun's picture of a movie's first frame at the design size. The
    // movies' device faces are not on the machine: each is drawn with DejaVu
    // Sans, so that every text stays within its field.
    bool render(const std::string& name, zktest::Picture& picture)
    {
        const std::string png = folder / (name + ".png");
        std::string fonts;
        for (const Json::Value& tag : movies[name]["tags"]) {
            if (tag["type"].asString() == "font" && !tag["name"].asString().empty()) {
                fonts += " --font " + quoted(tag["name"].asString() + "=" + zktest::SystemFont("DejaVuSans.ttf"));
            }
        }
        const zktest::CommandOutcome outcome = zktest::RunCommand(
            quoted(SWFRUN_PROGRAM) + fonts + " --render " + quoted(png) + " --size " + std::to_string(kWidth) + "x" +
            std::to_string(kHeight) + " " + quoted(folder / "out/" + name) + " 2>&1");
        EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.output;
        if (outcome.exitCode != 0) {
            return false;
        }
        EXPECT_TRUE(zktest::ReadPng(png, picture)) << name;
        EXPECT_EQ(picture.width, kWidth) << name;
        EXPECT_EQ(picture.height, kHeight) << name;
        return picture.width == kWidth && picture.height == kHeight;
    }

    // The layout of a copy of `movie` whose unnamed root objects carry
    // names, so that everything drawn over the root is listed.
    bool named_layout(const Json::Value& movie, Json::Value& named, Layout& layout)
    {
        named = movie;
        name_unnamed(named["tags"]);
        std::string error;
        EXPECT_TRUE(uimovies::compute_layout(named, layout, error)) << error;
        return error.empty();
    }

    void expect_pixel(const zktest::Picture& picture, const std::string& what, double x, double y, const Rgba& expected)
    {
        const uint8_t* p = picture.at(int(x), int(y));
        const Rgba seen{p[0], p[1], p[2], 255};
        const bool close = std::abs(seen.r - expected.r) <= kTolerance && std::abs(seen.g - expected.g) <= kTolerance &&
                           std::abs(seen.b - expected.b) <= kTolerance;
        EXPECT_TRUE(close) << what << " at " << int(x) << "," << int(y) << ": " << describe(seen) << ", expected "
                           << describe(expected);
    }

    zktest::TempFolder folder{"movie_pictures"};
    Json::Value movies;
};

TEST_F(MoviePictures, EveryBackgroundShowsItsColourAtItsCentre)
{
    int checked = 0;
    for (const std::string& name : movies.getMemberNames()) {
        SCOPED_TRACE(name);
        const Json::Value& movie = movies[name];
        const Json::Value* root1 = placement(movie["tags"], "root1");
        if (root1 == nullptr) {
            continue;
        }
        Rgba fill;
        ASSERT_TRUE(first_fill(own_shape(movie, (*root1)["id"].asInt()), fill))
            << "\"root1\" draws no shape with a flat first fill";
        Json::Value named;
        Layout layout;
        ASSERT_TRUE(named_layout(movie, named, layout));
        ASSERT_EQ(layout.count("root1"), 1u) << "the layout has no box for \"root1\"";
        const ClipRect box = layout["root1"];
        const std::vector<ClipRect> covers = root_covers_above(named, layout, (*root1)["depth"].asInt());
        double x = 0;
        double y = 0;
        ASSERT_TRUE(free_point(box, (box.left + box.right) / 2, (box.top + box.bottom) / 2, covers, x, y))
            << "everything of \"root1\" is covered";
        zktest::Picture picture;
        ASSERT_TRUE(render(name, picture));
        expect_pixel(picture, "root1", x, y, over(fill, stage_colour(movie)));
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no movie has a \"root1\"";
}

// The money bar's own shape shows where none of its members (coins, cash,
// fuel, the buy button) is drawn, nearest the bar's centre.
TEST_F(MoviePictures, TheStatusBarsMoneyBarShowsItsColour)
{
    const std::string name = "hud.swf";
    ASSERT_TRUE(movies.isMember(name));
    const Json::Value& movie = movies[name];
    const Json::Value* bar = placement(movie["tags"], "money_bar");
    ASSERT_NE(bar, nullptr);
    Json::Value named = movie;
    name_unnamed(named["tags"]);
    // The bar's own shape: the first thing its timeline places.
    const int sprite = (*bar)["id"].asInt();
    std::string ownName;
    Rgba fill;
    for (Json::Value& tag : named["tags"]) {
        if (tag["type"].asString() != "sprite" || tag["id"].asInt() != sprite) {
            continue;
        }
        name_unnamed(tag["tags"]);
        for (const Json::Value& child : tag["tags"]) {
            if (child["type"].asString() == "place" && child["id"].isIntegral() &&
                first_fill(own_shape(movie, child["id"].asInt()), fill)) {
                ownName = child["name"].asString();
                break;
            }
        }
    }
    ASSERT_FALSE(ownName.empty()) << "\"money_bar\" places no shape of its own";
    Layout layout;
    std::string error;
    ASSERT_TRUE(uimovies::compute_layout(named, layout, error)) << error;
    ASSERT_EQ(layout.count("money_bar"), 1u);
    ASSERT_EQ(layout.count("money_bar." + ownName), 1u);
    const ClipRect whole = layout["money_bar"];
    const ClipRect own = layout["money_bar." + ownName];
    std::vector<ClipRect> covers = root_covers_above(named, layout, (*bar)["depth"].asInt());
    const std::string prefix = "money_bar.";
    for (const auto& [path, box] : layout) {
        if (path.compare(0, prefix.size(), prefix) == 0 && path != prefix + ownName &&
            path.find('.', prefix.size()) == std::string::npos) {
            covers.push_back(box);
        }
    }
    double x = 0;
    double y = 0;
    ASSERT_TRUE(free_point(own, (whole.left + whole.right) / 2, (whole.top + whole.bottom) / 2, covers, x, y))
        << "the bar's members cover all of its shape";
    // The bar lies over the background.
    Rgba under = stage_colour(movie);
    Rgba background;
    if (const Json::Value* root1 = placement(movie["tags"], "root1");
        root1 != nullptr && first_fill(own_shape(movie, (*root1)["id"].asInt()), background)) {
        under = over(background, under);
    }
    zktest::Picture picture;
    ASSERT_TRUE(render(name, picture));
    expect_pixel(picture, "money_bar", x, y, over(fill, under));
}

// The movies the town builder draws together over the town and leaves
// drawn while their screens are not up (the status bar and the town display
// draw more; the builder hides the race display and the loading screen):
// as loaded, with their entry scripts run, each draws its "root1" strip and
// leaves the rest of the window as it was cleared.
TEST_F(MoviePictures, TheBuildersMoviesDrawOnlyTheirStripAtRest)
{
    const char* const kStripOnly[] = {"tycoon_shop.swf", "tycoon_popups.swf",  "social.swf",
                                      "stickers.swf",    "need_cash.swf",      "grandprix.swf",
                                      "worldmap.swf",    "settings.swf",       "track_progress.swf",
                                      "IAP.swf",         "unlock_rewards.swf", "dialog_bubble.swf"};
    constexpr int kStep = 4;
    for (const char* name : kStripOnly) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(movies.isMember(name));
        const Json::Value& movie = movies[name];
        Layout layout;
        std::string error;
        ASSERT_TRUE(uimovies::compute_layout(movie, layout, error)) << error;
        ASSERT_EQ(layout.count("root1"), 1u);
        const ClipRect strip = layout["root1"];
        // 8 stage pixels along an edge, the stage stretched to the design.
        const double flat = 8.0 * kHeight / movie["height"].asDouble(),
                     upright = 8.0 * kWidth / movie["width"].asDouble();
        const bool alongTopOrFoot =
            (strip.top <= 0.5 || strip.bottom >= kHeight - 0.5) && strip.bottom - strip.top <= flat + 0.01;
        const bool alongSide =
            (strip.left <= 0.5 || strip.right >= kWidth - 0.5) && strip.right - strip.left <= upright + 0.01;
        EXPECT_TRUE(alongTopOrFoot || alongSide) << "\"root1\" is no strip along an edge";
        zktest::Picture picture;
        ASSERT_TRUE(render(name, picture));
        const Rgba clear = stage_colour(movie);
        int drawn = 0;
        std::string first;
        for (int y = kStep / 2; y < kHeight; y += kStep) {
            for (int x = kStep / 2; x < kWidth; x += kStep) {
                if (inside(strip, x + 0.5, y + 0.5, kMargin)) {
                    continue;
                }
                const uint8_t* p = picture.at(x, y);
                if (std::abs(p[0] - clear.r) > kTolerance || std::abs(p[1] - clear.g) > kTolerance ||
                    std::abs(p[2] - clear.b) > kTolerance) {
                    if (drawn++ == 0) {
                        first =
                            std::to_string(x) + "," + std::to_string(y) + ": " + describe(Rgba{p[0], p[1], p[2], 255});
                    }
                }
            }
        }
        EXPECT_EQ(drawn, 0) << "points drawn beside the strip, the first at " << first << ", cleared to "
                            << describe(clear);
    }
}

}  // namespace moviepictures_test
