/*
 * Feeds scripted touches to a TouchTracker and checks the gestures, positions, counts and flags
 * that come out. A frame's events go in through OnTouch, Update closes the frame at a given time,
 * and the gestures are then popped in order. The trackers are made inside the tests, after the
 * fixture has set the screen size and the two thresholds. The options and the device profile live
 * in singletons, so the fixture writes the options for each test and destroys the profile
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Device/DeviceProfile.h"
#include "Game/Game.h"
#include "Game/States/TouchTracker.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "NoJoysticks.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"

namespace {

using tessel::core::vector2di;

using NoJoystickSource = gametest::NoJoysticks;

// The registry outlives a single test: when SetInt refuses the name the option is added, otherwise
// the value already there is overwritten.
void SetIntOption(const char* name, int32_t value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetInt(name, value)) {
        registry.AddInt(name, value);
    }
}

void SetFloatOption(const char* name, float value)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetFloat(name, value)) {
        registry.AddFloat(name, value);
    }
}

// In pixels. The scripts are written relative to it: from x 100, a move to 109 stays a hold and a
// move of the full 10 starts a drag.
constexpr int kThreshold = 10;

// The arguments of one OnTouch call except the time, which the frame supplies for all its touches.
struct Touch {
    int32_t phase;
    int32_t id;
    int16_t x;
    int16_t y;
};
// The events of one frame, then the tracker's update at `time`.
struct Frame {
    std::vector<Touch> touches;
    // Scripts that don't depend on time leave it at 0. A frame with a time and no touches just
    // lets time pass.
    float time = 0.0f;
};

// A 1136 x 640 game screen, the drag threshold option and a keyboard.
class TouchTrackerTest : public ::testing::Test {
protected:
    TouchTrackerTest()
    {
        mDriver->onResize(tessel::core::dimension2di(1136, 640));
        mGame.SetVideoDriver(mDriver.get());
        SetIntOption("TouchDragThr", kThreshold);
        SetFloatOption("TouchSwipeThr", 10.0f);
    }
    // One test doubles the resolution in the profile singleton; destroying it here keeps that from
    // reaching the next test.
    ~TouchTrackerTest() override { DeviceProfile::DestroyInstance(); }

    // The key stays down until the opposite event is sent, so a test that presses one has to
    // release it.
    void SetKey(int key, bool down)
    {
        zkf::KeyEvent event(down ? zkf::IET_KEY_PRESSED : zkf::IET_KEY_RELEASED);
        event.mKeyCode = key;
        mInput.GetKeyboard(0)->OnEvent(event);
    }

    // Gestures are drained only after the last frame, so the result joins those of all frames. The
    // queue is empty on return but fingers still down stay down, which lets a test call Run again
    // on the same tracker to continue a touch.
    static std::vector<int32_t> Run(TouchTracker& tracker, const std::vector<Frame>& frames)
    {
        for (const Frame& frame : frames) {
            for (const Touch& t : frame.touches) {
                tracker.OnTouch(frame.time, t.phase, t.id, t.x, t.y);
            }
            tracker.Update(frame.time);
        }
        std::vector<int32_t> types;
        while (tracker.HasGesture()) {
            types.push_back(tracker.PopGesture().type);
        }
        return types;
    }

    zkf::InputManager mInput{std::make_unique<NoJoystickSource>()};
    // Declared before the game, which is given its raw pointer: members are destroyed in reverse
    // order, so the driver outlives the game.
    boost::intrusive_ptr<tessel::video::CNullDriver> mDriver{new tessel::video::CNullDriver(nullptr)};
    Game mGame;
};

constexpr int32_t B = TouchTracker::kBegan;
constexpr int32_t M = TouchTracker::kMoved;
constexpr int32_t E = TouchTracker::kEnded;

// The expected numbers are gesture types in the order they are popped. A plain tap gives 1, 3, 2.
// With kHoldTaps the 3 is kept back: a second tap 0.1 s later yields a 4 in its place, and without
// one the 3 follows the 2.
TEST_F(TouchTrackerTest, ScriptedSequencesYieldTheirGestures)
{
    struct Case {
        const char* name;
        uint32_t options;
        std::vector<Frame> frames;
        std::vector<int32_t> types;
    };
    // In the long drag the down gives 1, the first move 5 and 6, the next move 6, and the end 6,
    // 7, 2: lifting reports a last move before the drag closes. Lifting one of two fingers gives 5
    // and 6 at once, though the remaining finger has not moved.
    const Case cases[] = {
        {"down and up in one frame", 0, {{{{B, 1, 100, 100}, {E, 1, 100, 100}}}}, {1, 3, 2}},
        {"a move just short of the threshold", 0, {{{{B, 1, 100, 100}}}, {{{M, 1, 100 + kThreshold - 1, 100}}}}, {1}},
        {"a move of exactly the threshold", 0, {{{{B, 1, 100, 100}}}, {{{M, 1, 100, 100 + kThreshold}}}}, {1, 5, 6}},
        {"a drag that goes on and ends",
         0,
         {{{{B, 1, 100, 100}}}, {{{M, 1, 130, 100}}}, {{{M, 1, 140, 100}}}, {{{E, 1, 140, 100}}}},
         {1, 5, 6, 6, 6, 7, 2}},
        {"a second finger during a hold", 0, {{{{B, 1, 100, 100}}}, {{{B, 2, 300, 300}}}}, {1, 8, 9}},
        {"lifting one of two fingers",
         0,
         {{{{B, 1, 100, 100}, {B, 2, 300, 300}}}, {{{E, 2, 300, 300}}}},
         {1, 8, 9, 5, 6}},
        {"two fingers that move and lift together",
         0,
         {{{{B, 1, 100, 100}, {B, 2, 300, 300}}}, {{{M, 1, 90, 90}}}, {{{E, 1, 90, 90}, {E, 2, 300, 300}}}},
         {1, 8, 9, 9, 9, 10, 2}},
        {"moves and ends of unknown ids", 0, {{{{M, 7, 100, 100}, {E, 7, 100, 100}}}}, {}},
        {"a held tap becomes a double tap",
         TouchTracker::kHoldTaps,
         {{{{B, 1, 100, 100}, {E, 1, 100, 100}}, 0.0f}, {{{B, 1, 100, 100}, {E, 1, 100, 100}}, 0.1f}},
         {1, 2, 1, 4, 2}},
        {"a held tap is released when no second tap comes",
         TouchTracker::kHoldTaps,
         {{{{B, 1, 100, 100}, {E, 1, 100, 100}}, 0.0f}, {{}, 0.1f}, {{}, 0.3f}},
         {1, 2, 3}},
        {"a fast horizontal drag is a swipe",
         TouchTracker::kRecogniseSwipes,
         {{{{B, 1, 100, 100}}}, {{{M, 1, 400, 110}}}, {{{E, 1, 400, 110}}}},
         {1, 5, 6, 6, 7, 11, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracker for each case, so no finger, option or held tap carries over.
        TouchTracker tracker;
        tracker.SetOptions(c.options);
        EXPECT_EQ(Run(tracker, c.frames), c.types);
    }
}

TEST_F(TouchTrackerTest, GestureRecordsCarryPositionsAndSpeed)
{
    struct Case {
        const char* name;
        float moveTime;
        float speed;
    };
    // A 30 x 40 move is 50 pixels; the step is never taken below 5 ms.
    const Case cases[] = {
        {"in the same instant", 0.0f, 50 * 0.005f},
        {"1 ms later", 0.001f, 50 * 0.005f},
        {"100 ms later", 0.1f, 50 * 0.1f},
    };
    // The first down is popped before the move, which leaves just the drag's two records in the
    // queue. A step of 0 or 1 ms counts as 5 ms, so both expect 0.25; 100 ms expects 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchTracker tracker;
        tracker.OnTouch(0.0f, B, 1, 100, 100);
        tracker.Update(0.0f);
        EXPECT_EQ(tracker.PopGesture().type, TouchGesture::kFirstDown);
        tracker.OnTouch(c.moveTime, M, 1, 130, 140);
        tracker.Update(c.moveTime);
        const TouchGesture began = tracker.PopGesture();
        EXPECT_EQ(began.type, TouchGesture::kDragBegan);
        // The drag begins where the finger went down, not where it crossed the threshold; the
        // moved record below carries the new place and the difference, (30, 40).
        EXPECT_EQ(began.position0, vector2di(100, 100));
        const TouchGesture moved = tracker.PopGesture();
        EXPECT_EQ(moved.type, TouchGesture::kDragMoved);
        EXPECT_EQ(moved.position0, vector2di(130, 140));
        EXPECT_EQ(moved.fingerCount, 1);
        EXPECT_EQ(moved.movement, vector2di(30, 40));
        EXPECT_FLOAT_EQ(moved.speed, c.speed);
        EXPECT_EQ(moved.time, c.moveTime);
    }
}

// While either key is held, one real finger counts as two. The second stands at the middle of the
// screen, 1136 / 2 = 568 and 640 / 2 = 320, and does not follow the real one.
TEST_F(TouchTrackerTest, TheSyntheticFingerStaysAtTheCentre)
{
    for (int key : {TouchTracker::kSyntheticKey1, TouchTracker::kSyntheticKey2}) {
        SCOPED_TRACE(key);
        TouchTracker tracker;
        SetKey(key, true);
        EXPECT_EQ(Run(tracker, {{{{B, 1, 100, 100}}}}), (std::vector<int32_t>{1, 8, 9}));
        EXPECT_EQ(tracker.GetTouchCount(), 2);
        EXPECT_EQ(tracker.GetTouchPositionById(TouchTracker::kSyntheticFinger), vector2di(568, 320));
        EXPECT_TRUE(tracker.IsTwoFingerGesture());
        EXPECT_EQ(Run(tracker, {{{{M, 1, 200, 150}}}}), (std::vector<int32_t>{9}));
        EXPECT_EQ(tracker.GetTouchPositionById(TouchTracker::kSyntheticFinger), vector2di(568, 320));
        // Its own events are never mirrored again.
        tracker.OnTouch(0.0f, B, TouchTracker::kSyntheticFinger, 568, 320);
        tracker.Update(0.0f);
        EXPECT_EQ(tracker.GetTouchCount(), 2);
        // Emptied so that the next Run returns only what the lift produces. Lifting the real
        // finger takes the synthetic one with it, and the count falls from 2 to 0.
        while (tracker.HasGesture()) {
            tracker.PopGesture();
        }
        EXPECT_EQ(Run(tracker, {{{{E, 1, 200, 150}}}}), (std::vector<int32_t>{9, 10, 2}));
        EXPECT_EQ(tracker.GetTouchCount(), 0);
        // The keyboard belongs to the fixture, not to the tracker: a key left down would spoil the
        // next round and the last check, where a lone finger must give a plain 1.
        SetKey(key, false);
    }
    TouchTracker tracker;
    EXPECT_EQ(Run(tracker, {{{{B, 1, 100, 100}}}}), (std::vector<int32_t>{1}));
}

// The threshold becomes 20 pixels: moves of 10 and 19 no longer start a drag, 20 does.
TEST_F(TouchTrackerTest, DoubleResolutionDoublesTheThreshold)
{
    struct Case {
        bool doubleResolution;
        int move;
        std::vector<int32_t> types;
    };
    const Case cases[] = {
        {false, kThreshold, {1, 5, 6}},
        {true, kThreshold, {1}},
        {true, 2 * kThreshold - 1, {1}},
        {true, 2 * kThreshold, {1, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.doubleResolution) + " " + std::to_string(c.move));
        DeviceProfile::GetInstance()->SetDoubleResolution(c.doubleResolution);
        TouchTracker tracker;
        // The cast is needed because braces refuse to narrow an int variable to the 16-bit field
        // of Touch.
        const int16_t x = static_cast<int16_t>(100 + c.move);
        EXPECT_EQ(Run(tracker, {{{{B, 1, 100, 100}}}, {{{M, 1, x, 100}}}}), c.types);
    }
}

TEST_F(TouchTrackerTest, QueriesAndFlags)
{
    TouchTracker tracker;
    // Queries on a tracker without touches return neutral values instead of failing; an unknown
    // id, as 6 below, likewise reads as 0.
    EXPECT_EQ(tracker.PopGesture().type, TouchGesture::kNone);
    EXPECT_EQ(tracker.GetTouchId(0), TouchTracker::kNoTouch);
    EXPECT_EQ(tracker.GetTouchPosition(0), vector2di(0, 0));
    EXPECT_EQ(tracker.GetScreenWidth(), 1136);
    EXPECT_EQ(tracker.GetScreenHeight(), 640);

    tracker.OnTouch(0.0f, B, 5, 10, 20);
    tracker.Update(0.0f);
    EXPECT_TRUE(tracker.IsJustTouched());
    EXPECT_EQ(tracker.GetFlags() & TouchTracker::kTouched, TouchTracker::kTouched);
    EXPECT_TRUE(tracker.IsTouchNew(5));
    EXPECT_EQ(tracker.GetTouchId(0), 5);
    EXPECT_EQ(tracker.GetTouchX(5), 10);
    EXPECT_EQ(tracker.GetTouchY(5), 20);
    EXPECT_EQ(tracker.GetTouchX(6), 0);

    // An update without events ends the "just touched" state, although the finger is still down.
    tracker.Update(0.0f);
    EXPECT_FALSE(tracker.IsJustTouched());
    tracker.OnTouch(0.0f, E, 5, 10, 20);
    tracker.Update(0.0f);
    EXPECT_TRUE(tracker.IsJustUntouched());
    EXPECT_EQ(tracker.GetTouchCount(), 0);
    // The last touch is still known through the list before the batch.
    EXPECT_EQ(tracker.GetTouchPosition(0), vector2di(10, 20));
    EXPECT_EQ(tracker.GetUpdateCount(), 3);

    // Reset also forgets the list before the batch, so the position that was still (10, 20) reads
    // (0, 0).
    tracker.Reset();
    EXPECT_FALSE(tracker.HasGesture());
    EXPECT_EQ(tracker.GetFlags(), 0u);
    EXPECT_EQ(tracker.GetTouchPosition(0), vector2di(0, 0));
}

TEST_F(TouchTrackerTest, AFullGestureQueueIsDropped)
{
    TouchTracker tracker;
    // Every tap adds three gestures.
    for (int i = 0; i < 85; ++i) {
        tracker.OnTouch(0.0f, B, 1, 100, 100);
        tracker.OnTouch(0.0f, E, 1, 100, 100);
        tracker.Update(0.0f);
    }
    // 85 taps of three gestures make 255, all still queued. The next tap empties the whole queue,
    // its own gestures included, rather than pushing out the oldest.
    EXPECT_EQ(tracker.GetGestureCount(), 255);
    tracker.OnTouch(0.0f, B, 1, 100, 100);
    tracker.OnTouch(0.0f, E, 1, 100, 100);
    tracker.Update(0.0f);
    EXPECT_EQ(tracker.GetGestureCount(), 0);
    EXPECT_EQ(tracker.PopGesture().type, TouchGesture::kNone);
}

}  // namespace
