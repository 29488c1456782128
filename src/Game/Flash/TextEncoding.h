#pragma once

#include <cstddef>
#include <cstdint>

// Conversions between zero-terminated UTF-8 byte strings and zero-terminated
// UTF-16 code-unit strings, for the basic multilingual plane only: one to
// three bytes per unit, surrogates are neither formed nor combined. Neither
// function takes a size; the caller gives room for the worst case.

// Writes the encoding of every unit of `source` up to its zero unit, then a
// zero byte, into `destination` (three bytes per unit plus one). Answers the
// number of bytes written before the zero byte. A null source writes the
// empty text; a null destination writes nothing.
size_t Utf16ToUtf8(char* destination, const uint16_t* source);

// Writes one unit per sequence of `source` up to its zero byte, then a zero
// unit, into `destination` (one unit per byte plus one). Answers the number
// of units written before the zero unit. Continuation bytes are not checked
// for their marker bits, but the text ends, with nothing past it read:
// - at a continuation byte where a sequence should start;
// - at a sequence that the terminating zero cuts short;
// - at a sequence that decodes to the unit 0.
// A null source writes the empty text; a null destination writes nothing.
size_t Utf8ToUtf16(uint16_t* destination, const char* source);
