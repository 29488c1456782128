// Lookups by id of the named-object collection: get and getObject.
#include <cstring>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/CNamedObjectCollection.h"

namespace named_object_lookup_test {

using tessel::u16;
using tessel::u32;
using tessel::core::CNamedObjectCollection;

struct LookupValue : tessel::IReferenceCounted {};

// Entries keep a counter beside their object, as some registries do.
class LookupRegistry : public CNamedObjectCollection {
public:
    struct Entry : SEntry {
        // The names passed in this file are string literals, so unlike a heap copy they must not
        // be freed with the entry.
        Entry(const char* name, LookupValue* held) : SEntry(name, false), value(held) {}
        // Gives the object as its counted base type; null is a valid answer for an entry that
        // holds nothing.
        tessel::IReferenceCounted* getHeldObject() const override { return value.get(); }
        u32 counter = 0;
        boost::intrusive_ptr<LookupValue> value;
    };

    u16 addValue(const char* name, LookupValue* value) { return add(new Entry(name, value)); }
};

TEST(NamedObjectLookup, IdsUseTheirLow16BitsAndFreeIdsGiveNull)
{
    LookupRegistry registry;
    // The fourth value is null on purpose, to tell an entry without an object from an id without
    // an entry.
    boost::intrusive_ptr<LookupValue> values[4] = {new LookupValue, new LookupValue, new LookupValue, nullptr};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(registry.addValue(i == 0 ? "a" : i == 1 ? "b" : i == 2 ? "c" : "d", values[i].get()), i);
    }
    // Forced, because the values array still holds a reference to this object.
    ASSERT_TRUE(registry.remove(1, true));
    struct Case {
        u32 id;
        const tessel::IReferenceCounted* object;
        bool entry;
    };
    // 0x10002 has the low bits 2 and finds "c"; 0x10003 finds entry 3, whose object is null.
    // 0xFFFFFFFF becomes 0xFFFF, which has no entry, and 4 lies just past the last id.
    const Case cases[] = {
        {0, values[0].get(), true},    {0x10002, values[2].get(), true}, {0x10003, nullptr, true},
        {1, nullptr, false},           {0xFFFF, nullptr, false},         {4, nullptr, false},
        {0xFFFFFFFFu, nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.getObject(c.id).get(), c.object) << c.id;
        EXPECT_EQ(registry.get(c.id) != nullptr, c.entry) << c.id;
    }
}

TEST(NamedObjectLookup, PropertiesChangeThroughGetAndReferencesOutliveEntries)
{
    LookupRegistry registry;
    const u16 id = registry.addValue("kept", new LookupValue);
    // The change has to reach the stored entry itself, so the second get must read 2.
    static_cast<LookupRegistry::Entry*>(registry.get(id))->counter += 2;
    EXPECT_EQ(static_cast<LookupRegistry::Entry*>(registry.get(id))->counter, 2u);

    boost::intrusive_ptr<tessel::IReferenceCounted> object = registry.getObject(id);
    ASSERT_TRUE(object);
    // One reference is the entry's and one is the returned pointer's. Removing the entry takes the
    // count to 1, and the object lives on.
    EXPECT_EQ(object->getReferenceCount(), 2);
    ASSERT_TRUE(registry.remove(id, true));
    EXPECT_EQ(object->getReferenceCount(), 1);
    EXPECT_FALSE(registry.getObject(id));
    EXPECT_FALSE(registry.get(id));
}

}  // namespace named_object_lookup_test
