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

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace towneconomyprogramtest {

using namespace gameprogramtest;

// Half the design size: the tap's point, the layout boxes and the counts
// found on the design size are scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr double kScale = 0.5;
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

// The model kit's flat colour of the shop ("BDG_US_BODYART" in
// tools/modelkit/models/town.json: 0.85, 0.35, 0.6).
constexpr Rgb kShop{217, 89, 153};

// The middle of the pixels of `colour` in the capture; false when there are
// none.
bool Centre(const Capture& capture, const Rgb& colour, double& x, double& y)
{
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (uint32_t py = 0; py < capture.height; ++py) {
        for (uint32_t px = 0; px < capture.width; ++px) {
            if (zktest::Near(capture.At(px, py), colour, kTolerance)) {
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
        return static_cast<int>(std::lround(std::fmin(std::fmax(value, 0.0), static_cast<double>(size))));
    };
    return {clip(x - radius, kWindowWidth), clip(y - radius, kWindowHeight), clip(x + radius, kWindowWidth),
            clip(y + radius, kWindowHeight)};
}

TEST(TownEconomyProgramTest, AReadyShopsCoinsReachTheHudAndTheFirstQuestButtonOpensTheBook)
{
    const GameProgram game(Tools(), "town_economy", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    Json::Value description;
    ASSERT_TRUE(moviedescription::ReadJson(UI_MOVIES_DESCRIPTION, description));
    // The shop's production: ready since long ago it springs out whole, as
    // three coins of an equal share.
    Json::Value upgrades;
    ASSERT_TRUE(Decode(game, "data/element_upgrades.data", "", upgrades)) << game.LastError();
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
    ASSERT_TRUE(Decode(game, "data/element_templates.data", "", templates)) << game.LastError();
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

    ASSERT_TRUE(game.WriteMacro("economy_macro.txt",
                                "# the shop tapped once its bubble shows, then the first quest button\n"
                                "wait " +
                                    std::to_string(kTown) + "\n" + "drag " + std::to_string(kShopX) + " " +
                                    std::to_string(kShopY) + " " + std::to_string(kShopX) + " " +
                                    std::to_string(kShopY) + " 1\n" + "wait " + std::to_string(kCollected - kTown - 2) +
                                    "\n" + "tap dialog_bubble.swf mc_quest_icons.btn_quest1\n" + "wait " +
                                    std::to_string(kFrames - kCollected) + "\n"))
        << game.LastError();
    const zktest::CommandOutcome outcome = game.Run(GameRun(kFrames)
                                                        .Macro("economy_macro.txt")
                                                        .CaptureAt(kTown, "town")
                                                        .CaptureAt(kCollected, "collected")
                                                        .CaptureAt(kBook, "book")
                                                        .Arguments("-capture-state " + std::to_string(kQuestState)));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture town;
    Capture collected;
    Capture book;
    ASSERT_TRUE(game.ReadCapture("town", town)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("collected", collected)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("book", book)) << game.LastError();

    // The shop stands where the tap goes, its coin bubble near it: the
    // bubble's background and its coin icon.
    ASSERT_TRUE(zktest::Near(town.At(kShopX * kWindowWidth / 1136, kShopY * kWindowHeight / 640), kShop, kTolerance))
        << "the shop is not under the tap: the town's first look moved";
    double shopX = 0.0, shopY = 0.0;
    ASSERT_TRUE(Centre(town, kShop, shopX, shopY));
    Rgb bubble;
    ASSERT_TRUE(ClipColour(description, "tycoon.swf", {"mc_bubbles", "btn_BuildingBubble_00"}, bubble));
    Rgb coinIcon;
    ASSERT_TRUE(ClipColour(description, "tycoon.swf", {"mc_bubbles", "btn_BuildingBubble_00", "icon"}, coinIcon));
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    EXPECT_GT(zktest::Matching(town, whole, coinIcon, kTolerance), OfDesign(game, 100)) << "no coin bubble at all";
    const Box nearShop = Around(shopX, shopY, 120.0 * kScale);
    EXPECT_GT(zktest::Matching(town, nearShop, bubble, kTolerance), OfDesign(game, 160))
        << "no coin bubble near the shop";
    EXPECT_GT(zktest::Matching(town, nearShop, coinIcon, kTolerance), OfDesign(game, 80))
        << "no coin icon near the shop";

    // The HUD started at the new player's coins and the profile, written as
    // the quest book paused the town, holds them with the shop's coins.
    const std::string load = "PlayerHUD::Load ";
    const size_t loaded = outcome.output.find(load);
    ASSERT_NE(loaded, std::string::npos) << outcome.output;
    const int before = std::atoi(outcome.output.c_str() + loaded + load.size());
    Json::Value profile;
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    EXPECT_EQ(profile["coins"].asInt(), before + amount);

    // The figure on the screen changed as it counted up.
    Box coinFigure;
    ASSERT_TRUE(LayoutBox(game, "hud.swf", "money_bar.mc_coins.tf_coins", coinFigure));
    EXPECT_GT(zktest::Changed(town, collected, coinFigure, kTolerance), 0) << "the HUD's coin figure did not change";

    // The first quest button opened the quest book on the new quest's intro.
    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kQuestState) + " on top"), std::string::npos)
        << outcome.output;
    Box intro;
    ASSERT_TRUE(LayoutBox(game, "dialog_bubble.swf", "mc_quest.mc_intro", intro));
    Rgb page;
    ASSERT_TRUE(ClipColour(description, "dialog_bubble.swf", {"mc_quest", "mc_intro"}, page));
    EXPECT_GT(zktest::Matching(book, intro, page, kTolerance), intro.Area() / 3) << "no quest book";
    EXPECT_LT(zktest::Matching(collected, intro, page, kTolerance), intro.Area() / 20)
        << "the book showed before the tap";
}

}  // namespace towneconomyprogramtest

#endif
