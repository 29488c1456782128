#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The event track of an animation as it lies in a resource image: named
// events at key times. Offsets count from the field that holds them. Each
// entry of the event lists is 8 bytes: a name count and a self-relative
// offset to that many 32-bit stored references of zero-terminated names.
struct SAnimationEventTrack {
    s32 TimeType;  // 1 (u8 frames), 3 (u16 frames) or 4 (s32 milliseconds)
    s32 Unused4;
    s32 KeyCount;
    s32 Times;
    s32 ListCount;  // one list per key
    s32 Lists;
};
static_assert(sizeof(SAnimationEventTrack) == 24);

}  // namespace tessel::collada
