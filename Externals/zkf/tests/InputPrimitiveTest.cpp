/*
 * Drives the input value types directly, without a manager or a device: buttons, analog sticks,
 * the cursor and the touch pad. For the button and the cursor, a call to Update ends a frame, so
 * their tests check what that boundary clears and what it carries over. The touch pad tests share
 * a fixture that also collects assertion messages, because a bad index has to be reported and
 * still get a usable answer.
 */
#include "zkf/event/EventType.h"
#include "zkf/input/AnalogicStick.h"
#include "zkf/input/Cursor.h"
#include "zkf/input/SimpleButton.h"
#include "zkf/input/TouchPad.h"
#include "zktest/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Steps of a button's life: 'D' down, 'U' up, '|' a frame boundary.
void Play(zkf::SimpleButton& button, const char* steps)
{
    // The state is left as it stands after the last step, so "D|U" is judged inside its second
    // frame, before any boundary clears the release.
    for (const char* s = steps; *s; ++s) {
        if (*s == 'D')
            button.SetDown(true);
        else if (*s == 'U')
            button.SetDown(false);
        else if (*s == '|')
            button.Update();
    }
}

TEST(InputButton, FrameStateFollowsPressesAndReleases)
{
    struct Case {
        const char* steps;
        bool down;
        bool pressed;
        bool released;
        int presses;
        int releases;
    };
    // In "D|UD" the boundary clears the first press, then U and D count one release and one press.
    // WasPressed still answers false there, because the button was already down when the frame
    // began, while "DUDUD" starts up and answers true.
    const Case cases[] = {
        {"", false, false, false, 0, 0},     {"D", true, true, false, 1, 0},
        {"DU", false, true, true, 1, 1},                                       // press and release inside one frame
        {"D|", true, false, false, 0, 0},                                      // held across frames
        {"D|U", false, false, true, 0, 1},                                     // released after being held
        {"D|UD", true, false, true, 1, 1},                                     // release and press again while held
        {"DUDUD", true, true, true, 3, 2},   {"DD", true, true, false, 1, 0},  // repeated down changes nothing
        {"D|U|", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        zkf::SimpleButton button;
        Play(button, c.steps);
        EXPECT_EQ(button.IsDown(), c.down);
        EXPECT_EQ(button.IsUp(), !c.down);
        EXPECT_EQ(button.WasPressed(), c.pressed);
        EXPECT_EQ(button.WasReleased(), c.released);
        EXPECT_EQ(button.GetPressCount(), c.presses);
        EXPECT_EQ(button.GetReleaseCount(), c.releases);
    }
}

TEST(InputButton, PressCountSaturatesWithoutTouchingTheFrameStartBit)
{
    // 0x3FFF is 16383, so the count has to stop there during the 20000 presses. A counter wrapping
    // at 14 bits would end at 3616.
    zkf::SimpleButton button;
    for (int i = 0; i < 20000; ++i) {
        button.SetDown(true);
        button.SetDown(false);
    }
    EXPECT_EQ(button.GetPressCount(), 0x3FFF);
    EXPECT_FALSE(button.WasDownAtStart());
    EXPECT_TRUE(button.WasPressed());
}

TEST(InputStick, DirectionHasADeadZoneOnEachAxis)
{
    struct Case {
        float x;
        float y;
        int direction;
    };
    // Each axis is judged on its own and positive y is up. A value of 0.1 still counts as centred,
    // so (1.0, 0.1) is plain right, while -0.11 is already enough for down.
    const Case cases[] = {
        {0.5f, -0.5f, zkf::STICK_DOWN_RIGHT}, {0.05f, 0.05f, zkf::STICK_CENTERED},  {-0.2f, 0.0f, zkf::STICK_LEFT},
        {0.0f, 1.0f, zkf::STICK_UP},          {1.0f, 1.0f, zkf::STICK_UP_RIGHT},    {1.0f, 0.1f, zkf::STICK_RIGHT},
        {0.0f, -0.11f, zkf::STICK_DOWN},      {-1.0f, -1.0f, zkf::STICK_DOWN_LEFT}, {-0.5f, 0.5f, zkf::STICK_UP_LEFT},
    };
    for (const Case& c : cases) {
        zkf::AnalogicStick stick;
        stick.Set(c.x, c.y);
        EXPECT_EQ(stick.GetDirection(), c.direction) << c.x << ", " << c.y;
    }
}

TEST(InputCursor, UpdateTakesThePreviousPositionAndFrameStartFlag)
{
    zkf::Cursor cursor;
    cursor.Set(true, 10, 20);
    EXPECT_TRUE(cursor.IsInside());
    EXPECT_FALSE(cursor.WasInside());
    // Update copies the current position and inside flag into the previous ones. Set changes only
    // the current pair, which is why WasInside is still false after the first Set and (10, 20)
    // survives the second.
    cursor.Update();
    cursor.Set(false, 30, 40);
    EXPECT_FALSE(cursor.IsInside());
    EXPECT_TRUE(cursor.WasInside());
    EXPECT_EQ(cursor.GetPreviousPosition(), (zkf::InputPoint{10, 20}));
    EXPECT_EQ(cursor.GetPosition(), (zkf::InputPoint{30, 40}));
}

class InputTouchPadTest : public ::testing::Test {
protected:
    // Lists the ids in index order, so a comparison checks the order of the active touches as well
    // as which ones they are.
    std::vector<int> ActiveIds() const
    {
        std::vector<int> ids;
        for (int i = 0; i < pad.GetActiveTouchCount(); ++i)
            ids.push_back(pad.GetActiveTouch(i).GetTouchId());
        return ids;
    }

    zkf::TouchPad pad;
    zktest::AssertRecorder asserts;
};

TEST_F(InputTouchPadTest, EleventhTouchIsRefusedAndTheFirstTenKeepTheirOrder)
{
    // Ids 100 to 109 fill the ten places. The refused touch must leave no trace, so FindTouch does
    // not know it either.
    for (int id = 100; id < 110; ++id)
        ASSERT_TRUE(pad.Apply(zkf::IET_TOUCHPAD_BEGAN, id, 0, 0));
    EXPECT_FALSE(pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 110, 0, 0));
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
    EXPECT_EQ(pad.FindTouch(110), nullptr);
}

TEST_F(InputTouchPadTest, EndingAMiddleTouchMovesTheLastIntoItsPlace)
{
    pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 1, 0, 0);
    pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 2, 0, 0);
    pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 3, 0, 0);
    // Touch 3 moves from index 2 to index 1 and the count drops to 2. An index from GetActiveTouch
    // therefore may name another touch after an end; only the id stays with its touch.
    EXPECT_TRUE(pad.Apply(zkf::IET_TOUCHPAD_ENDED, 2, 5, 6));
    EXPECT_EQ(ActiveIds(), (std::vector<int>{1, 3}));

    // The ended touch keeps its points until its slot is reused, which is next.
    const zkf::Touch* ended = pad.FindTouch(2);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->GetPosition(), (zkf::InputPoint{5, 6}));
    pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 4, 0, 0);
    EXPECT_EQ(pad.FindTouch(2), nullptr);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{1, 3, 4}));
}

TEST_F(InputTouchPadTest, UnknownIdsAndTypesAreRefused)
{
    pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 1, 0, 0);
    EXPECT_FALSE(pad.Apply(zkf::IET_TOUCHPAD_MOVED, 9, 0, 0));
    EXPECT_FALSE(pad.Apply(zkf::IET_TOUCHPAD_ENDED, 9, 0, 0));
    // Id 1 is active here, so it is the event type alone that gets this call refused.
    EXPECT_FALSE(pad.Apply(zkf::IET_MOUSE_MOVED, 1, 0, 0));
    pad.Apply(zkf::IET_TOUCHPAD_ENDED, 1, 0, 0);
    EXPECT_FALSE(pad.Apply(zkf::IET_TOUCHPAD_MOVED, 1, 0, 0));  // ended, no longer active
    EXPECT_EQ(pad.GetActiveTouchCount(), 0);
}

TEST_F(InputTouchPadTest, HistoryKeepsTheLastSixtyPoints)
{
    // The start and 70 moves make 71 points. The start is kept apart as point 0 and only the last
    // sixty moves remain, 11 to 70, so point 1 is (11, -11) and the count is 61.
    pad.Apply(zkf::IET_TOUCHPAD_BEGAN, 7, -1, -2);
    for (int i = 1; i <= 70; ++i)
        pad.Apply(zkf::IET_TOUCHPAD_MOVED, 7, static_cast<int16_t>(i), static_cast<int16_t>(-i));
    const zkf::Touch& touch = pad.GetActiveTouch(0);
    EXPECT_EQ(touch.GetPointCount(), 61);
    EXPECT_EQ(touch.GetPoint(0), (zkf::InputPoint{-1, -2}));
    EXPECT_EQ(touch.GetStartPosition(), (zkf::InputPoint{-1, -2}));
    EXPECT_EQ(touch.GetPoint(1), (zkf::InputPoint{11, -11}));
    EXPECT_EQ(touch.GetPoint(60), (zkf::InputPoint{70, -70}));
    EXPECT_EQ(touch.GetPosition(), (zkf::InputPoint{70, -70}));
    EXPECT_TRUE(asserts.messages.empty());

    // A bad point index is reported and answers the start.
    EXPECT_EQ(touch.GetPoint(61), (zkf::InputPoint{-1, -2}));
    EXPECT_EQ(touch.GetPoint(-1), (zkf::InputPoint{-1, -2}));
    ASSERT_EQ(asserts.messages.size(), 2u);
    // The recorder holds the text of the failed condition, so rewording that condition in the
    // touch class breaks this check.
    EXPECT_NE(asserts.messages[0].find("index >= 0 && index < (int)mPoints.size() + 1"), std::string::npos);
}

TEST_F(InputTouchPadTest, TouchWithoutIdAndBadActiveIndexAreReported)
{
    // With no active touch, index 0 is already out of range. The call is reported and still
    // returns a reference, to a touch that has no id.
    const zkf::Touch& none = pad.GetActiveTouch(0);
    EXPECT_EQ(none.GetTouchId(), zkf::Touch::UNDEFINED_TOUCH_ID);
    ASSERT_EQ(asserts.messages.size(), 1u);
    EXPECT_NE(asserts.messages[0].find("index < mActiveTouchCount"), std::string::npos);

    // Drops the report of the bad index, so that the count below covers only the two calls on the
    // touch without an id. Its point count is 1 because the start is counted even then.
    asserts.messages.clear();
    EXPECT_EQ(none.GetPointCount(), 1);
    none.GetPosition();
    EXPECT_EQ(asserts.messages.size(), 2u);
    EXPECT_NE(asserts.messages[0].find("mTouchId != UNDEFINED_TOUCH_ID"), std::string::npos);
}

}  // namespace
