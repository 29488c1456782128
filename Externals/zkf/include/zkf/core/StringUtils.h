#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zkf {

// Thin wrappers over the run time's string and memory functions.
const char* Strrchr(const char* s, int c);
char* Strrchr(char* s, int c);
const char* Strchr(const char* s, int c);
const char* Strstr(const char* s, const char* sub);
char* Strstr(char* s, const char* sub);
char* Strcpy(char* dst, const char* src);
// Copies at most capacity - 1 characters and a terminator; returns 0.
int StrcpySafe(char* dst, size_t capacity, const char* src);
int StrcpySafe(char* dst, size_t capacity, const char* src, size_t srcLength);
int Strcmp(const char* a, const char* b);
int Strncmp(const char* a, const char* b, size_t n);
int Stricmp(const char* a, const char* b);
int Strnicmp(const char* a, const char* b, size_t n);
size_t Strlen(const char* s);
int Vsprintf(char* dst, size_t capacity, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
int Vsnprintf(char* dst, size_t capacity, size_t count, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
int ToUpper(int c);
int ToLower(int c);
void* Memset(void* dst, int value, size_t n);
int Memcmp(const void* a, const void* b, size_t n);
void* Memcpy(void* dst, const void* src, size_t n);
const void* Memchr(const void* s, int c, size_t n);
void* Memchr(void* s, int c, size_t n);

// Position of the terminator plus one when it lies within the first `limit`
// characters, else `limit`.
size_t StrLenBounded(const char* s, size_t limit);
// Appends `src`; the result always ends inside the capacity. True when the
// source did not fit completely.
bool StrcatBounded(char* dst, size_t capacity, const char* src);
// Compares two 16-bit character strings after ToUpper of each unit: -1, 0, 1.
int WideStricmp(const uint16_t* a, const uint16_t* b);
// First case-insensitive occurrence; an empty substring gives `s` itself.
const char* Stristr(const char* s, const char* sub);
// Lower-cases indexes from..to inclusive (to = -1: the end), clamped to the
// last character; returns the index after the last one changed (or `to`).
int ToLowerRange(char* s, int from, int to);
int ToLowerRange(std::string& s, int from, int to);

// The framework's own printf-style formatter. Returns the full length of the
// result whether it was stored or not; always terminates within `capacity`
// (when it is above 0). FormatStringV empties the buffer first.
// Differences from the C library: every floating conversion prints
// fixed-point with at most 9 fraction digits, rounded half up ("%e" of 1500
// is "1500.000000", "%.0f" of 2.5 is "3"); "%p" is bare lower-case hex; a null
// "%s" prints "<NULL>"; "%n" stores nothing; "%w" swallows the next
// character; unknown conversions print nothing and take no argument. Length
// modifiers keep their C meaning (hh, h, l, ll, z, j, t; L for long double).
int FormatString(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatStringV(char* buffer, size_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Value-to-text conversions used by report writers: each writes the text
// into `out` and returns 0. Strings come out between double quotes.
// Numbers print as a default text stream in the "C" locale would (six
// significant digits for floating values); bool as "true" or "false"; a null
// terminated string as "\"\"".
template <typename T>
int ToText(const T& value, std::string& out);
template <>
int ToText<int32_t>(const int32_t& value, std::string& out);
template <>
int ToText<uint32_t>(const uint32_t& value, std::string& out);
template <>
int ToText<int64_t>(const int64_t& value, std::string& out);
template <>
int ToText<uint64_t>(const uint64_t& value, std::string& out);
template <>
int ToText<double>(const double& value, std::string& out);
template <>
int ToText<float>(const float& value, std::string& out);
template <>
int ToText<bool>(const bool& value, std::string& out);
template <>
int ToText<std::string>(const std::string& value, std::string& out);
template <>
int ToText<const char*>(const char* const& value, std::string& out);
template <>
int ToText<char*>(char* const& value, std::string& out);

// Platform statistics hooks; this platform leaves both figures unchanged.
void QueryProcessMemory(uint64_t* used, uint64_t* peak);
void QueryGpuMemory(uint64_t* used, uint64_t* peak);
void QueryCpuTime(uint64_t* user, uint64_t* system);

}  // namespace zkf
