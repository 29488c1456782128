// The whole program plays the sample rival race to its end: a start-up input
// macro (the framework's "-startDataMacro") holds a finger on the screen
// from the countdown on, the car drives the lap, and the results come up
// over the race. The frame drawn with the results on top is captured and,
// once the display's description (tools/ui/movies.json) gives the results
// panel ("mc_Results" on the root of free_ride.swf), its pixels are checked
// against the panel's rectangles and colours.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Game/States/GS_Results.h"
#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace raceresultsprogramtest {

using namespace gameprogramtest;

// Half the design size: the panel's rectangles are read as shares, on the
// stage stretched over the window.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;

// Every frame is this long whatever the machine (the engine's clock too,
// which the loading screen's logo and splash follow), so frame counts are
// race times and the run is the same on any machine.
constexpr int kFrameMs = 100;
// The loading state's frames after loading on the sample data before it
// hands over to the sample race ("-sample-race"): the movie list, thirteen
// movies, three set-up frames, the town map's 81 objects and the frame that
// finds it complete, and the hand-off. The race comes that much later than
// when the loading pushed it itself.
constexpr int kLoadingStateFrames = 100;
// The macro counts frames from the framework's first frame after the game's
// start. The sample race is on top from about frame 137 of them (the start-up
// takes about 40, its logo and splash times pass within its own steps at
// these frame times) and its countdown says Go about 45 frames later: the
// finger goes down in between, well clear of either.
constexpr int kPressFrame = 60 + kLoadingStateFrames;
// The held finger drives the lap in about 6 s of race time; the finish's
// slow motion and the car's stop take the results to about 230 frames after
// the race came. The bound leaves room for that without running a long race.
constexpr int kRaceFrameBound = 300;
constexpr int kFrameBound = kRaceFrameBound + kLoadingStateFrames;

// The macro: wait, then touch 0 of pad 0 of the first touch device goes down
// at the middle of the screen (normalised coordinates) and stays down. The
// swipe the finish's stunt asks for never comes: the stunt fails and the
// race ends all the same.
std::string HoldMacro()
{
    std::ostringstream text;
    text << "NEW_FRAME 99 " << kPressFrame << "\n";
    text << "IET_TOUCHPAD_BEGAN 215 none 0 0 0 0 0.5 0.6\n";
    return text.str();
}

// ---- The results panel as the description places it ----

struct Rect {
    double x0;
    double y0;
    double x1;
    double y1;
    bool Contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A scale-and-translate placement (stage pixels).
struct Placement {
    double sx = 1.0;
    double sy = 1.0;
    double tx = 0.0;
    double ty = 0.0;
    Rect Map(const Rect& r) const
    {
        const double ax = tx + sx * r.x0;
        const double bx = tx + sx * r.x1;
        const double ay = ty + sy * r.y0;
        const double by = ty + sy * r.y1;
        return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    }
};

// A rectangle drawn by the movie in stage pixels; `checked` ones have a solid
// colour that the capture must show where nothing drawn later covers them.
struct Drawn {
    Rect rect;
    int colour[4] = {0, 0, 0, 0};
    bool checked = false;
};

class Movie {
public:
    explicit Movie(const Json::Value& movie) : m_movie(movie)
    {
        for (const Json::Value& tag : movie["tags"]) {
            if (tag.isMember("id") && tag["type"].asString() != "place") {
                m_definitions.push_back(&tag);
            }
        }
    }

    const Json::Value* Definition(int id) const
    {
        for (const Json::Value* tag : m_definitions) {
            if ((*tag)["id"].asInt() == id) {
                return tag;
            }
        }
        return nullptr;
    }

    // The place tags of a timeline's first frame, by depth.
    static std::vector<const Json::Value*> FirstFramePlacements(const Json::Value& tags)
    {
        std::vector<const Json::Value*> placed;
        for (const Json::Value& tag : tags) {
            const std::string type = tag["type"].asString();
            if (type == "frame") {
                break;
            }
            if (type == "place" && tag.isMember("id")) {
                placed.push_back(&tag);
            }
        }
        std::stable_sort(placed.begin(), placed.end(), [](const Json::Value* a, const Json::Value* b) {
            return (*a)["depth"].asInt() < (*b)["depth"].asInt();
        });
        return placed;
    }

    // Appends what the placement `place` draws under `parent`, in drawing
    // order. Shapes placed directly in the clip are checked when `check` is
    // set; everything else only covers what lies beneath.
    void Collect(const Json::Value& place, const Placement& parent, bool check, std::vector<Drawn>& out,
                 int level = 0) const
    {
        if (level > 16 || place.isMember("clipDepth")) {
            return;
        }
        const Json::Value& m = place["matrix"];
        Placement here = parent;
        bool plain = !place.isMember("colorMul") && !place.isMember("colorAdd");
        if (m.isArray() && m.size() == 6) {
            if (m[1].asDouble() != 0.0 || m[2].asDouble() != 0.0) {
                plain = false;
            }
            here.tx = parent.tx + parent.sx * m[4].asDouble() / 20.0;
            here.ty = parent.ty + parent.sy * m[5].asDouble() / 20.0;
            here.sx = parent.sx * m[0].asDouble();
            here.sy = parent.sy * m[3].asDouble();
        }
        const Json::Value* definition = Definition(place["id"].asInt());
        if (definition == nullptr) {
            return;
        }
        const std::string type = (*definition)["type"].asString();
        if (type == "sprite") {
            for (const Json::Value* child : FirstFramePlacements((*definition)["tags"])) {
                Collect(*child, here, check && level == 0 && plain, out, level + 1);
            }
            return;
        }
        if (type == "editText") {
            const Json::Value& b = (*definition)["bounds"];
            if (b.size() == 4) {
                // Bounds are [xmin, xmax, ymin, ymax] in pixels.
                out.push_back({here.Map({b[0].asDouble(), b[2].asDouble(), b[1].asDouble(), b[3].asDouble()})});
            }
            return;
        }
        if (type != "shape") {
            return;
        }
        Drawn drawn;
        if (!ShapeRect(*definition, drawn)) {
            return;
        }
        drawn.rect = here.Map(drawn.rect);
        drawn.checked = drawn.checked && check && plain;
        out.push_back(drawn);
    }

    // A shape's bounding box, and its colour when it is one solid
    // rectangle.
    static bool ShapeRect(const Json::Value& shape, Drawn& drawn)
    {
        double x0 = 1e9;
        double y0 = 1e9;
        double x1 = -1e9;
        double y1 = -1e9;
        bool straight = true;
        int points = 0;
        auto add = [&](double x, double y) {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
            ++points;
        };
        for (const Json::Value& path : shape["paths"]) {
            if (path["move"].size() == 2) {
                add(path["move"][0].asDouble(), path["move"][1].asDouble());
            }
            for (const Json::Value& edge : path["edges"]) {
                straight = straight && edge.size() == 2;
                add(edge[edge.size() - 2].asDouble(), edge[edge.size() - 1].asDouble());
            }
        }
        if (points == 0 || x1 <= x0 || y1 <= y0) {
            return false;
        }
        drawn.rect = {x0, y0, x1, y1};
        const Json::Value& fills = shape["fills"];
        const bool solid = fills.size() == 1 && fills[0]["color"].size() == 4 && !fills[0].isMember("type") &&
                           shape["lines"].empty() && shape["paths"].size() == 1 && points == 5 && straight;
        if (solid) {
            for (int i = 0; i < 4; ++i) {
                drawn.colour[i] = fills[0]["color"][i].asInt();
            }
            // A transparent rectangle shows nothing of its own.
            drawn.checked = drawn.colour[3] > 0;
        }
        return true;
    }

    const Json::Value& Tags() const { return m_movie["tags"]; }

private:
    const Json::Value& m_movie;
    std::vector<const Json::Value*> m_definitions;
};

// A pixel shows `colour` drawn with its alpha over anything: each channel
// lies between the colour over black and the colour over white.
bool Shows(const uint8_t* pixel, const int colour[4], int tolerance)
{
    const double a = colour[3] / 255.0;
    for (int i = 0; i < 3; ++i) {
        const double low = colour[i] * a;
        const double high = low + 255.0 * (1.0 - a);
        if (pixel[i] < low - tolerance || pixel[i] > high + tolerance) {
            return false;
        }
    }
    return true;
}

// ---- The run ----

TEST(RaceResultsProgramTest, AHeldFingerDrivesTheRivalRaceToItsResults)
{
    const GameProgram game(Tools(), "race_results", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    game.Folder().Write("data/race_macro.txt", HoldMacro());
    const zktest::CommandOutcome outcome =
        game.Run(GameRun(kFrameBound)
                     .FrameMs(kFrameMs)
                     .Macro("race_macro.txt")
                     .Arguments("-sample-race -capture-state " + std::to_string(GS_Results::kTypeId) + " -capture '" +
                                game.CapturePath("results") + "'"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::string& output = outcome.output;
    ASSERT_NE(output.find("sample race on"), std::string::npos) << output;
    // The macro ran its press.
    EXPECT_NE(output.find("IET_TOUCHPAD_BEGAN"), std::string::npos) << output;

    // "GS_Results <won> <race time> <best> <hits> <tricks> <xp>": the player,
    // on the throttle from Go, beats the rival and has a race time.
    const size_t results = output.find("GS_Results ");
    ASSERT_NE(results, std::string::npos) << "the race never ended\n" << output;
    std::istringstream line(output.substr(results + 11, output.find('\n', results) - results - 11));
    int won = -1;
    long raceTime = -1;
    ASSERT_TRUE(line >> won >> raceTime) << output.substr(results, 80);
    EXPECT_EQ(won, 1);
    EXPECT_GT(raceTime, 0);
    EXPECT_LT(raceTime, static_cast<long>(kRaceFrameBound) * kFrameMs);
    // The results state went on top of the stack.
    EXPECT_NE(output.find("Application: state " + std::to_string(GS_Results::kTypeId) + " on top "), std::string::npos)
        << output;

    // ---- The results panel over the race ----
    Json::Value description;
    {
        std::ifstream in(UI_MOVIES_DESCRIPTION);
        Json::CharReaderBuilder builder;
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(builder, in, &description, &errors)) << UI_MOVIES_DESCRIPTION << errors;
    }
    const Json::Value& freeRide = description["movies"]["free_ride.swf"];
    ASSERT_TRUE(freeRide.isObject()) << "no free_ride.swf in " << UI_MOVIES_DESCRIPTION;
    const Movie movie(freeRide);
    const std::vector<const Json::Value*> root = Movie::FirstFramePlacements(movie.Tags());
    const auto panelAt = std::find_if(root.begin(), root.end(),
                                      [](const Json::Value* place) { return (*place)["name"] == "mc_Results"; });
    if (panelAt == root.end()) {
        GTEST_SKIP() << "free_ride.swf in " << UI_MOVIES_DESCRIPTION
                     << " places no \"mc_Results\" on its root: the results panel's pixels are not checked";
    }
    // The panel, then whatever the root draws over it.
    std::vector<Drawn> drawn;
    movie.Collect(**panelAt, Placement{}, true, drawn);
    const size_t panelCount = drawn.size();
    for (auto above = panelAt + 1; above != root.end(); ++above) {
        movie.Collect(**above, Placement{}, false, drawn);
    }
    if (std::none_of(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(panelCount),
                     [](const Drawn& d) { return d.checked; })) {
        GTEST_SKIP() << "\"mc_Results\" in free_ride.swf places no solid rectangle of its own";
    }

    Capture capture;
    ASSERT_TRUE(game.Folder().Has("results.ppm")) << "no frame was drawn with the results on top\n" << output;
    ASSERT_TRUE(game.ReadCapture("results", capture)) << game.LastError();
    const double stageWidth = freeRide["width"].asDouble();
    const double stageHeight = freeRide["height"].asDouble();
    ASSERT_GT(stageWidth, 0.0);
    ASSERT_GT(stageHeight, 0.0);
    // The stage is stretched over the window.
    const double sx = capture.width / stageWidth;
    const double sy = capture.height / stageHeight;

    Rect panel{1e9, 1e9, -1e9, -1e9};
    int checkedPixels = 0;
    for (size_t i = 0; i < panelCount; ++i) {
        panel = {std::min(panel.x0, drawn[i].rect.x0), std::min(panel.y0, drawn[i].rect.y0),
                 std::max(panel.x1, drawn[i].rect.x1), std::max(panel.y1, drawn[i].rect.y1)};
        if (!drawn[i].checked) {
            continue;
        }
        SCOPED_TRACE("rectangle " + std::to_string(i) + " of mc_Results");
        // Window pixels two pixels inside the rectangle's edges, where
        // nothing drawn after it lies.
        int seen = 0;
        int showing = 0;
        for (uint32_t y = 0; y < capture.height; y += 2) {
            for (uint32_t x = 0; x < capture.width; x += 2) {
                const double stageX = (x + 0.5) / sx;
                const double stageY = (y + 0.5) / sy;
                const Rect& r = drawn[i].rect;
                const Rect inner{r.x0 + 2.0 / sx, r.y0 + 2.0 / sy, r.x1 - 2.0 / sx, r.y1 - 2.0 / sy};
                if (!inner.Contains(stageX, stageY)) {
                    continue;
                }
                bool covered = false;
                for (size_t j = i + 1; j < drawn.size() && !covered; ++j) {
                    const Rect& c = drawn[j].rect;
                    covered = Rect{c.x0 - 2.0 / sx, c.y0 - 2.0 / sy, c.x1 + 2.0 / sx, c.y1 + 2.0 / sy}.Contains(stageX,
                                                                                                                stageY);
                }
                if (covered) {
                    continue;
                }
                ++seen;
                showing += Shows(capture.At(x, y), drawn[i].colour, 4) ? 1 : 0;
            }
        }
        if (seen == 0) {
            continue;
        }
        checkedPixels += seen;
        EXPECT_GT(showing, seen * 9 / 10)
            << showing << " of " << seen << " pixels show the colour " << drawn[i].colour[0] << ", "
            << drawn[i].colour[1] << ", " << drawn[i].colour[2] << ", " << drawn[i].colour[3];
    }

    // Something of the panel's own rectangles is left uncovered to compare.
    EXPECT_GT(checkedPixels, 0);

    // Around the panel the race is drawn: road (grey) and grass (green).
    int outside = 0;
    int scene = 0;
    for (uint32_t y = 0; y < capture.height; ++y) {
        for (uint32_t x = 0; x < capture.width; ++x) {
            if (panel.Contains((x + 0.5) / sx, (y + 0.5) / sy)) {
                continue;
            }
            ++outside;
            const uint8_t* p = capture.At(x, y);
            const int r = p[0];
            const int g = p[1];
            const int b = p[2];
            const bool road = r > 40 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
            const bool grass = g > 90 && r < g - 30 && b < g - 30;
            scene += road || grass ? 1 : 0;
        }
    }
    EXPECT_GT(scene, outside / 10) << scene << " of " << outside;
}

}  // namespace raceresultsprogramtest

#endif
