#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel::core {

struct SSharedStringEntry;

// The process-wide set of interned texts behind SSharedString, guarded by a
// readers-writer lock: lookups of existing names (the common case) share it,
// inserts and removals are exclusive. Created when the first engine device
// starts and destroyed when the last one stops; without a heap only the empty
// text can be interned and the statistics are 0.
class CSharedStringHeap {
public:
    static void create();
    // Frees the set but not the entries: handles still alive keep theirs,
    // and free them when they let go.
    static void destroy();
    static bool exists();

    // The entry of `text` with one more reference; null for a null text, for
    // an unknown text when `create` is false, and when there is no heap or no
    // memory. The empty text has a static entry that is never in the set.
    static SSharedStringEntry* get(const char* text, bool create);

    // Lets go of a reference whose holder found it to be the last one. The
    // final decrement happens here under the write lock, where no lookup can
    // revive the entry at the same time; when it reaches zero the entry
    // leaves the set and is freed.
    static void release(SSharedStringEntry* entry);

    // Number of entries in the set (the empty text not counted).
    static size_t getCount();
    // Bytes `dump` needs for the entries now in the set: text length + 9 each.
    static size_t getDumpSize();
    // Writes, for each entry in the set's order while whole records fit in
    // `size` bytes: a 32-bit length (text length + 1), the text with its
    // terminator and the 32-bit count, in machine byte order. Returns the
    // bytes written.
    static size_t dump(void* buffer, size_t size);

    // The hash of a text: h = h ^ ((h << 6) + (h >> 2) + c + 0x9E3779B9) for
    // each character c taken as a signed byte, in 32-bit arithmetic.
    static uint32_t hash(const char* text);

private:
    struct State;
    class ScopedChange;
    // Made and cleared by create and destroy on the main thread, while no
    // other thread uses names.
    static State* sHeap;
};

}  // namespace tessel::core
