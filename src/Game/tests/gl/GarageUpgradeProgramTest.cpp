// An upgrade from purchase to level as a player takes it: the game program on
// the sample data (with its garage pictures) enters the garage from the
// town's radial menu, opens the upgrades, chooses the category whose next
// upgrade costs coins and takes no time, and buys it; the upgrade is due at
// once, its notification comes up over the garage, and closing it raises the
// level and writes the profile. A second start on the same home folder shows
// the raised level in the garage and keeps the coins that were left.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS) && defined(SAMPLE_PICTURES_SCRIPT)

namespace garageupgradeprogramtest {

using namespace gameprogramtest;

// Half the design size: the runs draw a quarter of the pixels, and the
// macros and layout boxes, in design space, are scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr int kTolerance = 8;

constexpr const char* kVehicle = "KORVALE";
// The gearshift: its first upgrade is the one without waiting, in coins.
constexpr int kCategory = 1;
constexpr const char* kUpgrade = "KORVALE_GEARSHIFT_01";
constexpr int kNotificationType = 13;

// The town is on top well before frame 192; its radial menu opens at 193 and
// its garage button is pressed where the open menu shows it at 215. The
// garage stands with its buttons by frame 342; the upgrade button is pressed
// at 368, the gearshift at 400 once the upgrades are open, so the panel shows
// the gearshift's level from kPanel on.
constexpr int kPanel = 414;
constexpr const char* kToTheGearshift =
    "wait 192\n"
    "tap tycoon.swf main_container.btn_main\n"
    "wait 20\n"
    "drag 247 434 247 434 1\n"
    "wait 150\n"
    "tap garage.swf unlocked_buttons.btn_upgrade\n"
    "wait 30\n"
    "tap garage.swf upgrade_dash.btn_shifts\n"
    "wait 15\n";
// The buy button is pressed at 417, left of its middle, which the vehicle
// list's column covers; the notification stands by kPopup and its close
// button is pressed at 450.
constexpr int kPopup = 442;
constexpr const char* kBuyAndClose =
    "drag 820 300 820 300 1\n"
    "wait 30\n"
    "tap garage_notifications.swf popup.anim.btn_close\n"
    "wait 40\n";
constexpr int kBuyFrames = 492;
constexpr int kLookFrames = kPanel + 3;

// The kit's colours: the upgrade bar's blue, the notification's panel.
constexpr Rgb kBarBlue{64, 140, 255};
constexpr Rgb kPopupPanel{58, 27, 74};
// The gearshift's icon of the sample pictures ("upgrade_dummy01.png"), whose
// corner the kit's stand-in bitmap shows.
constexpr Rgb kGearshiftIcon{0x8e, 0x44, 0xad};

// The sample data with the garage's pictures drawn into it as scripts/run.sh
// does.
bool DrawSamplePictures(const GameProgram& game)
{
    const zktest::CommandOutcome pictures =
        zktest::RunCommand(std::string("'") + SAMPLE_PICTURES_SCRIPT + "' '" + (game.Folder() / "data") + "' 2>&1");
    EXPECT_EQ(pictures.exitCode, 0) << pictures.output;
    return pictures.exitCode == 0;
}

// The profile's vehicle of that id; null when it has none.
const Json::Value* FindVehicle(const Json::Value& profile, const std::string& id)
{
    for (const Json::Value& vehicle : profile["vehicles"]) {
        if (vehicle["id"].asString() == id) {
            return &vehicle;
        }
    }
    return nullptr;
}

TEST(GarageUpgradeProgramTest, ACoinUpgradeWithoutWaitingRaisesTheLevelAtTheNotificationAndSurvivesARestart)
{
    const GameProgram game(Tools(), "garage_upgrade", kWindowWidth, kWindowHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(DrawSamplePictures(game));
    ASSERT_TRUE(game.WriteMacro("buy.macro", std::string(kToTheGearshift) + kBuyAndClose)) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("look.macro", kToTheGearshift)) << game.LastError();

    // The upgrade the gearshift offers first: coins, no waiting.
    Json::Value upgrades;
    ASSERT_TRUE(Decode(game, "data/car_upgrades.data", "", upgrades)) << game.LastError();
    Json::Value upgrade;
    for (const Json::Value& record : upgrades["records"]) {
        if (record["name"].asString() == kUpgrade) {
            upgrade = record;
        }
    }
    ASSERT_TRUE(upgrade.isObject()) << kUpgrade;
    ASSERT_EQ(upgrade["currency"].asInt(), 0);
    ASSERT_EQ(upgrade["duration_minutes"].asInt(), 0);
    const int cost = upgrade["cost"].asInt();

    // A first start makes the new player's profile: the starting vehicle at
    // level 1 everywhere, nothing running, and coins enough. No picture is
    // read of it.
    zktest::CommandOutcome outcome = game.Run(GameRun(1).Window(284, 160));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Json::Value profile;
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    ASSERT_EQ(profile["selected"].asString(), kVehicle);
    const Json::Value* vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    ASSERT_EQ((*vehicle)["upgrades"][kCategory][0].asInt(), 1);
    ASSERT_LT((*vehicle)["upgrades"][kCategory][1].asDouble(), 0.0);
    const int coins = profile["coins"].asInt();
    ASSERT_GE(coins, cost);
    ASSERT_EQ(profile["notifications"].size(), 0u);

    // The purchase: the notification comes up (its arrival reported) and its
    // close raises the level.
    outcome = game.Run(GameRun(kBuyFrames)
                           .Macro("buy.macro")
                           .CaptureAt(kPanel, "before")
                           .CaptureAt(kPopup, "popup")
                           .Arguments("-capture-state " + std::to_string(kNotificationType)));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const size_t popupUp = outcome.output.find("Application: state " + std::to_string(kNotificationType) + " on top");
    ASSERT_NE(popupUp, std::string::npos) << outcome.output;
    // The close writes the profile; the program writes none as it ends, so
    // the raised level read below is that write.
    EXPECT_NE(outcome.output.find("Saving to disk...", popupUp), std::string::npos);
    // The upgrade's icon and the vehicle's picture came from the sample
    // pictures.
    EXPECT_NE(outcome.output.find("FlashManager::ReplaceTexture garage.swf GarageUpgradeDummy 1\n"), std::string::npos);
    EXPECT_NE(outcome.output.find("FlashManager::ReplaceTexture garage_notifications.swf CarDummy 1\n"),
              std::string::npos);
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ((*vehicle)["upgrades"][kCategory][0].asInt(), 2);
    EXPECT_LT((*vehicle)["upgrades"][kCategory][1].asDouble(), 0.0) << "the upgrade still runs";
    for (int other = 0; other < 4; ++other) {
        if (other != kCategory) {
            EXPECT_EQ((*vehicle)["upgrades"][other][0].asInt(), 1) << other;
        }
    }
    EXPECT_EQ(profile["coins"].asInt(), coins - cost);
    EXPECT_EQ(profile["notifications"].size(), 0u);

    Capture before;
    Capture popup;
    ASSERT_TRUE(game.ReadCapture("before", before)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture("popup", popup)) << game.LastError();
    Box icon;
    ASSERT_TRUE(LayoutBox(game, "garage.swf", "upgrade_display.anim.dummy", icon));
    EXPECT_GT(zktest::Matching(before, icon, kGearshiftIcon, kTolerance), icon.Area() / 2) << "no gearshift icon";
    Box panel;
    ASSERT_TRUE(LayoutBox(game, "garage_notifications.swf", "popup.anim", panel));
    EXPECT_GT(zktest::Matching(popup, panel, kPopupPanel, 2 * kTolerance), panel.Area() / 3) << "no notification";
    EXPECT_LT(zktest::Matching(before, panel, kPopupPanel, 2 * kTolerance), panel.Area() / 20);

    // The second start, on the same home folder: the gearshift's bar has
    // grown a step, and the coin counter no longer shows what it showed.
    outcome = game.Run(GameRun(kLookFrames).Macro("look.macro").CaptureAt(kPanel, "after"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture after;
    ASSERT_TRUE(game.ReadCapture("after", after)) << game.LastError();
    Box bar;
    ASSERT_TRUE(LayoutBox(game, "garage.swf", "upgrade_display.anim.bar.blue_bar", bar));
    const int blueBefore = zktest::Matching(before, bar, kBarBlue, kTolerance);
    const int blueAfter = zktest::Matching(after, bar, kBarBlue, kTolerance);
    EXPECT_LT(blueBefore, bar.Area() / 20) << "level 1 shows an empty bar";
    EXPECT_GT(blueAfter, blueBefore + bar.Area() / 20) << "the level did not grow";
    Box coinCounter;
    ASSERT_TRUE(LayoutBox(game, "hud.swf", "money_bar.mc_coins.tf_coins", coinCounter));
    EXPECT_GT(zktest::Changed(before, after, coinCounter, kTolerance), 0)
        << "the coin counter still shows the old coins";
    ASSERT_TRUE(ReadProfile(game, profile)) << game.LastError();
    vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ((*vehicle)["upgrades"][kCategory][0].asInt(), 2);
    EXPECT_EQ(profile["coins"].asInt(), coins - cost);
}

}  // namespace garageupgradeprogramtest

#endif
