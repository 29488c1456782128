// The town as a new player meets it: the game program on the sample data,
// with every frame's time fixed, hands the loading over to the town state,
// which puts the vehicle the player owns on the town's roads, and the town
// is drawn. Then an errand played whole through a macro of taps: the
// vehicle drives the roads, takes its errand, its bubble tapped shows the
// dialog, the tapped building takes the vehicle in, and its coins fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramCapture.h"

#if defined(GAME_PROGRAM_TESTS)

namespace towntrafficprogramtest {

using namespace gameprogramtest;

// The town state's type.
constexpr int kTownState = 27;
constexpr int kCaptureFrame = 150;
constexpr int kFrames = kCaptureFrame + 3;

// The town's hand-over is read from the run's output and the capture only
// shows that the town was drawn: a small window serves.
TEST(TownTrafficProgramTest, TheLoadingHandsOverToTheTownWithTheOwnedVehicle)
{
    const GameProgram game(Tools(), "town_traffic", 284, 160);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    const zktest::CommandOutcome outcome = game.Run(
        GameRun(kFrames).CaptureAt(kCaptureFrame, "town").Arguments("-capture-state " + std::to_string(kTownState)));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Application: state " + std::to_string(kTownState) + " on top"), std::string::npos)
        << outcome.output;
    // A new player owns the vehicle the game gives; the town made its
    // traffic vehicle from the sample's model.
    EXPECT_NE(outcome.output.find("GS_TownTycoon: traffic vehicle char_KORVALE_low.bdae"), std::string::npos)
        << outcome.output;
    Capture town;
    EXPECT_TRUE(game.ReadCapture("town", town)) << game.LastError();
}

// The errand's run. Its random draws start from a fixed seed, whose first
// errand interval is 60 s, long enough for the town, which loads an object
// a frame, to show its vehicle driving first; "-errand-wait" stops the vehicle
// where it takes its errand, so that the bubble stays where the run says
// it showed. A small window keeps the run short: the macro's points are
// named in the design space and scaled to the window.
constexpr uint32_t kErrandWidth = 568;
constexpr uint32_t kErrandHeight = 320;
constexpr int kErrandFrameMs = 200;
constexpr int kErrandSeed = 36;
constexpr int kErrandFrames = 380;
// Frames of the framework: the town is on top and its vehicle drives
// between kDriving[0] and kDriving[1]; the errand comes 60 s (300 frames)
// after the game made its data manager and its bubble stands still by
// frame 320. The bubble is tapped at 321/322 (at the point of the design
// space where the run with this seed shows it, below); the dialog is up
// and the camera has panned to the errand's building by kDialog; the
// building, in the middle of the window once panned, is tapped at 338/339,
// and the vehicle is inside with its coins dropped a few frames later.
constexpr int kDriving[] = {220, 240};
constexpr int kDialog = 336;
// The dialog's pointer, a triangle of the movie's 32 x 28 points in its own
// flat colour, hangs from the middle of the window.
constexpr Rgb kPointerColour{255, 240, 60};
constexpr int kBubbleTapX = 648;
constexpr int kBubbleTapY = 288;
constexpr const char* kErrandScript =
    "# the errand bubble, then the building the camera panned to\n"
    "wait 320\n"
    "drag 648 288 648 288 1\n"
    "wait 15\n"
    "drag 568 320 568 320 1\n"
    "wait 40\n";
// A bubble button's size in the design space: 44 points of the movie's
// 800 x 480 stage.
constexpr int kBubbleWidth = 44 * 1136 / 800;
constexpr int kBubbleHeight = 44 * 640 / 480;
// The first errand of the sample town: the first building type the town
// holds.
constexpr const char* kErrandWord = "bodyart";
constexpr const char* kErrandKey = "DIALOG.KORVALE_BODYART_01.text";
constexpr const char* kVehicle = "char_KORVALE_low.bdae";

// The text of `key` in a string table as mkdata writes it: records of a
// 32-bit little-endian length and the key, then the length and the text
// with its closing zero.
bool TableText(const std::string& table, const std::string& key, std::string& text)
{
    const auto lengthAt = [&](size_t at, uint32_t& length) {
        if (at + 4 > table.size()) {
            return false;
        }
        length = 0;
        for (int i = 3; i >= 0; --i) {
            length = (length << 8) | static_cast<uint8_t>(table[at + static_cast<size_t>(i)]);
        }
        return true;
    };
    for (size_t at = table.find(key); at != std::string::npos; at = table.find(key, at + 1)) {
        uint32_t keyLength = 0;
        uint32_t textLength = 0;
        if (at < 4 || !lengthAt(at - 4, keyLength) || keyLength != key.size() ||
            !lengthAt(at + key.size(), textLength) || at + key.size() + 4 + textLength > table.size()) {
            continue;
        }
        text = table.substr(at + key.size() + 4, textLength);
        while (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        return true;
    }
    return false;
}

// The vehicle's red paint and the town road's grey, however lit.
bool IsPaint(const uint8_t* p)
{
    return p[0] > 170 && p[1] < 90 && p[2] < 90;
}
bool IsRoad(const uint8_t* p)
{
    return p[0] >= 80 && p[0] <= 130 && std::abs(p[0] - p[1]) <= 6 && p[2] >= p[0] + 2 && p[2] <= p[0] + 16;
}

// Pixels of paint in one capture and not the other (a vehicle that
// moved) with the road within three pixels.
int MovedPaintOnRoad(const Capture& a, const Capture& b)
{
    const auto roadNear = [&](const Capture& capture, uint32_t x, uint32_t y) {
        for (uint32_t v = (y >= 3 ? y - 3 : 0); v <= y + 3 && v < capture.height; ++v) {
            for (uint32_t u = (x >= 3 ? x - 3 : 0); u <= x + 3 && u < capture.width; ++u) {
                if (IsRoad(capture.At(u, v))) {
                    return true;
                }
            }
        }
        return false;
    };
    int moved = 0;
    for (uint32_t y = 0; y < a.height; ++y) {
        for (uint32_t x = 0; x < a.width; ++x) {
            const bool inA = IsPaint(a.At(x, y));
            if (inA != IsPaint(b.At(x, y)) && roadNear(inA ? b : a, x, y)) {
                ++moved;
            }
        }
    }
    return moved;
}

// The last line of `output` that starts with `prefix`, without it; empty
// when there is none.
std::string LineAfter(const std::string& output, const std::string& prefix)
{
    std::string found;
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
        if (at != 0 && output[at - 1] != '\n') {
            continue;
        }
        const size_t start = at + prefix.size();
        found = output.substr(start, output.find('\n', start) - start);
    }
    return found;
}

TEST(TownTrafficErrandProgramTest, ATappedErrandBubbleShowsTheDialogAndTheBuildingTakesTheVehicleAndItsCoinsFall)
{
    const GameProgram game(Tools(), "town_errand", kErrandWidth, kErrandHeight);
    ASSERT_TRUE(game.IsReady()) << game.LastError();
    ASSERT_TRUE(game.WriteMacro("errand_macro.txt", kErrandScript)) << game.LastError();
    GameRun run = GameRun(kErrandFrames)
                      .FrameMs(kErrandFrameMs)
                      .Macro("errand_macro.txt")
                      .CaptureAt(kDialog, "dialog")
                      .Arguments("-seed " + std::to_string(kErrandSeed) + " -errand-wait");
    for (int frame : kDriving) {
        run.captures.emplace_back(frame, std::to_string(frame));
    }
    const zktest::CommandOutcome outcome = game.Run(run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::string& log = outcome.output;
    const std::string vehicle = std::string("TownNPCCar: ") + kVehicle;

    // The town made the owned vehicle's traffic, which drives its roads.
    EXPECT_NE(log.find(std::string("GS_TownTycoon: traffic vehicle ") + kVehicle), std::string::npos) << log;
    Capture first;
    Capture second;
    ASSERT_TRUE(game.ReadCapture(std::to_string(kDriving[0]), first)) << game.LastError();
    ASSERT_TRUE(game.ReadCapture(std::to_string(kDriving[1]), second)) << game.LastError();
    EXPECT_GT(MovedPaintOnRoad(first, second), 40) << "no vehicle drove on the roads";

    // The seed's first errand comes after its interval.
    EXPECT_NE(log.find("DataManager: the next errand in 60 s\n"), std::string::npos) << log;
    EXPECT_NE(log.find(vehicle + " takes the errand \"" + kErrandWord + "\""), std::string::npos) << log;
    // The tap went where the bubble stood, as the run says.
    const std::string shown = LineAfter(log, vehicle + " shows its \"" + kErrandWord + "\" bubble at ");
    int x = -1;
    int y = -1;
    ASSERT_EQ(std::sscanf(shown.c_str(), "%d %d", &x, &y), 2) << log;
    const int tapX = kBubbleTapX * static_cast<int>(kErrandWidth) / 1136;
    const int tapY = kBubbleTapY * static_cast<int>(kErrandHeight) / 640;
    const int bubbleWidth = kBubbleWidth * static_cast<int>(kErrandWidth) / 1136;
    const int bubbleHeight = kBubbleHeight * static_cast<int>(kErrandHeight) / 640;
    EXPECT_GE(tapX, x + 3);
    EXPECT_LE(tapX, x + bubbleWidth - 3);
    EXPECT_GE(tapY, y + 3);
    EXPECT_LE(tapY, y + bubbleHeight - 3);

    // The dialog's field holds the errand's line of the string table.
    std::string line;
    ASSERT_TRUE(TableText(game.Folder().Read("data/ZEPH_TEXT_EN"), kErrandKey, line));
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(LineAfter(log, vehicle + " says "), "\"" + line + "\"") << log;
    EXPECT_NE(log.find("FlashManager::ReplaceTexture tycoon.swf CarIcon3 1"), std::string::npos) << log;
    // The pointer shows below the middle of the window, where the camera
    // brought the building.
    Capture dialog;
    ASSERT_TRUE(game.ReadCapture("dialog", dialog)) << game.LastError();
    const uint32_t pointerWidth = 32 * kErrandWidth / 800;
    const uint32_t pointerHeight = 28 * kErrandHeight / 480;
    const int pointer = zktest::Matching(
        dialog,
        {kErrandWidth / 2, kErrandHeight / 2, kErrandWidth / 2 + pointerWidth, kErrandHeight / 2 + pointerHeight},
        kPointerColour, 8);
    // The triangle fills half its box.
    EXPECT_GT(pointer, static_cast<int>(pointerWidth * pointerHeight) / 3) << "no pointer at the middle";

    // The building tapped takes the vehicle in, and its coins fall in one
    // to three piles that pay them all.
    EXPECT_NE(log.find(vehicle + " drives to BDG_US_BODYART along "), std::string::npos) << log;
    EXPECT_TRUE(log.find("entrance_left\n") != std::string::npos || log.find("entrance_right\n") != std::string::npos)
        << log;
    const std::string dropped = LineAfter(log, vehicle + " drops ");
    int coins = 0;
    int piles = 0;
    ASSERT_EQ(std::sscanf(dropped.c_str(), "%d coins in %d piles:", &coins, &piles), 2) << log;
    EXPECT_GE(coins, 30);
    EXPECT_LE(coins, 70);
    EXPECT_EQ(coins % 10, 0);
    ASSERT_GE(piles, 1);
    ASSERT_LE(piles, 3);
    std::istringstream amounts(dropped.substr(dropped.find(':') + 1));
    std::vector<int> pile;
    for (int amount = 0; amounts >> amount;) {
        pile.push_back(amount);
    }
    ASSERT_EQ(pile.size(), static_cast<size_t>(piles));
    int paid = 0;
    for (int amount : pile) {
        EXPECT_GT(amount, 0);
        paid += amount;
    }
    EXPECT_EQ(paid, coins);
}

}  // namespace towntrafficprogramtest

#endif
