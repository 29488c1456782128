#pragma once

#include <cstddef>
#include <cstdint>

namespace swfcore {

// C-string routines of the player. Case folding is ASCII only (A to Z), so
// the user's locale never changes how member names match.

// Copies `s` with its terminator: 0. When `s` does not fit, `d` becomes the
// empty text and the result is 34; with a null pointer or size 0 nothing is
// written and the result is 34.
int copy_cstring(char* d, size_t size, const char* s);
// Copies up to `count` bytes of `s`, stopping at its terminator, and
// terminates the copy when fewer than `size` bytes were written: 0. A copy
// of exactly `size` bytes stays unterminated, so callers pass a smaller
// count. 1 when `count` exceeds `size` or a pointer is null.
int copy_cstring_n(char* d, size_t size, const char* s, size_t count);
// Bytes of `text` with its terminator, at most `limit`; 0 for limit 0 or a
// null text.
size_t cstring_size_n(const char* text, size_t limit);
// Negative, 0 or positive, comparing with A to Z folded to a to z; a null
// text compares as the empty one.
int string_compare_nocase(const char* a, const char* b);
// h = h * 33 XOR c from the last byte to the first, with A to Z folded to
// a to z; `seed` for a count of 0 or less.
uint32_t hash_nocase(const void* bytes, int32_t count, uint32_t seed);
// The same without folding.
uint32_t hash_case_sensitive(const void* bytes, int32_t count, uint32_t seed);

inline char ascii_to_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}
inline char ascii_to_upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

}  // namespace swfcore
