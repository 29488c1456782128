/*
 * Keeps the chosen device profile name in a fixed buffer and looks it up, ignoring case, in the
 * device table. A name that is not in the table is still stored, and GetDeviceSpec then falls back
 * to the first entry.
 */
#include "zkf/app/DeviceSpec.h"

#include "zkf/core/StringUtils.h"

#include <cstring>

namespace zkf {

namespace {
char sDeviceProfileName[DEVICE_PROFILE_NAME_CAPACITY] = {};
}  // namespace

const DeviceSpec* FindDeviceSpec(const char* name)
{
    if (!name)
        return nullptr;
    for (const DeviceSpec& spec : kDeviceSpecs) {
        if (Stricmp(spec.name, name) == 0)
            return &spec;
    }
    return nullptr;
}

const DeviceSpec& GetDeviceSpec()
{
    const DeviceSpec* spec = FindDeviceSpec(sDeviceProfileName);
    return spec ? *spec : kDeviceSpecs[0];
}

const char* GetDeviceProfileName()
{
    return sDeviceProfileName;
}

bool SetDeviceProfileName(const char* name)
{
    if (!name) {
        sDeviceProfileName[0] = '\0';
        return true;
    }
    // The capacity includes the terminator, so a name of exactly that length is already too long.
    if (strnlen(name, DEVICE_PROFILE_NAME_CAPACITY) >= DEVICE_PROFILE_NAME_CAPACITY) {
        std::strcpy(sDeviceProfileName, kDeviceSpecs[0].name);
        return false;
    }
    std::strcpy(sDeviceProfileName, name);
    return true;
}

}  // namespace zkf
