#pragma once

#include <cstdint>
#include <string>

namespace tessel::core {

// Wildcard match, case-sensitive: '*' matches any run of characters (none
// too), '?' exactly one. '\' escapes the next pattern character: "\*", "\?"
// and "\\" stand for themselves, "\n", "\r" and "\t" for line feed, carriage
// return and tab. Any other escape makes the pattern invalid: that is logged
// at error level once matching reaches it, and the answer is false.
bool matchesPattern(const char* pattern, const char* text);

// Adds 32 to every byte from 'A' to 'Z'; nothing else changes (no locale).
void makeLower(std::string& text);
void makeLower(char* text);

// Decimal text of a value, as "%d" writes it.
std::string intToString(int32_t value);
std::wstring intToWideString(int32_t value);

// The last occurrence of `character` in `text` (its terminator included,
// as strrchr counts it), or null.
const char* findLastChar(const char* text, int character);
char* findLastChar(char* text, int character);

}  // namespace tessel::core
