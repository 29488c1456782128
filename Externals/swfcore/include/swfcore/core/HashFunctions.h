#pragma once

#include <cstdint>
#include <cstring>

#include "swfcore/core/CString.h"
#include "swfcore/core/String.h"

namespace swfcore {

// The hash and key-equality functions of the player's tables. Member names
// and movie paths match ignoring ASCII case; standard member names, package
// and class names and the string pools match exactly.

// The hash a String caches (case-folding, 23 bits sign-extended).
struct StringHashNocase {
    int32_t operator()(const String& key) const { return key.getHash(); }
};
struct StringHashCaseSensitive {
    int32_t operator()(const String& key) const { return key.hashCaseSensitive(); }
};
// Interned names hash by the text they point at.
struct InternedNameHash {
    int32_t operator()(const String* key) const { return key->getHash(); }
};
// h = h * 65599 + byte over the key's four bytes in memory order, last first.
struct IntegerHash {
    int32_t operator()(int32_t key) const
    {
        unsigned char bytes[4];
        memcpy(bytes, &key, sizeof bytes);
        uint32_t h = 5381;
        for (int i = 3; i >= 0; --i) {
            h = h * 65599 + bytes[i];
        }
        return int32_t(h);
    }
};

struct StringEqualNocase {
    bool operator()(const String& a, const String& b) const
    {
        return &a == &b || string_compare_nocase(a.c_str(), b.c_str()) == 0;
    }
};
struct StringEqualBytes {
    bool operator()(const String& a, const String& b) const { return a == b; }
};
struct InternedEqualNocase {
    bool operator()(const String* a, const String* b) const
    {
        return a == b || string_compare_nocase(a->c_str(), b->c_str()) == 0;
    }
};
struct InternedEqualBytes {
    bool operator()(const String* a, const String* b) const { return a == b || *a == *b; }
};
struct IntegerEqual {
    bool operator()(int32_t a, int32_t b) const { return a == b; }
};

}  // namespace swfcore
