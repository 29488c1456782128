#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "swfcore/core/Alloc.h"

namespace swfcore {

// The value a key added by Hash::findOrInsert starts with: a value-
// initialised one (0, null). Value types with another notion of "zero"
// specialise it.
template <class V>
struct HashMissingValue {
    static V make() { return V(); }
};

// The player's open hash table: one block (count, size mask, then a power of
// two of entries, at least 4) from the player allocator, null until the first
// insertion. Chains are coalesced inside the entry array: a chain starts at
// its home index (hash AND mask) and runs through `next` links to other slots,
// and every entry of a chain has the chain's home. Tables grow (doubling) when
// an insertion finds them more than two thirds full and never shrink on
// erase. Iteration is in slot order.
//
// Keys and values passed in must not live in the same table: an insertion
// may move every entry.
template <class K, class V, class HashFn, class EqualFn>
class Hash {
public:
    struct Entry {
        int32_t next;  // kEmpty, kEnd or the index of the chain's next entry
        int32_t hash;  // the key's full hash
        K key;
        V value;
    };
    static constexpr int32_t kEmpty = -2;
    static constexpr int32_t kEnd = -1;

    class Iterator {
    public:
        Iterator(const Hash* table, int32_t index) : mTable(table), mIndex(index) { skipEmpty(); }
        Entry& operator*() const { return mTable->entries()[mIndex]; }
        Entry* operator->() const { return &mTable->entries()[mIndex]; }
        Iterator& operator++()
        {
            ++mIndex;
            skipEmpty();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mIndex != other.mIndex; }
        int32_t index() const { return mIndex; }

    private:
        void skipEmpty()
        {
            while (mIndex < mTable->capacity() && mTable->entries()[mIndex].next == kEmpty) {
                ++mIndex;
            }
        }
        const Hash* mTable;
        int32_t mIndex;
    };

    Hash() = default;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    // Moving hands the table over; records that hold a table can then live
    // in the player's growable arrays.
    Hash(Hash&& other) noexcept : mBlock(other.mBlock) { other.mBlock = nullptr; }
    Hash& operator=(Hash&& other) noexcept
    {
        if (this != &other) {
            clear();
            mBlock = other.mBlock;
            other.mBlock = nullptr;
        }
        return *this;
    }
    ~Hash() { clear(); }

    int32_t count() const { return mBlock != nullptr ? mBlock->count : 0; }
    int32_t capacity() const { return mBlock != nullptr ? mBlock->sizeMask + 1 : 0; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, capacity()); }
    // The live entry at `index` (from find or an iterator).
    Entry& entryAt(int32_t index) const { return entries()[index]; }

    // The index of an entry of `key` (the newest one right after an add),
    // or -1.
    int32_t find(const K& key) const { return findWith(key, EqualFn()); }

    // find with a stricter equality than the table's: keys equal under
    // `equal` must also hash alike under HashFn (a table whose keys match
    // ignoring case can still be asked for exact matches).
    template <class Equal>
    int32_t findWith(const K& key, Equal equal) const
    {
        if (mBlock == nullptr) {
            return -1;
        }
        const int32_t h = HashFn()(key);
        int32_t i = h & mBlock->sizeMask;
        const Entry* e = entries();
        if (e[i].next == kEmpty || (e[i].hash & mBlock->sizeMask) != i) {
            return -1;
        }
        for (;;) {
            if (e[i].hash == h && equal(e[i].key, key)) {
                return i;
            }
            i = e[i].next;
            if (i == kEnd) {
                return -1;
            }
        }
    }

    // Inserts without looking for the key: a present key gets a second entry.
    void add(const K& key, const V& value)
    {
        Entry* slot = insertSlot(HashFn()(key));
        new (&slot->key) K(key);
        new (&slot->value) V(value);
    }

    // Replaces the value of the key's entry, or adds one.
    void set(const K& key, const V& value)
    {
        const int32_t index = find(key);
        if (index >= 0) {
            entries()[index].value = value;
            return;
        }
        add(key, value);
    }

    // The value slot of `key`, added with HashMissingValue when missing.
    V* findOrInsert(const K& key)
    {
        int32_t index = find(key);
        if (index < 0) {
            add(key, HashMissingValue<V>::make());
            index = find(key);
        }
        return &entries()[index].value;
    }

    // Removes the live entry at `index`; a chain head's successor moves into
    // the home slot. Anything else is ignored.
    void erase(int32_t index)
    {
        if (index < 0 || index >= capacity() || entries()[index].next == kEmpty) {
            return;
        }
        Entry* e = entries();
        const int32_t home = e[index].hash & mBlock->sizeMask;
        if (index == home) {
            const int32_t successor = e[index].next;
            destroyEntry(e[index]);
            if (successor != kEnd) {
                moveEntry(e[successor], e[index]);
            }
        } else {
            int32_t previous = home;
            while (e[previous].next != index) {
                previous = e[previous].next;
            }
            e[previous].next = e[index].next;
            destroyEntry(e[index]);
        }
        --mBlock->count;
    }

    // Room for max(n, count) * 3 / 2 entries.
    void reserve(int32_t n) { setCapacity((n > count() ? n : count()) * 3 / 2); }

    // n <= 0 clears the table; otherwise the capacity becomes the smallest
    // power of two not below n (at least 4) and every entry is inserted anew.
    void setCapacity(int32_t n)
    {
        if (n <= 0) {
            clear();
            return;
        }
        int32_t c = 4;
        // Never below the entries held (plus one empty slot for probing).
        while (c < n || c <= count()) {
            c *= 2;
        }
        if (c == capacity()) {
            return;
        }
        Block* old = mBlock;
        const int32_t oldCapacity = capacity();
        mBlock = allocateBlock(c);
        if (mBlock == nullptr) {
            mBlock = old;
            return;
        }
        if (old == nullptr) {
            return;
        }
        Entry* e = entriesOf(old);
        for (int32_t i = 0; i < oldCapacity; ++i) {
            if (e[i].next == kEmpty) {
                continue;
            }
            Entry* slot = placeEntry(HashFn()(e[i].key));
            new (&slot->key) K(std::move(e[i].key));
            new (&slot->value) V(std::move(e[i].value));
            destroyEntry(e[i]);
        }
        swf_free(old, blockBytes(oldCapacity));
    }

    // Destroys every entry and gives the block back.
    void clear()
    {
        if (mBlock == nullptr) {
            return;
        }
        const int32_t c = capacity();
        Entry* e = entries();
        for (int32_t i = 0; i < c; ++i) {
            if (e[i].next != kEmpty) {
                destroyEntry(e[i]);
            }
        }
        swf_free(mBlock, blockBytes(c));
        mBlock = nullptr;
    }

private:
    struct Block {
        int32_t count;
        int32_t sizeMask;
    };
    static constexpr size_t kEntriesOffset = (sizeof(Block) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);

    static size_t blockBytes(int32_t capacity) { return kEntriesOffset + size_t(capacity) * sizeof(Entry); }
    static Entry* entriesOf(Block* block)
    {
        return reinterpret_cast<Entry*>(reinterpret_cast<char*>(block) + kEntriesOffset);
    }
    Entry* entries() const { return entriesOf(mBlock); }

    static Block* allocateBlock(int32_t capacity)
    {
        auto* block = static_cast<Block*>(swf_malloc(blockBytes(capacity)));
        if (block == nullptr) {
            return nullptr;
        }
        block->count = 0;
        block->sizeMask = capacity - 1;
        Entry* e = entriesOf(block);
        for (int32_t i = 0; i < capacity; ++i) {
            e[i].next = kEmpty;
            e[i].hash = 0;
        }
        return block;
    }

    static void destroyEntry(Entry& entry)
    {
        entry.key.~K();
        entry.value.~V();
        entry.next = kEmpty;
        entry.hash = 0;
    }

    // Moves a whole entry (links included) into an empty slot.
    static void moveEntry(Entry& from, Entry& to)
    {
        new (&to.key) K(std::move(from.key));
        new (&to.value) V(std::move(from.value));
        to.next = from.next;
        to.hash = from.hash;
        destroyEntry(from);
    }

    // Grows when needed, then places a new entry of hash `h`; the caller
    // constructs its key and value.
    Entry* insertSlot(int32_t h)
    {
        if (mBlock == nullptr) {
            setCapacity(8);
        } else if (mBlock->count * 3 > capacity() * 2) {
            setCapacity(capacity() * 2);
        }
        return placeEntry(h);
    }

    Entry* placeEntry(int32_t h)
    {
        ++mBlock->count;
        const int32_t mask = mBlock->sizeMask;
        Entry* e = entries();
        const int32_t i = h & mask;
        if (e[i].next == kEmpty) {
            e[i].next = kEnd;
            e[i].hash = h;
            return &e[i];
        }
        // The growth rule keeps at least a third of the slots empty.
        int32_t blank = (i + 1) & mask;
        while (e[blank].next != kEmpty) {
            blank = (blank + 1) & mask;
        }
        const int32_t occupantHome = e[i].hash & mask;
        if (occupantHome == i) {
            // The new entry heads the chain; the old head follows it.
            moveEntry(e[i], e[blank]);
            e[i].next = blank;
        } else {
            // The occupant belongs to another chain passing through: it moves
            // out and that chain is relinked.
            int32_t previous = occupantHome;
            while (e[previous].next != i) {
                previous = e[previous].next;
            }
            e[previous].next = blank;
            moveEntry(e[i], e[blank]);
            e[i].next = kEnd;
        }
        e[i].hash = h;
        return &e[i];
    }

    Block* mBlock = nullptr;
};

}  // namespace swfcore
