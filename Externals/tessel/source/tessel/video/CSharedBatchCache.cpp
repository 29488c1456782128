/*
 * Shares batches between users of equal keys by counting uses in a chained hash table. A user
 * first calls acquire; after a miss it builds its batches and hands them to registerBatches, which
 * answers the ones to use. Each success of either call adds one use that release must give back
 * with an equal key, and the last release deletes the entry. Both find and grow need the mutex
 * held by their caller.
 */
#include "tessel/video/CSharedBatchCache.h"

#include "zkf/core/Mutex.h"

namespace tessel::video {

namespace {

constexpr u32 kInitialBuckets = 16;
// Entries per bucket before the table grows.
constexpr u32 kMaxLoad = 2;

}  // namespace

u32 SBatchKey::hash() const
{
    // XOR ignores order, so keys with the same parts arranged differently collide, and find
    // compares whole keys. Source 8 with masks 1 and 3 and name hash 4 gives 8, 9, 10, 14.
    u32 h = source;
    for (u32 mask : segmentMasks) {
        h ^= mask;
    }
    for (u32 name : nameHashes) {
        h ^= name;
    }
    return h;
}

struct CSharedBatchCache::SEntry {
    SBatchKey key;
    u32 hash = 0;
    u32 uses = 0;
    std::vector<SSharedBatch> batches;
    SEntry* next = nullptr;
};

CSharedBatchCache::CSharedBatchCache()
    : m_mutex(std::make_unique<zkf::Mutex>(false)), m_buckets(kInitialBuckets, nullptr)
{
}

CSharedBatchCache::~CSharedBatchCache()
{
    for (SEntry* head : m_buckets) {
        while (head != nullptr) {
            SEntry* next = head->next;
            delete head;
            head = next;
        }
    }
}

CSharedBatchCache& CSharedBatchCache::getInstance()
{
    static CSharedBatchCache cache;
    return cache;
}

CSharedBatchCache::SEntry* CSharedBatchCache::find(const SBatchKey& key, u32 hash) const
{
    for (SEntry* entry = m_buckets[hash % m_buckets.size()]; entry != nullptr; entry = entry->next) {
        // Keys that differ only in their named entries are different meshes.
        if (entry->hash == hash && entry->key == key) {
            return entry;
        }
    }
    return nullptr;
}

void CSharedBatchCache::grow()
{
    std::vector<SEntry*> buckets(m_buckets.size() * 2, nullptr);
    for (SEntry* head : m_buckets) {
        while (head != nullptr) {
            SEntry* next = head->next;
            SEntry*& bucket = buckets[head->hash % buckets.size()];
            head->next = bucket;
            bucket = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
}

bool CSharedBatchCache::acquire(const SBatchKey& key, std::vector<SSharedBatch>& batches)
{
    zkf::Mutex::ScopedLock lock(*m_mutex);
    SEntry* entry = find(key, key.hash());
    if (entry == nullptr) {
        return false;
    }
    ++entry->uses;
    batches = entry->batches;
    return true;
}

std::vector<SSharedBatch> CSharedBatchCache::registerBatches(const SBatchKey& key,
                                                             const std::vector<SSharedBatch>& batches)
{
    zkf::Mutex::ScopedLock lock(*m_mutex);
    const u32 hash = key.hash();
    // Another thread may have registered the key since the caller's miss; its batches win and the
    // ones passed in are not stored.
    if (SEntry* existing = find(key, hash)) {
        ++existing->uses;
        return existing->batches;
    }
    // Checked before the bucket is chosen, since growing changes the modulus. With 16 buckets the
    // 33rd entry doubles the table, as 32 + 1 exceeds 2 * 16.
    if (m_entryCount + 1 > kMaxLoad * m_buckets.size()) {
        grow();
    }
    auto* entry = new SEntry{key, hash, 1, batches, nullptr};
    SEntry*& bucket = m_buckets[hash % m_buckets.size()];
    entry->next = bucket;
    bucket = entry;
    ++m_entryCount;
    return entry->batches;
}

void CSharedBatchCache::release(const SBatchKey& key)
{
    zkf::Mutex::ScopedLock lock(*m_mutex);
    const u32 hash = key.hash();
    // The link is the pointer that leads to the entry, so unlinking works alike at the head and
    // inside the chain.
    for (SEntry** link = &m_buckets[hash % m_buckets.size()]; *link != nullptr; link = &(*link)->next) {
        SEntry* entry = *link;
        if (entry->hash != hash || !(entry->key == key)) {
            continue;
        }
        if (--entry->uses == 0) {
            *link = entry->next;
            --m_entryCount;
            delete entry;
        }
        return;
    }
}

u32 CSharedBatchCache::getUseCount(const SBatchKey& key) const
{
    zkf::Mutex::ScopedLock lock(*m_mutex);
    const SEntry* entry = find(key, key.hash());
    return entry != nullptr ? entry->uses : 0;
}

}  // namespace tessel::video
