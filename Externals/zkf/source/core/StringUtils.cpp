/*
 * Wraps the C string and memory functions and adds bounded, case-insensitive and 16-bit variants.
 * The plain wrappers keep the C rules, so strings must be terminated and buffers large enough.
 * StrcpySafe and StrcatBounded instead stop at the capacity and terminate the result whenever the
 * capacity is not zero. Stricmp and Strnicmp fold case through the C library, while the searches
 * and range functions written here go through ToLower.
 */
#include "zkf/core/StringUtils.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace zkf {

const char* Strrchr(const char* s, int c)
{
    return strrchr(s, c);
}

char* Strrchr(char* s, int c)
{
    return strrchr(s, c);
}

const char* Strchr(const char* s, int c)
{
    return strchr(s, c);
}

const char* Strstr(const char* s, const char* sub)
{
    return strstr(s, sub);
}

char* Strstr(char* s, const char* sub)
{
    return strstr(s, sub);
}

char* Strcpy(char* dst, const char* src)
{
    return strcpy(dst, src);
}

int StrcpySafe(char* dst, size_t capacity, const char* src)
{
    return StrcpySafe(dst, capacity, src, Strlen(src));
}

// Copies at most capacity - 1 characters: "abcdef" into capacity 4 becomes "abc". The result is 0
// whether or not the text was cut, and with capacity 0 nothing is written.
int StrcpySafe(char* dst, size_t capacity, const char* src, size_t srcLength)
{
    if (capacity == 0) {
        return 0;
    }
    // The source may be shorter than the length it was given with.
    size_t n = 0;
    while (n < srcLength && n + 1 < capacity && src[n] != '\0') {
        ++n;
    }
    // memmove allows the source to overlap the destination.
    memmove(dst, src, n);
    dst[n] = '\0';
    return 0;
}

int Strcmp(const char* a, const char* b)
{
    return strcmp(a, b);
}

int Strncmp(const char* a, const char* b, size_t n)
{
    return strncmp(a, b, n);
}

int Stricmp(const char* a, const char* b)
{
    return strcasecmp(a, b);
}

int Strnicmp(const char* a, const char* b, size_t n)
{
    return strncasecmp(a, b, n);
}

size_t Strlen(const char* s)
{
    const char* p = s;
    while (*p != '\0') {
        ++p;
    }
    return size_t(p - s);
}

// The result is the length the whole text needs, so a value of capacity or more means it was cut;
// a negative one means an error.
int Vsprintf(char* dst, size_t capacity, const char* format, va_list args)
{
    return vsnprintf(dst, capacity, format, args);
}

int Vsnprintf(char* dst, size_t capacity, size_t count, const char* format, va_list args)
{
    // The limit of vsnprintf includes the terminator, so count gets one more: count 5 with
    // capacity 16 gives limit 6. A count at or above the capacity uses the capacity, which also
    // keeps count + 1 from overflowing.
    const size_t limit = count < capacity ? count + 1 : capacity;
    return vsnprintf(dst, limit, format, args);
}

int ToUpper(int c)
{
    // Only ASCII letters change and no locale is consulted, so WideStricmp can pass in any 16-bit
    // value.
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int ToLower(int c)
{
    // tolower is only defined for unsigned char values and EOF; a signed
    // char above 127 passes through unchanged instead.
    if (c < 0 || c > 255) {
        return c;
    }
    return tolower(c);
}

void* Memset(void* dst, int value, size_t n)
{
    return memset(dst, value, n);
}

int Memcmp(const void* a, const void* b, size_t n)
{
    return memcmp(a, b, n);
}

void* Memcpy(void* dst, const void* src, size_t n)
{
    return memcpy(dst, src, n);
}

const void* Memchr(const void* s, int c, size_t n)
{
    return memchr(s, c, n);
}

void* Memchr(void* s, int c, size_t n)
{
    return memchr(s, c, n);
}

// The terminator is counted when found within the limit: "abc" gives 4 with limit 10, but 3 with
// limit 3.
size_t StrLenBounded(const char* s, size_t limit)
{
    for (size_t i = 0; i < limit; ++i) {
        if (s[i] == '\0') {
            return i + 1;
        }
    }
    return limit;
}

// Returns true when part of src did not fit: "ab" plus "cdef" at capacity 5 gives "abcd" and true.
bool StrcatBounded(char* dst, size_t capacity, const char* src)
{
    if (capacity == 0) {
        return *src != '\0';
    }
    size_t length = 0;
    while (length < capacity && dst[length] != '\0') {
        ++length;
    }
    if (length == capacity) {
        // Unterminated destination: end it inside the capacity.
        dst[capacity - 1] = '\0';
        return *src != '\0';
    }
    while (*src != '\0' && length + 1 < capacity) {
        dst[length++] = *src++;
    }
    dst[length] = '\0';
    return *src != '\0';
}

int WideStricmp(const uint16_t* a, const uint16_t* b)
{
    for (;; ++a, ++b) {
        const int ca = ToUpper(*a);
        const int cb = ToUpper(*b);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        // Both characters are equal here, so one test for zero covers the end of both strings.
        if (ca == 0) {
            return 0;
        }
    }
}

const char* Stristr(const char* s, const char* sub)
{
    // Past this check sub has at least one character, which the search for its first character and
    // the start at i = 1 rely on.
    if (*sub == '\0') {
        return s;
    }
    const int first = ToLower(static_cast<unsigned char>(*sub));
    for (; *s != '\0'; ++s) {
        if (ToLower(static_cast<unsigned char>(*s)) != first) {
            continue;
        }
        size_t i = 1;
        // This can't run past the end of s: its terminator does not match a remaining character of
        // sub.
        while (sub[i] != '\0' &&
               ToLower(static_cast<unsigned char>(s[i])) == ToLower(static_cast<unsigned char>(sub[i]))) {
            ++i;
        }
        if (sub[i] == '\0') {
            return s;
        }
    }
    return nullptr;
}

namespace {

// Shared by both string forms; `length` is the number of characters.
int ToLowerRangeOf(char* s, int length, int from, int to)
{
    // The range includes `to`, and -1 or an index past the end means the last character. The
    // result is the index after the last character handled, or `to` itself for an empty range:
    // "ABCD" with 1 and 2 becomes "AbcD" and gives 3.
    const int last = length - 1;
    if (to == -1 || to > last) {
        to = last;
    }
    // A negative start would write before the string.
    if (from < 0) {
        from = 0;
    }
    if (from > to) {
        return to;
    }
    for (int i = from; i <= to; ++i) {
        s[i] = char(ToLower(static_cast<unsigned char>(s[i])));
    }
    return to + 1;
}

}  // namespace

int ToLowerRange(char* s, int from, int to)
{
    const size_t length = Strlen(s);
    // The clamp keeps the int length from turning negative; characters beyond it stay unchanged.
    return ToLowerRangeOf(s, length > size_t(INT32_MAX) ? INT32_MAX : int(length), from, to);
}

int ToLowerRange(std::string& s, int from, int to)
{
    const size_t length = s.size();
    return ToLowerRangeOf(s.data(), length > size_t(INT32_MAX) ? INT32_MAX : int(length), from, to);
}

void QueryProcessMemory(uint64_t*, uint64_t*) {}

void QueryGpuMemory(uint64_t*, uint64_t*) {}

void QueryCpuTime(uint64_t*, uint64_t*) {}

}  // namespace zkf
