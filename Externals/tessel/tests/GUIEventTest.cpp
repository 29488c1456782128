/*
 * Checks how a GUI event gets its type number from the event manager at run time and how it is
 * told apart from other events. Each test makes the manager before the first event, since
 * constructing an event registers the type there.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tessel/GUIEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputEvents.h"

namespace {

TEST(GUIEventTest, TheFirstRecordRegistersTheTypeOnceAndLaterOnesReuseIt)
{
    zkf::EventManager events;
    const int userTypesBefore = events.GetUserTypeCount();
    const tessel::GUIEvent first;
    EXPECT_GE(first.mType, zkf::USER_EVENT_TYPE_BASE);
    EXPECT_EQ(first.mFlags, 0);
    EXPECT_EQ(first.Caller, nullptr);
    EXPECT_EQ(first.Element, nullptr);
    EXPECT_EQ(first.EventType, -1);
    const tessel::GUIEvent second;
    EXPECT_EQ(second.mType, first.mType);
    EXPECT_EQ(events.GetUserTypeCount(), userTypesBefore + 1);

    zkf::EventTypeInfo info;
    ASSERT_TRUE(events.GetEventTypeInfo(first.mType, info));
    EXPECT_EQ(info.name, "tessel::GUIEvent");
    EXPECT_EQ(info.size, sizeof(tessel::GUIEvent));
}

TEST(GUIEventTest, OnlyTheRegisteredTypeIsAGUIEvent)
{
    zkf::EventManager events;
    const tessel::GUIEvent event;
    EXPECT_TRUE(tessel::GUIEvent::isGUIEvent(event));
    // The number just above the registered one is included, so a check by range instead of
    // equality would fail here.
    const int others[] = {zkf::IET_MOUSE_BTN_DOWN, zkf::IET_KEY_PRESSED, zkf::IET_TOUCHPAD_ENDED, 0, event.mType + 1};
    for (const int type : others) {
        EXPECT_FALSE(tessel::GUIEvent::isGUIEvent(zkf::CoreEvent(type))) << type;
    }
}

}  // namespace
