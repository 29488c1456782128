/*
 * Builds the flash.events package from a constant table of class descriptions.
 * registerEventsPackage walks the rows in order and turns them into ASClass objects with their
 * base, instance factory, native constructor, constants and methods. The factories make the C++
 * objects, while the native constructors work on an existing thisObject and may fill it from the
 * call's arguments. Natives that use their receiver get it through a checked cast and leave one of
 * another type untouched.
 */
#include "swfcore/script/EventsPackage.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASFocusEvent.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/ASMouseEvent.h"
#include "swfcore/script/ASNetStatusEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASTimerEvent.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// Factory for event types whose C++ constructor needs just the player. The object is built inside
// a swf_new block, and a failed allocation gives null instead of running the constructor.
template <class T>
ASObject* make_event_object(Player* player)
{
    void* block = swf_new(sizeof(T));
    return block != nullptr ? new (block) T(player) : nullptr;
}

// ASEvent also takes a type, so the template does not fit; the type starts empty and
// construct_event sets it from argument 0.
ASObject* make_plain_event(Player* player)
{
    void* block = swf_new(sizeof(ASEvent));
    return block != nullptr ? new (block) ASEvent(player, "") : nullptr;
}

ASObject* make_dispatcher(Player* player)
{
    void* block = swf_new(sizeof(ASEventDispatcher));
    return block != nullptr ? new (block) ASEventDispatcher(player) : nullptr;
}

// Argument i as a string, "" when missing.
String string_arg(const FunctionCall& call, int32_t i)
{
    if (i >= call.nargs) {
        return String("");
    }
    String scratch;
    // toString may answer with a reference to scratch, so the text is copied out before scratch is
    // destroyed.
    return String(call.arg(i).toString(scratch));
}

bool bool_arg(const FunctionCall& call, int32_t i)
{
    return i < call.nargs && call.arg(i).toBool();
}

int32_t int_arg(const FunctionCall& call, int32_t i)
{
    return i < call.nargs ? call.arg(i).toInt() : 0;
}

// For classes that take nothing from the script arguments. It still differs from a null
// constructor, for which make_event_class creates no function object.
void construct_nothing(const FunctionCall&) {}

void construct_event(const FunctionCall& call)
{
    auto* event = as_cast<ASObject::kEventId, ASEvent>(call.thisObject);
    if (event == nullptr) {
        return;
    }
    event->setType(string_arg(call, 0));
    event->bubbles = bool_arg(call, 1);
}

// The cast comes before construct_event, so a receiver that is no mouse event is left wholly
// unchanged. The coordinates go through int, and a missing one gives 0.
void construct_mouse_event(const FunctionCall& call)
{
    auto* event = as_cast<ASMouseEvent::kMouseEventId, ASMouseEvent>(call.thisObject);
    if (event == nullptr) {
        return;
    }
    construct_event(call);
    // Argument 2, cancelable, is not modelled.
    event->localX = float(int_arg(call, 3));
    event->localY = float(int_arg(call, 4));
}

void event_stop_propagation(const FunctionCall& call)
{
    if (auto* event = as_cast<ASObject::kEventId, ASEvent>(call.thisObject)) {
        event->stopPropagation();
    }
}

void event_stop_immediate_propagation(const FunctionCall& call)
{
    if (auto* event = as_cast<ASObject::kEventId, ASEvent>(call.thisObject)) {
        event->stopImmediatePropagation();
    }
}

ASEventDispatcher* dispatcher_of(const FunctionCall& call)
{
    return as_cast<ASEventDispatcher::kDispatcherId, ASEventDispatcher>(call.thisObject);
}

// Omitted trailing arguments become false, 0 and false: a call with "click" and f passes on
// ("click", f, false, 0, false).
void dispatcher_add_event_listener(const FunctionCall& call)
{
    if (ASEventDispatcher* dispatcher = dispatcher_of(call)) {
        ASFunction* listener = call.nargs > 1 ? call.arg(1).toFunction() : nullptr;
        dispatcher->addEventListener(string_arg(call, 0), listener, bool_arg(call, 2), int_arg(call, 3),
                                     bool_arg(call, 4));
    }
}

void dispatcher_remove_event_listener(const FunctionCall& call)
{
    if (ASEventDispatcher* dispatcher = dispatcher_of(call)) {
        ASFunction* listener = call.nargs > 1 ? call.arg(1).toFunction() : nullptr;
        dispatcher->removeEventListener(string_arg(call, 0), listener, bool_arg(call, 2));
    }
}

void dispatcher_has_event_listener(const FunctionCall& call)
{
    if (ASEventDispatcher* dispatcher = dispatcher_of(call)) {
        call.result->setBool(dispatcher->hasEventListener(string_arg(call, 0)));
    }
}

// A bubbling event walks the three phases; any other reaches the receiver's
// listeners alone. Without an event the answer is false.
void dispatcher_dispatch_event(const FunctionCall& call)
{
    ASEventDispatcher* dispatcher = dispatcher_of(call);
    // An argument that is not an event comes out of the cast as null and is then treated like a
    // missing one.
    auto* event = call.nargs > 0 ? as_cast<ASObject::kEventId, ASEvent>(call.arg(0).toObject()) : nullptr;
    if (dispatcher == nullptr || event == nullptr) {
        call.result->setBool(false);
        return;
    }
    if (event->bubbles) {
        dispatcher->dispatchEventWithPhases(event);
    } else {
        dispatcher->dispatchEvent(event);
    }
    // True tells that an event was handed on, not that a listener heard it.
    call.result->setBool(true);
}

// A class constant, either text or a number. Non-null text wins: ENTER_FRAME becomes "enterFrame"
// and its 0 is ignored, while AT_TARGET has no text and becomes 2.
struct Constant {
    const char* name;
    const char* text;
    double number;
};

struct Method {
    const char* name;
    NativeFunction native;
};

// One row of the class table. An array pointer may be null when its count is 0, since the loop
// over it then does not run.
struct EventClass {
    const char* name;
    // Index of the base in this table, or -1.
    int32_t base;
    ASClass::InstanceFactory factory;
    NativeFunction constructor;
    const Constant* constants;
    int32_t constantCount;
    const Method* methods;
    int32_t methodCount;
};

constexpr Constant kPhaseConstants[] = {
    {"CAPTURING_PHASE", nullptr, 1}, {"AT_TARGET", nullptr, 2}, {"BUBBLING_PHASE", nullptr, 3}};
constexpr Constant kEventConstants[] = {
    {"ENTER_FRAME", "enterFrame", 0},
    {"ADDED", "added", 0},
    {"ADDED_TO_STAGE", "addedToStage", 0},
    {"REMOVED", "removed", 0},
    {"REMOVED_FROM_STAGE", "removedFromStage", 0},
    {"COMPLETE", "complete", 0},
    {"RESIZE", "resize", 0},
};
constexpr Constant kMouseConstants[] = {
    {"MOUSE_DOWN", "mouseDown", 0}, {"MOUSE_UP", "mouseUp", 0},     {"MOUSE_OUT", "mouseOut", 0},
    {"MOUSE_OVER", "mouseOver", 0}, {"MOUSE_MOVE", "mouseMove", 0}, {"CLICK", "click", 0},
};
constexpr Constant kKeyboardConstants[] = {{"KEY_DOWN", "keyDown", 0}, {"KEY_UP", "keyUp", 0}};
constexpr Constant kTimerConstants[] = {{"TIMER", "timer", 0}, {"TIMER_COMPLETE", "timerComplete", 0}};
constexpr Constant kNetStatusConstants[] = {{"NET_STATUS", "netStatus", 0}};
constexpr Constant kFocusConstants[] = {{"FOCUS_IN", "focusIn", 0}, {"FOCUS_OUT", "focusOut", 0}};

constexpr Method kEventMethods[] = {{"stopPropagation", event_stop_propagation},
                                    {"stopImmediatePropagation", event_stop_immediate_propagation}};
constexpr Method kDispatcherMethods[] = {
    {"addEventListener", dispatcher_add_event_listener},
    {"removeEventListener", dispatcher_remove_event_listener},
    {"hasEventListener", dispatcher_has_event_listener},
    {"dispatchEvent", dispatcher_dispatch_event},
};

// Takes the length from the array's type, so a row's count follows when entries are added; a plain
// pointer does not compile here.
template <class T, int32_t N>
constexpr int32_t count_of(const T (&)[N])
{
    return N;
}

// Order matters: a base must stand above the classes derived from it, and base numbers are
// positions in this table. MouseEvent, KeyboardEvent and FocusEvent name 1, which is Event.
// Inserting a row above Event or EventDispatcher means updating those numbers or
// kEventDispatcherRow.
constexpr EventClass kEventClasses[] = {
    {"EventPhase", -1, nullptr, nullptr, kPhaseConstants, count_of(kPhaseConstants), nullptr, 0},
    {"Event", -1, make_plain_event, construct_event, kEventConstants, count_of(kEventConstants), kEventMethods,
     count_of(kEventMethods)},
    {"MouseEvent", 1, make_event_object<ASMouseEvent>, construct_mouse_event, kMouseConstants,
     count_of(kMouseConstants), nullptr, 0},
    {"KeyboardEvent", 1, make_event_object<ASKeyboardEvent>, construct_nothing, kKeyboardConstants,
     count_of(kKeyboardConstants), nullptr, 0},
    {"TimerEvent", -1, make_event_object<ASTimerEvent>, construct_nothing, kTimerConstants, count_of(kTimerConstants),
     nullptr, 0},
    {"EventDispatcher", -1, make_dispatcher, construct_nothing, nullptr, 0, kDispatcherMethods,
     count_of(kDispatcherMethods)},
    {"NetStatusEvent", -1, make_event_object<ASNetStatusEvent>, construct_nothing, kNetStatusConstants,
     count_of(kNetStatusConstants), nullptr, 0},
    {"FocusEvent", 1, make_event_object<ASFocusEvent>, construct_nothing, kFocusConstants, count_of(kFocusConstants),
     nullptr, 0},
};

// One class of the table over its base, with its constants and methods.
ASClass* make_event_class(Player* player, const EventClass& c, ASClass* base)
{
    ASValue constructor;
    if (c.constructor != nullptr) {
        void* block = swf_new(sizeof(ASCppFunction));
        if (block != nullptr) {
            constructor.setObject(new (block) ASCppFunction(player, c.constructor, 0));
        }
    }
    void* block = swf_new(sizeof(ASClass));
    if (block == nullptr) {
        return nullptr;
    }
    ASClass* asClass = new (block) ASClass(player, base, c.name, c.factory, constructor);
    for (int32_t k = 0; k < c.constantCount; ++k) {
        const Constant& constant = c.constants[k];
        // Type names are compared and copied often: they share the
        // Player's interned text.
        ASValue value(constant.number);
        // Text replaces the number set above. Without a player there is no interned copy to share,
        // so the value gets the text directly.
        if (constant.text != nullptr && player != nullptr) {
            value.setString(*player->internString(String(constant.text)));
        } else if (constant.text != nullptr) {
            value.setString(constant.text);
        }
        asClass->setBuiltinMember(String(constant.name), value);
    }
    for (int32_t k = 0; k < c.methodCount; ++k) {
        asClass->addMethod(c.methods[k].name, c.methods[k].native);
    }
    return asClass;
}

// createEventDispatcherClass picks its row by this number, and the static_assert stops the build
// if the table shifts and row 5 no longer holds the dispatcher's methods.
constexpr int32_t kEventDispatcherRow = 5;
static_assert(kEventClasses[kEventDispatcherRow].methods == kDispatcherMethods);

}  // namespace

ASPackage* registerEventsPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.events");
    if (package == nullptr) {
        return nullptr;
    }
    // Classes made so far, by row, so that a later row can find its base; rows not yet made, or
    // failed, stay null.
    ASClass* made[count_of(kEventClasses)] = {};
    for (int32_t i = 0; i < count_of(kEventClasses); ++i) {
        const EventClass& c = kEventClasses[i];
        ASClass* asClass = make_event_class(player, c, c.base >= 0 ? made[c.base] : nullptr);
        if (asClass == nullptr) {
            continue;
        }
        package->addClass(asClass);
        made[i] = asClass;
    }
    return package;
}

// Builds the dispatcher class alone, without adding it to a package. Its row has base -1, so the
// null base matches what registerEventsPackage passes. Each successful call makes a new class.
ASClass* createEventDispatcherClass(Player* player)
{
    return make_event_class(player, kEventClasses[kEventDispatcherRow], nullptr);
}

}  // namespace swfcore
