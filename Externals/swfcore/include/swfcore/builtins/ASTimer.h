#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

class ASPackage;
class IntervalTimerFactory;
class RootMovie;
struct FunctionCall;

// flash.utils.Timer (class ids 43 and 57), and the interval behind the
// setInterval and setTimeout of both script versions. A timer owns no
// clock: its Player's root movie keeps a weak list of timers and advances
// each with the elapsed time of every update. Once its delay has passed a
// timer ticks at most once per update (the surplus is dropped): in an
// ActionScript 3 movie it counts the tick and raises "timer" (and
// "timerComplete" when the count reaches the repeat count, which also takes
// it off the list), then it calls its callback, if it has one.
class ASTimer : public ASEventDispatcher {
public:
    static constexpr int32_t kTimerId = 43;

    // A script-made timer: stopped, delay 0, repeating without end, no
    // callback, on its root movie's list. Null when out of memory.
    static ASTimer* create(Player* player);
    // The interval form: running, calling `callback` with `target` as this
    // and the arguments every `milliseconds`, on its root movie's list.
    static ASTimer* createInterval(Player* player, const ASValue& target, const ASValue& callback, double milliseconds,
                                   const Array<ASValue>& arguments);
    // The same with the extra arguments of a call, from `firstExtra` on
    // (setInterval(f, ms, a, b): firstExtra 2).
    static ASTimer* createInterval(Player* player, const ASValue& target, const ASValue& callback, double milliseconds,
                                   const FunctionCall& call, int32_t firstExtra);

    explicit ASTimer(Player* player);

    bool is(int32_t classId) const override { return classId == kTimerId || ASEventDispatcher::is(classId); }
    // delay, repeatCount, currentCount and running, by name in any letter
    // case; currentCount and running are read-only (writes go to ordinary
    // members), every other name is an ordinary member.
    bool getMember(const String& name, ASValue& result) override;
    bool setMember(const String& name, const ASValue& value) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    bool acceptsRootMark() override;
    void advance(float seconds) override;

    void start() { mRunning = true; }
    void stop() { mRunning = false; }
    // Stopped, count and elapsed time back to 0, and on the list again
    // (a completed timer comes back this way).
    void reset();
    // Off the list: the timer does not tick again until reset.
    void unregister();

    bool isRunning() const { return mRunning; }
    // Milliseconds as scripts read them: truncated toward zero.
    int32_t getDelay() const;
    // Non-finite values give 0.
    void setDelay(double milliseconds);
    float getDelaySeconds() const { return mDelay; }
    int32_t getRepeatCount() const { return mRepeatCount; }
    // 0 repeats without end; 1 makes a one-shot (setTimeout).
    void setRepeatCount(int32_t count) { mRepeatCount = count; }
    int32_t getCurrentCount() const { return mCurrentCount; }
    float getElapsed() const { return mElapsed; }
    const ASValue& getTarget() const { return mTarget; }
    const ASValue& getCallback() const { return mCallback; }
    const Array<ASValue>& getArguments() const { return mArguments; }

protected:
    ~ASTimer() override = default;

private:
    RootMovie* rootMovie() const;
    void registerWithRoot();
    // The target is a display object that has left the display list.
    bool targetIsGone() const;
    void dispatchTimerEvent(const char* type);

    bool mRunning = false;
    // Seconds, as the root movie advances the timer.
    float mDelay = 0.0f;
    // The milliseconds as scripts gave them: read back from the float
    // seconds, 700 would come out 699.
    double mDelayMs = 0.0;
    int32_t mRepeatCount = 0;
    int32_t mCurrentCount = 0;
    // The this value and the function of the callback; null for
    // script-made timers.
    ASValue mTarget;
    ASValue mCallback;
    // Seconds since the last tick.
    float mElapsed = 0.0f;
    Array<ASValue> mArguments;
};

// The interval form under the name the script core's setInterval knows.
using IntervalTimer = ASTimer;

// Adds the class Timer (based on flash.events' EventDispatcher) to the
// package flash.utils; returns the package (null stays null).
ASPackage* registerTimerClass(Player* player, ASPackage* package);

// The factory through which the AS2 setInterval and clearInterval make and
// stop ASTimers; library setup installs it.
IntervalTimerFactory& get_timer_interval_factory();

}  // namespace swfcore
