// The first play as a restarted game runs it, in the game's own window on
// the sample data, every frame's time fixed by an injected clock: the town
// on a new profile (the tutorial skipped), the developer overlay's "Reset
// the Game" reached through the radial menu and the settings, and from step
// 1 the intro race on the tutorial map with its cinematic placeholder, its
// dialogs and bubbles, the results, the second and third races with the
// nitro lesson, the garage's way home and the town's first dialog (steps 1
// to 36: the town's dialog tapped through and its camera's pan), and the
// town's building lesson through the shop, its coins and the way on to the
// road lesson (36 to 40, then 19), the road lesson through the shop (19 to
// 21), the race lesson through the race selection, whose start races the
// rival on the town's circuit (22, 23), and back in the town the expansion
// lesson: the area bought through its unlock popup, built at once, the tap
// on the paving vehicle and its progress popup (50 to 54), the route switch
// on the junction the area leaves and the race selection's second race (55,
// 56), whose results' continue leaves step 32, which the town's resume takes
// to the tutorial's end (61).
//
// Every screen is driven by real taps, played from macros that ui-macro
// writes from clip names through the framework's event recorder. What the
// race itself would reach by driving (a waypoint, the rival's finish, the
// stunt's quick-time event) is called on the race's own hook at the step
// that waits for it, so the run does not depend on how the cars drive; the
// boost is the player's, a tap on the race's boost button.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/Application.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_ProgressPopup.h"
#include "Game/States/GS_Results.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_Setting.h"
#include "Game/States/GS_StartRace.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_TycoonShop.h"
#include "Game/States/GS_TycoonUnlock.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "InProcessGame.h"
#include "MkdataLists.h"
#include "MovieDescription.h"
#include "ProgramCapture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventRecorder.h"
#include "zktest/ScopedEnv.h"
#include "zktest/XWindows.h"

#if defined(GAME_PROGRAM_TESTS)

namespace tutorialrunprogramtest {

// Half the design size: the macros and the layout boxes are in the 1136 x
// 640 design space the game stretches over the window.
constexpr int kWindowWidth = 568;
constexpr int kWindowHeight = 320;
constexpr double kDesignToWindow = 0.5;
constexpr uint64_t kFrameMs = 33;

bool NetworkUp(int32_t)
{
    return true;
}

// The radial menu's settings button where the open menu puts it, in the
// design space (the layout index knows it only folded up).
constexpr int kSettingsButtonX = 332;
constexpr int kSettingsButtonY = 595;
// The settings popup's clips lie 40 stage pixels (4/3 each in the design
// space) above where the index sees them once its intro is over.
constexpr double kSettledRise = 40.0 * 640.0 / 480.0;
// The developer overlay's "Reset the Game": its box (150, 200) 120 x 100 in
// the overlay's 1024 x 768 space, stretched over the design space.
constexpr double kResetX = (150 + 60) * 1136.0 / 1024.0;
constexpr double kResetY = (200 + 50) * 640.0 / 768.0;
// Anywhere on the screen, for the bubbles that wait for any touch.
constexpr int kAnyX = 568;
constexpr int kAnyY = 320;
// Units a second: the stunt's window reaches a piece or more ahead.
constexpr float kStuntApproachSpeed = 1500.0f;

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};

// The lower left quarter of the design space, where neither the first
// bubbles nor the race's pointer go.
constexpr Box kLowerLeft{0, 400, 400, 640};
// The middle of the right half, below the upper bubbles.
constexpr Box kMiddleRight{700, 260, 1100, 420};

std::string Drag(double x, double y)
{
    const std::string point = std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y));
    return "drag " + point + " " + point + " 1\n";
}

class TutorialRunProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_TRUE(game.IsReady()) << game.LastError();
        folder.MakeDir("home");
        ASSERT_FALSE(game.IndexFolder().empty()) << game.LastError();

        harness.Install(folder / "data", folder / "home", NetworkUp);
        ASSERT_TRUE(harness.App()->Prepare());
        recorder = std::make_unique<zkf::EventRecorder>(*harness.App()->GetEventManager());
    }
    void TearDown() override
    {
        recorder.reset();
        harness.Destroy();
        TutorialManager::s_SkipTutorial = true;
        harness.Uninstall();
    }

    void Frame()
    {
        harness.Frame(kFrameMs);
        ++frames;
        if (ZKLegacy::System::gxGameState* state = Top()) {
            for (int type : {GS_Cinematic::kTypeId, GS_Dialog::kTypeId, GS_Results::kTypeId}) {
                if (state->IsType(type)) {
                    seen.insert(type);
                }
            }
        }
    }
    // Frames until `done` holds (checked before each); false after `limit`.
    bool FramesUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            Frame();
        }
        return done();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
    }

    static ZKLegacy::System::gxGameState* Top()
    {
        return ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState();
    }
    static bool OnTop(int type)
    {
        ZKLegacy::System::gxGameState* state = Top();
        Game* game = Game::GetInstance();
        return state != nullptr && state->IsType(type) && game != nullptr && !game->IsStateChanging();
    }
    static int32_t Step() { return TutorialManager::GetInstance()->GetStep(); }
    static int32_t SubStep() { return TutorialManager::GetInstance()->GetSubStep(); }

    // A layout box of the index, in the design space.
    bool LayoutBox(const std::string& movie, const std::string& clip, Box& box) const
    {
        Json::Value index;
        if (!moviedescription::ReadJson(game.IndexFolder() + "/" + movie + ".layout.json", index)) {
            return false;
        }
        const Json::Value& found = index["clips"][clip];
        if (!found.isArray() || found.size() != 4) {
            return false;
        }
        box = {found[0].asDouble(), found[1].asDouble(), found[2].asDouble(), found[3].asDouble()};
        return box.right > box.left && box.bottom > box.top;
    }

    // Plays the gestures of `script` (ui-macro's lines) from the next frame
    // on, and the frames they take.
    void Play(const std::string& name, const std::string& script)
    {
        ASSERT_TRUE(game.WriteMacro(name + ".macro", script)) << name << ": " << game.LastError();
        recorder->SetText(folder.Read("data/" + name + ".macro"));
        recorder->Play();
        ASSERT_TRUE(FramesUntil([this] { return recorder->GetState() == zkf::EventRecorder::STATE_IDLE; }, 600))
            << name << " did not end";
    }
    void Tap(const std::string& name, double x, double y) { Play(name, Drag(x, y)); }
    // A finger on the screens that read touches alone.
    void Touch(const std::string& name, double x, double y)
    {
        Play(name, "touch " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)) + "\n");
    }
    void TapClip(const std::string& name, const std::string& movie, const std::string& clip)
    {
        Play(name, "tap " + movie + " " + clip + "\n");
    }

    // The town's radial menu, its settings button, the options page's first
    // button (the developer overlay) and the overlay's "Reset the Game".
    void ResetFromTheOverlay()
    {
        TapClip("menu", "tycoon.swf", "main_container.btn_main");
        Frames(20);
        Tap("settings", kSettingsButtonX, kSettingsButtonY);
        ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Setting::kTypeId); }, 60)) << "no settings";
        Frames(30);
        Box options;
        ASSERT_TRUE(LayoutBox("settings.swf", "mc_setting.anim.options.trans.btn_1", options));
        Tap("options", options.CentreX(), options.CentreY() - kSettledRise);
        ASSERT_TRUE(FramesUntil([] { return OnTop(GS_TownTycoon::kTypeId); }, 60)) << "the settings stay";
        ASSERT_TRUE(DataManager::GetInstance()->m_DebugMenuOpen) << "no developer overlay";
        Frames(5);
        Tap("reset", kResetX, kResetY);
        EXPECT_FALSE(TutorialManager::s_SkipTutorial);
    }
    // A dialog goes on a touch once its text is out, block by block.
    void TapThroughDialog(const std::string& name)
    {
        for (int taps = 0; taps < 12 && OnTop(GS_Dialog::kTypeId); ++taps) {
            Touch(name + "_" + std::to_string(taps), kAnyX, kAnyY);
            Frames(10);
        }
        ASSERT_FALSE(Top() != nullptr && Top()->IsType(GS_Dialog::kTypeId)) << name << " stays";
    }
    // Frames until the tutorial's bubble of `slot` shows.
    void AwaitBubble(int slot)
    {
        const std::string clip = "mc_tutorial.Dialog_" + std::to_string(slot);
        ASSERT_TRUE(FramesUntil(
            [&clip] {
                FlashManager* flash = FlashManager::GetInstance();
                return flash->IsVisible(TutorialManager::kMovie, TutorialManager::kLayerClip) &&
                       flash->IsVisible(TutorialManager::kMovie, clip.c_str());
            },
            120))
            << "no bubble " << slot << " at step " << Step() << " (sub-step " << SubStep() << ")";
    }
    // The sample circuit has no stunt piece and the sample car no top speed
    // (the race reports it): the pieces ahead of the player get a stunt's
    // clips and the car a speed, as a stunt ahead of a moving car has, before
    // the race path opens its quick-time-event window.
    void OpenStuntWindow()
    {
        GS_RivalRace* race = Race();
        ASSERT_NE(race, nullptr);
        Car* car = race->GetPlayerCar();
        const auto& paths = DataManager::GetInstance()->GetRacePaths();
        ASSERT_FALSE(paths.empty());
        RacePath* path = paths.begin()->second.get();
        const int32_t at = car->GetWaypointIndex();
        TrackItem* here = path->GetPiece(at);
        for (int32_t i = 0; i < path->GetCount(); ++i) {
            TrackItem* piece = path->GetPiece(i);
            if (piece != nullptr && piece != here && stunts.insert(piece).second) {
                piece->SetSuccessClips("stunt", "stunt");
            }
        }
        car->SetSpeed(kStuntApproachSpeed);
        RaceTarget target;
        path->UpdateQTE(*car, target, at);
    }
    void EndStunts()
    {
        for (TrackItem* piece : stunts) {
            piece->SetSuccessClips("", "");
        }
        stunts.clear();
        if (GS_RivalRace* race = Race()) {
            race->GetPlayerCar()->SetSpeed(0.0f);
        }
    }
    // Frames until the pointing hand shows.
    void AwaitPointer()
    {
        ASSERT_TRUE(FramesUntil(
            [] {
                FlashManager* flash = FlashManager::GetInstance();
                return flash->IsVisible(TutorialManager::kMovie, TutorialManager::kLayerClip) &&
                       flash->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip);
            },
            120))
            << "no pointing hand at step " << Step() << " (sub-step " << SubStep() << ")";
    }
    static GS_RivalRace* Race()
    {
        ZKLegacy::System::gxGameState* state = Top();
        return state != nullptr && state->IsType(GS_RivalRace::kTypeId) ? static_cast<GS_RivalRace*>(state) : nullptr;
    }

    static GS_TycoonMode* Town()
    {
        ZKLegacy::System::gxGameState* state = Top();
        return state != nullptr && state->IsType(GS_TycoonMode::kTypeId) ? static_cast<GS_TycoonMode*>(state) : nullptr;
    }
    // Where a tap lands on the town object standing at (x, z) of the grid,
    // in the design space: of the window's points (every few pixels) that
    // the town's own pick answers with that object, the one nearest their
    // middle.
    static bool ObjectOnScreen(float x, float z, double& designX, double& designY)
    {
        TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
        std::vector<std::pair<int, int>> hits;
        for (int y = 2; y < kWindowHeight; y += 4) {
            for (int x0 = 2; x0 < kWindowWidth; x0 += 4) {
                TycoonObject* object = objects->pickObjectOnScreen(tessel::core::vector2di(x0, y));
                if (object != nullptr && object->GetPosition().X == x && object->GetPosition().Z == z) {
                    hits.emplace_back(x0, y);
                }
            }
        }
        if (hits.empty()) {
            return false;
        }
        const std::pair<int, int> middle = MiddleOf(hits);
        designX = middle.first / kDesignToWindow;
        designY = middle.second / kDesignToWindow;
        return true;
    }
    // Of window points, the one nearest their middle.
    static std::pair<int, int> MiddleOf(const std::vector<std::pair<int, int>>& hits)
    {
        double sumX = 0;
        double sumY = 0;
        for (const auto& [hx, hy] : hits) {
            sumX += hx;
            sumY += hy;
        }
        const double midX = sumX / static_cast<double>(hits.size());
        const double midY = sumY / static_cast<double>(hits.size());
        const auto nearest = std::min_element(hits.begin(), hits.end(), [midX, midY](const auto& a, const auto& b) {
            return std::hypot(a.first - midX, a.second - midY) < std::hypot(b.first - midX, b.second - midY);
        });
        return *nearest;
    }
    // A tap on the middle of the window, where the town's camera looks, once
    // it has stopped.
    void TapScreenMiddle(const std::string& name)
    {
        GS_TycoonMode* town = Town();
        ASSERT_NE(town, nullptr) << "no town on top";
        ASSERT_TRUE(FramesUntil([town] { return !town->GetCamera().isPanning(); }, 300)) << "the camera flies on";
        Tap(name, kAnyX, kAnyY);
    }
    // A tap on the paving vehicle: of the window's points (every few pixels)
    // the town's own test hits, the one nearest their middle.
    void TapPavingVehicle(const std::string& name)
    {
        GS_TycoonMode* town = Town();
        ASSERT_NE(town, nullptr) << "no town on top";
        ASSERT_TRUE(FramesUntil([town] { return !town->GetCamera().isPanning(); }, 300)) << "the camera flies on";
        std::vector<std::pair<int, int>> hits;
        for (int y = 2; y < kWindowHeight; y += 4) {
            for (int x = 2; x < kWindowWidth; x += 4) {
                if (town->HitPavingVehicle(tessel::core::vector2di(x, y))) {
                    hits.emplace_back(x, y);
                }
            }
        }
        ASSERT_FALSE(hits.empty()) << "no paving vehicle on the screen";
        Tap(name, MiddleOf(hits).first / kDesignToWindow, MiddleOf(hits).second / kDesignToWindow);
    }
    // A tap on the town object at (x, z) of the grid, once the town's camera
    // has stopped.
    void TapObject(const std::string& name, float x, float z)
    {
        GS_TycoonMode* town = Town();
        ASSERT_NE(town, nullptr) << "no town on top";
        ASSERT_TRUE(FramesUntil([town] { return !town->GetCamera().isPanning(); }, 300)) << "the camera flies on";
        double designX = 0;
        double designY = 0;
        ASSERT_TRUE(ObjectOnScreen(x, z, designX, designY)) << "nothing at (" << x << ", " << z << ") on the screen";
        Tap(name, designX, designY);
    }

    // The window as the next drawn frame shows it.
    bool Capture(const std::string& name, gameprogramtest::Capture& capture)
    {
        Game::GetInstance()->RequestCapture(folder / (name + ".ppm"));
        FramesUntil([] { return !Game::GetInstance()->HasPendingCapture(); }, 20);
        return capture.Read(folder.Read(name + ".ppm")) && capture.width == uint32_t(kWindowWidth) &&
               capture.height == uint32_t(kWindowHeight);
    }

    // The pixels of `box` (design space) that a clip of the hints' movie
    // draws: the window with the clip shown against the next frame with it
    // hidden (the scene held still by the tutorial), then shown again.
    int DrawnBy(const char* clip, const Box& box)
    {
        FlashManager* flash = FlashManager::GetInstance();
        gameprogramtest::Capture shown;
        gameprogramtest::Capture hidden;
        if (!Capture(std::string("shown") + std::to_string(frames), shown)) {
            ADD_FAILURE() << "no capture";
            return 0;
        }
        flash->SetVisible(TutorialManager::kMovie, clip, false);
        const bool captured = Capture(std::string("hidden") + std::to_string(frames), hidden);
        flash->SetVisible(TutorialManager::kMovie, clip, true);
        if (!captured) {
            ADD_FAILURE() << "no capture";
            return 0;
        }
        int changed = 0;
        const auto x0 = static_cast<uint32_t>(box.left * kDesignToWindow);
        const auto x1 = static_cast<uint32_t>(box.right * kDesignToWindow);
        const auto y0 = static_cast<uint32_t>(box.top * kDesignToWindow);
        const auto y1 = static_cast<uint32_t>(box.bottom * kDesignToWindow);
        for (uint32_t y = y0; y < y1 && y < uint32_t(kWindowHeight); ++y) {
            for (uint32_t x = x0; x < x1 && x < uint32_t(kWindowWidth); ++x) {
                const uint8_t* p = shown.At(x, y);
                const uint8_t* q = hidden.At(x, y);
                changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24 ? 1 : 0;
            }
        }
        return changed;
    }
    // A 3D scene under the movies: many colours in the window's lower half.
    void ExpectSceneDrawn()
    {
        gameprogramtest::Capture capture;
        ASSERT_TRUE(Capture("scene" + std::to_string(frames), capture));
        std::set<int> colours;
        for (uint32_t y = kWindowHeight / 2; y < uint32_t(kWindowHeight); y += 2) {
            for (uint32_t x = 0; x < uint32_t(kWindowWidth); x += 2) {
                const uint8_t* p = capture.At(x, y);
                colours.insert((p[0] / 16) << 8 | (p[1] / 16) << 4 | (p[2] / 16));
            }
        }
        EXPECT_GT(colours.size(), 20u) << "no scene drawn";
    }
    static int Area(const Box& box)
    {
        return static_cast<int>((box.right - box.left) * kDesignToWindow * (box.bottom - box.top) * kDesignToWindow);
    }
    // Whether the hints' clip `clip` draws over a good part of where the
    // layout index puts `where` (of `movie`), and nothing in `away`.
    void ExpectDrawnAt(const char* clip, const std::string& movie, const std::string& where, const Box& away)
    {
        Box box;
        ASSERT_TRUE(LayoutBox(movie, where, box)) << where;
        const int inside = DrawnBy(clip, box);
        EXPECT_GT(inside, Area(box) / 4) << clip << " is not drawn over " << where;
        EXPECT_EQ(DrawnBy(clip, away), 0) << clip << " is drawn away from " << where;
    }

    // Whether the pointing hand draws near where the layout index puts the
    // clip `target` of `movie` (the hand's own length around it), and nothing
    // in `away`. The hand's tip goes to the target's registration point, which
    // for most of the kit's buttons is a corner, and its frames turn it by
    // quarter turns: the index measures it upright (its first frame), so its
    // longer side is its reach along both axes.
    void ExpectHandAt(const std::string& movie, const std::string& target, const Box& away)
    {
        Box box;
        ASSERT_TRUE(LayoutBox(movie, target, box)) << target;
        Box hand;
        ASSERT_TRUE(LayoutBox(TutorialManager::kMovie, TutorialManager::kPointerClip, hand));
        const double reach = std::max(hand.right - hand.left, hand.bottom - hand.top);
        const Box around{std::max(0.0, box.left - reach), std::max(0.0, box.top - reach), box.right + reach,
                         box.bottom + reach};
        EXPECT_GT(DrawnBy(TutorialManager::kPointerClip, around), Area(hand) / 4) << "no hand near " << target;
        EXPECT_EQ(DrawnBy(TutorialManager::kPointerClip, away), 0) << "the hand is drawn away from " << target;
    }

    zktest::ScopedEnv resolution{"ZK_RESOLUTION", "568x320"};
    zktest::ScopedEnv deviceName{"DEVICE", nullptr};
    const gameprogramtest::GameProgram game{gameprogramtest::Tools(), "tutorial_run", kWindowWidth, kWindowHeight};
    const zktest::TempFolder& folder = game.Folder();
    zkgametest::InProcessGame harness;
    std::unique_ptr<zkf::EventRecorder> recorder;
    int frames = 0;
    // The passing screens seen on top.
    std::set<int> seen;
    // The circuit's pieces made stunts for the quick-time event.
    std::set<TrackItem*> stunts;
};

// One stretch of the run: the step it starts in, what the player (or the
// race, through its hook) does, and the step and screen it ends in.
struct Segment {
    const char* what;
    int32_t from;
    std::function<void()> act;
    int32_t to;
    int screen;
};

TEST_F(TutorialRunProgramTest, AResetPlaysTheFirstRunThroughTheIntroRacesAndTheGarageHomeToTheTown)
{
    // A new profile starts in the town with the tutorial over.
    ASSERT_TRUE(FramesUntil([] { return OnTop(GS_TownTycoon::kTypeId); }, 600)) << "no town";
    auto* town = static_cast<GS_TycoonMode*>(Top());
    ASSERT_TRUE(FramesUntil([town] { return !town->GetCamera().isPanning(); }, 300)) << "the town's camera flies on";
    Frames(30);

    const Segment segments[] = {
        {"the developer overlay's reset, through the radial menu and the settings", 61,
         [this] { ResetFromTheOverlay(); }, 1, GS_LoadingSystem::kTypeId},
        {"the loading starts the intro race, whose set-up plays the cinematic and whose resume the first dialog", 1,
         [this] {
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Dialog::kTypeId); }, 900));
             EXPECT_TRUE(seen.count(GS_Cinematic::kTypeId)) << "no cinematic placeholder";
         },
         3, GS_Dialog::kTypeId},
        {"the first dialog, tapped through", 3, [this] { TapThroughDialog("dialog1"); }, 3, GS_RivalRace::kTypeId},
        {"step 3's bubble: a touch starts the race", 3,
         [this] {
             AwaitBubble(0);
             ExpectDrawnAt("mc_tutorial.Dialog_0", TutorialManager::kMovie, "mc_tutorial.Dialog_0", kLowerLeft);
             ExpectSceneDrawn();
             Touch("step3", kAnyX, kAnyY);
         },
         4, GS_RivalRace::kTypeId},
        {"step 4: a touch closes it", 4, [this] { Touch("step4", kAnyX, kAnyY); }, 5, GS_RivalRace::kTypeId},
        {"waypoint 185 brings the second bubble", 5,
         [this] {
             Frames(10);
             TutorialManager::GetInstance()->OnRaceWaypoint(185);
         },
         6, GS_RivalRace::kTypeId},
        {"step 6's bubble, tapped", 6,
         [this] {
             AwaitBubble(0);
             Touch("step6", kAnyX, kAnyY);
         },
         7, GS_RivalRace::kTypeId},
        {"the rival race's win", 7, [this] { Race()->OnRaceFinished(); }, 8, GS_Results::kTypeId},
        {"the results' bubble, tapped: the results end into the second dialog", 8,
         [this] {
             AwaitBubble(3);
             Touch("results8", kAnyX, kAnyY);
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Dialog::kTypeId); }, 120));
         },
         10, GS_Dialog::kTypeId},
        {"the second dialog, tapped through into the second race", 10, [this] { TapThroughDialog("dialog2"); }, 10,
         GS_RivalRace::kTypeId},
        {"the race path's quick-time-event window ahead of a stunt", 10, [this] { OpenStuntWindow(); }, 11,
         GS_RivalRace::kTypeId},
        {"the quick-time event's success", 11,
         [this] {
             ASSERT_NE(Race(), nullptr);
             Race()->GetPlayerCar()->GetQuickTimeEvent()->Succeed();
         },
         12, GS_RivalRace::kTypeId},
        {"the second race's finish and the results' bubble, tapped: the third dialog", 12,
         [this] {
             EndStunts();
             Race()->OnRaceFinished();
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Results::kTypeId); }, 60));
             AwaitBubble(3);
             Touch("results12", kAnyX, kAnyY);
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Dialog::kTypeId); }, 120));
         },
         13, GS_Dialog::kTypeId},
        {"the third dialog, tapped through into the third race", 13, [this] { TapThroughDialog("dialog3"); }, 13,
         GS_RivalRace::kTypeId},
        {"the start tap at the third race's go, then waypoint 265: the nitro lesson", 13,
         [this] {
             ASSERT_NE(Race(), nullptr);
             Car* car = Race()->GetPlayerCar();
             QuickTimeEvent* event = car->GetQuickTimeEvent();
             ASSERT_TRUE(FramesUntil([event] { return event->IsType(QuickTimeEvent::kTap); }, 600)) << "no go";
             Touch("go13", kAnyX, kAnyY);
             TutorialManager::GetInstance()->OnRaceWaypoint(265);
         },
         14, GS_RivalRace::kTypeId},
        {"the nitro bubble and the pointing hand on the nitro button, read back from the window", 14,
         [this] {
             AwaitBubble(0);
             AwaitPointer();
             ExpectHandAt("free_ride.swf", "mc_nitro.pointer", kMiddleRight);
         },
         14, GS_RivalRace::kTypeId},
        {"a tap on the boost button where the hand points: the lesson ends", 14,
         [this] {
             // Off the button's middle, where the hand's marker lies over it.
             Box button;
             ASSERT_TRUE(LayoutBox("free_ride.swf", "mc_nitro.btn_boost", button));
             Tap("boost14", button.left + (button.right - button.left) / 4.0,
                 button.top + (button.bottom - button.top) / 4.0);
         },
         15, GS_RivalRace::kTypeId},
        {"the third race's finish and the results' bubble, tapped: the garage's loading", 15,
         [this] {
             Race()->OnRaceFinished();
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Results::kTypeId); }, 60));
             AwaitBubble(3);
             Touch("results15", kAnyX, kAnyY);
         },
         16, GS_GarageMode::kTypeId},
        {"the garage with only its home button: another button does nothing, home goes to the town", 16,
         [this] {
             AwaitPointer();
             TapClip("upgrade16", "garage.swf", "unlocked_buttons.btn_upgrade");
             Frames(10);
             ASSERT_EQ(Step(), 16);
             ASSERT_TRUE(OnTop(GS_GarageMode::kTypeId));
             TapClip("home16", "garage.swf", "home_container.btn_home");
             ASSERT_TRUE(FramesUntil([] { return Step() == 18; }, 30)) << "the home tap is not taken";
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_LoadingSystem::kTypeId) || OnTop(GS_Dialog::kTypeId); }, 60));
         },
         35, GS_Dialog::kTypeId},
        {"the town's first dialog, tapped through", 35, [this] { TapThroughDialog("dialog4"); }, 35,
         GS_TownTycoon::kTypeId},
        {"the town's camera pans to the first slot", 35,
         [this] {
             ASSERT_TRUE(FramesUntil([] { return Step() == 36; }, 300)) << "the camera stays";
             EXPECT_EQ(SubStep(), 1);
             // The cover the garage's way home came under is gone from over
             // the town's lessons.
             EXPECT_FALSE(FlashManager::GetInstance()->IsVisible("hud.swf", "mc_clouds")) << "the clouds stay";
         },
         36, GS_TownTycoon::kTypeId},
        {"the building lesson's bubble; a tap on the large lot opens the shop", 36,
         [this] {
             AwaitBubble(3);
             TapObject("lot36", 17.5f, 25.0f);
         },
         37, GS_TycoonShop::kTypeId},
        {"the shop's first row, where the hand points, is chosen", 37,
         [this] {
             AwaitPointer();
             // The shop's panel slides in first.
             Frames(30);
             TapClip("item37", GS_TycoonShop::kMovie, "shop_dash.anim.list.item_0");
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 3; }, 60)) << "the row is not taken";
         },
         37, GS_TycoonShop::kTypeId},
        {"the buy button buys the building and the shop closes", 37,
         [this] {
             AwaitBubble(1);
             TapClip("buy37", GS_TycoonShop::kMovie, "shop_dash.anim.info.btn_buy");
         },
         38, GS_TownTycoon::kTypeId},
        {"two seconds on, the camera goes back to the new building", 38, [] {}, 39, GS_TownTycoon::kTypeId},
        {"the coins bubble: a tap on the new building collects its coins", 39,
         [this] {
             AwaitBubble(3);
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 3; }, 300)) << "the camera stays";
             TapObject("coins39", 17.5f, 25.0f);
         },
         40, GS_TownTycoon::kTypeId},
        {"the collection's bubble, tapped: the road lesson, whose number is lower", 40,
         [this] {
             AwaitBubble(3);
             Frames(5);
             Touch("step40", kAnyX, kAnyY);
         },
         19, GS_TownTycoon::kTypeId},
        {"the road lesson's bubble; a tap on the road plot opens the shop", 19,
         [this] {
             AwaitBubble(3);
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 3; }, 300)) << "the camera stays";
             TapObject("plot19", 23.0f, 18.5f);
         },
         20, GS_TycoonShop::kTypeId},
        {"the shop's first row, the loop where the hand points, is chosen", 20,
         [this] {
             AwaitPointer();
             Frames(30);
             TapClip("item20", GS_TycoonShop::kMovie, "shop_dash.anim.list.item_0");
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 3; }, 60)) << "the row is not taken";
         },
         20, GS_TycoonShop::kTypeId},
        {"the buy button buys the loop on the plot and the shop closes", 20,
         [this] {
             TapClip("buy20", GS_TycoonShop::kMovie, "shop_dash.anim.info.btn_buy");
             ASSERT_TRUE(FramesUntil([] { return Step() == 21; }, 60)) << "the buy is not taken";
             EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(std::string_view("SRD_US_ST_LOOP")), 1);
             EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(std::string_view("SLOT_US_SRD_STRAIGHT")), 0);
         },
         21, GS_TownTycoon::kTypeId},
        {"a second and a half on, the race lesson", 21, [] {}, 22, GS_TownTycoon::kTypeId},
        {"the race lesson's hand on the race button; its tap opens the race selection", 22,
         [this] {
             AwaitBubble(1);
             AwaitPointer();
             TapClip("race22", "tycoon.swf", "race_container.btn_race");
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_StartRace::kTypeId); }, 120)) << "no race selection";
             // The popup runs the lesson's next sub-step in its first frame.
             EXPECT_GE(SubStep(), 2) << "the race button is not taken";
         },
         22, GS_StartRace::kTypeId},
        {"the race selection: the hand on its start button, its cancel button locked; the start races the rival", 22,
         [this] {
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 3; }, 60)) << "the popup runs no tutorial frame";
             AwaitPointer();
             // The panel slides in first.
             Frames(30);
             TapClip("cancel22", GS_StartRace::kMovie, "mc_raceinfo.btn_cancel");
             Frames(10);
             ASSERT_TRUE(OnTop(GS_StartRace::kTypeId)) << "the locked cancel button closed the race selection";
             ExpectHandAt(GS_StartRace::kMovie, "mc_raceinfo.btn_action", kLowerLeft);
             TapClip("start22", GS_StartRace::kMovie, "mc_raceinfo.btn_action");
         },
         23, GS_RivalRace::kTypeId},
        {"the rival race on the town's circuit, from its start piece among the special roads", 23,
         [this] {
             const auto& paths = DataManager::GetInstance()->GetRacePaths();
             ASSERT_FALSE(paths.empty()) << "no race path in the town";
             TycoonObject* start = TycoonObjectManager::GetInstance()->getFirstFlaggedObject();
             ASSERT_NE(start, nullptr);
             EXPECT_EQ(start->GetTemplateName(), "TRK_START");
             EXPECT_FALSE(
                 FlashManager::GetInstance()->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip))
                 << "the start leaves the hand shown";
             Frames(30);
             Race()->OnRaceFinished();
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Results::kTypeId); }, 60));
             // The results' panel comes in before its buttons take taps.
             Frames(90);
             TapClip("continue23", GS_Results::kMovie, "mc_Results.btn_replay");
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_TownTycoon::kTypeId); }, 300)) << "the results stay";
         },
         50, GS_TownTycoon::kTypeId},
        {"the expansion lesson's bubble; a tap on the area the camera went to opens its unlock popup", 50,
         [this] {
             AwaitBubble(0);
             TapScreenMiddle("area50");
         },
         51, GS_TycoonUnlock::kTypeId},
        {"the unlock popup: its cancel button is locked, its yes button, where the hand points, buys it", 51,
         [this] {
             AwaitPointer();
             Frames(30);
             TapClip("no51", GS_TycoonUnlock::kMovie, GS_TycoonUnlock::kNoButton);
             Frames(10);
             ASSERT_TRUE(OnTop(GS_TycoonUnlock::kTypeId)) << "the locked cancel button closed the unlock popup";
             ExpectHandAt(GS_TycoonUnlock::kMovie, GS_TycoonUnlock::kYesButton, kLowerLeft);
             TapClip("yes51", GS_TycoonUnlock::kMovie, GS_TycoonUnlock::kYesButton);
             // The first expansion takes no construction time: the
             // construction lesson (52) ends in the frame it starts.
         },
         53, GS_TownTycoon::kTypeId},
        {"the finished expansion's bubble; a tap on the paving vehicle opens the progress popup", 53,
         [this] {
             AwaitBubble(3);
             TapPavingVehicle("paving53");
         },
         54, GS_ProgressPopup::kTypeId},
        {"the progress popup closed, the next bubble tapped: the route switch lesson", 54,
         [this] {
             Frames(30);
             TapClip("close54", GS_ProgressPopup::kMovie, "popup.anim.btn_close");
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_TownTycoon::kTypeId); }, 120)) << "the popup stays";
             AwaitBubble(3);
             Frames(5);
             Touch("step54", kAnyX, kAnyY);
         },
         55, GS_TownTycoon::kTypeId},
        {"once the area's reveal is over, the route switch on the junction the expansion leaves, tapped", 55,
         [this] {
             AwaitBubble(3);
             GS_TycoonMode* town = Town();
             ASSERT_NE(town, nullptr);
             ASSERT_TRUE(FramesUntil([town] { return !town->IsExpansionIncomplete(1); }, 300)) << "still revealed";
             TapObject("switch55", 38.5f, 15.5f);
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 2; }, 60)) << "the switch is not taken";
         },
         55, GS_TownTycoon::kTypeId},
        {"the hand on the race button; its tap opens the race selection, whose start races the rival", 55,
         [this] {
             AwaitBubble(1);
             AwaitPointer();
             TapClip("race55", "tycoon.swf", "race_container.btn_race");
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_StartRace::kTypeId); }, 120)) << "no race selection";
             ASSERT_TRUE(FramesUntil([] { return SubStep() >= 5; }, 60)) << "the popup runs no tutorial frame";
             AwaitPointer();
             Frames(30);
             ExpectHandAt(GS_StartRace::kMovie, "mc_raceinfo.btn_action", kLowerLeft);
             TapClip("start55", GS_StartRace::kMovie, "mc_raceinfo.btn_action");
         },
         56, GS_RivalRace::kTypeId},
        {"the race's end: its results' continue leaves the last race's step, which the town's resume ends", 56,
         [this] {
             Frames(30);
             Race()->OnRaceFinished();
             ASSERT_TRUE(FramesUntil([] { return OnTop(GS_Results::kTypeId); }, 60));
             Frames(90);
             TapClip("continue56", GS_Results::kMovie, "mc_Results.btn_replay");
         },
         61, GS_TownTycoon::kTypeId},
    };
    for (const Segment& segment : segments) {
        SCOPED_TRACE(segment.what);
        ASSERT_EQ(Step(), segment.from);
        segment.act();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(FramesUntil([&segment] { return Step() == segment.to; }, 300))
            << "the step stays " << Step() << " (sub-step " << SubStep() << ")";
        ASSERT_TRUE(FramesUntil([&segment] { return OnTop(segment.screen); }, 300))
            << "the screen on top is not " << segment.screen;
    }
}

}  // namespace tutorialrunprogramtest

#endif
