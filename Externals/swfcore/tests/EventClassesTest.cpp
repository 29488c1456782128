/*
 * These tests drive the event classes the way scripts do: classes are looked up in the Player's
 * registry, objects are built through their script constructors, and members are read back as
 * text. Small helpers at the top do the lookup, construction, method call and member read, and the
 * tests reach into native fields only for state they must set or check directly. Every test
 * declares its ScopedLibrary before its Player, so the Player is destroyed first. Where reference
 * counts or object lifetime matter, the strong references are dropped before collectAll runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/ASModel3DEvent.h"
#include "swfcore/script/ASMouseEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Model3DAnimator.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASClass;
using swfcore::ASEvent;
using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;
using swftest::ScopedLibrary;

// The result can be null; construct and the class table test for that, while other callers use
// names the table has already covered.
ASClass* event_class(Player& player, const char* name)
{
    return player.getClassRegistry().lookupClass(String("flash.events"), String(name), true);
}

// `new <name>(args)` as a script does it: the native object, then the
// class's constructor with it as this.
StrongRef<ASObject> construct(Player& player, const char* name, const std::vector<ASValue>& args)
{
    StrongRef<ASObject> object(player.getClassRegistry().createInstance(String("flash.events"), String(name)));
    ASClass* asClass = event_class(player, name);
    // Returns without running a constructor: either null, or an object whose class was not found.
    // Callers therefore assert on the result before they read from it.
    if (!object || asClass == nullptr) {
        return object;
    }
    swfcore::ASEnvironment env(&player, 8);
    // Pushing last to first leaves the first argument on top, which is the index stackSize() - 1
    // passed below. For ("go", true), true goes in at 0 and "go" at 1, so the call starts at index
    // 1 and works downward.
    for (size_t i = args.size(); i > 0; --i) {
        env.push(args[i - 1]);
    }
    ASValue result;
    swfcore::call_method(result, ASValue(static_cast<ASObject*>(asClass->getConstructor())), &env,
                         ASValue(object.get()), int32_t(args.size()), env.stackSize() - 1, name);
    return object;
}

// Unlike construct, this passes the arguments as a plain array in script order, so nothing is
// pushed on the environment's stack.
ASValue call(Player& player, ASObject* object, const char* method, const std::vector<ASValue>& args)
{
    swfcore::ASEnvironment env(&player, 8);
    ASValue result;
    swfcore::call_method_by_name(result, &env, object, method, args.data(), int32_t(args.size()));
    return result;
}

std::string read(ASObject* object, const char* member)
{
    ASValue value;
    object->getMemberByName(String(member), value);
    String scratch;
    // The text may live in scratch, so it is copied into the returned std::string before scratch
    // is destroyed.
    return value.toString(scratch).c_str();
}

TEST(EventClasses, ClassesBasesAndConstants)
{
    ScopedLibrary library;
    Player player;
    struct Case {
        const char* className;
        // Null means that the class must have no base.
        const char* base;
        // Null skips the constant check, as for EventDispatcher.
        const char* constant;
        // Compared as text, so a numeric constant such as a phase is written "1" here.
        const char* value;
    } const cases[] = {
        {"EventPhase", nullptr, "CAPTURING_PHASE", "1"},
        {"EventPhase", nullptr, "BUBBLING_PHASE", "3"},
        {"Event", nullptr, "ADDED_TO_STAGE", "addedToStage"},
        {"Event", nullptr, "ENTER_FRAME", "enterFrame"},
        {"MouseEvent", "Event", "CLICK", "click"},
        {"KeyboardEvent", "Event", "KEY_UP", "keyUp"},
        {"TimerEvent", nullptr, "TIMER_COMPLETE", "timerComplete"},
        {"EventDispatcher", nullptr, nullptr, nullptr},
        {"NetStatusEvent", nullptr, "NET_STATUS", "netStatus"},
        {"FocusEvent", "Event", "FOCUS_OUT", "focusOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ASClass* asClass = event_class(player, c.className);
        // Stops the test, because the following lines dereference the class.
        ASSERT_NE(asClass, nullptr);
        // A missing base on either side becomes an empty string, so one comparison covers classes
        // with and without a base.
        EXPECT_STREQ(asClass->getBase() != nullptr ? asClass->getBase()->getName().c_str() : "",
                     c.base != nullptr ? c.base : "");
        if (c.constant != nullptr) {
            EXPECT_EQ(read(asClass, c.constant), c.value);
        }
    }
    // Type constants share the Player's interned text.
    ASValue click;
    event_class(player, "MouseEvent")->getMemberByName(String("CLICK"), click);
    EXPECT_EQ(click.tag(), ASValue::kSharedString);
    // Compares addresses, not text: a separate string that also says "click" would fail.
    EXPECT_EQ(&click.getStringRef(), player.internString(String("click")));
    // The constants are not enumerable.
    swfcore::Array<ASValue> names;
    event_class(player, "Event")->enumerate(names);
    for (const ASValue& name : names) {
        String scratch;
        EXPECT_STRNE(name.toString(scratch).c_str(), "ADDED");
    }
}

TEST(EventClasses, ConstructorsAndProperties)
{
    ScopedLibrary library;
    Player player;
    struct Case {
        const char* name;
        const char* className;
        // Given in script order. For a MouseEvent the fourth and fifth values come back as localX
        // and localY: 12.9 reads as 12, and -3.7 as -3, where rounding down would give -4.
        std::vector<ASValue> args;
        const char* member;
        const char* value;
    } const cases[] = {
        {"an Event takes its type", "Event", {ASValue("go"), ASValue(true)}, "type", "go"},
        {"a new event is in the target phase", "Event", {ASValue("go")}, "eventPhase", "2"},
        {"a KeyboardEvent keeps the empty type", "KeyboardEvent", {ASValue("keyDown")}, "type", ""},
        {"mouse coordinates read as integers",
         "MouseEvent",
         {ASValue("click"), ASValue(true), ASValue(false), ASValue(12.9), ASValue(-3.7)},
         "localX",
         "12"},
        {"negative ones truncate toward zero",
         "MouseEvent",
         {ASValue("click"), ASValue(true), ASValue(false), ASValue(12.9), ASValue(-3.7)},
         "localY",
         "-3"},
        {"no target before a dispatch", "Event", {ASValue("go")}, "target", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, so no case sees state left by another.
        StrongRef<ASObject> event = construct(player, c.className, c.args);
        ASSERT_TRUE(event);
        EXPECT_EQ(read(event.get(), c.member), c.value);
    }

    // Constructed with a type alone, a MouseEvent does not bubble.
    StrongRef<ASObject> mouse = construct(player, "MouseEvent", {ASValue("click")});
    EXPECT_FALSE(static_cast<ASEvent*>(mouse.get())->bubbles);

    // Modifier keys read as numbers.
    StrongRef<ASObject> key = construct(player, "KeyboardEvent", {});
    // Set on the native field, so the read below tests only how the property is presented to
    // scripts.
    static_cast<swfcore::ASKeyboardEvent*>(key.get())->shiftKey = true;
    ASValue shift;
    key->getMemberByName(String("shiftKey"), shift);
    // The tag has to be checked as well, since a Boolean true would also convert to the number 1.
    EXPECT_NE(shift.tag(), ASValue::kBoolean);
    EXPECT_EQ(shift.toNumber(), 1);
    player.collectAll();
}

// Kept at namespace scope because count_call is a plain function with nowhere else to keep state.
// A test has to zero it before counting.
int sScriptListenerCalls = 0;

void count_call(const swfcore::FunctionCall&)
{
    ++sScriptListenerCalls;
}

TEST(EventClasses, DispatcherMethodsFromScripts)
{
    ScopedLibrary library;
    Player player;
    {
        // The enclosing block releases the dispatcher, listener and event before collectAll runs
        // after it.
        StrongRef<ASObject> dispatcher = construct(player, "EventDispatcher", {});
        ASSERT_TRUE(dispatcher && dispatcher->is(57));
        auto listener = swftest::make_native(count_call);
        sScriptListenerCalls = 0;

        // A listener that is not a function is refused.
        call(player, dispatcher.get(), "addEventListener", {ASValue("go"), ASValue(3)});
        // The result of addEventListener is not looked at; the refusal shows in the table still
        // having no entry.
        EXPECT_FALSE(call(player, dispatcher.get(), "hasEventListener", {ASValue("go")}).toBool());
        // Only the type and function are given. hasEventListener does not count capture listeners,
        // so its true answer shows that the default is the non-capture table.
        call(player, dispatcher.get(), "addEventListener", {ASValue("go"), ASValue(listener.get())});
        EXPECT_TRUE(call(player, dispatcher.get(), "hasEventListener", {ASValue("go")}).toBool());

        // Without an event there is nothing to send.
        const ASValue none = call(player, dispatcher.get(), "dispatchEvent", {});
        // An undefined result would also convert to false, so the tag proves that a real Boolean
        // came back.
        EXPECT_EQ(none.tag(), ASValue::kBoolean);
        EXPECT_FALSE(none.toBool());
        EXPECT_FALSE(call(player, dispatcher.get(), "dispatchEvent", {ASValue(7)}).toBool());

        StrongRef<ASObject> event = construct(player, "Event", {ASValue("go")});
        EXPECT_TRUE(call(player, dispatcher.get(), "dispatchEvent", {ASValue(event.get())}).toBool());
        // Exactly one call since the reset, so the two refused dispatches above did not reach the
        // listener either.
        EXPECT_EQ(sScriptListenerCalls, 1);
        EXPECT_EQ(static_cast<ASEvent*>(event.get())->target.get(), dispatcher.get());

        // stopPropagation on a receiver that is no event does nothing.
        ASClass* eventClass = event_class(player, "Event");
        ASValue stop;
        // The function is fetched from the Event class and called with the dispatcher as this,
        // because a call by name would look it up on the dispatcher. No expectation follows; the
        // call only has to return.
        eventClass->findStatic(String("stopPropagation"), stop);
        swfcore::ASEnvironment env(&player, 2);
        ASValue ignored;
        swfcore::call_method(ignored, stop, &env, ASValue(dispatcher.get()), 0, 0, "stopPropagation");
        auto* typed = static_cast<ASEvent*>(event.get());
        // Set to true first so that the false seen after stopImmediatePropagation is a change made
        // by that call.
        typed->bubbles = true;
        call(player, event.get(), "stopImmediatePropagation", {});
        EXPECT_FALSE(typed->bubbles);
        EXPECT_TRUE(typed->stoppedImmediately);

        call(player, dispatcher.get(), "removeEventListener", {ASValue("go"), ASValue(listener.get())});
        EXPECT_FALSE(call(player, dispatcher.get(), "hasEventListener", {ASValue("go")}).toBool());
    }
    player.collectAll();
}

// An engine animator as far as events see it: a count and a clip.
class CountedAnimator : public swfcore::Model3DAnimator {
public:
    // Only counts; drop never deletes, which lets the tests keep animators on the stack.
    void grab() override { ++count; }
    void drop() override { --count; }
    int32_t getCurrentClipIndex() const override { return clip; }

    // Starts at 1 for the test's own hold, so an event holding the animator brings it to 2.
    int32_t count = 1;
    int32_t clip = 0;
};

TEST(EventClasses, Model3DEventsReportTheirAnimator)
{
    ScopedLibrary library;
    Player player;
    ASClass* asClass = player.getClassRegistry().lookupClass(String("zkuic.extensions"), String("Model3DEvent"), true);
    ASSERT_NE(asClass, nullptr);
    ASSERT_NE(asClass->getBase(), nullptr);
    // Both lookups must give the same class object, not just one of the same name.
    EXPECT_EQ(asClass->getBase(), event_class(player, "Event"));
    EXPECT_EQ(read(asClass, "TIMELINE_END"), "timeline_end");
    ASValue timelineEnd;
    asClass->getMemberByName(String("TIMELINE_END"), timelineEnd);
    EXPECT_EQ(timelineEnd.tag(), ASValue::kSharedString);

    // Declared after the Player and so destroyed before it. The event must let go of its animator
    // before the test ends, which the release and collection at the bottom ensure.
    CountedAnimator first;
    CountedAnimator second;
    // Differs from the first animator's 0, so a clip index read from the old animator would show.
    second.clip = 4;
    StrongRef<ASObject> object(
        player.getClassRegistry().createInstance(String("zkuic.extensions"), String("Model3DEvent")));
    auto* event = swfcore::as_cast<swfcore::ASModel3DEvent::kModel3DEventId, swfcore::ASModel3DEvent>(object.get());
    ASSERT_NE(event, nullptr);
    // The object comes from createInstance without a constructor call, so its type is set here.
    event->reset("timeline_end");
    event->animatorID = 2;
    event->animationID = 7;
    struct Case {
        const char* what;
        CountedAnimator* animator;
        const char* member;
        const char* value;
    } const cases[] = {
        {"no animator yet", nullptr, "currentClipIndex", "-1"},
        {"the model's id for the animator", &first, "animatorID", "2"},
        {"the animation it played", &first, "animationID", "7"},
        {"the first animator's clip", &first, "currentClipIndex", "0"},
        {"a new animator replaces it", &second, "currentClipIndex", "4"},
        {"other names as any event", &second, "type", "timeline_end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one event and depend on their order. The first animator is set three
        // times in a row and the second twice, so setting the same one again must not raise its
        // count.
        event->setAnimator(c.animator);
        EXPECT_EQ(read(event, c.member), c.value);
    }
    // The event holds only the animator it has.
    EXPECT_EQ(first.count, 1);
    // One for the test and one for the event, although it was set twice; the first animator is
    // back at 1 because it was replaced.
    EXPECT_EQ(second.count, 2);
    // This was the test's only strong reference. The raw event pointer must not be used from here
    // on.
    object = nullptr;
    player.collectAll();
    EXPECT_EQ(second.count, 1);
}

}  // namespace
