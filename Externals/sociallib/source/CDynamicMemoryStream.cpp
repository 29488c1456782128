#include "sociallib/CDynamicMemoryStream.h"

#include <algorithm>
#include <cstdint>

namespace sociallib {

uint64_t CDynamicMemoryStream::NextPowerOfTwo(uint64_t value)
{
    uint64_t power = 1;
    while (power < value) {
        power <<= 1;
    }
    return power;
}

void CDynamicMemoryStream::Grow(uint32_t count)
{
    // Twice the old capacity plus the bytes, in 64 bits: in 32 bits the sum
    // wraps from 2^31 on and the buffer would not grow at all. A position
    // past the capacity (after a seek) is covered too, the gap left zero.
    const uint64_t needed = uint64_t{GetPosition()} + count;
    const uint64_t doubled = 2 * (uint64_t{GetCapacity()} + count);
    uint64_t capacity = NextPowerOfTwo(std::max(doubled, needed));
    if (capacity > UINT32_MAX) {
        capacity = needed;
    }
    Reserve(capacity);
}

}  // namespace sociallib
