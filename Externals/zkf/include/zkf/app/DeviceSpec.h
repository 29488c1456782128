#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf {

// A device profile: the window size used where the creation settings leave
// it unset.
struct DeviceSpec {
    const char* name;
    int32_t width;
    int32_t height;
};

// Row 0 is the fallback for an empty or unknown profile name.
inline constexpr DeviceSpec kDeviceSpecs[] = {
    {"default", 640, 480},   {"iPodTouch", 480, 320}, {"iPodTouch4", 960, 640}, {"iPhone3g", 480, 320},
    {"iPhone3gs", 480, 320}, {"iPhone4", 960, 640},   {"iPhone4s", 960, 640},   {"iPad", 1024, 768},
    {"iPad3", 2048, 1536},   {"iPad4", 2048, 1536},
};
inline constexpr size_t kDeviceSpecCount = sizeof(kDeviceSpecs) / sizeof(kDeviceSpecs[0]);

// The process-wide profile name: 31 characters and a terminator.
constexpr size_t DEVICE_PROFILE_NAME_CAPACITY = 32;

// The row named `name` (any case); null when none is.
const DeviceSpec* FindDeviceSpec(const char* name);

// The row of the current profile name; "default" when the name is empty or
// names no row.
const DeviceSpec& GetDeviceSpec();

// The chosen profile name, empty until one is chosen.
const char* GetDeviceProfileName();

// Stores `name` as the profile name. A name too long for the buffer cannot be
// a profile and is never truncated into one: "default" is stored instead and
// false returned. A null name clears the choice.
bool SetDeviceProfileName(const char* name);

}  // namespace zkf
