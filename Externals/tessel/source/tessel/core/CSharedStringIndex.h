#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tessel::core {

struct SSharedStringEntry;

// A second table of the shared string heap's entries, used only to find a
// text. The heap's own set keeps its byte-at-a-time hash and its order for
// the dump; this one hashes eight bytes at a time and keeps each entry's
// length and hash beside its pointer, so that a lookup costs one short
// probe and one comparison. Open addressing with linear probing, at most
// half full, removal by shifting back (no tombstones). Not synchronised:
// the heap changes it only while it excludes every reader.
class CSharedStringIndex {
public:
    static uint32_t hashOf(std::string_view text);

    // The entry holding `text` (`hash` is hashOf(text)), or null.
    SSharedStringEntry* find(std::string_view text, uint32_t hash) const;

    // Makes room for one more entry; false when there is no memory.
    bool reserveOne();
    // Adds an entry whose text is not indexed yet, after reserveOne.
    void insert(SSharedStringEntry* entry, std::string_view text, uint32_t hash);
    // Removes `entry` itself; another entry of the same text stays.
    void remove(const SSharedStringEntry* entry, std::string_view text);

private:
    struct Slot {
        // Null marks an empty slot.
        SSharedStringEntry* entry = nullptr;
        // Picks the home slot and rules out most mismatches before a
        // comparison.
        uint32_t hash = 0;
        uint32_t length = 0;
    };

    std::unique_ptr<Slot[]> m_slots;
    size_t m_capacity = 0;
    size_t m_count = 0;
};

}  // namespace tessel::core
