#include "CSharedStringIndex.h"

#include <cstring>
#include <new>

#include "tessel/core/SSharedString.h"

namespace tessel::core {

namespace {

// A power of two, as every size of the table is.
constexpr size_t kSmallestTable = 32;

uint64_t mix(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

}  // namespace

uint32_t CSharedStringIndex::hashOf(std::string_view text)
{
    // Names share long prefixes ("material/param/..."), so every byte counts;
    // eight at a time keeps a 34-byte name to five steps.
    const char* p = text.data();
    size_t left = text.size();
    uint64_t h = 0x9E3779B97F4A7C15ull * (left + 1);
    for (; left > 8; left -= 8, p += 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        h = mix(h, word);
    }
    uint64_t word = 0;
    if (text.size() >= 8) {
        // The last eight bytes, overlapping the previous word: one load.
        memcpy(&word, text.data() + text.size() - 8, 8);
    } else {
        memcpy(&word, p, left);
    }
    h = mix(h, word);
    h *= 0x94D049BB133111EBull;
    return uint32_t(h ^ (h >> 32));
}

SSharedStringEntry* CSharedStringIndex::find(std::string_view text, uint32_t hash) const
{
    if (m_count == 0) {
        return nullptr;
    }
    const size_t mask = m_capacity - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.entry == nullptr) {
            return nullptr;
        }
        if (slot.hash == hash && slot.length == text.size() &&
            memcmp(slot.entry->text(), text.data(), text.size()) == 0) {
            return slot.entry;
        }
    }
}

bool CSharedStringIndex::reserveOne()
{
    if ((m_count + 1) * 2 <= m_capacity) {
        return true;
    }
    const size_t capacity = m_capacity == 0 ? kSmallestTable : m_capacity * 2;
    std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[capacity]);
    if (slots == nullptr) {
        return false;
    }
    const size_t mask = capacity - 1;
    for (size_t j = 0; j < m_capacity; ++j) {
        const Slot& slot = m_slots[j];
        if (slot.entry == nullptr) {
            continue;
        }
        size_t i = slot.hash & mask;
        while (slots[i].entry != nullptr) {
            i = (i + 1) & mask;
        }
        slots[i] = slot;
    }
    m_slots = std::move(slots);
    m_capacity = capacity;
    return true;
}

void CSharedStringIndex::insert(SSharedStringEntry* entry, std::string_view text, uint32_t hash)
{
    const size_t mask = m_capacity - 1;
    size_t i = hash & mask;
    while (m_slots[i].entry != nullptr) {
        i = (i + 1) & mask;
    }
    m_slots[i] = Slot{entry, hash, uint32_t(text.size())};
    ++m_count;
}

void CSharedStringIndex::remove(const SSharedStringEntry* entry, std::string_view text)
{
    if (m_count == 0) {
        return;
    }
    const size_t mask = m_capacity - 1;
    size_t i = hashOf(text) & mask;
    for (; m_slots[i].entry != entry; i = (i + 1) & mask) {
        if (m_slots[i].entry == nullptr) {
            return;
        }
    }
    // Shift back every later slot of the run that may sit at or before the
    // hole, so that no probe stops early at it.
    for (size_t next = (i + 1) & mask;; next = (next + 1) & mask) {
        const Slot& slot = m_slots[next];
        if (slot.entry == nullptr) {
            break;
        }
        const size_t home = slot.hash & mask;
        // The slot may move to the hole when its home is not in (i, next].
        if (((next - home) & mask) >= ((next - i) & mask)) {
            m_slots[i] = slot;
            i = next;
        }
    }
    m_slots[i] = Slot();
    --m_count;
}

}  // namespace tessel::core
