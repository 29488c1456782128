/*
 * Stores named entries under 16-bit ids, reachable by name through a chained hash table and by id
 * through a plain vector. add takes ownership of an entry, gives it the lowest free id and links
 * it into both structures; remove and clear unlink under the spin lock, then notify and delete
 * outside it. Bucket counts stay powers of two, so that a mask can select the bucket.
 */
#include "tessel/core/CNamedObjectCollection.h"

#include <cstring>

#include "zkf/core/Assert.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::core {

namespace {

constexpr u32 DEFAULT_BUCKET_COUNT = 32;
// Allocation flag of registry entries.
constexpr u32 ENTRY_ALLOCATION_FLAG = 0x1000;

bool isPowerOfTwo(u32 value)
{
    // Clearing the lowest set bit leaves 0 only for a power of two: 32 & 31 is 0, while 48 & 47 is
    // 32.
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

CNamedObjectCollection::SEntry::~SEntry()
{
    if (ownsName) {
        delete[] name;
    }
}

void* CNamedObjectCollection::SEntry::operator new(std::size_t size) noexcept
{
    return MemoryImpl::AllocWithFlags(size, ENTRY_ALLOCATION_FLAG);
}

void CNamedObjectCollection::SEntry::operator delete(void* block) noexcept
{
    MemoryImpl::Free(block);
}

CNamedObjectCollection::CNamedObjectCollection(u32 bucketCount)
{
    ZKF_ASSERT(bucketCount != 0);
    ZKF_ASSERT(isPowerOfTwo(bucketCount));
    // Any other count is replaced by the default, since masking with size - 1 would leave some
    // buckets unreachable.
    m_buckets.assign(isPowerOfTwo(bucketCount) ? bucketCount : DEFAULT_BUCKET_COUNT, nullptr);
}

CNamedObjectCollection::~CNamedObjectCollection()
{
    clear();
}

u32 CNamedObjectCollection::hashName(const char* name)
{
    u32 seed = 0;
    if (!name) {
        return seed;
    }
    for (const char* p = name; *p; ++p) {
        // Goes through signed char so that the hash is the same whether plain char is signed or
        // not; byte 0xE9 enters as 0xFFFFFFE9. The name "a" hashes to 0x9E377A1A, which is bucket
        // 26 of 32.
        const u32 c = static_cast<u32>(static_cast<s32>(static_cast<signed char>(*p)));
        seed ^= c + 0x9E3779B9u + (seed << 6) + (seed >> 2);
    }
    return seed;
}

CNamedObjectCollection::SEntry* CNamedObjectCollection::findEntry(const char* name, u32 hash) const
{
    for (SEntry* entry = m_buckets[hash & (m_buckets.size() - 1)]; entry; entry = entry->next) {
        // The stored hash is compared first, which spares most string comparisons within a chain.
        // The name must not be null here.
        if (entry->hash == hash && std::strcmp(entry->name, name) == 0) {
            return entry;
        }
    }
    return nullptr;
}

u16 CNamedObjectCollection::getId(const char* name) const
{
    if (!name) {
        return INVALID_ID;
    }
    const SEntry* entry = findEntry(name, hashName(name));
    return entry ? entry->id : INVALID_ID;
}

u32 CNamedObjectCollection::getIdTableSize() const
{
    zkf::SpinLock::ScopedLock lock(m_lock);
    return static_cast<u32>(m_ids.size());
}

// Relinks the existing entries by their stored hashes, so no name is read and no entry moves in
// memory. The caller holds the lock and passes a power of two.
void CNamedObjectCollection::rehash(std::size_t bucketCount)
{
    std::vector<SEntry*> buckets(bucketCount, nullptr);
    for (SEntry* head : m_buckets) {
        while (head) {
            SEntry* next = head->next;
            SEntry*& bucket = buckets[head->hash & (bucketCount - 1)];
            head->next = bucket;
            bucket = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
}

u16 CNamedObjectCollection::add(SEntry* entry)
{
    if (!entry) {
        return INVALID_ID;
    }
    if (!entry->name) {
        // Lookups compare names with strcmp, so a missing name becomes an empty literal, which the
        // destructor must not delete.
        entry->name = "";
        entry->ownsName = false;
    }
    zkf::SpinLock::ScopedLock lock(m_lock);
    const u16 id = m_lowestFreeId;
    if (id == INVALID_ID) {
        ZKF_ASSERT_MSG(false, "named object collection is full: every 16-bit id is taken");
        // The collection owns the entry from the call on, so it is destroyed even when it cannot
        // be stored.
        delete entry;
        return INVALID_ID;
    }
    // Grows before linking, so the bucket below is taken from the new table: with 32 buckets, the
    // 33rd entry doubles them to 64.
    if (m_entryCount >= m_buckets.size()) {
        rehash(m_buckets.size() * 2);
    }
    entry->id = id;
    entry->hash = hashName(entry->name);
    SEntry*& bucket = m_buckets[entry->hash & (m_buckets.size() - 1)];
    // Appended at the end of its chain: of two entries with one name, the
    // first added is the one getId finds.
    entry->next = nullptr;
    SEntry** tail = &bucket;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = entry;
    ++m_entryCount;
    if (id < m_ids.size()) {
        m_ids[id] = entry;
    } else {
        m_ids.push_back(entry);
    }
    // Moves on to the next gap or to the end of the table. With ids 0 to 3 taken and 1 removed,
    // the next add gets 1, and this scan then stops at 4.
    while (m_lowestFreeId < m_ids.size() && m_ids[m_lowestFreeId]) {
        ++m_lowestFreeId;
    }
    return id;
}

CNamedObjectCollection::SEntry* CNamedObjectCollection::getEntry(u16 id) const
{
    zkf::SpinLock::ScopedLock lock(m_lock);
    return id < m_ids.size() ? m_ids[id] : nullptr;
}

boost::intrusive_ptr<IReferenceCounted> CNamedObjectCollection::getObject(u32 id) const
{
    const u16 slot = static_cast<u16>(id);
    zkf::SpinLock::ScopedLock lock(m_lock);
    const SEntry* entry = slot < m_ids.size() ? m_ids[slot] : nullptr;
    // The reference is taken while the lock is held, so a concurrent remove cannot unlink and
    // delete the entry in between.
    return entry ? boost::intrusive_ptr<IReferenceCounted>(entry->getHeldObject()) : nullptr;
}

std::vector<u16> CNamedObjectCollection::getIdsInBucketOrder() const
{
    std::vector<u16> ids;
    zkf::SpinLock::ScopedLock lock(m_lock);
    ids.reserve(m_entryCount);
    for (const SEntry* head : m_buckets) {
        for (const SEntry* entry = head; entry; entry = entry->next) {
            ids.push_back(entry->id);
        }
    }
    return ids;
}

// Walks the links rather than the entries, so the head of a chain needs no special case. The
// caller holds the lock; an entry that is not in its chain leaves the count alone.
void CNamedObjectCollection::unlink(SEntry* entry)
{
    SEntry** link = &m_buckets[entry->hash & (m_buckets.size() - 1)];
    while (*link && *link != entry) {
        link = &(*link)->next;
    }
    if (*link) {
        *link = entry->next;
        --m_entryCount;
    }
    entry->next = nullptr;
}

bool CNamedObjectCollection::remove(u16 id, bool force)
{
    SEntry* entry = getEntry(id);
    if (!entry) {
        return false;
    }
    if (!force && !entry->isHeldOnlyByCollection()) {
        return false;
    }
    {
        zkf::SpinLock::ScopedLock lock(m_lock);
        // getEntry released the lock, so the slot may have been emptied or refilled since; only
        // the entry that was checked may be unlinked.
        if (id >= m_ids.size() || m_ids[id] != entry) {
            return false;
        }
        unlink(entry);
        m_ids[id] = nullptr;
        if (id < m_lowestFreeId) {
            m_lowestFreeId = id;
        }
        // Trailing empty slots are dropped, so the table ends at the highest id in use.
        while (!m_ids.empty() && !m_ids.back()) {
            m_ids.pop_back();
        }
    }
    // Destroying the value may release objects whose destructors reach this
    // registry again, so it happens outside the lock.
    entry->onRemoved();
    delete entry;
    return true;
}

u16 CNamedObjectCollection::removeUnused(bool force)
{
    u16 removed = 0;
    // Iterates over a copy of the ids, as remove changes the chains and takes the lock itself. An
    // id that has gone in the meantime just isn't counted.
    for (u16 id : getIdsInBucketOrder()) {
        if (remove(id, force)) {
            ++removed;
        }
    }
    return removed;
}

void CNamedObjectCollection::clear()
{
    std::vector<SEntry*> entries;
    {
        zkf::SpinLock::ScopedLock lock(m_lock);
        for (SEntry*& head : m_buckets) {
            for (SEntry* entry = head; entry;) {
                SEntry* next = entry->next;
                entry->next = nullptr;
                entries.push_back(entry);
                entry = next;
            }
            head = nullptr;
        }
        m_entryCount = 0;
        m_ids.clear();
        m_lowestFreeId = 0;
    }
    // All entries are notified before the first is deleted, so every entry still exists during the
    // callbacks. The tables are empty by then and the lock is free.
    for (SEntry* entry : entries) {
        entry->onRemoved();
    }
    for (SEntry* entry : entries) {
        delete entry;
    }
}

}  // namespace tessel::core
