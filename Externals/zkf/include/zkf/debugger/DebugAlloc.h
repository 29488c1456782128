#pragma once

#include <cstddef>
#include <cstdint>

namespace zkf::debugger {

// The developer tools' own allocator. Their buffers, containers and strings
// come from here so that their memory is counted apart from the game's: two
// process-wide totals (live bytes and live blocks) that change only by atomic
// operations and are published once per frame by the debugger.

// Null when the run time has no block, or when the block would take the
// live total past the limit. The size total grows by the block's usable
// size, which may exceed `size`.
void* Alloc(size_t size);
// Gives back a block from Alloc; null is ignored.
void Free(void* ptr);

uint64_t GetAllocSize();
uint64_t GetAllocCount();

// A budget for the developer tools' live memory in bytes; 0 (the default)
// means no budget. Blocks handed out before a lower limit stay valid.
void SetAllocLimit(uint64_t bytes);
uint64_t GetAllocLimit();

}  // namespace zkf::debugger
