/*
 * Turns a multisample level into a sample count, for example 3 into 4 and anything above 4 into
 * 16, and stores the application name.
 */
#include "zkf/app/CreationSettings.h"

#include "zkf/core/StringUtils.h"

namespace zkf {

int CreationSettings::SampleCount(int32_t multisample)
{
    if (multisample <= 0)
        return 0;
    if (multisample == 1)
        return 2;
    if (multisample <= 3)
        return 4;
    if (multisample == 4)
        return 8;
    return 16;
}

void CreationSettings::SetAppName(const char* name)
{
    // A null name is stored as an empty one.
    StrcpySafe(appName, sizeof(appName), name ? name : "");
}

}  // namespace zkf
