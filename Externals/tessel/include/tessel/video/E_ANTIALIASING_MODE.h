#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// Antialiasing of a render target. The same values name the multisampling a
// caller asks for when it creates a target; EAAM_INHERITED takes the
// application's creation setting.
enum E_ANTIALIASING_MODE : u32 {
    EAAM_NONE = 0,
    EAAM_2X = 1,
    EAAM_4X = 2,
    EAAM_4XR = 3,
    EAAM_8X = 4,
    EAAM_16X = 5,
    EAAM_INHERITED = 6,
    EAAM_COUNT = 7,
    // An application setting outside 0..5.
    EAAM_UNKNOWN = 255,
};

// "None", "2X", "4X", "4XR", "8X", "16X", "Inherited"; "unknown" otherwise.
const char* getAntialiasingModeName(u32 mode);
// Samples per pixel: 0 for None and Inherited, 2 to 16 for the others, 0 for
// anything unknown.
u32 getAntialiasingModeSampleCount(u32 mode);
// The mode of an application antialiasing setting: 0 to 5 keep their number,
// anything else is EAAM_UNKNOWN.
u32 antialiasingModeFromSetting(s32 setting);

}  // namespace tessel::video
