/*
 * Allocates from the C heap; only the size argument has an effect.
 */
#include "zkwebtools/Memory.h"

#include <cstdlib>

namespace zkwebtools {

void* Alloc(size_t size, int32_t, const char*, int32_t, int32_t)
{
    return std::malloc(size);
}

void Free(void* block)
{
    std::free(block);
}

}  // namespace zkwebtools
