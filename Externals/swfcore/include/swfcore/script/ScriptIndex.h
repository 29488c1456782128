#pragma once

#include <cmath>
#include <cstdint>

namespace swfcore {

// The 0-based index of a 1-based number that a script gives (a frame
// number, a character position): truncated toward zero as toInt truncates,
// then less one. NaN reads as toInt reads it, 0, and so gives -1. The
// infinities and numbers outside the signed 32-bit range give
// -2147483648, the value that toInt and the pinned conversion give them;
// the step down by one stops there rather than wrapping into the top of
// the range. Every caller rejects a negative frame or clamps a negative
// position, so these all select nothing or the start.
inline int32_t script_index(double number)
{
    if (std::isnan(number)) {
        return -1;
    }
    const double truncated = std::trunc(number);
    if (truncated <= -2147483648.0 || truncated > 2147483647.0) {
        return INT32_MIN;
    }
    return int32_t(truncated) - 1;
}

}  // namespace swfcore
