#pragma once

#include <cstddef>
#include <cstdint>

namespace zkwebtools {

struct SHA256_CTX {
    uint32_t state[8];
    uint64_t bitcount;
    uint8_t buffer[64];
};

// Sets the context to the initial values (nothing for an absent one); 0.
int Sha256Init(SHA256_CTX* context);
// An absent context or data with a non-zero length is a programming error:
// it is reported as an assertion and nothing happens.
void Sha256Update(SHA256_CTX* context, const void* data, size_t length);
// Writes the digest (when `digest` is given) and zeroes the whole context.
void Sha256Final(uint8_t digest[32], SHA256_CTX* context);
// 64 upper-case hexadecimal characters, no terminator; false for an absent
// argument or a length of 0. The context lives on the stack.
bool Sha256Hex(const void* bytes, size_t length, char out[64]);

}  // namespace zkwebtools
