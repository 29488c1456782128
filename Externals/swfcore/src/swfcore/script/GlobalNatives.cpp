/*
 * Native bodies for global script functions: tracing, interval timers, and number and version
 * queries. Timers are delegated to one shared factory, which must be set before setInterval can
 * make any; clearInterval hands the timer object back to it. Missing arguments read as undefined
 * through call.arg.
 */
#include "swfcore/script/GlobalNatives.h"

#include <cmath>

#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/IntervalTimerFactory.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

namespace {

IntervalTimerFactory* sIntervalTimers = nullptr;

// The method of setInterval's second form: a standard member the object
// answers, else its member of that name.
ASValue interval_method_of(ASObject* object, const String& name)
{
    ASValue method;
    const int32_t index = get_standard_member_index(name);
    if (index >= 0 && object->getStandardMember(index, method)) {
        return method;
    }
    // The failed lookup may have written to method, so the second one starts from undefined.
    method.setUndefined();
    object->getMemberByName(name, method);
    return method;
}

}  // namespace

// Gives back the former factory so that a caller can restore it; neither is deleted here.
IntervalTimerFactory* set_interval_timer_factory(IntervalTimerFactory* factory)
{
    IntervalTimerFactory* previous = sIntervalTimers;
    sIntervalTimers = factory;
    return previous;
}

IntervalTimerFactory* get_interval_timer_factory()
{
    return sIntervalTimers;
}

const char* get_platform_name()
{
    return "WIN";
}

void as_global_trace(const FunctionCall& call)
{
    String scratch;
    // The pointer may lead into scratch, which therefore has to live until both uses are done.
    const char* text = call.arg(0).toString(scratch).c_str();
    log_trace(text);
    if (Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr) {
        player->getDebugger().sendTrace(text);
    }
}

void as_global_setInterval(const FunctionCall& call)
{
    // Set first, so that the early return below leaves the script with null.
    call.result->setObject(nullptr);
    ASValue thisValue;
    ASValue function;
    // Position of the interval: 1 for (f, 100, a), 2 for (object, "name", 100, a). Whatever
    // follows it, here a, goes to the factory as the callback's arguments.
    int32_t intervalAt = 1;
    if (call.arg(0).isFunction()) {
        function = call.arg(0);
    } else if (ASObject* object = call.arg(0).toObject()) {
        String scratch;
        function = interval_method_of(object, call.arg(1).toString(scratch));
        thisValue.setObject(object);
        intervalAt = 2;
    }
    if (!function.isFunction() || call.nargs <= intervalAt || sIntervalTimers == nullptr) {
        return;
    }
    Array<ASValue> arguments;
    for (int32_t i = intervalAt + 1; i < call.nargs; ++i) {
        arguments.push_back(call.arg(i));
    }
    Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
    ASObject* timer = sIntervalTimers->create(player, thisValue, function, call.arg(intervalAt).toNumber(), arguments);
    call.result->setObject(timer);
}

void as_global_clearInterval(const FunctionCall& call)
{
    ASObject* timer = call.nargs == 1 ? call.arg(0).toObject() : nullptr;
    // The id test keeps objects that are not interval timers from reaching the factory.
    if (timer != nullptr && timer->is(IntervalTimerFactory::kIntervalTimerId) && sIntervalTimers != nullptr) {
        sIntervalTimers->clear(timer);
    }
}

void as_global_getVersion(const FunctionCall& call)
{
    call.result->setString(get_platform_name());
}

void as_global_int(const FunctionCall& call)
{
    call.result->setNumber(double(call.arg(0).toInt()));
}

void as_global_isNaN(const FunctionCall& call)
{
    call.result->setBool(std::isnan(call.arg(0).toNumber()));
}

}  // namespace swfcore
