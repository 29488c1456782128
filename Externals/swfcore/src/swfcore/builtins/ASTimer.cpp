/*
 * Runs script timers from the root movie's advance list, in two forms that share one class. A
 * Timer made by script counts its firings and dispatches `timer` and `timerComplete` events in AS3
 * players; an interval made by createInterval calls a stored function with stored arguments.
 * advance adds up elapsed seconds and fires whichever form applies once the delay is reached. A
 * timer ticks only while it is both running and on the list, which registerWithRoot and unregister
 * control. The garbage collection hooks keep its script values marked and let an unreachable timer
 * leave the list.
 */
#include "swfcore/builtins/ASTimer.h"

#include <strings.h>

#include <cmath>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/IntervalTimerFactory.h"
#include "swfcore/script/Player.h"

namespace swfcore {

// A named namespace: unity builds put other class files beside this one.
namespace astimer_natives {

enum class TimerProperty { kNone, kDelay, kRepeatCount, kCurrentCount, kRunning };

// Letter case is ignored, so `repeatcount` finds kRepeatCount. kNone sends the caller on to the
// dispatcher's members.
TimerProperty timer_property(const String& name)
{
    const char* text = name.c_str();
    if (strcasecmp(text, "delay") == 0) {
        return TimerProperty::kDelay;
    }
    if (strcasecmp(text, "repeatCount") == 0) {
        return TimerProperty::kRepeatCount;
    }
    if (strcasecmp(text, "currentCount") == 0) {
        return TimerProperty::kCurrentCount;
    }
    if (strcasecmp(text, "running") == 0) {
        return TimerProperty::kRunning;
    }
    return TimerProperty::kNone;
}

ASTimer* timer_of(const FunctionCall& call)
{
    return as_cast<ASTimer::kTimerId, ASTimer>(call.thisObject);
}

void timer_start(const FunctionCall& call)
{
    if (ASTimer* timer = timer_of(call)) {
        timer->start();
    }
}

void timer_stop(const FunctionCall& call)
{
    if (ASTimer* timer = timer_of(call)) {
        timer->stop();
    }
}

void timer_reset(const FunctionCall& call)
{
    if (ASTimer* timer = timer_of(call)) {
        timer->reset();
    }
}

// Timer(delay, repeatCount): a missing delay gives 0 rather than NaN, a
// missing repeat count 0 (without end).
void timer_construct(const FunctionCall& call)
{
    ASTimer* timer = timer_of(call);
    if (timer == nullptr) {
        return;
    }
    timer->setDelay(call.nargs > 0 ? call.arg(0).toNumber() : 0.0);
    timer->setRepeatCount(call.nargs >= 2 ? call.arg(1).toInt() : 0);
}

// Only builds and registers the object; delay and repeat count arrive later through
// timer_construct.
ASObject* make_timer(Player* player)
{
    return ASTimer::create(player);
}

// Lets interval code create and clear timers without knowing ASTimer. clear() only takes the timer
// off the advance list and ignores objects that are not timers.
class TimerIntervals : public IntervalTimerFactory {
public:
    ASObject* create(Player* player, const ASValue& thisValue, const ASValue& function, double milliseconds,
                     const Array<ASValue>& arguments) override
    {
        return ASTimer::createInterval(player, thisValue, function, milliseconds, arguments);
    }
    void clear(ASObject* timer) override
    {
        if (ASTimer* found = as_cast<ASTimer::kTimerId, ASTimer>(timer)) {
            found->unregister();
        }
    }
};

TimerIntervals sTimerIntervals;

}  // namespace astimer_natives

ASTimer::ASTimer(Player* player) : ASEventDispatcher(player)
{
    // advance() tells an interval from a plain Timer by whether mCallback is a function, so a
    // plain one starts with a null object here.
    mTarget.setObject(nullptr);
    mCallback.setObject(nullptr);
}

ASTimer* ASTimer::create(Player* player)
{
    void* block = swf_new(sizeof(ASTimer));
    if (block == nullptr) {
        return nullptr;
    }
    auto* timer = new (block) ASTimer(player);
    timer->registerWithRoot();
    return timer;
}

ASTimer* ASTimer::createInterval(Player* player, const ASValue& target, const ASValue& callback, double milliseconds,
                                 const Array<ASValue>& arguments)
{
    void* block = swf_new(sizeof(ASTimer));
    if (block == nullptr) {
        return nullptr;
    }
    auto* timer = new (block) ASTimer(player);
    timer->mTarget = target;
    timer->mCallback = callback;
    timer->setDelay(milliseconds);
    timer->mArguments = arguments;
    // An interval runs from creation, with no start() call, so it is registered only after all its
    // fields are set.
    timer->mRunning = true;
    timer->registerWithRoot();
    return timer;
}

ASTimer* ASTimer::createInterval(Player* player, const ASValue& target, const ASValue& callback, double milliseconds,
                                 const FunctionCall& call, int32_t firstExtra)
{
    Array<ASValue> arguments;
    // `firstExtra` is the index of the first argument to hand on: for a call (f, 100, a, b) with
    // 2, the callback gets a and b. A negative index counts as 0, and one past the end gives no
    // arguments.
    for (int32_t i = firstExtra < 0 ? 0 : firstExtra; i < call.nargs; ++i) {
        arguments.push_back(call.arg(i));
    }
    return createInterval(player, target, callback, milliseconds, arguments);
}

RootMovie* ASTimer::rootMovie() const
{
    Player* player = getPlayer();
    return player != nullptr ? player->getRootMovie() : nullptr;
}

void ASTimer::registerWithRoot()
{
    if (RootMovie* root = rootMovie()) {
        root->getAdvanceList().add(this);
    }
}

void ASTimer::unregister()
{
    if (RootMovie* root = rootMovie()) {
        root->getAdvanceList().remove(this);
    }
}

void ASTimer::reset()
{
    mElapsed = 0.0f;
    mCurrentCount = 0;
    mRunning = false;
    // A timer that finished its repeats has left the list, so it must be registered again to be
    // usable; removing it first avoids a second entry if it was still there.
    unregister();
    registerWithRoot();
}

int32_t ASTimer::getDelay() const
{
    // Drops the fraction, then clamps, because converting an out-of-range double to int32_t is
    // undefined: 33.9 reads as 33 and 3e9 as 2147483647.
    const double whole = std::trunc(mDelayMs);
    if (whole >= 2147483647.0) {
        return INT32_MAX;
    }
    return whole <= -2147483648.0 ? INT32_MIN : int32_t(whole);
}

void ASTimer::setDelay(double milliseconds)
{
    // NaN and infinities become 0. The milliseconds are kept for script to read and the seconds
    // for advance(): 250 gives an mDelay of 0.25. With a delay of 0 a running timer fires on each
    // advance.
    mDelayMs = std::isfinite(milliseconds) ? milliseconds : 0.0;
    mDelay = float(mDelayMs / 1000.0);
}

bool ASTimer::getMember(const String& name, ASValue& result)
{
    switch (astimer_natives::timer_property(name)) {
    case astimer_natives::TimerProperty::kDelay:
        result.setNumber(getDelay());
        return true;
    case astimer_natives::TimerProperty::kRepeatCount:
        result.setNumber(mRepeatCount);
        return true;
    case astimer_natives::TimerProperty::kCurrentCount:
        result.setNumber(mCurrentCount);
        return true;
    case astimer_natives::TimerProperty::kRunning:
        result.setBool(mRunning);
        return true;
    case astimer_natives::TimerProperty::kNone:
        break;
    }
    return ASEventDispatcher::getMember(name, result);
}

bool ASTimer::setMember(const String& name, const ASValue& value)
{
    switch (astimer_natives::timer_property(name)) {
    case astimer_natives::TimerProperty::kDelay:
        // The elapsed time is kept, so a shorter delay can fire at once: with 0.8 seconds gone,
        // setting 500 fires on the next advance.
        setDelay(value.toNumber());
        return true;
    case astimer_natives::TimerProperty::kRepeatCount:
        mRepeatCount = value.toInt();
        return true;
    // currentCount and running also end up here: assigning them leaves the timer's own fields
    // alone, and getMember still reads those.
    default:
        return ASEventDispatcher::setMember(name, value);
    }
}

void ASTimer::pushReferents(Player& player)
{
    ASEventDispatcher::pushReferents(player);
    // Script may hold no other reference to an interval's target, callback or arguments, so the
    // timer marks them itself.
    for (const ASValue* value : {&mTarget, &mCallback}) {
        if (ASObject* object = value->toObject()) {
            player.pushMarked(object);
        }
    }
    for (const ASValue& argument : mArguments) {
        if (ASObject* object = argument.toObject()) {
            player.pushMarked(object);
        }
    }
}

void ASTimer::clearRefs(int32_t mark)
{
    ASEventDispatcher::clearRefs(mark);
    // Values whose object was not reached in this cycle are emptied so that none outlives its
    // object. A cleared callback is no longer a function, so advance() stops calling it.
    const auto clear = [mark](ASValue& value) {
        ASObject* object = value.toObject();
        if (object != nullptr && object->getMark() < mark) {
            value.setUndefined();
        }
    };
    clear(mTarget);
    clear(mCallback);
    for (ASValue& argument : mArguments) {
        clear(argument);
    }
}

// Decides whether a place on the root's list is reason enough to keep the timer. A false answer
// has already taken it off the list.
bool ASTimer::acceptsRootMark()
{
    Player* player = getPlayer();
    // Only the heap list holds the timer: no script can reach it again.
    if (player == nullptr || !player->isAS3() || getRefCount() > 1) {
        return true;
    }
    // Listeners still wait for these events even if script dropped the timer itself, whether or
    // not it is running now.
    if (hasEventListener(String("timer")) || hasEventListener(String("timerComplete"))) {
        return true;
    }
    // A running interval keeps calling back though its caller kept only
    // its id.
    if (mRunning && mCallback.isFunction()) {
        return true;
    }
    unregister();
    return false;
}

// Only a character can be gone; an interval on any other object, or on none, keeps firing. A dead
// clip placed by the timeline is gone even under a parent, a dead script-made one only once it has
// no parent.
bool ASTimer::targetIsGone() const
{
    auto* character = as_cast<ASObject::kCharacterId, Character>(mTarget.toObject());
    if (character == nullptr || character->isAlive()) {
        return false;
    }
    // A script-made object keeps ticking while it hangs under a parent.
    return character->isPlacedByTimeline() || character->getParent() == nullptr;
}

// Needs a player, which advance() has checked. The event object is reused between dispatches, so
// listeners should not count on its contents later.
void ASTimer::dispatchTimerEvent(const char* type)
{
    Player* player = getPlayer();
    ASEvent* event = player->getClassRegistry().getReusableEvent(ClassRegistry::kTimerEvent, type);
    if (event == nullptr) {
        return;
    }
    const StrongRef<ASEvent> keep(event);
    dispatchEvent(event);
}

void ASTimer::advance(float seconds)
{
    if (!mRunning) {
        return;
    }
    mElapsed += seconds;
    if (mElapsed < mDelay) {
        return;
    }
    // Checked only when the timer is due, so one whose target died stays listed until its delay
    // runs out.
    if (targetIsGone()) {
        unregister();
        return;
    }
    // Starts again from zero instead of subtracting the delay, so there is at most one firing per
    // advance: a delay of 0.1 and a step of 0.35 fire once and the extra 0.25 is dropped.
    mElapsed = 0.0f;
    const StrongRef<ASObject> keep(this);
    Player* player = getPlayer();
    if (player != nullptr && player->isAS3()) {
        ++mCurrentCount;
        dispatchTimerEvent("timer");
        // With a repeat count of 3, the third `timer` event is followed by `timerComplete` and the
        // timer leaves the list; 0 never completes. The count is read after the event, so a
        // listener that called reset() has set it to 0 and completion is skipped.
        if (mRepeatCount > 0 && mCurrentCount >= mRepeatCount) {
            dispatchTimerEvent("timerComplete");
            unregister();
        }
    }
    if (!mCallback.isFunction()) {
        return;
    }
    // Copies: the callback may clear or reset the timer.
    const ASValue callback = mCallback;
    const ASValue target = mTarget;
    ASEnvironment env(player, 0);
    const int32_t count = mArguments.size();
    // Pushed last to first so that the first argument ends on top, at the index given to
    // call_method. For (a, b), b lands at 0 and a at 1, and stackSize() - 1 is 1.
    for (int32_t i = count - 1; i >= 0; --i) {
        env.push(mArguments[i]);
    }
    ASValue result;
    call_method(result, callback, &env, target, count, env.stackSize() - 1, "timer");
    env.cutStack(env.stackSize() - count);
}

ASPackage* registerTimerClass(Player* player, ASPackage* package)
{
    if (package == nullptr) {
        return nullptr;
    }
    ASPackage* events = player->getClassRegistry().findPackage(String("flash.events"), false);
    // flash.events must be registered before this runs for Timer to get EventDispatcher as its
    // base; otherwise a null base is passed on.
    ASClass* base = events != nullptr ? events->findClass(String("EventDispatcher"), false) : nullptr;
    if (ASClass* timerClass =
            package->addNativeClass(base, "Timer", astimer_natives::make_timer, astimer_natives::timer_construct)) {
        timerClass->addMethod("start", astimer_natives::timer_start);
        timerClass->addMethod("stop", astimer_natives::timer_stop);
        timerClass->addMethod("reset", astimer_natives::timer_reset);
    }
    return package;
}

IntervalTimerFactory& get_timer_interval_factory()
{
    return astimer_natives::sTimerIntervals;
}

}  // namespace swfcore
