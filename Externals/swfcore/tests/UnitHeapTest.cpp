/*
 * Checks how swf_malloc, swf_free and swf_realloc divide requests between seven heaps of
 * fixed-size units, which serve sizes up to 32 bytes, and the application's own allocator. Most
 * cases are plain functions in a table, which one test runs in turn, giving each a fresh
 * ScopedLibrary. heapOf tells which heap, if any, holds a pointer, and the static counters of
 * CountingAllocator show whether the application was called. The allocator's settings are static
 * too, so a case that changes one affects later cases until it is set again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/UnitBlock.h"
#include "swfcore/core/UnitHeap.h"
#include "swfcore/script/BuiltinMethods.h"

namespace {

using swfcore::get_unit_heap;
using swfcore::swf_free;
using swfcore::swf_malloc;
using swfcore::swf_realloc;
using swftest::CountingAllocator;
using swftest::ScopedLibrary;

// Which heap holds `p`: 0 to 6, or -1 for none.
int heapOf(const void* p)
{
    // The walk ends at the first null heap, so once the heaps are closed it gives -1 without
    // touching one.
    for (int i = 0; get_unit_heap(i) != nullptr; ++i) {
        if (get_unit_heap(i)->owns(p)) {
            return i;
        }
    }
    return -1;
}

void zeroBytesComeFromTheFourByteHeap(ScopedLibrary&)
{
    // A request for nothing still takes a real unit, which has to be freed like any other or the
    // used count stays above 0.
    void* p = swf_malloc(0);
    EXPECT_EQ(heapOf(p), 0);
    swf_free(p, 0);
    EXPECT_EQ(get_unit_heap(0)->usedBytes(), 0);
}

void thirtyTwoBytesFromAHeapThirtyThreeFromTheApplication(ScopedLibrary&)
{
    void* first = swf_malloc(32);  // makes the heap's first block
    // The count is taken after the first unit exists, so the allocation of its block is not
    // mistaken for one made by the next request.
    const int64_t before = CountingAllocator::allocations();
    void* small = swf_malloc(32);
    EXPECT_EQ(heapOf(small), 6);
    EXPECT_EQ(CountingAllocator::allocations(), before);
    void* large = swf_malloc(33);
    EXPECT_EQ(heapOf(large), -1);
    EXPECT_EQ(CountingAllocator::allocations(), before + 1);
    // Three frees follow, but the application sees one: the 33-byte memory. The two units go back
    // to their heap.
    const int64_t frees = CountingAllocator::frees();
    swf_free(large, 33);
    swf_free(small, 32);
    swf_free(first, 32);
    EXPECT_EQ(CountingAllocator::frees(), frees + 1);
}

void eachSizeGoesToTheFirstHeapThatFits(ScopedLibrary&)
{
    // The rows sit on both sides of the unit sizes 4, 8, 12, 16, 20 and 24. A size equal to a unit
    // stays in that heap and one byte more moves up: 12 gives heap 2, 13 gives heap 3.
    const struct {
        size_t size;
        int heap;
    } cases[] = {{1, 0},  {4, 0},  {5, 1},  {8, 1},  {9, 2},  {12, 2}, {13, 3},
                 {16, 3}, {17, 4}, {20, 4}, {21, 5}, {24, 5}, {25, 6}};
    for (const auto& c : cases) {
        void* p = swf_malloc(c.size);
        EXPECT_EQ(heapOf(p), c.heap) << c.size << " bytes";
        swf_free(p, c.size);
    }
}

void the2049thFourByteUnitOpensASecondBlock(ScopedLibrary&)
{
    std::vector<void*> units;
    // One block of this heap holds 2048 units, 8192 bytes in total. The block count of 1 below
    // holds only if the heap had no live units at the start.
    for (int i = 0; i < 2048; ++i) {
        units.push_back(swf_malloc(4));
    }
    EXPECT_EQ(get_unit_heap(0)->blockCount, 1);
    units.push_back(swf_malloc(4));
    EXPECT_EQ(get_unit_heap(0)->blockCount, 2);
    EXPECT_TRUE(get_unit_heap(0)->blocks[0]->contains(units.back()));  // the newest block is first
    for (void* p : units) {
        swf_free(p, 4);
    }
    EXPECT_EQ(get_unit_heap(0)->usedBytes(), 0);
}

void withThirtyOneFullBlocksTheApplicationServes(ScopedLibrary&)
{
    std::vector<void*> units;
    // A block of 32-byte units holds 1024 of them, so 31 * 1024 = 31744 requests fill 31 blocks,
    // the most this heap opens.
    for (int i = 0; i < 31 * 1024; ++i) {
        units.push_back(swf_malloc(32));
    }
    EXPECT_EQ(get_unit_heap(6)->blockCount, 31);
    // Size 32 alone would point to heap 6, though the memory came from the application. The free
    // must therefore go by who owns the pointer, both with the true size and with 0, where the
    // size says nothing.
    for (size_t releaseSize : {size_t(32), size_t(0)}) {
        const int64_t allocations = CountingAllocator::allocations();
        const int64_t frees = CountingAllocator::frees();
        void* extra = swf_malloc(32);
        EXPECT_EQ(heapOf(extra), -1);
        EXPECT_EQ(CountingAllocator::allocations(), allocations + 1);
        swf_free(extra, releaseSize);
        EXPECT_EQ(CountingAllocator::frees(), frees + 1) << "released with size " << releaseSize;
    }
    EXPECT_EQ(get_unit_heap(6)->blockCount, 31);
    for (void* p : units) {
        swf_free(p, 32);
    }
}

void aFreeWithSizeZeroFindsItsHeap(ScopedLibrary&)
{
    const int64_t frees = CountingAllocator::frees();
    // The library's own tables keep their long names in the heaps.
    int32_t used[7];
    // Usage is compared with a baseline rather than with 0, because some heaps already hold live
    // units when the case starts.
    for (int i = 0; i < 7; ++i) {
        used[i] = get_unit_heap(i)->usedBytes();
    }
    // One size for each heap, in order from 0 to 6, so a unit given back to the wrong heap shows
    // as a changed count in the last loop.
    for (size_t size : {1, 8, 12, 16, 20, 24, 32}) {
        void* p = swf_malloc(size);
        swf_free(p, 0);
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(get_unit_heap(i)->usedBytes(), used[i]) << "heap " << i;
    }
    // Neither a unit nor a block that has become empty is handed to the application.
    EXPECT_EQ(CountingAllocator::frees(), frees);
}

void reallocStaysInAHeapOrMovesWithItsBytes(ScopedLibrary&)
{
    auto* p = static_cast<char*>(swf_malloc(10));
    memcpy(p, "0123456789", 10);
    // The arguments are the pointer, the new size and the old size. Both 10 and 12 bytes fit a
    // 12-byte unit, so the pointer stays the same and the two extra bytes can be written in place.
    auto* same = static_cast<char*>(swf_realloc(p, 12, 10));
    EXPECT_EQ(same, p);
    memcpy(same + 10, "ab", 2);
    // 13 bytes need a 16-byte unit, which is heap 3. The 12 old bytes are copied there and the old
    // unit is freed, which is why heap 2 is back at 0 below.
    auto* moved = static_cast<char*>(swf_realloc(same, 13, 12));
    EXPECT_NE(moved, same);
    EXPECT_EQ(heapOf(moved), 3);
    EXPECT_EQ(memcmp(moved, "0123456789ab", 12), 0);
    EXPECT_EQ(get_unit_heap(2)->usedBytes(), 0);
    swf_free(moved, 13);
}

void unitsComeBackLastFreedFirst(ScopedLibrary&)
{
    void* units[4];
    for (void*& unit : units) {
        unit = swf_malloc(8);
    }
    // The frees run 1, 3, 0, so the next three requests must give 0, 3, 1. Unit 2 stays live
    // throughout, and afterwards the four pointers are live again, so the last loop frees each of
    // them once.
    swf_free(units[1], 8);
    swf_free(units[3], 8);
    swf_free(units[0], 8);
    EXPECT_EQ(swf_malloc(8), units[0]);
    EXPECT_EQ(swf_malloc(8), units[3]);
    EXPECT_EQ(swf_malloc(8), units[1]);
    for (void* unit : units) {
        swf_free(unit, 8);
    }
}

void closingWithALiveUnitWarns(ScopedLibrary& library)
{
    // The method tables give their names back first, as the library's
    // shutdown does before it closes the heaps.
    swfcore::clear_standard_method_names();
    // The result is dropped on purpose to leave a unit live. 17 bytes take a 20-byte unit, and the
    // warning counts the whole unit, not the bytes asked for.
    swf_malloc(17);
    CountingAllocator::setCheckFrees(false);
    swfcore::close_unit_heaps();
    // A single message also shows that the other heaps closed empty. An assertion that fails here
    // leaves this function only, and the table goes on with its next case.
    ASSERT_EQ(library.host.prints.size(), 1u);
    EXPECT_EQ(library.host.prints[0].first, 0);
    EXPECT_EQ(library.host.prints[0].second, "warning: heap size=20 still has 20 bytes used\n");
}

void beforeInitialisationTheApplicationServes(ScopedLibrary&)
{
    // Closing the heaps brings back the state before they were set up. The names are released
    // first, while the heaps that hold them still exist.
    swfcore::clear_standard_method_names();
    CountingAllocator::setCheckFrees(false);
    swfcore::close_unit_heaps();
    const int64_t allocations = CountingAllocator::allocations();
    void* p = swf_malloc(4);
    EXPECT_EQ(CountingAllocator::allocations(), allocations + 1);
    swf_free(p, 4);
    EXPECT_EQ(get_unit_heap(0), nullptr);
}

void aFullApplicationAllocatorGivesNull(ScopedLibrary&)
{
    // The heaps answer from blocks they have; a new block needs memory.
    CountingAllocator::setFailAll(true);
    EXPECT_EQ(swf_malloc(40), nullptr);
    // This size belongs to a heap, but heap 0 has no block yet, so it fails as well. An earlier
    // 4-byte request in this case would have left a block that could answer.
    EXPECT_EQ(swf_malloc(4), nullptr);
    // The setting is static and would otherwise still be in force while the library is torn down
    // and in the cases that follow.
    CountingAllocator::setFailAll(false);
}

TEST(UnitHeaps, Cases)
{
    const struct {
        const char* name;
        void (*run)(ScopedLibrary&);
    } cases[] = {
        {"0 bytes come from the 4-byte heap", zeroBytesComeFromTheFourByteHeap},
        {"32 bytes from a heap, 33 from the application", thirtyTwoBytesFromAHeapThirtyThreeFromTheApplication},
        {"each size goes to the first heap that fits", eachSizeGoesToTheFirstHeapThatFits},
        {"the 2049th 4-byte unit opens a second block", the2049thFourByteUnitOpensASecondBlock},
        {"with 31 full blocks the application serves", withThirtyOneFullBlocksTheApplicationServes},
        {"a free with size 0 finds its heap", aFreeWithSizeZeroFindsItsHeap},
        {"realloc stays in a heap or moves with its bytes", reallocStaysInAHeapOrMovesWithItsBytes},
        {"units come back last-freed first", unitsComeBackLastFreedFirst},
        {"closing with a live unit warns", closingWithALiveUnitWarns},
        {"before initialisation the application serves", beforeInitialisationTheApplicationServes},
        {"a full application allocator gives null", aFullApplicationAllocatorGivesNull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        // Two of the cases switch this check off, so it is switched on again before each run.
        CountingAllocator::setCheckFrees(true);
        c.run(library);
        EXPECT_EQ(CountingAllocator::unitPointersFreed(), 0);
    }
}

TEST(UnitHeaps, InitialisingTwiceKeepsTheHeaps)
{
    ScopedLibrary library;
    void* p = swf_malloc(4);
    swfcore::init_unit_heaps();
    // The unit made before the second call is still owned by heap 0, so that call did not replace
    // the heaps.
    EXPECT_EQ(heapOf(p), 0);
    EXPECT_EQ(get_unit_heap(1)->tag, get_unit_heap(0)->tag + 1);
    swf_free(p, 4);
}

TEST(UnitHeaps, ADoubleFreeIsLoggedAndLeavesTheBlockIntact)
{
    if (!swfcore::kDetectsDoubleFree) {
        GTEST_SKIP() << "caught in debug and address-sanitizer builds";
    }
    ScopedLibrary library;
    void* a = swf_malloc(8);
    void* b = swf_malloc(8);
    swf_free(a, 8);
    swf_free(a, 8);
    // The 8 bytes are those of b. Had the second free been counted as well, this would be 0.
    EXPECT_EQ(get_unit_heap(1)->usedBytes(), 8);
    ASSERT_EQ(library.host.prints.size(), 1u);
    EXPECT_EQ(library.host.prints[0].first, 1);
    // The unit freed twice is handed out again, and the request after it must not return b, which
    // is still live.
    EXPECT_EQ(swf_malloc(8), a);
    EXPECT_NE(swf_malloc(8), b);
    swf_free(b, 8);
}

TEST(UnitHeaps, AUseOfAFreedUnitIsReportedUnderTheAddressSanitizer)
{
#if defined(__SANITIZE_ADDRESS__)
    // In this style the child process runs the test again from its start, so the statement sets up
    // the heaps itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pointer is volatile so that the compiler keeps the write after the free. The sanitizer
    // reports poisoned memory, not a heap use after free, because the block around the unit is
    // still allocated.
    EXPECT_DEATH(
        {
            swfcore::init_unit_heaps();
            auto* unit = static_cast<volatile char*>(swf_malloc(16));
            unit[0] = 1;
            swf_free(const_cast<char*>(unit), 16);
            unit[0] = 2;
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "needs the address sanitizer";
#endif
}

}  // namespace
