/*
 * A read-only script date made from a count of whole seconds since the epoch, fixed when the
 * object is created. Calendar getters break that count down to local time on each call, while
 * getTime works from the count directly. The getters are installed on every new instance from one
 * table, and they leave the result alone when `this` is not a date.
 */
#include "swfcore/builtins/ASDate.h"

#include <limits>
#include <new>

#include "swfcore/builtins/NativeMembers.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/platform/LocalTimeCalls.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

namespace asdate_natives {

using LocalField = int32_t platform::LocalTime::*;

// A getter of one local-time field; a moment the C library cannot break
// down reads as NaN, as an invalid date does.
template <LocalField Field, int32_t Offset = 0>
void local_field(const FunctionCall& call)
{
    // Field and Offset are template arguments so that each instantiation is a plain function that
    // fits the method table. A yearsSince1900 of 124 reads as 2024 with the offset 1900, and as
    // 124 with the default 0.
    const ASDate* date = as_cast<ASDate::kDateId, ASDate>(call.thisObject);
    if (date == nullptr || call.result == nullptr) {
        return;
    }
    platform::LocalTime local;
    if (!platform::local_time(date->getSecondsSinceEpoch(), local)) {
        call.result->setNumber(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    call.result->setNumber(double(local.*Field + Offset));
}

void get_milliseconds(const FunctionCall& call)
{
    // The stored time has no fraction of a second, so the answer is 0 for any date.
    if (as_cast<ASDate::kDateId>(call.thisObject) != nullptr && call.result != nullptr) {
        call.result->setNumber(0.0);
    }
}

void get_time(const FunctionCall& call)
{
    const ASDate* date = as_cast<ASDate::kDateId, ASDate>(call.thisObject);
    if (date != nullptr && call.result != nullptr) {
        // Widened to double before the multiplication, so the product cannot overflow an integer.
        call.result->setNumber(double(date->getSecondsSinceEpoch()) * 1000.0);
    }
}

using platform::LocalTime;

constexpr native_members::NativeMember kDateMethods[] = {
    {"getDate", local_field<&LocalTime::dayOfMonth>},
    {"getDay", local_field<&LocalTime::dayOfWeek>},
    {"getFullYear", local_field<&LocalTime::yearsSince1900, 1900>},
    {"getHours", local_field<&LocalTime::hours>},
    {"getMilliseconds", get_milliseconds},
    {"getMinutes", local_field<&LocalTime::minutes>},
    {"getMonth", local_field<&LocalTime::month>},
    {"getSeconds", local_field<&LocalTime::seconds>},
    {"getTime", get_time},
    {"getYear", local_field<&LocalTime::yearsSince1900>},
};

}  // namespace asdate_natives

ASDate::ASDate(Player* player, int64_t secondsSinceEpoch) : ASObject(player), mTime(secondsSinceEpoch)
{
    native_members::add_native_members(this, asdate_natives::kDateMethods);
}

void ASDate::create(const FunctionCall& call)
{
    // Arguments are logged and otherwise ignored: the date still gets the current wall-clock time.
    if (call.nargs > 0) {
        log_error("Additional parameters are not supported yet\n");
    }
    void* block = swf_new(sizeof(ASDate));
    const StrongRef<ASObject> date(block != nullptr ? new (block) ASDate(call.player(), get_wall_seconds()) : nullptr);
    if (call.result != nullptr) {
        // After a failed allocation this stores a null object.
        call.result->setObject(date.get());
    }
}

}  // namespace swfcore
