/*
 * Maps a name to the first list position that carries it, using linear probing over a power-of-two
 * table of hashes and positions. add() hashes the name at one position and claims a free slot,
 * growing the table first when needed; find() walks the same probe path and stops at a match or at
 * a free slot. Positions have to be added in ascending order, since the first one added for a name
 * is the one kept. Nothing removes a single entry: clear() drops them all.
 */
#include "CAttributeNameIndex.h"

#include <cstring>

namespace tessel::io {

namespace {

// A power of two, as every size of the table is.
constexpr std::size_t kSmallestTable = 64;

u64 mix(u64 h, u64 word)
{
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

}  // namespace

// The length is part of the starting value because the tail is padded with zeros: without it, "a"
// and "a" followed by a zero byte would hash alike. A name of 11 bytes is taken as one full word
// and then 3 bytes padded to 8.
u32 CAttributeNameIndex::hashOf(std::string_view name)
{
    // Eight bytes at a time: names are short, and a byte-wise hash would cost
    // more than the comparison it saves.
    const char* p = name.data();
    std::size_t left = name.size();
    u64 h = 0x9E3779B97F4A7C15ull * (left + 1);
    for (; left >= 8; left -= 8, p += 8) {
        u64 word;
        std::memcpy(&word, p, 8);
        h = mix(h, word);
    }
    if (left > 0) {
        u64 word = 0;
        std::memcpy(&word, p, left);
        h = mix(h, word);
    }
    h *= 0x94D049BB133111EBull;
    return static_cast<u32>(h ^ (h >> 32));
}

s32 CAttributeNameIndex::find(std::string_view name, const Attributes& attributes) const
{
    // Also keeps the mask below from wrapping around when the table has no slots.
    if (m_count == 0) {
        return -1;
    }
    const u32 hash = hashOf(name);
    const std::size_t mask = m_slots.size() - 1;
    // Ends without a bound because add() leaves at least a quarter of the slots free.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.positionPlusOne == 0) {
            return -1;
        }
        const u32 position = slot.positionPlusOne - 1;
        if (slot.hash == hash && std::string_view(attributes[position]->getNameString()) == name) {
            return static_cast<s32>(position);
        }
    }
}

void CAttributeNameIndex::add(const Attributes& attributes, u32 position)
{
    // At most three quarters full, so that probes stay short.
    if ((m_count + 1) * 4 > m_slots.size() * 3) {
        grow();
    }
    const std::string_view name = attributes[position]->getNameString();
    const u32 hash = hashOf(name);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.positionPlusOne == 0) {
            slot.hash = hash;
            slot.positionPlusOne = position + 1;
            ++m_count;
            return;
        }
        if (slot.hash == hash && std::string_view(attributes[slot.positionPlusOne - 1]->getNameString()) == name) {
            return;
        }
    }
}

void CAttributeNameIndex::grow()
{
    std::vector<Slot> slots(m_slots.empty() ? kSmallestTable : m_slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.positionPlusOne == 0) {
            continue;
        }
        // The names in the table are distinct, so the stored hash is enough to place them again
        // and no attribute is read.
        std::size_t i = slot.hash & mask;
        while (slots[i].positionPlusOne != 0) {
            i = (i + 1) & mask;
        }
        slots[i] = slot;
    }
    m_slots.swap(slots);
}

void CAttributeNameIndex::clear()
{
    m_slots.clear();
    m_count = 0;
}

}  // namespace tessel::io
