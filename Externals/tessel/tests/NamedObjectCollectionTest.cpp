/*
 * Checks the collection that maps names to small ids: how ids are given out and reused, how its id
 * table and hash buckets change size, and when an entry may be removed. The tests go through a
 * small registry whose entries each hold one counted value. Reference counts decide the unforced
 * removals, so several tests keep an extra reference to a value to block them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/CNamedObjectCollection.h"

using tessel::u16;
using tessel::u32;
using tessel::core::CNamedObjectCollection;

namespace {

struct Value : tessel::IReferenceCounted {};

// A registry whose entries own a copy of their name and hold a counted value.
class Registry : public CNamedObjectCollection {
public:
    explicit Registry(u32 buckets = 32) : CNamedObjectCollection(buckets) {}

    // The default argument makes a new value for each call, and after the call only the entry
    // holds it, so such an entry can be removed without force.
    u16 addName(const char* name, const boost::intrusive_ptr<Value>& value = new Value)
    {
        // The copy is needed because callers may pass a temporary string, as the bucket test does.
        // The extra byte takes the terminating zero.
        char* copy = new char[std::strlen(name) + 1];
        std::strcpy(copy, name);
        return add(new Entry(copy, value));
    }
    Value* valueOf(u16 id) const
    {
        // The cast is valid because addName creates each entry as an Entry. A free or out-of-range
        // id gives null here.
        const Entry* entry = static_cast<const Entry*>(getEntry(id));
        return entry ? entry->value.get() : nullptr;
    }

private:
    struct Entry : SEntry {
        Entry(const char* name, const boost::intrusive_ptr<Value>& held) : SEntry(name, true), value(held) {}
        // A count of 1 is the entry's own reference. The value is read unchecked, so it must not
        // be null.
        bool isHeldOnlyByCollection() const override { return value->getReferenceCount() == 1; }
        boost::intrusive_ptr<Value> value;
    };
};

}  // namespace

TEST(NamedObjectCollection, IdsAreReusedLowestFirst)
{
    Registry registry;
    EXPECT_EQ(registry.addName("a"), 0);
    EXPECT_EQ(registry.addName("b"), 1);
    EXPECT_EQ(registry.addName("c"), 2);
    EXPECT_TRUE(registry.remove(1, false));
    EXPECT_EQ(registry.getId("b"), CNamedObjectCollection::INVALID_ID);
    // Id 1 is free again and is taken before the table grows; with no gap left, "e" then gets 3.
    EXPECT_EQ(registry.addName("d"), 1);
    EXPECT_EQ(registry.addName("e"), 3);
    EXPECT_EQ(registry.getId("d"), 1);
    EXPECT_EQ(registry.getEntryCount(), 4u);
}

TEST(NamedObjectCollection, TheIdTableShrinksPastFreeSlotsAtItsEnd)
{
    Registry registry;
    registry.addName("a");
    registry.addName("b");
    registry.addName("c");
    EXPECT_TRUE(registry.remove(2, false));
    EXPECT_TRUE(registry.remove(1, false));
    EXPECT_EQ(registry.getIdTableSize(), 1u);
    EXPECT_EQ(registry.addName("d"), 1);
    EXPECT_EQ(registry.getIdTableSize(), 2u);

    // A free slot in the middle stays until the slots after it go.
    registry.addName("e");
    EXPECT_TRUE(registry.remove(1, false));
    EXPECT_EQ(registry.getIdTableSize(), 3u);
    // Slot 1 was already free, so removing slot 2 drops both from the end and the size goes from 3
    // to 1.
    EXPECT_TRUE(registry.remove(2, false));
    EXPECT_EQ(registry.getIdTableSize(), 1u);
}

TEST(NamedObjectCollection, NamesAreComparedWithCase)
{
    Registry registry;
    registry.addName("Wood");
    EXPECT_EQ(registry.getId("Wood"), 0);
    EXPECT_EQ(registry.getId("wood"), CNamedObjectCollection::INVALID_ID);
    // A prefix of a stored name is no match, and a null name is answered with the invalid id too.
    EXPECT_EQ(registry.getId("Woo"), CNamedObjectCollection::INVALID_ID);
    EXPECT_EQ(registry.getId(nullptr), CNamedObjectCollection::INVALID_ID);
}

TEST(NamedObjectCollection, ADuplicateNameGetsItsOwnIdAndTheFirstIsFound)
{
    Registry registry;
    EXPECT_EQ(registry.addName("x"), 0);
    EXPECT_EQ(registry.addName("x"), 1);
    EXPECT_EQ(registry.getId("x"), 0);
    EXPECT_TRUE(registry.remove(0, false));
    EXPECT_EQ(registry.getId("x"), 1);
}

TEST(NamedObjectCollection, TheBucketCountDoublesWhenFull)
{
    Registry registry(32);
    for (int i = 0; i < 32; ++i) {
        registry.addName(("n" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(registry.getBucketCount(), 32u);
    // 32 names still fit 32 buckets; the 33rd doubles them to 64. Ids must not change when the
    // entries are relinked.
    registry.addName("n32");
    EXPECT_EQ(registry.getBucketCount(), 64u);
    // Every name is still found after the relinking.
    for (int i = 0; i <= 32; ++i) {
        EXPECT_EQ(registry.getId(("n" + std::to_string(i)).c_str()), i);
    }
}

TEST(NamedObjectCollection, ValuesHeldElsewhereGoOnlyByForce)
{
    Registry registry;
    boost::intrusive_ptr<Value> held(new Value);
    const u16 id = registry.addName("held", held);
    registry.addName("free");
    // The value has two references, the test's and the entry's, so an unforced removal fails and
    // leaves the entry in place.
    EXPECT_FALSE(registry.remove(id, false));
    EXPECT_EQ(registry.valueOf(id), held.get());

    // Only "free" goes, and the result 1 matches that one removal.
    EXPECT_EQ(registry.removeUnused(false), 1);
    EXPECT_EQ(registry.getEntryCount(), 1u);

    EXPECT_TRUE(registry.remove(id, true));
    // Force drops the entry's reference but does not destroy the value, which the test still
    // holds.
    EXPECT_EQ(held->getReferenceCount(), 1);
    EXPECT_EQ(registry.getEntryCount(), 0u);
}

TEST(NamedObjectCollection, FreeAndOutOfRangeIdsRemoveNothing)
{
    Registry registry;
    registry.addName("a");
    // Force overrides outside references only; an id without an entry still gives false.
    EXPECT_FALSE(registry.remove(7, true));
    EXPECT_FALSE(registry.remove(CNamedObjectCollection::INVALID_ID, true));
    EXPECT_EQ(registry.valueOf(7), nullptr);
    EXPECT_TRUE(registry.remove(0, true));
    EXPECT_FALSE(registry.remove(0, true));
}

TEST(NamedObjectCollection, ClearEmptiesEverythingWhoeverHoldsTheValues)
{
    Registry registry;
    boost::intrusive_ptr<Value> held(new Value);
    registry.addName("a", held);
    registry.addName("b");
    registry.clear();
    EXPECT_EQ(registry.getEntryCount(), 0u);
    EXPECT_EQ(registry.getIdTableSize(), 0u);
    EXPECT_EQ(held->getReferenceCount(), 1);
    // Numbering starts again at 0, as the id table was emptied as well.
    EXPECT_EQ(registry.addName("c"), 0);
}

// Each character changes the hash h to h ^ (c + 0x9E3779B9 + (h << 6) + (h >> 2)), starting from
// 0. The sign of c matters: byte 0xFF adds -1 and gives 0x9E3779B8, while an unsigned 255 would
// give 0x9E377AB8.
TEST(NamedObjectCollection, HashCombinesSignedCharacters)
{
    EXPECT_EQ(CNamedObjectCollection::hashName(""), 0u);
    EXPECT_EQ(CNamedObjectCollection::hashName("a"), 97u + 0x9E3779B9u);
    // 0xFF is the signed byte -1.
    EXPECT_EQ(CNamedObjectCollection::hashName("\xff"), 0x9E3779B8u);
    const u32 first = 97u + 0x9E3779B9u;
    EXPECT_EQ(CNamedObjectCollection::hashName("ab"), first ^ (98u + 0x9E3779B9u + (first << 6) + (first >> 2)));
}
