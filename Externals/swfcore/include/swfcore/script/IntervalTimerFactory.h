#pragma once

#include "swfcore/core/Array.h"

namespace swfcore {

class ASObject;
class ASValue;
class Player;

// Where setInterval gets its timers and clearInterval stops them: the
// interval form of the script timer class, installed by the class library.
// A timer answers class id 43.
class IntervalTimerFactory {
public:
    static constexpr int32_t kIntervalTimerId = 43;

    virtual ~IntervalTimerFactory() = default;

    // A new running timer of the Player that calls `function` with `thisValue`
    // and the extra arguments every `milliseconds`, or null.
    virtual ASObject* create(Player* player, const ASValue& thisValue, const ASValue& function, double milliseconds,
                             const Array<ASValue>& arguments) = 0;
    // Takes the timer off its root movie's timer list.
    virtual void clear(ASObject* timer) = 0;
};

// The installed factory (null: setInterval makes nothing); returns the
// previous one.
IntervalTimerFactory* set_interval_timer_factory(IntervalTimerFactory* factory);
IntervalTimerFactory* get_interval_timer_factory();

}  // namespace swfcore
