/*
 * Checks the event manager: registering event types, sending and posting events, the order of
 * receivers, and changes to the receiver list during a dispatch. SendEvent calls the receivers at
 * once, highest priority first, and answers whether one of them consumed the event. PostEvent
 * copies the event into a queue that DispatchEvents later empties through the same receivers. Most
 * receivers here write their names into the fixture's trace, so order is checked by comparing
 * lists, and refused calls are recognised by the text of the assertion they report.
 */
#include "zkf/core/Assert.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using AssertCapture = zktest::AssertRecorder;

// A receiver that logs its name into a shared trace and runs an optional
// action.
class TraceReceiver : public zkf::EventReceiver {
public:
    // The trace is kept by reference and must outlive the receiver. The consume flag is simply
    // what OnEvent answers each time.
    TraceReceiver(std::string name, std::vector<std::string>& trace, bool consume = false)
        : mName(std::move(name)), mTrace(trace), mConsume(consume)
    {
    }

    bool OnEvent(const zkf::CoreEvent& event) override
    {
        // The name is logged before the action runs, so a receiver that removes itself in its
        // action still appears in the trace.
        mTrace.push_back(mName);
        lastType = event.mType;
        lastFlags = event.mFlags;
        ++count;
        if (action)
            action(event);
        return mConsume;
    }

    std::function<void(const zkf::CoreEvent&)> action;
    int count = 0;
    // An event's type is an unsigned 16-bit number, so -1 can only mean that no event has arrived.
    int lastType = -1;
    int lastFlags = -1;

private:
    std::string mName;
    std::vector<std::string>& mTrace;
    bool mConsume;
};

// Has a payload of its own, so its registered size is that of the derived type and not of
// CoreEvent.
struct UserEvent : zkf::CoreEvent {
    int32_t mValue = 0;
};

class EventManagerTest : public ::testing::Test {
protected:
    // Declared before the manager, so it exists while the manager's constructor registers the
    // framework types and is destroyed after it.
    AssertCapture asserts;
    zkf::EventManager manager;
    std::vector<std::string> trace;
};

TEST_F(EventManagerTest, FrameworkTypesAreRegisteredInTableOrder)
{
    struct Case {
        int type;
        const char* name;
        size_t size;
        int index;
    };
    // The index counts registrations and does not follow the type numbers: NOTIFICATION, type 300,
    // comes fourth, before the input types. From 200 on the index is the type minus 196, so 217
    // has index 21 and the framework fills 0 to 21.
    const Case cases[] = {
        {zkf::AET_ORIENTATION, "zkf::AET_ORIENTATION#100", 8, 0},
        {zkf::AET_SYSTEM, "zkf::AET_SYSTEM#101", 8, 1},
        {zkf::AET_DISPLAY, "zkf::AET_DISPLAY#102", 72, 2},
        {zkf::NOTIFICATION, "zkf::NOTIFICATION#300", 124, 3},
        {zkf::IET_MOUSE_BTN_DOWN, "zkf::IET_MOUSE_BTN_DOWN#200", sizeof(zkf::MouseEvent), 4},
        {zkf::IET_KEY_RELEASED, "zkf::IET_KEY_RELEASED#205", sizeof(zkf::KeyEvent), 9},
        {zkf::IET_GAMEPAD_CONNECTION, "zkf::IET_GAMEPAD_CONNECTION#206", sizeof(zkf::InputEvent), 10},
        {zkf::IET_GAMEPAD_CURSOR_OUT, "zkf::IET_GAMEPAD_CURSOR_OUT#211", sizeof(zkf::GamepadCursorEvent), 15},
        {zkf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED, "zkf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED#214",
         sizeof(zkf::GamepadSensorEvent), 18},
        {zkf::IET_TOUCHPAD_ENDED, "zkf::IET_TOUCHPAD_ENDED#217", sizeof(zkf::TouchEvent), 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zkf::EventTypeInfo info;
        ASSERT_TRUE(manager.GetEventTypeInfo(c.type, info));
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.size, c.size);
        EXPECT_LT(info.size, zkf::CoreEvent::MAX_SIZE);
        EXPECT_EQ(info.index, c.index);
    }
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(EventManagerTest, DefaultSerializerCoversInputAndApplicationTypes)
{
    // One serializer object serves the whole list below, so the same pointer is expected for each
    // type in it.
    zkf::EventSerializer* serializer = manager.GetSerializer(zkf::AET_ORIENTATION);
    ASSERT_NE(serializer, nullptr);
    for (int type : {101, 200, 201, 202, 203, 204, 205, 212, 213, 214, 215, 216, 217})
        EXPECT_EQ(manager.GetSerializer(type), serializer) << type;
    // These have no serializer: most are registered types that the default one does not cover,
    // while 999 is not registered at all.
    for (int type : {102, 300, 206, 207, 208, 209, 210, 211, 999})
        EXPECT_EQ(manager.GetSerializer(type), nullptr) << type;

    // A serializer for an unknown type is reported and not stored, so the lookup afterwards still
    // answers null.
    manager.AddSerializer({555}, serializer);
    EXPECT_TRUE(asserts.Saw("!\"Can not add a serializer for an unregistred event.\""));
    EXPECT_EQ(manager.GetSerializer(555), nullptr);
}

TEST_F(EventManagerTest, HigherPriorityFirstTiesInRegistrationOrder)
{
    TraceReceiver a("A", trace), b("B", trace), c("C", trace);
    manager.AddEventReceiver(&a, 200);
    manager.AddEventReceiver(&b, 300);
    manager.AddEventReceiver(&c, 200);

    // No receiver consumes the event, so the answer is false even though all three were called.
    EXPECT_FALSE(manager.SendEvent(zkf::SystemEvent()));
    EXPECT_EQ(trace, (std::vector<std::string>{"B", "A", "C"}));

    // Adding again keeps one entry and moves it behind its equals.
    trace.clear();
    manager.AddEventReceiver(&a, 200);
    EXPECT_EQ(manager.GetReceiverCount(), 3);
    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(trace, (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(EventManagerTest, ConsumingStopsDispatchAndDisabledReceiversAreSkipped)
{
    TraceReceiver high("high", trace), consumer("consumer", trace, true), low("low", trace);
    manager.AddEventReceiver(&high, 3);
    manager.AddEventReceiver(&consumer, 2);
    manager.AddEventReceiver(&low, 1);

    // The consumer answers true, which becomes the result of SendEvent and keeps the event from
    // the lower priority.
    EXPECT_TRUE(manager.SendEvent(zkf::SystemEvent()));
    EXPECT_EQ(trace, (std::vector<std::string>{"high", "consumer"}));

    trace.clear();
    // A disabled receiver stays in the list but is passed over, so it can no longer stop the event
    // either.
    consumer.SetEnabled(false);
    EXPECT_FALSE(manager.SendEvent(zkf::SystemEvent()));
    EXPECT_EQ(trace, (std::vector<std::string>{"high", "low"}));
}

TEST_F(EventManagerTest, TypeListFiltersAndEmptyListAcceptsAll)
{
    TraceReceiver keys("keys", trace), all("all", trace);
    manager.AddEventReceiver(&keys, 10, {zkf::IET_KEY_PRESSED});
    manager.AddEventReceiver(&all, 5);

    // The released key passes the filter of the second receiver only, the pressed key reaches both
    // in priority order, and the system event again only the second, giving four entries.
    manager.SendEvent(zkf::KeyEvent(zkf::IET_KEY_RELEASED));
    manager.SendEvent(zkf::KeyEvent(zkf::IET_KEY_PRESSED));
    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(trace, (std::vector<std::string>{"all", "keys", "all", "all"}));
    EXPECT_EQ(keys.lastType, zkf::IET_KEY_PRESSED);
}

TEST_F(EventManagerTest, PostedEventsWaitForDispatchAndCarryThePostedFlag)
{
    TraceReceiver receiver("r", trace);
    manager.AddEventReceiver(&receiver, 1);

    zkf::SystemEvent event;
    // Posting adds its flag to those already set: external is 1 and posted is 2, so the receiver
    // sees 3.
    event.mFlags = zkf::EVENT_FLAG_EXTERNAL;
    EXPECT_TRUE(manager.PostEvent(event));
    EXPECT_EQ(receiver.count, 0);
    EXPECT_EQ(manager.GetQueuedEventCount(), 1u);

    manager.DispatchEvents();
    EXPECT_EQ(receiver.count, 1);
    EXPECT_EQ(receiver.lastFlags, zkf::EVENT_FLAG_EXTERNAL | zkf::EVENT_FLAG_POSTED);
    EXPECT_EQ(manager.GetQueuedEventCount(), 0u);

    // Sent events are not posted.
    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(receiver.lastFlags, 0);
}

TEST_F(EventManagerTest, EventPostedByAReceiverIsDispatchedInTheSameCall)
{
    TraceReceiver receiver("r", trace);
    // The type check ends the chain. DispatchEvents goes on until the queue is empty, so a
    // receiver that posted again for each event would keep it running.
    receiver.action = [this](const zkf::CoreEvent& event) {
        if (event.mType == zkf::AET_SYSTEM)
            manager.PostEvent(zkf::DisplayEvent());
    };
    manager.AddEventReceiver(&receiver, 1);

    manager.PostEvent(zkf::SystemEvent());
    manager.DispatchEvents();
    EXPECT_EQ(receiver.count, 2);
    EXPECT_EQ(receiver.lastType, zkf::AET_DISPLAY);
}

TEST_F(EventManagerTest, QueueKeepsOrderWhileItGrows)
{
    std::vector<int> seen;
    struct Recorder : zkf::EventReceiver {
        // A local class cannot use the variables of the function around it, so the list is reached
        // through a pointer that is set below.
        std::vector<int>* seen;
        bool OnEvent(const zkf::CoreEvent& event) override
        {
            // The cast holds because this test posts nothing but orientation events.
            seen->push_back(static_cast<const zkf::OrientationEvent&>(event).mOrientation);
            return false;
        }
    } receiver;
    receiver.seen = &seen;
    manager.AddEventReceiver(&receiver, 1);

    // Out-of-range orientations pass unchanged and keep the handler out.
    zkf::OrientationEvent event;
    for (int i = 0; i < 1000; ++i) {
        // The same object is changed and posted each time, which works only because the queue
        // keeps its own copy.
        event.mOrientation = 10 + i;
        manager.PostEvent(event);
        if (i == 30)
            manager.DispatchEvents();
    }
    // The dispatch inside the loop took the first 31 events, and this one takes the other 969. The
    // order has to hold across both.
    manager.DispatchEvents();
    // A fatal check, since the loop below indexes all 1000 entries.
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(seen[i], 10 + i);
}

TEST_F(EventManagerTest, OrientationIsAppliedAndARefusalDropsTheEvent)
{
    // Stands in for the platform: supported is a bit mask, and an orientation whose bit is not in
    // it is refused. The asked list shows which values reached the handler.
    struct Handler {
        int supported = 4;
        std::vector<int> asked;
        static bool Apply(int orientation, void* user)
        {
            auto* self = static_cast<Handler*>(user);
            self->asked.push_back(orientation);
            return (orientation & self->supported) != 0;
        }
    } handler;
    manager.SetOrientationHandler(&Handler::Apply, &handler);
    TraceReceiver receiver("r", trace);
    manager.AddEventReceiver(&receiver, 1);

    zkf::OrientationEvent event;
    // The event has an orientation number, while the handler is asked with its bit: 2 becomes 1 <<
    // 2 = 4.
    event.mOrientation = 2;
    manager.SendEvent(event);
    EXPECT_EQ(handler.asked, std::vector<int>{4});
    EXPECT_EQ(receiver.count, 1);

    // 4 & 1 is 0, so the handler refuses. The event is then dropped before any receiver sees it,
    // and the count stays at 1.
    handler.supported = 1;
    manager.SendEvent(event);
    EXPECT_EQ(handler.asked, (std::vector<int>{4, 4}));
    EXPECT_EQ(receiver.count, 1);

    // 3 becomes 1 << 3 = 8, which the new mask accepts, so the event goes through again.
    event.mOrientation = 3;
    handler.supported = 8;
    manager.SendEvent(event);
    EXPECT_EQ(handler.asked.back(), 8);
    EXPECT_EQ(receiver.count, 2);
}

TEST_F(EventManagerTest, UserTypesStartAt1000AndRegisterOncePerVariable)
{
    // A variable at -1 counts as not yet registered and receives the new id. The names are given
    // against the alphabet so that name order and id order differ below.
    int first = -1;
    int second = -1;
    EXPECT_EQ(manager.RegisterUserEventType<UserEvent>(first, "game::Second"), 1000);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(manager.RegisterUserEventType<UserEvent>(second, "game::First"), 1001);

    // Same variable: same id, and the name is not checked again.
    EXPECT_EQ(manager.RegisterUserEventType<UserEvent>(first, "game::Second"), 1000);
    EXPECT_TRUE(asserts.messages.empty());

    zkf::EventTypeInfo info;
    ASSERT_TRUE(manager.GetEventTypeInfo(1001, info));
    EXPECT_EQ(info.name, "game::First");
    EXPECT_EQ(info.size, sizeof(UserEvent));
    // The framework uses indexes 0 to 21 and "game::Second" took 22, which leaves 23 for this
    // type.
    EXPECT_EQ(info.index, 23);

    EXPECT_EQ(manager.GetUserTypeCount(), 2);
    using Types = std::vector<std::pair<std::string, int>>;
    // The list is sorted by name, so the later id comes first.
    EXPECT_EQ(manager.GetUserTypes(), (Types{{"game::First", 1001}, {"game::Second", 1000}}));

    // A user type reaches receivers filtered on it.
    TraceReceiver receiver("r", trace);
    manager.AddEventReceiver(&receiver, 1, {second});
    UserEvent event;
    // The id is an int but the event stores 16 bits. The ids handed out end at 65535, so the cast
    // loses nothing.
    event.mType = static_cast<uint16_t>(second);
    manager.SendEvent(event);
    event.mType = static_cast<uint16_t>(first);
    manager.SendEvent(event);
    EXPECT_EQ(receiver.count, 1);

    // A new variable with a name already in use is a real second registration, and that is
    // reported.
    int again = -1;
    manager.RegisterUserEventType<UserEvent>(again, "game::First");
    EXPECT_TRUE(asserts.Saw("mEventTypes.find(eventName) == mEventTypes.end()"));
}

TEST_F(EventManagerTest, UserTypesStopAtTheLastSixteenBitId)
{
    // Hides the fixture's recorder of the same name, so the clearing and the check below refer to
    // this one.
    AssertCapture asserts;
    // User types travel in a 16-bit field: once 65535 is given out, further
    // registrations are refused instead of wrapping onto framework types.
    int last = -1;
    // 65536 - 1000 = 64536 rounds give out the ids 1000 to 65535. Each round needs a new variable
    // and a new name, because a variable that already has an id would just get it back.
    for (int i = 0; i < 0x10000 - 1000; ++i) {
        int fresh = -1;
        last = manager.RegisterUserEventType(fresh, ("user" + std::to_string(i)).c_str(), 8);
    }
    EXPECT_EQ(last, 0xFFFF);
    // Cleared so that the report looked for below can only come from the next registration.
    asserts.messages.clear();
    int beyond = -1;
    EXPECT_EQ(manager.RegisterUserEventType(beyond, "beyond", 8), -1);
    // The variable keeps its -1 on refusal, so it is not mistaken for a registered one later.
    EXPECT_EQ(beyond, -1);
    EXPECT_TRUE(asserts.Saw("user event types exhausted"));
}

TEST_F(EventManagerTest, BadRegistrationsAreReportedAndRefused)
{
    struct Case {
        int type;
        size_t size;
        const char* report;
    };
    // Each row breaks one rule only: the size must be strictly below the maximum, types from 1000
    // on are kept for user events, negative types are not accepted, and a type can be registered
    // once.
    const Case cases[] = {
        {500, zkf::CoreEvent::MAX_SIZE, "size < CoreEvent::MAX_SIZE"},
        {1000, 8, "type >= 0 && type < USER_EVENT_TYPE_BASE"},
        {-1, 8, "type >= 0 && type < USER_EVENT_TYPE_BASE"},
        {zkf::AET_SYSTEM, 20, "mEventInfos.find(type) == mEventInfos.end()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        asserts.messages.clear();
        manager.RegisterEventType(c.type, c.size, "test");
        EXPECT_TRUE(asserts.Saw(c.report));
    }
    zkf::EventTypeInfo info;
    EXPECT_FALSE(manager.GetEventTypeInfo(500, info));
    EXPECT_FALSE(manager.GetEventTypeInfo(1000, info));
    ASSERT_TRUE(manager.GetEventTypeInfo(zkf::AET_SYSTEM, info));
    // The refused second registration asked for 20 bytes, and the first one's 8 still stand.
    EXPECT_EQ(info.size, 8u);

    int user = -1;
    // User types obey the size limit too, and the variable is left at -1.
    EXPECT_EQ(manager.RegisterUserEventType(user, "big", 200), -1);
    EXPECT_EQ(user, -1);

    // A valid one still gets the next index.
    manager.RegisterEventType(500, 16, nullptr);
    // With a null name the type is listed under the CoreEvent name and its number. Its index is
    // 22, directly after the framework's, so the refused attempts used up none.
    ASSERT_TRUE(manager.GetEventTypeInfo(500, info));
    EXPECT_EQ(info.name, "zkf::CoreEvent#500");
    EXPECT_EQ(info.index, 22);
}

TEST_F(EventManagerTest, UnregisteredTypesAreReportedAndDropped)
{
    TraceReceiver receiver("r", trace);
    manager.AddEventReceiver(&receiver, 1);
    zkf::CoreEvent event(777);

    // An unknown type is stopped when it is posted, not when it is dispatched, so the queue stays
    // empty. SendEvent makes its own check with a different report.
    EXPECT_FALSE(manager.PostEvent(event));
    EXPECT_TRUE(asserts.Saw("it != mEventInfos.end()"));
    EXPECT_EQ(manager.GetQueuedEventCount(), 0u);

    EXPECT_FALSE(manager.SendEvent(event));
    EXPECT_TRUE(asserts.Saw("mEventInfos.find(event.mType) != mEventInfos.end()"));
    manager.DispatchEvents();
    EXPECT_EQ(receiver.count, 0);
}

TEST_F(EventManagerTest, RemovingIsSafeInsideOnEventAndTakesEffectAtOnce)
{
    TraceReceiver first("first", trace), second("second", trace), third("third", trace);
    manager.AddEventReceiver(&first, 3);
    manager.AddEventReceiver(&second, 2);
    manager.AddEventReceiver(&third, 1);

    // The first removes itself and the one after it.
    first.action = [&](const zkf::CoreEvent&) {
        manager.RemoveEventReceiver(&first);
        manager.RemoveEventReceiver(&second);
    };
    // The second receiver was removed before its turn and is not called, while the third still is,
    // so the running dispatch copes with losing both the current entry and the next one.
    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(manager.GetReceiverCount(), 1);

    // Removing an unknown receiver is ignored.
    manager.RemoveEventReceiver(&second);
    EXPECT_EQ(manager.GetReceiverCount(), 1);
}

TEST_F(EventManagerTest, ReceiverAddedInsideOnEventJoinsFromTheNextDispatch)
{
    TraceReceiver adder("adder", trace), late("late", trace);
    // Priority 1 places the new receiver behind the one now running, where the same dispatch would
    // still reach it. It is nevertheless left out until the next event.
    adder.action = [&](const zkf::CoreEvent&) { manager.AddEventReceiver(&late, 1); };
    manager.AddEventReceiver(&adder, 2);

    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(trace, std::vector<std::string>{"adder"});
    trace.clear();
    // Without this the second event would add the receiver once more while it is being dispatched.
    adder.action = nullptr;
    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(trace, (std::vector<std::string>{"adder", "late"}));
}

TEST_F(EventManagerTest, RemovedAndReaddedReceiverIsNotCalledByTheRunningDispatch)
{
    TraceReceiver first("first", trace), second("second", trace);
    manager.AddEventReceiver(&first, 2);
    manager.AddEventReceiver(&second, 1);
    // Adding again makes a new registration under the same pointer. The running dispatch has to
    // tell it from the removed one, so the receiver is skipped although it is back in the list.
    first.action = [&](const zkf::CoreEvent&) {
        manager.RemoveEventReceiver(&second);
        manager.AddEventReceiver(&second, 1);
    };
    manager.SendEvent(zkf::SystemEvent());
    EXPECT_EQ(trace, std::vector<std::string>{"first"});
    EXPECT_EQ(manager.GetReceiverCount(), 2);
}

TEST_F(EventManagerTest, RecordersAreSteppedBeforeTheQueue)
{
    // A recorder joins the manager it is constructed with, and DispatchEvents calls its Update.
    // The trace pointer is null at first and has to be set before the first dispatch.
    struct StepRecorder : zkf::EventRecorder {
        using zkf::EventRecorder::EventRecorder;
        std::vector<std::string>* trace = nullptr;
        void Update() override { trace->push_back("step"); }
    };
    TraceReceiver receiver("event", trace);
    manager.AddEventReceiver(&receiver, 1);
    {
        StepRecorder recorder(manager);
        recorder.trace = &trace;
        manager.PostEvent(zkf::SystemEvent());
        manager.DispatchEvents();
        EXPECT_EQ(trace, (std::vector<std::string>{"step", "event"}));
    }
    trace.clear();
    // The recorder went out of scope and left the manager, and the queue is empty, so this
    // dispatch must not add anything to the trace.
    manager.DispatchEvents();
    EXPECT_TRUE(trace.empty());
}

TEST_F(EventManagerTest, InstanceIsRegisteredOnce)
{
    EXPECT_EQ(zkf::EventManager::GetInstance(), &manager);
    {
        // A second manager is reported and does not take over the instance. Its destruction at the
        // end of the scope must not clear the first one's entry either.
        zkf::EventManager second;
        EXPECT_TRUE(asserts.Saw("sThis == 0"));
        EXPECT_EQ(zkf::EventManager::GetInstance(), &manager);
    }
    EXPECT_EQ(zkf::EventManager::GetInstance(), &manager);
}

TEST(EventTypeNames, ShortNamesAndFlags)
{
    struct Case {
        int type;
        const char* name;
    };
    // Names are given by range, without a manager: 1000 and above is a user event, and 300 and 999
    // both read as a notification whether registered or not. Numbers just past a framework group,
    // such as 103 and 218, are unknown.
    const Case types[] = {
        {100, "AET_ORIENTATION"},
        {101, "AET_SYSTEM"},
        {102, "AET_DISPLAY"},
        {200, "IET_MOUSE_BTN_DOWN"},
        {204, "IET_KEY_PRESSED"},
        {206, "IET_GAMEPAD_CONNECTION"},
        {213, "IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED"},
        {217, "IET_TOUCHPAD_ENDED"},
        {1000, "UserEvent"},
        {65535, "UserEvent"},
        {300, "Notification"},
        {999, "Notification"},
        {150, "Unknown"},
        {103, "Unknown"},
        {218, "Unknown"},
        {0, "Unknown"},
        {-5, "Unknown"},
    };
    for (const Case& c : types)
        EXPECT_STREQ(zkf::GetEventTypeName(c.type), c.name) << c.type;

    // The same struct is used again with flags in its type field. 3 is external and posted
    // together, while a value with any other bit reads as unknown.
    const Case flags[] = {{0, "none"},    {1, "external"}, {2, "posted"}, {3, "external+posted"},
                          {4, "unknown"}, {-1, "unknown"}};
    for (const Case& c : flags)
        EXPECT_STREQ(zkf::GetEventFlagsName(c.type), c.name) << c.type;
}

}  // namespace
