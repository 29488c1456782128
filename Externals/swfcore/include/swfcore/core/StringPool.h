#pragma once

#include <cstdint>

#include "swfcore/core/Arena.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"

namespace swfcore {

// Interned, permanent strings: byte-wise equal texts give one pointer, which
// lives as long as the pool. The strings are made in the pool's arena: a
// text of up to 14 bytes inline in its record, a longer one right after it.
// Each player has its own pool; one more serves objects without a player.
class StringPool {
public:
    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The pool's permanent string of the text of `text`, made on first use;
    // null only when memory is out.
    const String* intern(const String& text);
    int32_t getCount() const { return mStrings.count(); }

private:
    Arena mArena{65536};
    Hash<const String*, const String*, InternedNameHash, InternedEqualBytes> mStrings;
};

// Interns into the process-wide pool.
const String* intern_global_string(const String& text);

}  // namespace swfcore
