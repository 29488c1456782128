/*
 * Exercises GS_StateBase through a small derived state, with a null video driver and a Game object
 * standing behind it. A fresh fixture surrounds each test, and its destructor destroys the state
 * stack and user data singletons. Most tests call Resume, Update, Pause and OnEvent directly on a
 * state, while one pushes a state through the Game and lets the stack drive it. Results are read
 * from the state, from the Game's state-change flag, from the save counter and from the driver's
 * global material parameters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/core/vector4d.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/input/InputEvents.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using ZKLegacy::System::gxStateStack;

// Tries to set the option first and adds it only when SetFloat reports failure, so callers need
// not know whether the name is already registered.
void SetFloatOption(const std::string& name, float value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat(name, value)) {
        registry.AddFloat(name, value);
    }
}

// A state that can claim a motion sensor and writes down what reaches it.
class ProbeState : public GS_StateBase {
public:
    // Overwrites the inherited flag, which lets a test take the sensor path after Create has left
    // it false.
    void SetGyroscopeAvailable(bool available) { m_gyroscopeAvailable = available; }
    void OnMouseWheel(float delta) override { wheel.push_back(delta); }
    void OnRewardArrived(int32_t value) override { rewards.push_back(value); }

    std::vector<float> wheel;
    std::vector<int32_t> rewards;
};

// Members are built in declaration order and destroyed in reverse: the string heap outlives the
// driver, and the driver outlives mGame, which was handed its raw pointer.
class GameStateBaseTest : public ::testing::Test {
protected:
    GameStateBaseTest()
    {
        mDriver->onResize(tessel::core::dimension2di(1136, 640));
        mGame.SetVideoDriver(mDriver.get());
        // The registry is a singleton that the destructor does not destroy, so all nine colour
        // channels are put back to 0 here. Otherwise values set by the colour test could carry
        // over into later tests.
        for (const char* colour : {"AmbientShadow", "AmbientColor", "FogColor"}) {
            for (const char* channel : {" R", " G", " B"}) {
                SetFloatOption(std::string(colour) + channel, 0.0f);
            }
        }
    }
    ~GameStateBaseTest() override
    {
        // The destructor body runs before the members are destroyed, so both singletons go while
        // the game, driver and heap still exist.
        gxStateStack::DestroyInstance();
        UserData::DestroyInstance();
    }

    // The counter belongs to a singleton and keeps growing within a test, so compare two readings
    // rather than expecting an absolute value.
    static int Saves() { return UserData::GetInstance()->GetSaveRequestCount(); }

    zktest::tessel::SharedStringHeapScope mHeap;
    boost::intrusive_ptr<tessel::video::CNullDriver> mDriver{new tessel::video::CNullDriver(nullptr)};
    Game mGame;
};

TEST_F(GameStateBaseTest, ThePushedStateClearsTheStateChangeFlagOnceSettled)
{
    struct Case {
        const char* name;
        bool otherStateRecorded;
        // Number of the Update call that clears the flag. With 5, updates 1 to 4 must leave it set
        // and the fifth must clear it; a state recorded earlier makes that one update longer.
        int updatesToClear;
    };
    const Case cases[] = {
        {"nothing recorded at its Resume", false, 5},
        {"another state recorded at its Resume", true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeState other;
        ProbeState state;
        if (c.otherStateRecorded) {
            other.Resume();
        }
        // No push happens in this test, so the flag is raised by hand before Resume.
        mGame.SetStateChanging(true);
        state.Resume();
        if (c.otherStateRecorded) {
            // The other state gets one update after the tested state has resumed; the loop below
            // then checks that the flag is still set.
            other.Update(16);
        }
        for (int update = 1; update < c.updatesToClear; ++update) {
            state.Update(16);
            EXPECT_TRUE(mGame.IsStateChanging()) << update;
        }
        state.Update(16);
        EXPECT_FALSE(mGame.IsStateChanging());
        state.Pause();
    }
}

TEST_F(GameStateBaseTest, APushThroughTheGameSettlesAfterFiveUpdates)
{
    auto* state = new ProbeState();
    mGame.PushState(state);
    EXPECT_TRUE(mGame.IsStateChanging());
    gxStateStack* stack = gxStateStack::GetInstance();
    // Create, Resume and FirstUpdate, then four updates: still hidden.
    for (int frame = 0; frame < 5; ++frame) {
        stack->Update(16);
        EXPECT_TRUE(mGame.IsStateChanging()) << frame;
    }
    stack->Update(16);
    EXPECT_FALSE(mGame.IsStateChanging());
    // Six stack updates have run, but the first was spent on Create, Resume and FirstUpdate. Only
    // the other five add elapsed time, giving 80.
    EXPECT_FLOAT_EQ(state->GetElapsedTime(), 5 * 16.0f);
    EXPECT_FALSE(state->IsStateBeingReleased());
}

TEST_F(GameStateBaseTest, PauseAndRequestExitSaveOnceLoadingIsComplete)
{
    struct Case {
        const char* name;
        bool loadingComplete;
        bool pause;
        bool requestExit;
        bool exitRequested;
        // Saves expected from Pause and RequestExit together. Pausing and then asking to exit
        // after loading gives 1 + 1 = 2, although the exit request itself is not recorded on a
        // paused state.
        int saves;
    };
    const Case cases[] = {
        {"pause while loading", false, true, false, false, 0},
        {"pause after loading", true, true, false, false, 1},
        {"exit while running", true, false, true, true, 1},
        {"exit while paused", true, true, true, false, 2},
        {"exit while paused and loading", false, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mGame.SetLoadingComplete(c.loadingComplete);
        ProbeState state;
        state.Resume();
        // Read after Resume, so that saves from earlier cases are left out of the difference.
        const int before = Saves();
        if (c.pause) {
            state.Pause();
            EXPECT_TRUE(state.IsPaused());
        }
        if (c.requestExit) {
            state.RequestExit();
        }
        EXPECT_EQ(state.IsExitRequested(), c.exitRequested);
        EXPECT_EQ(Saves() - before, c.saves);
        // Resume must undo both conditions, whichever of them the case set.
        state.Resume();
        EXPECT_FALSE(state.IsPaused());
        EXPECT_FALSE(state.IsExitRequested());
    }
}

TEST_F(GameStateBaseTest, AnExitRequestOrAPauseStopsTheUpdates)
{
    ProbeState state;
    state.Resume();
    state.Update(10);
    state.RequestExit();
    state.Update(10);
    // Resume drops the exit request, so the last Update is held back by the pause alone. Of the
    // three updates of 10, only the first counts.
    state.Resume();
    state.Pause();
    state.Update(10);
    EXPECT_FLOAT_EQ(state.GetElapsedTime(), 10.0f);
}

TEST_F(GameStateBaseTest, GyroscopeReadingsHaveADeadZone)
{
    struct Case {
        const char* name;
        bool available;
        float x, y, z;
        // Indexed by axis in x, y, z order. Magnitudes below 0.023 read 0, while exactly 0.023
        // passes through unchanged with its sign, so 0.0229 gives 0 and -0.023 stays.
        float expected[3];
    };
    const Case cases[] = {
        {"small magnitudes read 0", true, 0.02f, -0.5f, 0.0229f, {0.0f, -0.5f, 0.0f}},
        {"at the dead zone", true, -0.023f, 0.023f, 1.0f, {-0.023f, 0.023f, 1.0f}},
        {"no sensor", false, 0.5f, 0.5f, 0.5f, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeState state;
        // There is no motion sensor on this platform.
        state.Create();
        EXPECT_FALSE(state.IsGyroscopeAvailable());
        // Set after Create, once the check above has confirmed the flag is false. In the case
        // without a sensor, readings of 0.5 must still come back as 0.
        state.SetGyroscopeAvailable(c.available);
        zkf::GamepadSensorEvent event(zkf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED);
        event.mX = c.x;
        event.mY = c.y;
        event.mZ = c.z;
        EXPECT_FALSE(state.OnEvent(event));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(state.GetGyroscope(axis), c.expected[axis]) << axis;
        }
    }
}

TEST_F(GameStateBaseTest, EventsReachTheStateWhilePaused)
{
    ProbeState state;
    state.Resume();
    state.Pause();
    struct Step {
        int type;
        int32_t id;
        int16_t x, y;
        // Touches held once the tracker has processed this step: two begin, a move leaves the
        // count at 2, and one end brings it down to 1.
        int touches;
    };
    const Step steps[] = {
        {zkf::IET_TOUCHPAD_BEGAN, 4, 100, 50, 1},
        {zkf::IET_TOUCHPAD_BEGAN, 5, 300, 60, 2},
        {zkf::IET_TOUCHPAD_MOVED, 4, 110, 50, 2},
        {zkf::IET_TOUCHPAD_ENDED, 5, 300, 60, 1},
    };
    TouchTracker& tracker = state.GetTouchTracker();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type);
        zkf::TouchEvent event(step.type);
        event.mTouchId = step.id;
        event.mX = step.x;
        event.mY = step.y;
        // OnEvent returns false even for events the state takes in.
        EXPECT_FALSE(state.OnEvent(event));
        // The paused state's own update leaves the events queued.
        const int before = tracker.GetTouchCount();
        state.Update(16);
        EXPECT_EQ(tracker.GetTouchCount(), before);
        // Queued events take effect only here, in the tracker's own update.
        tracker.Update(static_cast<float>(GS_StateBase::GetTime()));
        EXPECT_EQ(tracker.GetTouchCount(), step.touches);
    }
    // Touch 4 began at x 100 and moved to 110; the end of touch 5 must not disturb it.
    EXPECT_EQ(tracker.GetTouchX(4), 110);

    zkf::MouseEvent wheel(zkf::IET_MOUSE_WHEEL);
    wheel.mWheelDelta = -2.5f;
    EXPECT_FALSE(state.OnEvent(wheel));
    EXPECT_EQ(state.wheel, (std::vector<float>{-2.5f}));
    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    EXPECT_FALSE(state.OnEvent(key));
}

TEST_F(GameStateBaseTest, EveryUpdatePushesTheTweakableColours)
{
    struct Global {
        const char* name;
        const char* option;
    };
    // Pairs each material parameter with its option prefix. The spellings differ, so one cannot be
    // derived from the other.
    const Global globals[] = {
        {"Ambient_Shadow", "AmbientShadow"},
        {"Ambient_Color", "AmbientColor"},
        {"fogColor", "FogColor"},
    };
    tessel::video::CGlobalMaterialParameterManager* manager = mDriver->getGlobalMaterialParameterManager();
    float base = 0.1f;
    for (const Global& global : globals) {
        // Registers the parameter on the driver's manager first, so that the update has somewhere
        // to write and the lookup below can find it.
        manager->addParameter(global.name, tessel::video::ESPS_CONSTANT, tessel::video::ESPT_FLOAT4, 1);
        SetFloatOption(std::string(global.option) + " R", base);
        SetFloatOption(std::string(global.option) + " G", base + 0.01f);
        SetFloatOption(std::string(global.option) + " B", base + 0.02f);
        base += 0.1f;
    }
    ProbeState state;
    state.Resume();
    state.Update(16);
    // Repeats the same float additions as the setup loop, so both sides round alike. The second
    // colour, for example, is expected as about (0.2, 0.21, 0.22, 0).
    base = 0.1f;
    for (const Global& global : globals) {
        SCOPED_TRACE(global.name);
        tessel::core::vector4df value;
        // An assertion rather than an expectation, because value means nothing if the lookup
        // fails.
        ASSERT_TRUE(manager->getParameter(manager->getParameterID(global.name), 0, value));
        EXPECT_EQ(value, tessel::core::vector4df(base, base + 0.01f, base + 0.02f, 0.0f));
        base += 0.1f;
    }
}

TEST_F(GameStateBaseTest, TypeResumeMessageAndRelease)
{
    ProbeState state;
    EXPECT_TRUE(state.IsType(GS_BASE));
    EXPECT_FALSE(state.IsType(GS_WORLDMAP));
    EXPECT_EQ(state.TakeResumeMessage(), 0);
    state.SetResumeMessage(7);
    // Taking the message also resets it, so the second call returns 0, the same as when none was
    // set.
    EXPECT_EQ(state.TakeResumeMessage(), 7);
    EXPECT_EQ(state.TakeResumeMessage(), 0);
    EXPECT_GE(state.GetTimeInState(), 0.0f);

    state.GetFlyingTexts().Add(tessel::core::vector3df(0, 0, 0), L"10", 2);
    EXPECT_EQ(state.Create(), 1);
    // Release raises the flag and empties the flying texts, including the label added above; a
    // later Create lowers the flag again, so the same object can be reused.
    state.Release();
    EXPECT_TRUE(state.IsStateBeingReleased());
    EXPECT_EQ(state.GetFlyingTexts().GetLabelCount(), 0);
    state.Create();
    EXPECT_FALSE(state.IsStateBeingReleased());
}

}  // namespace
