#pragma once

#include <cstddef>
#include <cstdint>

namespace zkwebtools {

// The Corrected Block TEA cipher over little-endian 32-bit words. The output
// may be the input (the work is done in place); otherwise the input is copied
// there first. A failed call leaves the output untouched.

// `length` rounded up to a multiple of 4.
size_t XxteaPaddedSize(size_t length);
// Pads with zero bytes to XxteaPaddedSize(length) and ciphers; false for an
// absent argument, a length below 8 or a capacity below the padded length.
bool XxteaEncrypt(const void* input, size_t length, void* output, size_t capacity, const uint32_t key[4]);
// Deciphers `length` bytes (the padded length); false for an absent
// argument, a length of 0 or not a multiple of 4, or a capacity below it.
bool XxteaDecrypt(const void* input, size_t length, void* output, size_t capacity, const uint32_t key[4]);

}  // namespace zkwebtools
