/*
 * Bounded copying, measuring, comparing and hashing of byte strings, working only on the caller's
 * memory.
 */
#include "swfcore/core/CString.h"

#include <cstring>

namespace swfcore {

// Copies the whole text or none of it: "abc" needs a size of 4, and with less d becomes empty.
int copy_cstring(char* d, size_t size, const char* s)
{
    if (size == 0 || d == nullptr || s == nullptr) {
        return 34;
    }
    const size_t length = strlen(s);
    if (length + 1 > size) {
        d[0] = '\0';
        return 34;
    }
    memcpy(d, s, length + 1);
    return 0;
}

// Stops after count characters or at the terminator. A terminator is added only if room is left,
// so four characters copied into a size of 4 end without one.
int copy_cstring_n(char* d, size_t size, const char* s, size_t count)
{
    if (count > size || d == nullptr || s == nullptr) {
        return 1;
    }
    size_t copied = 0;
    while (copied < count && s[copied] != '\0') {
        d[copied] = s[copied];
        ++copied;
    }
    if (copied < size) {
        d[copied] = '\0';
    }
    return 0;
}

// The terminator counts: "abc" gives 4 under a limit of 10, but 2 under a limit of 2.
size_t cstring_size_n(const char* text, size_t limit)
{
    if (text == nullptr || limit == 0) {
        return 0;
    }
    const void* end = memchr(text, '\0', limit);
    return end == nullptr ? limit : size_t(static_cast<const char*>(end) - text) + 1;
}

int string_compare_nocase(const char* a, const char* b)
{
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    for (;; ++a, ++b) {
        // Compared as unsigned, so bytes above 127 sort after ASCII.
        const int ca = static_cast<unsigned char>(ascii_to_lower(*a));
        const int cb = static_cast<unsigned char>(ascii_to_lower(*b));
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

uint32_t hash_nocase(const void* bytes, int32_t count, uint32_t seed)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    uint32_t h = seed;
    // Runs from the last byte to the first. With seed 0, "ab" gives 98, then 3234 ^ 97 = 3267.
    for (int32_t i = count - 1; i >= 0; --i) {
        uint32_t c = data[i];
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h * 33) ^ c;
    }
    return h;
}

uint32_t hash_case_sensitive(const void* bytes, int32_t count, uint32_t seed)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    uint32_t h = seed;
    for (int32_t i = count - 1; i >= 0; --i) {
        h = (h * 33) ^ data[i];
    }
    return h;
}

}  // namespace swfcore
