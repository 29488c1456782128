#pragma once

#include <cstdint>

namespace swfcore {

// The next code point at `*cursor`, which moves past the bytes used. A
// terminator gives 0 and is not consumed; a malformed, overlong or surrogate
// sequence gives 0xFFFD and consumes the bytes up to the one that broke it.
// Sequences of up to six bytes decode (values up to 0x7FFFFFFF).
uint32_t utf8_decode_next(const char** cursor);
// Writes the encoding of `c` at buffer[*index] (one to six bytes) and moves
// `*index` past it; nothing for 0x80000000 and above.
void utf8_encode_char(char* buffer, int32_t* index, uint32_t c);
// Bytes utf8_encode_char writes for `c`.
int32_t utf8_encoded_size(uint32_t c);

}  // namespace swfcore
