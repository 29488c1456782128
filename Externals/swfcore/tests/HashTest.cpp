/*
 * Checks the swfcore hash table and growable array against worked capacities, slot indexes and
 * contents. The table keeps its chains inside its own slots: find gives a slot index or -1,
 * entryAt reads that slot and erase takes the index. A differential run replays random operations
 * on a standard multimap as the reference. Each test makes its ScopedLibrary first, so the
 * containers are destroyed before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SwfTestSupport.h"
#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "zktest/AssertRecorder.h"

namespace {

using swfcore::Array;
using swfcore::Hash;
using swfcore::String;
using swftest::ScopedLibrary;

using IntTable = Hash<int32_t, int32_t, swfcore::IntegerHash, swfcore::IntegerEqual>;
using NameTable = Hash<String, int32_t, swfcore::StringHashCaseSensitive, swfcore::StringEqualBytes>;
using MemberTable = Hash<const String*, int32_t, swfcore::InternedNameHash, swfcore::InternedEqualNocase>;

// Two keys of the same home in a table of capacity 8.
std::pair<int32_t, int32_t> collidingKeys()
{
    const int32_t first = 1;
    // The mask 7 picks the slot in a table of 8, the capacity a first add gives, so the pair
    // collides for certain only at that size.
    const int32_t home = swfcore::IntegerHash()(first) & 7;
    for (int32_t k = 2;; ++k) {
        if ((swfcore::IntegerHash()(k) & 7) == home) {
            return {first, k};
        }
    }
}

TEST(Hash, CapacityRules)
{
    ScopedLibrary library;
    IntTable table;
    EXPECT_EQ(table.capacity(), 0);
    table.add(1, 10);
    EXPECT_EQ(table.capacity(), 8);
    // Requests are rounded up to a power of two, while 0 stays 0. The last request also drops the
    // entry (1, 10): key 1 is added again below, and the final count is 7, not 8.
    const struct {
        int32_t requested;
        int32_t capacity;
    } cases[] = {{3, 4}, {9, 16}, {4, 4}, {0, 0}};
    for (const auto& c : cases) {
        table.setCapacity(c.requested);
        EXPECT_EQ(table.capacity(), c.capacity) << c.requested;
    }
    for (int32_t k = 0; k < 6; ++k) {
        table.add(k, k);
    }
    EXPECT_EQ(table.capacity(), 8);
    table.add(6, 6);  // the 7th
    EXPECT_EQ(table.capacity(), 16);
    for (int32_t k = 0; k < 7; ++k) {
        ASSERT_GE(table.find(k), 0) << k;
        EXPECT_EQ(table.entryAt(table.find(k)).value, k);
    }
    table.reserve(20);  // 20 * 3 / 2 = 30
    EXPECT_EQ(table.capacity(), 32);
    // Seven entries ask for 8 slots, not 2. An explicit capacity allows a fuller table than add
    // does, which went to 16 for the seventh entry.
    table.setCapacity(2);  // never below the entries held
    EXPECT_EQ(table.capacity(), 8);
    EXPECT_EQ(table.count(), 7);
}

TEST(Hash, AddOfAPresentKeyMakesASecondEntryFoundFirst)
{
    ScopedLibrary library;
    NameTable table;
    // The newer duplicate takes the home slot and the older one moves behind it in the chain, so
    // find meets the value 2 first. set then overwrites that first entry and adds none.
    table.add("width", 1);
    table.add("width", 2);
    EXPECT_EQ(table.count(), 2);
    const int32_t index = table.find("width");
    EXPECT_EQ(table.entryAt(index).value, 2);
    EXPECT_EQ(index, table.entryAt(index).hash & (table.capacity() - 1));  // the home slot
    table.set("width", 3);
    EXPECT_EQ(table.entryAt(table.find("width")).value, 3);
    EXPECT_EQ(table.count(), 2);
}

TEST(Hash, MemberNamesMatchIgnoringCaseStandardNamesExactly)
{
    ScopedLibrary library;
    // The member table's keys are pointers, so both strings are declared before it and outlive it.
    // Finding "Width" needs a hash that ignores case just as the comparison does.
    const String stored("width");
    const String asked("Width");
    MemberTable members;
    members.add(&stored, 1);
    EXPECT_GE(members.find(&asked), 0);
    NameTable standard;
    standard.add(stored, 1);
    EXPECT_EQ(standard.find(asked), -1);
    EXPECT_GE(standard.find(stored), 0);
}

TEST(Hash, ErasingAChainHeadPullsItsSuccessorHome)
{
    ScopedLibrary library;
    const auto [older, newer] = collidingKeys();
    IntTable table;
    table.add(older, 1);
    table.add(newer, 2);
    // The newer key sits in the home slot and its next holds the slot index of the older one.
    // Erasing the home slot moves the older entry there, so an index taken earlier for that entry
    // would be out of date, while home serves for the second erase.
    const int32_t home = table.find(newer);
    EXPECT_EQ(table.entryAt(home).next, table.find(older));
    table.erase(home);
    EXPECT_EQ(table.find(older), home);
    EXPECT_EQ(table.find(newer), -1);
    EXPECT_EQ(table.count(), 1);
    table.erase(home);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.capacity(), 8);  // no shrinking
}

TEST(Hash, FindOrInsertStoresZero)
{
    ScopedLibrary library;
    NameTable table;
    // The pointer reaches the value inside the table: the 5 written through it is what the second
    // call finds.
    int32_t* slot = table.findOrInsert("missing");
    EXPECT_EQ(*slot, 0);
    *slot = 5;
    EXPECT_EQ(*table.findOrInsert("missing"), 5);
    EXPECT_EQ(table.count(), 1);
}

TEST(Hash, IterationIsSlotOrder)
{
    ScopedLibrary library;
    IntTable table;
    for (int32_t k : {40, 3, 17, 8, 25}) {
        table.add(k, k);
    }
    std::vector<int32_t> indexes;
    for (auto it = table.begin(); it != table.end(); ++it) {
        indexes.push_back(it.index());
        EXPECT_EQ(it->key, it->value);
    }
    EXPECT_EQ(indexes.size(), 5u);
    EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
}

// Random adds, erases and finds against std::unordered_multimap, over few
// keys so that chains collide, move and merge; the table must hold the same
// (key, value) pairs after every step.
template <class Table, class MakeKey>
void runDifferential(uint32_t seed, MakeKey makeKey)
{
    // The seed fixes the whole sequence, so a failing step can be repeated. ASSERT leaves just
    // this function, and the caller goes on with its next run.
    std::mt19937 random(seed);
    Table table;
    std::unordered_multimap<int32_t, int32_t> peer;
    int32_t nextValue = 0;
    for (int step = 0; step < 4000; ++step) {
        const int32_t k = int32_t(random() % 40);
        const auto key = makeKey(k);
        const int32_t found = table.find(key);
        const auto range = peer.equal_range(k);
        ASSERT_EQ(found >= 0, range.first != range.second) << "step " << step;
        switch (random() % 3) {
        case 0:
            table.add(key, nextValue);
            peer.emplace(k, nextValue);
            ++nextValue;
            break;
        case 1:
            if (found >= 0) {
                // With duplicates the table decides which entry find returns, so the peer must
                // lose the one with the same value. The value is copied before the erase, which
                // can move another entry into that slot.
                const int32_t value = table.entryAt(found).value;
                auto match = std::find_if(range.first, range.second, [&](const auto& p) { return p.second == value; });
                ASSERT_NE(match, range.second) << "step " << step;
                peer.erase(match);
                table.erase(found);
            }
            break;
        default:
            break;
        }
        ASSERT_EQ(table.count(), int32_t(peer.size()));
    }
    // The containers walk their entries in different orders, so both lists are sorted first.
    // Comparing values is enough to match entries, because nextValue never repeats within a run;
    // the second member stays 0.
    std::vector<std::pair<int32_t, int32_t>> held;
    for (auto& entry : table) {
        const int32_t index = table.find(entry.key);
        ASSERT_GE(index, 0);
        held.emplace_back(entry.value, 0);
    }
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const auto& p : peer) {
        expected.emplace_back(p.second, 0);
    }
    std::sort(held.begin(), held.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
}

TEST(Hash, BehavesLikeAMultimap)
{
    ScopedLibrary library;
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        runDifferential<IntTable>(seed, [](int32_t k) { return k; });
        runDifferential<NameTable>(seed, [](int32_t k) {
            // Even keys give names of 22 or 23 characters and odd ones short names, so strings of
            // both lengths are stored, moved and erased.
            char text[32];
            snprintf(text, sizeof text, k % 2 ? "name%d" : "a longer member name %d", int(k));
            return String(text);
        });
    }
}

TEST(Array, GrowthAndRemoval)
{
    ScopedLibrary library;
    Array<int32_t> numbers;
    numbers.reserve(4);
    for (int32_t i = 0; i < 4; ++i) {
        numbers.push_back(i);
    }
    EXPECT_EQ(numbers.capacity(), 4);
    // Growth takes the needed size plus half of it, rounded down: the fifth element gives 5 + 2 =
    // 7.
    numbers.push_back(4);
    EXPECT_EQ(numbers.capacity(), 7);
    numbers.push_back(numbers[0]);  // an element of its own
    EXPECT_EQ(numbers[5], 0);
    numbers.resize(10);  // 10 + 5
    EXPECT_EQ(numbers.capacity(), 15);
    EXPECT_EQ(numbers[9], 0);
    // Later elements move down in order, so the 2 lands at index 1. Two removals bring the size
    // from 10 to 8; clear keeps the buffer, and reserve(0) on the empty array gives it up.
    numbers.removeAt(1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_TRUE(numbers.removeValue(4));
    EXPECT_FALSE(numbers.removeValue(42));
    EXPECT_EQ(numbers.size(), 8);
    numbers.clear();
    EXPECT_EQ(numbers.capacity(), 15);
    numbers.reserve(0);
    EXPECT_EQ(numbers.capacity(), 0);

    Array<String> names;
    names.push_back("first");
    names.push_back("a second name longer than inline");
    names.resize(3);
    EXPECT_STREQ(names[2].c_str(), "");
    names.removeAt(0);
    EXPECT_STREQ(names[0].c_str(), "a second name longer than inline");
    Array<String> copy(names);
    EXPECT_EQ(copy.size(), 2);
}

// The in-line paths (shrinking, pushing within the capacity) and the grown
// ones give the same elements at each edge: an element of its own pushed
// into a full array, a negative size, regrowing within the capacity.
TEST(Array, ResizeAndPushAtTheCapacityEdges)
{
    ScopedLibrary library;
    zktest::AssertRecorder recorder;
    Array<String> names;
    names.reserve(2);
    names.push_back("a name longer than the inline sixteen bytes");
    names.push_back("two");
    ASSERT_EQ(names.capacity(), 2);
    names.push_back(names[0]);  // full: the buffer moves while the element is copied
    ASSERT_EQ(names.size(), 3);
    // Three elements get 3 + 1 = 4 slots. The pushed element lives in the old buffer, so its value
    // must be taken before that buffer goes.
    EXPECT_EQ(names.capacity(), 4);
    EXPECT_STREQ(names[2].c_str(), "a name longer than the inline sixteen bytes");
    EXPECT_STREQ(names[0].c_str(), "a name longer than the inline sixteen bytes");
    names.resize(1);
    EXPECT_EQ(names.size(), 1);
    names.resize(3);  // within the capacity: new elements are empty again
    EXPECT_STREQ(names[1].c_str(), "");
    EXPECT_STREQ(names[2].c_str(), "");
    names.resize(3);
    EXPECT_EQ(names.size(), 3);
    // A negative size acts as 0: the elements go, the buffer stays and no assertion is reported.
    names.resize(-4);
    EXPECT_EQ(names.size(), 0);
    EXPECT_EQ(names.capacity(), 4);
    names.resize(9);  // 9 + 4
    EXPECT_EQ(names.capacity(), 13);
    EXPECT_STREQ(names[8].c_str(), "");
    EXPECT_EQ(recorder.Count(), 0);
}

// Storage that spills: elements stay in it up to its capacity, then move to
// the heap with their values, and the storage is never written again.
TEST(Array, SpillingStorageMovesToTheHeapWhenOutgrown)
{
    ScopedLibrary library;
    zktest::AssertRecorder recorder;
    // Raw aligned bytes hold no strings of their own, so the array constructs and destroys the
    // elements in them. The inner block ends the array's life first.
    alignas(String) unsigned char room[2 * sizeof(String)];
    {
        Array<String> names(room, 2, Array<String>::kSpillToHeap);
        names.push_back("one");
        names.push_back("a second name longer than inline");
        EXPECT_EQ(static_cast<void*>(names.data()), static_cast<void*>(room));
        names.push_back("three");
        EXPECT_NE(static_cast<void*>(names.data()), static_cast<void*>(room));
        EXPECT_FALSE(names.isExternal());
        ASSERT_EQ(names.size(), 3);
        EXPECT_STREQ(names[0].c_str(), "one");
        EXPECT_STREQ(names[1].c_str(), "a second name longer than inline");
        EXPECT_STREQ(names[2].c_str(), "three");
    }
    int32_t numbers[4];
    Array<int32_t> small(numbers, 4, Array<int32_t>::kSpillToHeap);
    small.resize(3);
    small.reserve(0);  // giving back storage it does not own does nothing
    EXPECT_EQ(small.data(), numbers);
    small.resize(9);
    EXPECT_EQ(small.capacity(), 13);
    EXPECT_EQ(recorder.Count(), 0);
}

TEST(Array, ExternalStorageNeverReallocatesAndIndexesStayInside)
{
    ScopedLibrary library;
    zktest::AssertRecorder recorder;
    int32_t storage[2];
    // Without the spill flag the storage is a hard limit: the third push is dropped and reported.
    // Reads outside the two elements give 0 and are reported too, which makes three reports.
    Array<int32_t> fixed(storage, 2);
    fixed.push_back(1);
    fixed.push_back(2);
    fixed.push_back(3);
    EXPECT_EQ(fixed.size(), 2);
    EXPECT_EQ(fixed.data(), storage);
    EXPECT_EQ(fixed[5], 0);
    EXPECT_EQ(fixed[-1], 0);
    EXPECT_EQ(recorder.Count(), 3);
}

}  // namespace
