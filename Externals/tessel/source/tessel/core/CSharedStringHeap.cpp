#include "tessel/core/CSharedStringHeap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <boost/unordered_set.hpp>

#include "tessel/core/SSharedString.h"
#include "zkf/core/ReadWriteMutexLock.h"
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

}  // namespace

struct CSharedStringHeap::State {
    EntrySet entries{11};
    zkf::ReadWriteMutexLock lock;

    State() { entries.max_load_factor(1.0f); }

    EntrySet::iterator find(const char* text) { return entries.find(text, EntryHash(), EntryEqual()); }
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
    {
        zkf::ReadWriteMutexLock::ScopedReadLock readLock(heap->lock);
        auto found = heap->find(text);
        if (found != heap->entries.end()) {
            (*found)->grab();
            return *found;
        }
    }
    if (!create) {
        return nullptr;
    }

    zkf::ReadWriteMutexLock::ScopedWriteLock writeLock(heap->lock);
    // Another thread may have interned the text between the two locks.
    auto found = heap->find(text);
    if (found != heap->entries.end()) {
        (*found)->grab();
        return *found;
    }
    const size_t length = strlen(text);
    const size_t blockSize = std::max(sizeof(SSharedStringEntry) + length + 1, size_t(8));
    void* block = MemoryImpl::AllocWithFlags(blockSize, MemoryImpl::kFlagSharedString);
    if (block == nullptr) {
        return nullptr;
    }
    SSharedStringEntry* entry = new (block) SSharedStringEntry(0);
    memcpy(entry->text(), text, length + 1);
    try {
        heap->entries.insert(entry);
    } catch (...) {
        // Out of memory for the set's node or buckets.
        freeEntry(entry);
        return nullptr;
    }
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
    zkf::ReadWriteMutexLock::ScopedWriteLock writeLock(heap->lock);
    if (!entry->drop()) {
        return;
    }
    // An entry left over from an earlier heap is not in this set; a newer
    // entry of the same text may be, and stays.
    auto found = heap->find(entry->text());
    if (found != heap->entries.end() && *found == entry) {
        heap->entries.erase(found);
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
