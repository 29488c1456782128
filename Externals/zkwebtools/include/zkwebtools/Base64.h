#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zkwebtools {

// Base64 with the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/") or
// a caller's 64-character alphabet, "=" padding in both. The decoders never
// report malformed text: characters outside the alphabet give meaningless
// bits (or, with the skip flag, are ignored). Every form that takes a
// capacity stops there; the forms without one trust the caller to have sized
// the output with Base64DecodedLength.

// Appends the text to `out`; false (nothing appended) for absent or empty
// bytes. A line length N > 0 puts "\r\n" after every N characters of `out`,
// never at its end.
bool Base64Encode(const void* bytes, size_t count, std::string& out, uint32_t lineLength = 0);
// As above with the caller's alphabet; never breaks lines.
bool Base64EncodeWithAlphabet(const void* bytes, size_t count, std::string& out, const char* alphabet);

// The bytes written; 0 when `out` is absent.
size_t Base64Decode(const char* text, size_t length, void* out, bool skipOthers);
size_t Base64Decode(const std::string& text, void* out, bool skipOthers);
size_t Base64Decode(const char* text, size_t length, void* out, size_t capacity, bool skipOthers);
// The byte count decoding yields.
size_t Base64DecodedLength(const std::string& text, bool skipOthers);

// A byte outside the alphabet (bytes of 128 and above included) counts as 0.
size_t Base64DecodeWithAlphabet(const char* text, size_t length, void* out, const char* alphabet);
size_t Base64DecodeWithAlphabet(const std::string& text, void* out, const char* alphabet);
size_t Base64DecodeWithAlphabet(const char* text, size_t length, void* out, size_t capacity, const char* alphabet);

}  // namespace zkwebtools
