#pragma once

#include <cstddef>
#include <cstdint>

namespace zkwebtools::detail {

// The SHA-256 compression of `count` 64-byte blocks into `state`. The
// portable form runs everywhere; the other uses the processor's SHA
// extensions and may only be called where they are present.
void Sha256BlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count);
void Sha256BlocksShaExtensions(uint32_t state[8], const uint8_t* blocks, size_t count);
// True when this processor has the SHA extensions (and the SSE4.1 they need).
bool HasShaExtensions();
// The fastest form this processor runs.
void Sha256Blocks(uint32_t state[8], const uint8_t* blocks, size_t count);

}  // namespace zkwebtools::detail
