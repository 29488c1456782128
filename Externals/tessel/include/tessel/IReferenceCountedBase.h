#pragma once

#include <atomic>
#include <cstdint>

namespace tessel {

// The bare reference count of every shared engine object. It has no virtual
// table, so records that are released by their own functions (materials,
// renderers, vertex-stream sets, lights, shared string entries) start with it
// and nothing else. Every change is a sequentially consistent read-modify-write,
// so the decrement that reaches zero is seen by exactly one thread.
class IReferenceCountedBase {
public:
    constexpr explicit IReferenceCountedBase(int32_t initialCount = 0) noexcept : m_referenceCount(initialCount) {}

    // A copy is a different object: nobody holds it yet.
    IReferenceCountedBase(const IReferenceCountedBase&) noexcept : m_referenceCount(0) {}
    IReferenceCountedBase& operator=(const IReferenceCountedBase&) noexcept { return *this; }

    void grab() const noexcept { m_referenceCount.fetch_add(1); }

    // True when this was the last reference; the caller then destroys and
    // frees the record.
    bool drop() const noexcept { return m_referenceCount.fetch_sub(1) == 1; }

    // A sequentially consistent load. The tests for "only the cache is left"
    // read the count this way; whatever they then decide is settled by a
    // read-modify-write or under the cache's lock, never by this value alone.
    int32_t getReferenceCount() const noexcept { return m_referenceCount.load(); }

    // Replaces `expected` with `desired` when the count still holds it.
    bool compareExchangeReferenceCount(int32_t expected, int32_t desired) const noexcept
    {
        return m_referenceCount.compare_exchange_strong(expected, desired);
    }

    // Store by exchange; returns the previous count.
    int32_t exchangeReferenceCount(int32_t count) const noexcept { return m_referenceCount.exchange(count); }

protected:
    ~IReferenceCountedBase() = default;

private:
    // Counting a reference is not a change of the object's value, so const
    // objects can be shared too.
    mutable std::atomic<int32_t> m_referenceCount;
};

static_assert(sizeof(IReferenceCountedBase) == 4, "records rely on the count being one 32-bit word");

// Adding a reference is the same for every counted record; releasing is not,
// so each record type supplies its own intrusive_ptr_release.
inline void intrusive_ptr_add_ref(const IReferenceCountedBase* record) noexcept
{
    record->grab();
}

// Release of a record that a cache holds once besides its users (materials
// and their owner). When only the caller and the cache are left, the cache is
// told first, so that it lets go and the record does not linger with count 1.
// `onDropToOne` is called with the record; returns true when the caller's
// reference was the last one and the record must now be destroyed and freed.
template <class Record, class OnDropToOne>
bool dropWithCacheNotice(Record* record, OnDropToOne&& onDropToOne)
{
    if (record->getReferenceCount() == 2) {
        onDropToOne(record);
    }
    return record->drop();
}

}  // namespace tessel
