#pragma once

#include <cstdint>

namespace aulo::vs {

// How a vehicle sound loads its package.
struct VSLoadOptions {
    // Decode-buffer hints passed to every sound (0: none).
    int32_t bufferCount = 0;
    int32_t bufferBytes = 0;
    // The update thread's pause between refills.
    int32_t updateSleepMs = 5;
    // Set: the update thread reads the package, not Init.
    bool deferParse = false;
};

}  // namespace aulo::vs
