#include "swfcore/platform/LocalTimeCalls.h"

#include <ctime>
#include <limits>

namespace swfcore::platform {

bool local_time(int64_t secondsSinceEpoch, LocalTime& out)
{
    if (secondsSinceEpoch < std::numeric_limits<time_t>::min() ||
        secondsSinceEpoch > std::numeric_limits<time_t>::max()) {
        return false;
    }
    const time_t when = static_cast<time_t>(secondsSinceEpoch);
    // localtime_r need not read TZ again; localtime would, and a zone set
    // while the process runs must count the same.
    tzset();
    struct tm local = {};
    if (localtime_r(&when, &local) == nullptr) {
        return false;
    }
    out.yearsSince1900 = local.tm_year;
    out.month = local.tm_mon;
    out.dayOfMonth = local.tm_mday;
    out.dayOfWeek = local.tm_wday;
    out.hours = local.tm_hour;
    out.minutes = local.tm_min;
    out.seconds = local.tm_sec;
    return true;
}

}  // namespace swfcore::platform
