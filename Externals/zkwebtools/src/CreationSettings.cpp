/*
 * Fills in the defaults taken from the system, with a fixed application name as fallback.
 */
#include "zkwebtools/CreationSettings.h"

#include "platform/SystemInfo.h"

namespace zkwebtools {

CreationSettings::CreationSettings() : osVersion(platform::KernelVersion())
{
    appName = platform::ExecutableName();
    if (appName.empty()) {
        appName = "UnknownApp";
    }
}

}  // namespace zkwebtools
