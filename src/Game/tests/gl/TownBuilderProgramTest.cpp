// The town builder played whole: the game program on the sample data, with
// every frame's time fixed, plays an input macro written by ui-macro from a
// script of gestures on the interface movies, and writes the window at
// chosen frames. It boots to the town; a drag moves the scene's pixels, the
// wheel zooms, a tap on the main button opens the radial menu, the world
// button covers the screen with the clouds and hands over to the world map,
// and a tap there brings the town back from behind the clouds.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM)

namespace townbuilderprogramtest {

using gameprogramtest::Capture;

constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr int kFrameMs = 33;
constexpr int kTolerance = 8;

// The script's frames, counted from the framework's first frame as the
// macro counts them. On the sample data at this frame time the town is on
// top about 90 frames after the start and its clouds have parted a few
// frames later; the camera's opening flight ends well before kTown.
constexpr int kTown = 150;
// Each gesture's frames, and the frame written after it.
constexpr int kDragMoves = 10;
constexpr int kDragged = kTown + 1 + kDragMoves + 1 + 10;
constexpr int kZoomed = kDragged + 1 + 10;
constexpr int kMenuOpen = kZoomed + 2 + 20;
// The clouds' "intro" takes five frames of the movie: they cover the
// screen from the frame the hand-off runs.
constexpr int kCovered = kMenuOpen + 2 + 5;
constexpr int kOnMap = kCovered + 20;
constexpr int kBack = kOnMap + 2 + 30;

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The flat colour of the model kit's town ground.
constexpr Colour kGround{77, 191, 77};

// The first shape's colour of the clip at `path` (instance names from the
// root) in the description of `movie`.
bool ClipColour(const Json::Value& description, const char* movie, const std::vector<std::string>& path, Colour& colour)
{
    const Json::Value& tags = description["movies"][movie]["tags"];
    auto definition = [&](int id) -> const Json::Value* {
        for (const Json::Value& tag : tags) {
            if (tag.isMember("id") && tag["type"].asString() != "place" && tag["id"].asInt() == id) {
                return &tag;
            }
        }
        return nullptr;
    };
    const Json::Value* level = &tags;
    const Json::Value* clip = nullptr;
    for (const std::string& name : path) {
        clip = nullptr;
        for (const Json::Value& tag : *level) {
            if (tag["type"].asString() == "place" && tag["name"].asString() == name) {
                clip = definition(tag["id"].asInt());
            }
        }
        if (clip == nullptr) {
            return false;
        }
        level = &(*clip)["tags"];
    }
    while (clip != nullptr && clip->get("type", "").asString() == "sprite") {
        clip = definition((*clip)["tags"][0]["id"].asInt());
    }
    if (clip == nullptr || clip->get("type", "").asString() != "shape") {
        return false;
    }
    const Json::Value& rgba = (*clip)["fills"][0]["color"];
    colour = Colour{rgba[0].asInt(), rgba[1].asInt(), rgba[2].asInt()};
    return true;
}

int CountColour(const Capture& capture, const Colour& colour)
{
    int count = 0;
    for (uint32_t y = 0; y < capture.height; ++y) {
        for (uint32_t x = 0; x < capture.width; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += (std::abs(p[0] - colour.r) <= kTolerance && std::abs(p[1] - colour.g) <= kTolerance &&
                      std::abs(p[2] - colour.b) <= kTolerance)
                         ? 1
                         : 0;
        }
    }
    return count;
}

// Pixels of the middle of the window (the scene, clear of the HUD's edges)
// that differ between two captures.
int ChangedInTheMiddle(const Capture& a, const Capture& b)
{
    int changed = 0;
    for (uint32_t y = a.height / 4; y < a.height * 3 / 4; ++y) {
        for (uint32_t x = a.width / 4; x < a.width * 3 / 4; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 3 * kTolerance) ? 1 : 0;
        }
    }
    return changed;
}

constexpr const char* kScript =
    "# the town, dragged, zoomed, its menu opened, left for the world map and back\n"
    "wait 150\n"
    "drag 700 320 450 320 10\n"
    "wait 10\n"
    "wheel 1\n"
    "wait 10\n"
    "tap tycoon.swf main_container.btn_main\n"
    "wait 20\n"
    "tap tycoon.swf world_container.btn_world\n"
    "wait 25\n"
    "tap worldmap.swf mc_worldmap\n"
    "wait 30\n";

class TownBuilderProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (folder / "data") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        folder.MakeDir("index");
        outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                                     (folder / "index") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        ASSERT_TRUE(moviedescription::ReadJson(UI_MOVIES_DESCRIPTION, description));
        folder.Write("script.txt", kScript);
        const std::string size = std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight);
        outcome =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + size + " '" +
                               (folder / "script.txt") + "' '" + (folder / "data/town_macro.txt") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }

    zktest::TempFolder folder{"town_builder"};
    Json::Value description;
};

TEST_F(TownBuilderProgramTest, TheTownPansZoomsOpensItsMenuAndComesBackFromTheWorldMap)
{
    struct Shot {
        const char* name;
        int frame;
        Capture capture;
    };
    std::vector<Shot> shots = {{"town", kTown, {}},     {"dragged", kDragged, {}}, {"zoomed", kZoomed, {}},
                               {"menu", kMenuOpen, {}}, {"covered", kCovered, {}}, {"map", kOnMap, {}},
                               {"back", kBack, {}}};
    std::string command = "cd '" + (folder / "data") +
                          "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + std::to_string(kWindowWidth) +
                          "x" + std::to_string(kWindowHeight) + " XDG_DATA_HOME='" + (folder / "home") + "' '" +
                          ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) + " -frames " +
                          std::to_string(kBack) + " -startDataMacro town_macro.txt";
    for (const Shot& shot : shots) {
        command +=
            " -capture-at " + std::to_string(shot.frame) + " '" + (folder / (std::string(shot.name) + ".ppm")) + "'";
    }
    const zktest::CommandOutcome outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (Shot& shot : shots) {
        ASSERT_TRUE(shot.capture.Read(folder.Read(std::string(shot.name) + ".ppm"))) << shot.name;
        ASSERT_EQ(shot.capture.width, kWindowWidth);
        ASSERT_EQ(shot.capture.height, kWindowHeight);
    }
    const Capture& town = shots[0].capture;
    const Capture& dragged = shots[1].capture;
    const Capture& zoomed = shots[2].capture;
    const Capture& menu = shots[3].capture;
    const Capture& covered = shots[4].capture;
    const Capture& back = shots[6].capture;
    const int total = static_cast<int>(kWindowWidth * kWindowHeight);
    const int middle = total / 4;

    EXPECT_GT(CountColour(town, kGround), total / 10);
    EXPECT_GT(ChangedInTheMiddle(town, dragged), middle / 20) << "the drag moved nothing";
    EXPECT_GT(ChangedInTheMiddle(dragged, zoomed), middle / 20) << "the wheel zoomed nothing";

    Colour radial;
    ASSERT_TRUE(ClipColour(description, "tycoon.swf", {"radial_nav", "container", "btn_grand_prix"}, radial));
    EXPECT_EQ(CountColour(zoomed, radial), 0) << "the menu showed before the tap";
    EXPECT_GT(CountColour(menu, radial), 400) << "the radial menu did not open";

    Colour clouds;
    ASSERT_TRUE(ClipColour(description, "hud.swf", {"mc_clouds"}, clouds));
    EXPECT_GT(CountColour(covered, clouds), total * 3 / 4) << "the clouds did not cover the screen";
    EXPECT_NE(outcome.output.find("GS_WorldMap"), std::string::npos) << outcome.output;

    // Back from the map: the town shows again and the clouds have gone.
    EXPECT_GT(CountColour(back, kGround), total / 10);
    EXPECT_LT(CountColour(back, clouds), total / 100);
}

}  // namespace townbuilderprogramtest

#endif
