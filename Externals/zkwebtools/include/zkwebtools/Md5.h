#pragma once

#include <cstddef>
#include <cstdint>

namespace zkwebtools {

struct Md5Context {
    uint32_t count[2];  // bit count, low word first
    uint32_t state[4];
    uint8_t buffer[64];
};

void Md5Init(Md5Context* context);
// Nothing happens for a length of 0 or less.
void Md5Update(Md5Context* context, const void* bytes, int32_t length);
void Md5Final(Md5Context* context, uint8_t digest[16]);
// 32 upper-case hexadecimal characters, no terminator; false for an absent
// argument or a length of 0.
bool Md5Hex(const void* bytes, size_t length, char out[32]);

}  // namespace zkwebtools
