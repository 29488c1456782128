#include "sociallib/CDynamicMemoryStream.h"

#include <cstdint>

namespace sociallib {

uint32_t CDynamicMemoryStream::GrownCapacity(uint32_t needed) const
{
    const uint64_t twice = uint64_t{needed} * 2;
    uint64_t capacity = 1;
    while (capacity < twice) {
        capacity <<= 1;
    }
    return capacity > UINT32_MAX ? needed : static_cast<uint32_t>(capacity);
}

}  // namespace sociallib
