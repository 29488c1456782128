#pragma once

#include <cstddef>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "zkf/core/SpinLock.h"

namespace tessel::core {

// A registry of named objects: a small 16-bit id per name, the id of a name
// through a hash table, the entry of an id through a table indexed by id. A
// new entry takes the lowest free id. Each registry derives its own entry
// type to hold its value.
//
// Adds, removals and id lookups of entries take the collection's spin lock;
// getId does not, so registries used from several threads serialise their
// name lookups and adds under a lock of their own.
class CNamedObjectCollection {
public:
    // No id, everywhere in the engine.
    static constexpr u16 INVALID_ID = 0xFFFF;

    struct SEntry {
        // `name` is not copied; with `ownsName` it was allocated with new[]
        // and is freed with the entry, otherwise the value keeps it alive.
        SEntry(const char* entryName, bool ownsEntryName) : name(entryName), ownsName(ownsEntryName) {}
        virtual ~SEntry();
        SEntry(const SEntry&) = delete;
        SEntry& operator=(const SEntry&) = delete;

        // Entries come from the engine allocator; new yields null when it is
        // out of memory.
        static void* operator new(std::size_t size) noexcept;
        static void operator delete(void* block) noexcept;

        // False while someone besides the collection holds the value: such
        // an entry is removed only by force.
        virtual bool isHeldOnlyByCollection() const { return true; }
        // Called when the entry leaves the registry, before it is destroyed
        // (outside the collection's lock).
        virtual void onRemoved() {}
        // The counted object the entry keeps, for getObject; null for
        // entries that keep none.
        virtual IReferenceCounted* getHeldObject() const { return nullptr; }

        SEntry* next = nullptr;
        u32 hash = 0;
        const char* name;
        bool ownsName;
        u16 id = INVALID_ID;
    };

    // `bucketCount` must be a non-zero power of two.
    explicit CNamedObjectCollection(u32 bucketCount = 32);
    virtual ~CNamedObjectCollection();
    CNamedObjectCollection(const CNamedObjectCollection&) = delete;
    CNamedObjectCollection& operator=(const CNamedObjectCollection&) = delete;

    // INVALID_ID when no entry has the name (compared byte by byte).
    u16 getId(const char* name) const;

    // Removes the entry of `id` unless its value is held elsewhere (or
    // `force`). False when the id holds nothing or the value is in use.
    bool remove(u16 id, bool force);
    // remove(id, force) for every entry in bucket order; the number removed.
    u16 removeUnused(bool force);
    // Destroys every entry, whoever holds their values.
    void clear();

    u32 getEntryCount() const { return m_entryCount; }
    u32 getBucketCount() const { return static_cast<u32>(m_buckets.size()); }
    // Slots of the id table; it never ends in a free slot.
    u32 getIdTableSize() const;

    // Lookups by id use only the low 16 bits of `id`. Both read the id table
    // under the spin lock, so an add that moves it on another thread is
    // safe, and answer null for a free id or one past the table.
    //
    // The entry, through which the caller reads or changes what the registry
    // keeps beside its object; valid while the entry exists.
    SEntry* get(u32 id) const { return getEntry(static_cast<u16>(id)); }
    // A counted reference to the entry's object, taken under the lock so that
    // a removal cannot free the object first; it outlives the entry.
    boost::intrusive_ptr<IReferenceCounted> getObject(u32 id) const;

    // The hash of boost's hash_range over the characters taken as signed
    // bytes.
    static u32 hashName(const char* name);

protected:
    // Links an entry made with new by the registry and returns its id; the
    // collection owns it from now on. INVALID_ID (and the entry destroyed)
    // when every id is taken.
    u16 add(SEntry* entry);
    // The entry of `id`, or null for a free or out-of-range id.
    SEntry* getEntry(u16 id) const;
    // The ids of every entry in bucket order, the order of removeUnused.
    std::vector<u16> getIdsInBucketOrder() const;

private:
    SEntry* findEntry(const char* name, u32 hash) const;
    void unlink(SEntry* entry);
    void rehash(std::size_t bucketCount);

    std::vector<SEntry*> m_buckets;
    u32 m_entryCount = 0;
    std::vector<SEntry*> m_ids;
    u16 m_lowestFreeId = 0;
    mutable zkf::SpinLock m_lock;
};

}  // namespace tessel::core
