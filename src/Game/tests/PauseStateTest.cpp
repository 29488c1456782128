#include <gtest/gtest.h>

#include "Game/States/GS_Pause.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace pausestatetest {

using ZKLegacy::System::gxStateStack;

zkf::MouseEvent Mouse(int type, int button)
{
    zkf::MouseEvent event(type);
    event.mButton = button;
    event.mX = 10;
    event.mY = 20;
    return event;
}

zkf::TouchEvent Touch(int type, int32_t id)
{
    zkf::TouchEvent event(type);
    event.mTouchId = id;
    event.mX = 10;
    event.mY = 20;
    return event;
}

class PauseStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pause = new GS_Pause();
        Stack()->PushState(pause);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), pause);
    }
    void TearDown() override { gxStateStack::DestroyInstance(); }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }

    GS_Pause* pause = nullptr;
};

TEST_F(PauseStateTest, TheReleaseOfThePressThatOpenedItKeepsItOpen)
{
    pause->OnEvent(Mouse(zkf::IET_MOUSE_BTN_UP, 0));
    pause->OnEvent(Touch(zkf::IET_TOUCHPAD_ENDED, 1));
    // Other buttons are no tap either.
    pause->OnEvent(Mouse(zkf::IET_MOUSE_BTN_DOWN, 1));
    pause->OnEvent(Mouse(zkf::IET_MOUSE_BTN_UP, 1));
    Stack()->Update(16);
    EXPECT_FALSE(pause->IsClosing());
    EXPECT_EQ(Stack()->GetCurrentState(), pause);
}

TEST_F(PauseStateTest, TheNextTapPopsIt)
{
    struct Case {
        const char* name;
        int down;
        int up;
        bool touch;
    };
    const Case cases[] = {
        {"mouse", zkf::IET_MOUSE_BTN_DOWN, zkf::IET_MOUSE_BTN_UP, false},
        {"touch", zkf::IET_TOUCHPAD_BEGAN, zkf::IET_TOUCHPAD_ENDED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Stack()->GetCurrentState() == nullptr) {
            pause = new GS_Pause();
            Stack()->PushState(pause);
            Stack()->Update(16);
        }
        ASSERT_EQ(Stack()->GetCurrentState(), pause);
        if (c.touch) {
            pause->OnEvent(Touch(c.down, 3));
        } else {
            pause->OnEvent(Mouse(c.down, 0));
        }
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), pause);
        if (c.touch) {
            pause->OnEvent(Touch(c.up, 3));
        } else {
            pause->OnEvent(Mouse(c.up, 0));
        }
        EXPECT_TRUE(pause->IsClosing());
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), nullptr);
    }
}

// On top it hears the framework's events itself; under another state it
// does not.
TEST(PopupStandInTest, APopupHearsTheFrameworksEventsOnlyWhileOnTop)
{
    char name[] = "zkgame";
    char* argv[] = {name, nullptr};
    zkf::AppGlobals globals;
    globals.SetArguments(1, argv);
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    ASSERT_NE(events, nullptr);
    auto* below = new GS_Pause();
    gxStateStack::GetInstance()->PushState(below);
    gxStateStack::GetInstance()->Update(16);
    auto* top = new GS_Pause();
    gxStateStack::GetInstance()->PushState(top);
    gxStateStack::GetInstance()->Update(16);
    ASSERT_EQ(gxStateStack::GetInstance()->GetCurrentState(), top);
    events->SendEvent(Mouse(zkf::IET_MOUSE_BTN_DOWN, 0));
    events->SendEvent(Mouse(zkf::IET_MOUSE_BTN_UP, 0));
    EXPECT_TRUE(top->IsClosing());
    EXPECT_FALSE(below->IsClosing());
    gxStateStack::DestroyInstance();
}

}  // namespace pausestatetest
