#pragma once

#include <cstddef>
#include <cstdint>

namespace zkwebtools {

// The library's heap hooks, over the C heap; the tags (what, where) are
// ignored.
void* Alloc(size_t size, int32_t type = 0, const char* file = nullptr, int32_t line = 0, int32_t flags = 0);
void Free(void* block);

}  // namespace zkwebtools
