#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

class IVideoDriver;

// The bytes GL render-buffer storage is charged with, per video-memory
// counter; taken off the counters when the storage goes.
struct SGLRenderBufferMemory {
    // The driver's counters: render buffers actual, multisampled actual,
    // requested, multisampled requested, debug, multisampled debug.
    static constexpr u32 FIRST_COUNTER = 5;
    static constexpr u32 COUNTER_COUNT = 6;
    enum E_ENTRY : u32 {
        EE_ACTUAL = 0,
        EE_MULTISAMPLED_ACTUAL = 1,
        EE_REQUESTED = 2,
        EE_MULTISAMPLED_REQUESTED = 3,
        EE_DEBUG = 4,
        EE_MULTISAMPLED_DEBUG = 5,
    };

    // One stored image of `bytes` (`requestedBytes` in the format asked
    // for) with `samples` samples per pixel; debug memory has no requested
    // share.
    void add(u32 bytes, u32 requestedBytes, u32 samples, bool debug)
    {
        const bool multisampled = samples >= 2;
        const s32 count = multisampled ? static_cast<s32>(samples) : 1;
        const u32 shift = multisampled ? 1 : 0;
        if (debug) {
            Bytes[EE_DEBUG + shift] += count * static_cast<s32>(bytes);
        } else {
            Bytes[EE_ACTUAL + shift] += count * static_cast<s32>(bytes);
            Bytes[EE_REQUESTED + shift] += count * static_cast<s32>(requestedBytes);
        }
    }
    // Adds (`sign` 1) or takes off (-1) every entry.
    void charge(IVideoDriver& driver, s32 sign) const;

    s32 Bytes[COUNTER_COUNT] = {};
};

}  // namespace tessel::video
