// The builder's frame on the null driver: the order of the update's steps
// and its early ends, the requests other states leave in the data manager,
// the tutorial holding the input, the tilt-shift blur amount and the audio
// listener.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "GameOptions/GameOptions.h"
#include "GameTestDevice.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CSceneManager.h"

namespace tycoonmodeframetest {

using namespace tycoonbuilderfixture;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

// Catches trace lines starting with `prefix`, without it and the line break.
class TraceCatcher {
public:
    explicit TraceCatcher(std::string prefix) : m_prefix(std::move(prefix))
    {
        ZKLegacy::Api::SetTraceSink(&Catch, this);
    }
    ~TraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    TraceCatcher(const TraceCatcher&) = delete;
    TraceCatcher& operator=(const TraceCatcher&) = delete;

    std::vector<std::string> lines;

private:
    static void Catch(const char* line, void* user)
    {
        auto* self = static_cast<TraceCatcher*>(user);
        std::string text = line;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (text.rfind(self->m_prefix, 0) == 0) {
            self->lines.push_back(text.substr(self->m_prefix.size()));
        }
    }
    std::string m_prefix;
};

// Sets float options for one test and gives the earlier values back, so
// that the tests after it see the options as they were.
class ScopedFloatOptions {
public:
    ScopedFloatOptions() = default;
    ~ScopedFloatOptions()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            cartestoptions::SetFloat(it->first.c_str(), it->second);
        }
    }
    ScopedFloatOptions(const ScopedFloatOptions&) = delete;
    ScopedFloatOptions& operator=(const ScopedFloatOptions&) = delete;

    void Set(const char* name, float value)
    {
        m_saved.emplace_back(name, GameOptions::GetFloat(name));
        cartestoptions::SetFloat(name, value);
    }

private:
    std::vector<std::pair<std::string, float>> m_saved;
};

class TownProbe : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_ExpansionFlashLevel;
};

class TycoonModeFrameTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        DataManager::SetWallClock(&FixedClock);
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        ClearStack();
        m_game.SetSceneManager(nullptr);
        TrackNPCFleet::DestroyInstance();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    // The builder pushed over a plain screen, created and resumed.
    static TownProbe* PushTown() { return PushOverPlainState<TownProbe>(); }
    static TycoonObject* Put(const vector3df& grid)
    {
        return TycoonObjectManager::GetInstance()->AddObject(std::make_unique<TycoonObject>("BDG_A", grid, 0u));
    }

    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

const std::vector<std::string> kWorldSteps = {"base",       "bubbles",     "objects", "scene",
                                              "camera",     "flash",       "replace", "collect markers",
                                              "expansions", "track guide", "markers"};

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A frame's steps as they run, and the two ends that skip steps: an exit
// request keeps the world and the fleet going, a request that ends the
// requests leaves touch, listener, keys and fleet out.
TEST_F(TycoonModeFrameTest, TheUpdateRunsItsStepsInOrderAndEndsEarlyWhereItShould)
{
    struct Row {
        const char* name;
        bool exit;
        bool garage;
        bool debugMenu;
        std::vector<std::string> steps;
    };
    const std::vector<Row> rows = {
        {"a plain frame", false, false, false,
         Join(kWorldSteps, {"hand-off", "hud", "requests", "touch", "listener", "developer keys", "fleet"})},
        {"the debug menu open", false, false, true,
         Join(kWorldSteps, {"hand-off", "hud", "requests", "debug menu touch", "listener", "developer keys", "fleet"})},
        {"a garage request", false, true, false, Join(kWorldSteps, {"hand-off", "hud", "requests"})},
        {"exit requested", true, false, false, Join(kWorldSteps, {"fleet"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TownProbe* town = PushTown();
        Data()->m_GoToGarageRequest = row.garage;
        Data()->m_DebugMenuOpen = row.debugMenu;
        Data()->m_BubbleList.resize(2);
        TraceCatcher steps("TycoonMode.Update ");
        if (row.exit) {
            // The base update stays quiet once the state asked to exit, so
            // the frame is called straight.
            town->RequestExit();
            town->Update(16);
        } else {
            Stack()->Update(16);
        }
        EXPECT_EQ(steps.lines, row.steps);
        EXPECT_TRUE(Data()->m_BubbleList.empty());
        Data()->m_DebugMenuOpen = false;
        ClearStack();
    }
}

// Both a collect and a sell request in one frame: both are consumed, and
// the selection ends on the sold object.
TEST_F(TycoonModeFrameTest, ACollectAndASellRequestEndOnTheSoldObject)
{
    TownProbe* town = PushTown();
    TycoonObject* collected = Put(vector3df(10.0f, 0.0f, 10.0f));
    TycoonObject* sold = Put(vector3df(14.0f, 0.0f, 10.0f));
    Data()->m_CollectRequestObject = collected;
    Data()->m_SellRequestObject = sold;
    EXPECT_TRUE(town->ProcessRequests(16.0f));
    EXPECT_EQ(Data()->m_CollectRequestObject, nullptr);
    EXPECT_EQ(Data()->m_SellRequestObject, nullptr);
    EXPECT_EQ(town->GetSelectedObject(), sold);
}

// A garage request answers false at once: the requests after it wait, and
// the whole stack gives way to the garage's loading.
TEST_F(TycoonModeFrameTest, AGarageRequestStopsTheRequestsThatFollowAndLoadsTheGarage)
{
    TownProbe* town = PushTown();
    TycoonObject* object = Put(vector3df(10.0f, 0.0f, 10.0f));
    Data()->m_GoToGarageRequest = true;
    Data()->m_CollectRequestObject = object;
    Data()->m_SellRequestObject = object;
    Data()->m_FocusExpansionRequest = true;
    Data()->m_FocusFreeSlotRequest = true;
    EXPECT_FALSE(town->ProcessRequests(16.0f));
    EXPECT_FALSE(Data()->m_GoToGarageRequest);
    EXPECT_EQ(Data()->m_CollectRequestObject, object);
    EXPECT_EQ(Data()->m_SellRequestObject, object);
    EXPECT_TRUE(Data()->m_FocusExpansionRequest);
    EXPECT_TRUE(Data()->m_FocusFreeSlotRequest);
    EXPECT_EQ(town->GetSelectedObject(), nullptr);
    ASSERT_EQ(Stack()->GetStateIndex(), 0);
    ZKLegacy::System::gxGameState* top = Stack()->GetCurrentState();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->IsType(GS_LoadingSystem::kTypeId));
    Data()->m_CollectRequestObject = nullptr;
    Data()->m_SellRequestObject = nullptr;
}

// At tutorial step 20 a finger held down taps nothing.
TEST_F(TycoonModeFrameTest, AFingerHeldAtStep20TapsNothing)
{
    TownProbe* town = PushTown();
    TutorialManager::GetInstance()->SetStep(20);
    town->OnTouchBegan(0, 300, 200);
    TraceCatcher taps("TycoonMode.TutorialTap");
    town->ProcessRequests(16.0f);
    town->ProcessRequests(16.0f);
    EXPECT_TRUE(taps.lines.empty());
}

// The blur follows the zoom between the two options' ends:
// 0.5 x (1 - 0.2) + 0.5 x (1 - 0.9) = 0.45; it never leaves 0..1.
TEST_F(TycoonModeFrameTest, TheTiltShiftBlurFollowsTheZoomBetweenTheTwoOptions)
{
    struct Row {
        float zoomIn;
        float zoomOut;
        float zoom;
        const char* blur;
    };
    const Row rows[] = {
        {0.2f, 0.9f, 0.5f, "0.450"},   {0.2f, 0.9f, 1.0f, "0.800"}, {0.2f, 0.9f, 0.0f, "0.100"},
        {-1.0f, -1.0f, 0.5f, "1.000"}, {1.5f, 1.5f, 0.5f, "0.000"},
    };
    TownProbe* town = PushTown();
    const bool variable = GameOptions::GetBool("TY_TSFX_Variable");
    cartestoptions::SetBool("TY_TSFX_Variable", false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zoom);
        ScopedFloatOptions options;
        options.Set("TY_TSFX_ZoomIn", row.zoomIn);
        options.Set("TY_TSFX_ZoomOut", row.zoomOut);
        town->GetCamera().setZoom(row.zoom);
        ASSERT_EQ(town->GetCamera().getZoom(), row.zoom);
        TraceCatcher pass("TycoonMode.TiltShift ");
        town->DrawSceneTiltShift();
        ASSERT_EQ(pass.lines.size(), 1u);
        EXPECT_EQ(pass.lines[0], std::string(row.blur) + " 0");
    }
    cartestoptions::SetBool("TY_TSFX_Variable", variable);
}

// Every frame the listener stands at the camera, looks from it to its look
// point and is upright along y.
TEST_F(TycoonModeFrameTest, TheListenerLooksFromTheCameraToItsLookPointUprightAlongY)
{
    // A camera that stands above and behind what it looks at.
    const char* const tuning[] = {"TY_Town_cam_near_distance", "TY_Town_cam_far_distance", "TY_Town_cam_near_height",
                                  "TY_Town_cam_far_height"};
    const float values[] = {400.0f, 900.0f, 300.0f, 1200.0f};
    ScopedFloatOptions options;
    for (size_t i = 0; i < std::size(tuning); ++i) {
        options.Set(tuning[i], values[i]);
    }
    TownProbe* town = PushTown();
    TraceCatcher listener("TycoonMode.Listener ");
    Stack()->Update(16);
    ASSERT_EQ(listener.lines.size(), 1u);
    TycoonCamera& camera = town->GetCamera();
    const vector3df position = camera.getPosition();
    vector3df forward = camera.getLookPoint() - position;
    ASSERT_GT(forward.getLength(), 0.0f);
    forward.normalize();
    char expected[256];
    std::snprintf(expected, sizeof(expected), "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f", position.X, position.Y,
                  position.Z, forward.X, forward.Y, forward.Z, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(listener.lines[0], expected);
    EXPECT_NEAR(forward.getLength(), 1.0f, 1e-5f);
}

// The developer drawings follow the render's scene, in order: the overlay
// while it is open, the track or else the expansions drawing, the text
// panel, the pinch line. A builder that asked to exit draws none of them.
TEST_F(TycoonModeFrameTest, TheDeveloperDrawingsComeInOrderAndNotWhenExiting)
{
    struct Row {
        const char* name;
        bool menu;
        bool track;
        bool expansions;
        bool text;
        bool exit;
        std::vector<std::string> drawn;
    };
    const std::vector<Row> rows = {
        {"all on", true, true, true, true, false, {"debug menu", "track debug", "debug text", "pinch line"}},
        {"expansions without the track", false, false, true, false, false, {"expansions debug", "pinch line"}},
        {"all off", false, false, false, false, false, {"pinch line"}},
        {"all on, exit requested", true, true, true, true, true, {}},
    };
    const char* const names[] = {"TY_TSFX_Enable", "TY_TSFX_Debug", "TY_dbg_track", "TY_dbg_expansions", "TY_dbg_text"};
    std::vector<bool> saved;
    for (const char* name : names) {
        saved.push_back(GameOptions::GetBool(name));
    }
    cartestoptions::SetBool("TY_TSFX_Enable", false);
    cartestoptions::SetBool("TY_TSFX_Debug", false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TownProbe* town = PushTown();
        Data()->m_DebugMenuOpen = row.menu;
        cartestoptions::SetBool("TY_dbg_track", row.track);
        cartestoptions::SetBool("TY_dbg_expansions", row.expansions);
        cartestoptions::SetBool("TY_dbg_text", row.text);
        if (row.exit) {
            town->RequestExit();
        }
        TraceCatcher drawn("TycoonMode.Render ");
        town->Render();
        EXPECT_EQ(drawn.lines, row.drawn);
        Data()->m_DebugMenuOpen = false;
        ClearStack();
    }
    for (size_t i = 0; i < std::size(names); ++i) {
        cartestoptions::SetBool(names[i], saved[i]);
    }
}

}  // namespace tycoonmodeframetest
