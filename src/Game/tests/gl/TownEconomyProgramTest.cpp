// The town's coins as a player meets them: the game program on the sample
// data, with every frame's time fixed, boots a new player into the town,
// where the body-art shop by the street's middle has had its coins ready
// since long ago and shows a coin bubble over it. A tap on the shop springs
// its coins out as pick-ups, which add themselves to the player after their
// lifetime, and the HUD's coin figure counts up; the first quest button then
// opens the quest book on the new quest's intro.
//
// The figure is read from the saved profile rather than from the screen:
// the town writes the profile as the quest book pauses it, so the coins
// there are exactly what the HUD counts towards, whereas the figure's glyphs
// would need reading back from pixels and the per-frame trace of the HUD's
// text is only kept by in-process trace sinks. The HUD's start comes from
// its load line, and the screen still has to show the figure changing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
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

namespace towneconomyprogramtest {

using gameprogramtest::Capture;

// The design size: the window's pixels are the macro's and the layout
// boxes' design space, and the bubbles' screen positions need no scaling.
constexpr uint32_t kWindowWidth = 1136;
constexpr uint32_t kWindowHeight = 640;
constexpr double kScale = 1.0;
constexpr int kFrameMs = 33;
constexpr int kTolerance = 8;

// The quest popup's state type.
constexpr int kQuestState = 21;
// The shop whose coins are ready, and its upgrade record at level 0.
constexpr const char* kShopRecord = "BDG_US_BODYART_00";

// The script's frames, counted as the macro counts them. The town is on top
// and its camera's opening flight over well before kTown. The shop is tapped
// at kTown + 1; its coins spring out and, their lifetime (10 to 11 s,
// measured on the game's wall clock, which moves with the fixed frames but
// in whole seconds) over, add themselves; 450 frames are about 14.9 s, so
// the HUD has counted up by kCollected.
// The first quest button is tapped right after, and the book has opened by
// kBook.
constexpr int kTown = 192;
constexpr int kCollected = kTown + 2 + 450;
constexpr int kBook = kCollected + 2 + 30;
constexpr int kFrames = kBook + 3;

// Where the tap on the shop goes, in design space: on the shop's side,
// clear of the bubble over it.
constexpr int kShopX = 560;
constexpr int kShopY = 262;

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Box {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;

    int Area() const { return static_cast<int>((right - left) * (bottom - top)); }
};

// The model kit's flat colour of the shop ("BDG_US_BODYART" in
// tools/modelkit/models/town.json: 0.85, 0.35, 0.6).
constexpr Colour kShop{217, 89, 153};

bool Near(const uint8_t* p, const Colour& colour, int tolerance)
{
    return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
           std::abs(p[2] - colour.b) <= tolerance;
}

int Matching(const Capture& capture, const Box& box, const Colour& colour)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            matching += Near(capture.At(x, y), colour, kTolerance) ? 1 : 0;
        }
    }
    return matching;
}

int Changed(const Capture& a, const Capture& b, const Box& box)
{
    int changed = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 3 * kTolerance) ? 1 : 0;
        }
    }
    return changed;
}

// The middle of the pixels of `colour` in the capture; false when there are
// none.
bool Centre(const Capture& capture, const Colour& colour, double& x, double& y)
{
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (uint32_t py = 0; py < capture.height; ++py) {
        for (uint32_t px = 0; px < capture.width; ++px) {
            if (Near(capture.At(px, py), colour, kTolerance)) {
                sumX += px;
                sumY += py;
                ++count;
            }
        }
    }
    if (count == 0) {
        return false;
    }
    x = sumX / count;
    y = sumY / count;
    return true;
}

// The window's square of half-side `radius` about (x, y), clipped to it.
Box Around(double x, double y, double radius)
{
    auto clip = [](double value, uint32_t size) {
        return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(value, 0.0), static_cast<double>(size))));
    };
    return {clip(x - radius, kWindowWidth), clip(y - radius, kWindowHeight), clip(x + radius, kWindowWidth),
            clip(y + radius, kWindowHeight)};
}

// The first shape's colour of the clip at `path` (instance names from the
// root) in the description of `movie`, on the clip's first frame.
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
    // Down the first placed character of each sprite (past its labels).
    while (clip != nullptr && clip->get("type", "").asString() == "sprite") {
        const Json::Value* first = nullptr;
        for (const Json::Value& tag : (*clip)["tags"]) {
            if (first == nullptr && tag["type"].asString() == "place" && tag.isMember("id")) {
                first = &tag;
            }
        }
        clip = first != nullptr ? definition((*first)["id"].asInt()) : nullptr;
    }
    if (clip == nullptr || clip->get("type", "").asString() != "shape") {
        return false;
    }
    const Json::Value& rgba = (*clip)["fills"][0]["color"];
    colour = Colour{rgba[0].asInt(), rgba[1].asInt(), rgba[2].asInt()};
    return true;
}

class TownEconomyProgramTest : public ::testing::Test {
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
    }

    bool WriteMacro(const std::string& script) const
    {
        folder.Write("script.txt", script);
        const zktest::CommandOutcome macro =
            zktest::RunCommand(std::string("'") + UI_MACRO_PROGRAM + "' '" + (folder / "index") + "' " + Size() + " '" +
                               (folder / "script.txt") + "' '" + (folder / "data/economy_macro.txt") + "' 2>&1");
        EXPECT_EQ(macro.exitCode, 0) << macro.output;
        return macro.exitCode == 0;
    }

    bool Dump(const std::string& path, const std::string& name, Json::Value& value) const
    {
        const zktest::CommandOutcome dumped =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + path + "' > '" + (folder / name) + "'");
        return dumped.exitCode == 0 && moviedescription::ReadJson(folder / name, value);
    }

    // A layout box of the index, in the window's pixels.
    bool LayoutBox(const char* movie, const char* clip, Box& box) const
    {
        Json::Value index;
        if (!moviedescription::ReadJson(folder / ("index/" + std::string(movie) + ".layout.json"), index)) {
            return false;
        }
        const Json::Value& found = index["clips"][clip];
        if (!found.isArray() || found.size() != 4) {
            return false;
        }
        box = {static_cast<uint32_t>(found[0].asDouble() * kScale), static_cast<uint32_t>(found[1].asDouble() * kScale),
               static_cast<uint32_t>(found[2].asDouble() * kScale),
               static_cast<uint32_t>(found[3].asDouble() * kScale)};
        return box.right <= kWindowWidth && box.bottom <= kWindowHeight && box.Area() > 0;
    }

    bool ReadCapture(const std::string& name, Capture& capture) const
    {
        return capture.Read(folder.Read(name + ".ppm")) && capture.width == kWindowWidth &&
               capture.height == kWindowHeight;
    }

    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    zktest::TempFolder folder{"town_economy"};
    Json::Value description;
};

TEST_F(TownEconomyProgramTest, AReadyShopsCoinsReachTheHudAndTheFirstQuestButtonOpensTheBook)
{
    // The shop's production: ready since long ago it springs out whole, as
    // three coins of an equal share.
    Json::Value upgrades;
    ASSERT_TRUE(Dump(folder / "data/element_upgrades.data", "upgrades.json", upgrades));
    int production = -1;
    for (const Json::Value& record : upgrades["records"]) {
        if (record["name"].asString() == kShopRecord) {
            production = record["period_amount"].asInt();
        }
    }
    ASSERT_GT(production, 0) << kShopRecord;
    // Collecting adds the coin bonus of every placed object of the map's
    // decoration list (buildings, decorations and props; empty slots and
    // road pieces count nothing).
    Json::Value templates;
    ASSERT_TRUE(Dump(folder / "data/element_templates.data", "templates.json", templates));
    Json::Value layout;
    ASSERT_TRUE(moviedescription::ReadJson(std::string(MKDATA_SAMPLE_MAPS) + "/first_map_town.json", layout));
    double bonus = 0.0;
    for (const Json::Value& object : layout["objects"]) {
        const std::string name = object["template"].asString();
        for (const Json::Value& record : templates["records"]) {
            const int type = record["type"].asInt();
            const bool road = type == 0 || type == 1 || type >= 8;
            if (record["name"].asString() == name && !road && name.find("SLOT_") == std::string::npos) {
                bonus += record["coin_bonus"].asDouble();
            }
        }
    }
    const int amount = static_cast<int>((bonus / 100.0 + 1.0) * production);

    ASSERT_TRUE(
        WriteMacro("# the shop tapped once its bubble shows, then the first quest button\n"
                   "wait " +
                   std::to_string(kTown) + "\n" + "drag " + std::to_string(kShopX) + " " + std::to_string(kShopY) +
                   " " + std::to_string(kShopX) + " " + std::to_string(kShopY) + " 1\n" + "wait " +
                   std::to_string(kCollected - kTown - 2) + "\n" + "tap dialog_bubble.swf mc_quest_icons.btn_quest1\n" +
                   "wait " + std::to_string(kFrames - kCollected) + "\n"));
    const std::string command =
        "cd '" + (folder / "data") + "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() +
        " XDG_DATA_HOME='" + (folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " + std::to_string(kFrameMs) +
        " -frames " + std::to_string(kFrames) + " -startDataMacro economy_macro.txt -capture-state " +
        std::to_string(kQuestState) + " -capture-at " + std::to_string(kTown) + " '" + (folder / "town.ppm") +
        "' -capture-at " + std::to_string(kCollected) + " '" + (folder / "collected.ppm") + "' -capture-at " +
        std::to_string(kBook) + " '" + (folder / "book.ppm") + "'";
    const zktest::CommandOutcome outcome = zktest::RunCommand(command + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town;
    Capture collected;
    Capture book;
    ASSERT_TRUE(ReadCapture("town", town));
    ASSERT_TRUE(ReadCapture("collected", collected));
    ASSERT_TRUE(ReadCapture("book", book));

    // The shop stands where the tap goes, its coin bubble near it: the
    // bubble's background and its coin icon.
    const uint32_t tapX = static_cast<uint32_t>(kShopX * kScale);
    const uint32_t tapY = static_cast<uint32_t>(kShopY * kScale);
    ASSERT_TRUE(Near(town.At(tapX, tapY), kShop, kTolerance))
        << "the shop is not under the tap: the town's first look moved";
    double shopX = 0.0, shopY = 0.0;
    ASSERT_TRUE(Centre(town, kShop, shopX, shopY));
    Colour bubble;
    ASSERT_TRUE(ClipColour(description, "tycoon.swf", {"mc_bubbles", "btn_BuildingBubble_00"}, bubble));
    Colour coinIcon;
    ASSERT_TRUE(ClipColour(description, "tycoon.swf", {"mc_bubbles", "btn_BuildingBubble_00", "icon"}, coinIcon));
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_GT(Matching(town, whole, coinIcon), 100) << "no coin bubble at all";
    const Box nearShop = Around(shopX, shopY, 120.0);
    EXPECT_GT(Matching(town, nearShop, bubble), 160) << "no coin bubble near the shop";
    EXPECT_GT(Matching(town, nearShop, coinIcon), 80) << "no coin icon near the shop";

    // The HUD started at the new player's coins and the profile, written as
    // the quest book paused the town, holds them with the shop's coins.
    const std::string load = "PlayerHUD::Load ";
    const size_t loaded = outcome.output.find(load);
    ASSERT_NE(loaded, std::string::npos) << outcome.output;
    const int before = std::atoi(outcome.output.c_str() + loaded + load.size());
    Json::Value profile;
    ASSERT_TRUE(Dump(folder / "home/zkgame/udsf.csv", "profile.json", profile));
    EXPECT_EQ(profile["coins"].asInt(), before + amount);

    // The figure on the screen changed as it counted up.
    Box coinFigure;
    ASSERT_TRUE(LayoutBox("hud.swf", "money_bar.mc_coins.tf_coins", coinFigure));
    EXPECT_GT(Changed(town, collected, coinFigure), 0) << "the HUD's coin figure did not change";

    // The first quest button opened the quest book on the new quest's intro.
    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kQuestState) + " on top"), std::string::npos)
        << outcome.output;
    Box intro;
    ASSERT_TRUE(LayoutBox("dialog_bubble.swf", "mc_quest.mc_intro", intro));
    Colour page;
    ASSERT_TRUE(ClipColour(description, "dialog_bubble.swf", {"mc_quest", "mc_intro"}, page));
    EXPECT_GT(Matching(book, intro, page), intro.Area() / 3) << "no quest book";
    EXPECT_LT(Matching(collected, intro, page), intro.Area() / 20) << "the book showed before the tap";
}

}  // namespace towneconomyprogramtest

#endif
