#include "tessel/core/CSharedStringHeap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

#include <boost/unordered_set.hpp>

#include "CSharedStringIndex.h"
#include "tessel/core/SSharedString.h"
#include "zkf/core/ReadWriteMutexLock.h"
#include "zkf/core/Thread.h"
#include "zkf/mem/MemoryImpl.h"

namespace tessel::core {

namespace {

// The empty text's entry: its count starts at 1, so no handle ever finds it
// last and it never reaches the heap.
struct EmptyEntryBlock {
    SSharedStringEntry entry{1};
    char text[4] = {};
};
constinit EmptyEntryBlock sEmpty;

struct EntryHash {
    size_t operator()(const char* text) const { return CSharedStringHeap::hash(text); }
    size_t operator()(const SSharedStringEntry* entry) const { return CSharedStringHeap::hash(entry->text()); }
};

struct EntryEqual {
    bool operator()(const SSharedStringEntry* a, const SSharedStringEntry* b) const
    {
        return a == b || strcmp(a->text(), b->text()) == 0;
    }
    bool operator()(const char* text, const SSharedStringEntry* entry) const
    {
        return strcmp(text, entry->text()) == 0;
    }
    bool operator()(const SSharedStringEntry* entry, const char* text) const
    {
        return strcmp(text, entry->text()) == 0;
    }
};

using EntrySet = boost::unordered_set<SSharedStringEntry*, EntryHash, EntryEqual>;

void freeEntry(SSharedStringEntry* entry)
{
    entry->~SSharedStringEntry();
    MemoryImpl::Free(entry);
}

// Readers from different threads count themselves in different gates, so
// that lookups running side by side do not fight over one cache line.
constexpr uint32_t kGates = 16;

// The gate of the calling thread, given out in turn on its first lookup
// (kGates until then).
std::atomic<uint32_t> sNextGate{0};
constinit thread_local uint32_t tGate = kGates;

uint32_t gateOfThisThread()
{
    if (tGate == kGates) {
        tGate = sNextGate.fetch_add(1, std::memory_order_relaxed) % kGates;
    }
    return tGate;
}

}  // namespace

// The set and the lock are the heap as its users and the debugger see it.
// Lookups go through the index instead, behind gates that readers pass with
// one atomic add each way: taking the lock for reading costs four mutex
// operations, more than the lookup itself. Writers take the lock for writing
// and then close every gate, so a change excludes both kinds of reader; a
// reader that finds its gate closed waits on the lock like any reader.
struct CSharedStringHeap::State {
    EntrySet entries{11};
    CSharedStringIndex index;
    zkf::ReadWriteMutexLock lock;
    // Readers inside each gate, plus kGateClosed while a writer changes the
    // index.
    struct alignas(64) Gate {
        std::atomic<uint32_t> count{0};
    };
    Gate gates[kGates];

    static constexpr uint32_t kGateClosed = 0x80000000u;

    State() { entries.max_load_factor(1.0f); }

    EntrySet::iterator find(const char* text) { return entries.find(text, EntryHash(), EntryEqual()); }

    // The calling thread's gate when it is open, after entering it; null
    // when a writer holds it: the reader then takes the lock.
    std::atomic<uint32_t>* enterGate()
    {
        std::atomic<uint32_t>& gate = gates[gateOfThisThread()].count;
        if ((gate.fetch_add(1, std::memory_order_acquire) & kGateClosed) == 0) {
            return &gate;
        }
        gate.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    static void leaveGate(std::atomic<uint32_t>& gate) { gate.fetch_sub(1, std::memory_order_release); }

    // Called with the lock held for writing, so no other writer competes.
    // Readers stay inside for one probe, so waiting for them is brief.
    void closeGates()
    {
        for (Gate& gate : gates) {
            gate.count.fetch_or(kGateClosed, std::memory_order_acquire);
        }
        for (Gate& gate : gates) {
            while ((gate.count.load(std::memory_order_acquire) & ~kGateClosed) != 0) {
                zkf::Thread::Yield();
            }
        }
    }
    void openGates()
    {
        for (Gate& gate : gates) {
            gate.count.fetch_and(~kGateClosed, std::memory_order_release);
        }
    }

    // The entry of `text` with one more reference, or null.
    SSharedStringEntry* grabIndexed(std::string_view text, uint32_t hash)
    {
        SSharedStringEntry* entry = index.find(text, hash);
        if (entry != nullptr) {
            entry->grab();
        }
        return entry;
    }
};

// Holds the lock for writing and the gates closed.
class CSharedStringHeap::ScopedChange {
public:
    explicit ScopedChange(State& heap) : m_heap(heap), m_lock(heap.lock) { m_heap.closeGates(); }
    ~ScopedChange() { m_heap.openGates(); }

    ScopedChange(const ScopedChange&) = delete;
    ScopedChange& operator=(const ScopedChange&) = delete;

private:
    State& m_heap;
    zkf::ReadWriteMutexLock::ScopedWriteLock m_lock;
};

CSharedStringHeap::State* CSharedStringHeap::sHeap = nullptr;

void CSharedStringHeap::create()
{
    if (sHeap != nullptr) {
        return;
    }
    sHeap = new (std::nothrow) State;
}

void CSharedStringHeap::destroy()
{
    delete sHeap;
    sHeap = nullptr;
}

bool CSharedStringHeap::exists()
{
    return sHeap != nullptr;
}

uint32_t CSharedStringHeap::hash(const char* text)
{
    uint32_t h = 0;
    for (; *text != '\0'; ++text) {
        const uint32_t c = uint32_t(int32_t(static_cast<signed char>(*text)));
        h ^= (h << 6) + (h >> 2) + c + 0x9E3779B9u;
    }
    return h;
}

SSharedStringEntry* CSharedStringHeap::get(const char* text, bool create)
{
    if (text == nullptr) {
        return nullptr;
    }
    if (*text == '\0') {
        sEmpty.entry.grab();
        return &sEmpty.entry;
    }
    State* heap = sHeap;
    if (heap == nullptr) {
        return nullptr;
    }
    const std::string_view key(text);
    if (key.size() >= UINT32_MAX) {
        // The dump's 32-bit length could not hold it.
        return nullptr;
    }
    const uint32_t keyHash = CSharedStringIndex::hashOf(key);
    SSharedStringEntry* found = nullptr;
    if (std::atomic<uint32_t>* gate = heap->enterGate()) {
        found = heap->grabIndexed(key, keyHash);
        State::leaveGate(*gate);
    } else {
        zkf::ReadWriteMutexLock::ScopedReadLock readLock(heap->lock);
        found = heap->grabIndexed(key, keyHash);
    }
    if (found != nullptr || !create) {
        return found;
    }

    ScopedChange change(*heap);
    // Another thread may have interned the text between the two locks.
    found = heap->grabIndexed(key, keyHash);
    if (found != nullptr) {
        return found;
    }
    if (!heap->index.reserveOne()) {
        return nullptr;
    }
    const size_t blockSize = std::max(sizeof(SSharedStringEntry) + key.size() + 1, size_t(8));
    void* block = MemoryImpl::AllocWithFlags(blockSize, MemoryImpl::kFlagSharedString);
    if (block == nullptr) {
        return nullptr;
    }
    SSharedStringEntry* entry = new (block) SSharedStringEntry(0);
    memcpy(entry->text(), text, key.size() + 1);
    try {
        heap->entries.insert(entry);
    } catch (...) {
        // Out of memory for the set's node or buckets.
        freeEntry(entry);
        return nullptr;
    }
    heap->index.insert(entry, key, keyHash);
    entry->grab();
    return entry;
}

void CSharedStringHeap::release(SSharedStringEntry* entry)
{
    if (entry == nullptr || entry == &sEmpty.entry) {
        return;
    }
    State* heap = sHeap;
    if (heap == nullptr) {
        // Outlived its heap: nothing can find it any more.
        if (entry->drop()) {
            freeEntry(entry);
        }
        return;
    }
    ScopedChange change(*heap);
    if (!entry->drop()) {
        return;
    }
    // An entry left over from an earlier heap is not in this set; a newer
    // entry of the same text may be, and stays.
    auto found = heap->find(entry->text());
    if (found != heap->entries.end() && *found == entry) {
        heap->entries.erase(found);
        heap->index.remove(entry, entry->text());
    }
    freeEntry(entry);
}

size_t CSharedStringHeap::getCount()
{
    State* heap = sHeap;
    if (heap == nullptr) {
        return 0;
    }
    zkf::ReadWriteMutexLock::ScopedReadLock readLock(heap->lock);
    return heap->entries.size();
}

size_t CSharedStringHeap::getDumpSize()
{
    State* heap = sHeap;
    if (heap == nullptr) {
        return 0;
    }
    zkf::ReadWriteMutexLock::ScopedReadLock readLock(heap->lock);
    size_t size = 0;
    for (const SSharedStringEntry* entry : heap->entries) {
        size += strlen(entry->text()) + 9;
    }
    return size;
}

size_t CSharedStringHeap::dump(void* buffer, size_t size)
{
    State* heap = sHeap;
    if (heap == nullptr || buffer == nullptr) {
        return 0;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t written = 0;
    zkf::ReadWriteMutexLock::ScopedReadLock readLock(heap->lock);
    for (const SSharedStringEntry* entry : heap->entries) {
        const uint32_t textSize = uint32_t(strlen(entry->text()) + 1);
        const size_t recordSize = sizeof(uint32_t) + textSize + sizeof(int32_t);
        if (size - written < recordSize) {
            break;
        }
        const int32_t count = entry->getReferenceCount();
        memcpy(out + written, &textSize, sizeof textSize);
        memcpy(out + written + sizeof textSize, entry->text(), textSize);
        memcpy(out + written + sizeof textSize + textSize, &count, sizeof count);
        written += recordSize;
    }
    return written;
}

}  // namespace tessel::core
