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

#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(UI_MACRO_PROGRAM) && defined(SAMPLE_PICTURES_SCRIPT)

namespace garageupgradeprogramtest {

using gameprogramtest::Capture;

// Half the design size: the runs draw a quarter of the pixels, and the
// macros and layout boxes, in design space, are scaled to it.
constexpr uint32_t kWindowWidth = 568;
constexpr uint32_t kWindowHeight = 320;
constexpr double kScale = 0.5;
constexpr int kFrameMs = 33;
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

struct Box {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;

    int Area() const { return static_cast<int>((right - left) * (bottom - top)); }
};

struct Colour {
    int r, g, b;
};
// The kit's colours: the upgrade bar's blue, the notification's panel.
constexpr Colour kBarBlue{64, 140, 255};
constexpr Colour kPopupPanel{58, 27, 74};
// The gearshift's icon of the sample pictures ("upgrade_dummy01.png"), whose
// corner the kit's stand-in bitmap shows.
constexpr Colour kGearshiftIcon{0x8e, 0x44, 0xad};

int Matching(const Capture& capture, const Box& box, const Colour& colour, int tolerance)
{
    int matching = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            matching += (std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
                         std::abs(p[2] - colour.b) <= tolerance)
                            ? 1
                            : 0;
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

// The sample data with the garage's pictures, the kit's layout indexes, and
// the profile under "home"; each run plays a macro written from a script.
class GarageRun {
public:
    GarageRun() : m_folder("garage_upgrade") { m_ready = Prepare(); }

    bool IsReady() const { return m_ready; }
    const zktest::TempFolder& Folder() const { return m_folder; }

    bool WriteMacro(const std::string& name, const std::string& script) const
    {
        m_folder.Write(name + ".txt", script);
        const zktest::CommandOutcome macro = zktest::RunCommand(
            std::string("'") + UI_MACRO_PROGRAM + "' '" + (m_folder / "index") + "' " + Size() + " '" +
            (m_folder / (name + ".txt")) + "' '" + (m_folder / ("data/" + name + ".macro")) + "' 2>&1");
        EXPECT_EQ(macro.exitCode, 0) << macro.output;
        return macro.exitCode == 0;
    }

    zktest::CommandOutcome Run(int frames, const std::string& arguments) const
    {
        return zktest::RunCommand(
            "cd '" + (m_folder / "data") + "' && env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + Size() +
            " XDG_DATA_HOME='" + (m_folder / "home") + "' '" + ZK_GAME_PROGRAM + "' -frame-ms " +
            std::to_string(kFrameMs) + " -frames " + std::to_string(frames) + " " + arguments + " 2>&1");
    }

    bool ReadProfile(Json::Value& profile) const
    {
        return Dump(m_folder / "home/zkgame/udsf.csv", "profile.json", profile);
    }
    bool ReadUpgrades(Json::Value& upgrades) const
    {
        return Dump(m_folder / "data/car_upgrades.data", "upgrades.json", upgrades);
    }
    // A layout box of the index, in the window's pixels.
    bool LayoutBox(const char* movie, const char* clip, Box& box) const
    {
        Json::Value index;
        if (!moviedescription::ReadJson(m_folder / ("index/" + std::string(movie) + ".layout.json"), index)) {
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
        return capture.Read(m_folder.Read(name + ".ppm")) && capture.width == kWindowWidth &&
               capture.height == kWindowHeight;
    }

private:
    static std::string Size() { return std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight); }

    bool Dump(const std::string& path, const std::string& name, Json::Value& value) const
    {
        const zktest::CommandOutcome dumped = zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + path +
                                                                 "' > '" + (m_folder / name) + "'");
        return dumped.exitCode == 0 && moviedescription::ReadJson(m_folder / name, value);
    }

    bool Prepare() const
    {
        if (m_folder.Path().empty()) {
            return false;
        }
        const zktest::CommandOutcome data =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (m_folder / "data") + "' 2>&1");
        EXPECT_EQ(data.exitCode, 0) << data.output;
        const zktest::CommandOutcome pictures =
            zktest::RunCommand(std::string("'") + SAMPLE_PICTURES_SCRIPT + "' '" + (m_folder / "data") + "' 2>&1");
        EXPECT_EQ(pictures.exitCode, 0) << pictures.output;
        m_folder.MakeDir("index");
        const zktest::CommandOutcome index =
            zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                               (m_folder / "index") + "' 2>&1");
        EXPECT_EQ(index.exitCode, 0) << index.output;
        return data.exitCode == 0 && pictures.exitCode == 0 && index.exitCode == 0;
    }

    zktest::TempFolder m_folder;
    bool m_ready = false;
};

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
    const GarageRun run;
    ASSERT_TRUE(run.IsReady());
    ASSERT_TRUE(run.WriteMacro("buy", std::string(kToTheGearshift) + kBuyAndClose));
    ASSERT_TRUE(run.WriteMacro("look", kToTheGearshift));

    // The upgrade the gearshift offers first: coins, no waiting.
    Json::Value upgrades;
    ASSERT_TRUE(run.ReadUpgrades(upgrades));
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
    // level 1 everywhere, nothing running, and coins enough.
    zktest::CommandOutcome outcome = run.Run(1, "");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Json::Value profile;
    ASSERT_TRUE(run.ReadProfile(profile));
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
    outcome =
        run.Run(kBuyFrames, "-startDataMacro buy.macro -capture-state " + std::to_string(kNotificationType) +
                                " -capture-at " + std::to_string(kPanel) + " '" + (run.Folder() / "before.ppm") +
                                "' -capture-at " + std::to_string(kPopup) + " '" + (run.Folder() / "popup.ppm") + "'");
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
    ASSERT_TRUE(run.ReadProfile(profile));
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
    ASSERT_TRUE(run.ReadCapture("before", before));
    ASSERT_TRUE(run.ReadCapture("popup", popup));
    Box icon;
    ASSERT_TRUE(run.LayoutBox("garage.swf", "upgrade_display.anim.dummy", icon));
    EXPECT_GT(Matching(before, icon, kGearshiftIcon, kTolerance), icon.Area() / 2) << "no gearshift icon";
    Box panel;
    ASSERT_TRUE(run.LayoutBox("garage_notifications.swf", "popup.anim", panel));
    EXPECT_GT(Matching(popup, panel, kPopupPanel, 2 * kTolerance), panel.Area() / 3) << "no notification";
    EXPECT_LT(Matching(before, panel, kPopupPanel, 2 * kTolerance), panel.Area() / 20);

    // The second start, on the same home folder: the gearshift's bar has
    // grown a step, and the coin counter no longer shows what it showed.
    outcome = run.Run(kLookFrames, "-startDataMacro look.macro -capture-at " + std::to_string(kPanel) + " '" +
                                       (run.Folder() / "after.ppm") + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Capture after;
    ASSERT_TRUE(run.ReadCapture("after", after));
    Box bar;
    ASSERT_TRUE(run.LayoutBox("garage.swf", "upgrade_display.anim.bar.blue_bar", bar));
    const int blueBefore = Matching(before, bar, kBarBlue, kTolerance);
    const int blueAfter = Matching(after, bar, kBarBlue, kTolerance);
    EXPECT_LT(blueBefore, bar.Area() / 20) << "level 1 shows an empty bar";
    EXPECT_GT(blueAfter, blueBefore + bar.Area() / 20) << "the level did not grow";
    Box coinCounter;
    ASSERT_TRUE(run.LayoutBox("hud.swf", "money_bar.mc_coins.tf_coins", coinCounter));
    EXPECT_GT(Changed(before, after, coinCounter), 0) << "the coin counter still shows the old coins";
    ASSERT_TRUE(run.ReadProfile(profile));
    vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ((*vehicle)["upgrades"][kCategory][0].asInt(), 2);
    EXPECT_EQ(profile["coins"].asInt(), coins - cost);
}

}  // namespace garageupgradeprogramtest

#endif
