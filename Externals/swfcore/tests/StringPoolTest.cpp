#include <gtest/gtest.h>

#include <cstdint>

#include "SwfTestSupport.h"
#include "swfcore/core/Arena.h"
#include "swfcore/core/StringPool.h"
#include "swfcore/core/UnitHeap.h"

namespace {

using swfcore::Arena;
using swfcore::String;
using swfcore::StringPool;
using swftest::ScopedLibrary;

TEST(Arena, PiecesAreRoundedZeroedAndTriedInTheLastThreeBlocks)
{
    ScopedLibrary library;
    Arena arena(64);
    auto* first = static_cast<uint8_t*>(arena.allocate(5));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(arena.allocate(1)), first + 8);
    EXPECT_EQ(arena.getTotalBytes(), 16);
    arena.allocate(48);  // fills block 0
    arena.allocate(40);  // block 1
    arena.allocate(40);  // block 2
    arena.allocate(40);  // block 3
    EXPECT_EQ(arena.getBlockCount(), 4);
    // Blocks 1 to 3 each have 24 bytes left; the oldest of them takes it.
    auto* piece = static_cast<uint8_t*>(arena.allocate(24));
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(piece[i], 0);
    }
    EXPECT_EQ(arena.getBlockCount(), 4);
    arena.allocate(100);  // larger than a block: one of its own
    EXPECT_EQ(arena.getBlockCount(), 5);
    arena.allocate(8);  // the large block is never chosen again
    EXPECT_EQ(arena.getBlockCount(), 5);
}

TEST(Arena, ARequestOverTheBlockSizeGetsABlockOfItsOwn)
{
    ScopedLibrary library;
    Arena arena;
    arena.allocate(16);
    arena.allocate(65537);
    EXPECT_EQ(arena.getBlockCount(), 2);
    arena.allocate(16);
    EXPECT_EQ(arena.getBlockCount(), 2);
    EXPECT_EQ(arena.getTotalBytes(), 16 + 65544 + 16);
}

// A process-wide pool is destroyed at exit, after the library has closed
// the unit heaps: none of its memory may come from them.
TEST(Arena, NothingComesFromTheUnitHeaps)
{
    ScopedLibrary library;
    Arena arena(8);
    const void* piece = arena.allocate(8);
    for (int32_t i = 0; swfcore::get_unit_heap(i) != nullptr; ++i) {
        EXPECT_FALSE(swfcore::get_unit_heap(i)->owns(piece)) << i;
    }
    StringPool pool;
    const String* name = pool.intern("x");
    for (int32_t i = 0; swfcore::get_unit_heap(i) != nullptr; ++i) {
        EXPECT_FALSE(swfcore::get_unit_heap(i)->owns(name)) << i;
    }
}

TEST(StringPool, EqualTextsShareOnePermanentString)
{
    ScopedLibrary library;
    StringPool pool;
    for (const char* text : {"width", "a member name longer than inline"}) {
        SCOPED_TRACE(text);
        const String* first = pool.intern(String(text));
        EXPECT_EQ(pool.intern(String(text)), first);
        EXPECT_TRUE(first->isPermanent());
        EXPECT_EQ(first->flags() & String::kOwnsBuffer, 0u);
        EXPECT_STREQ(first->c_str(), text);
        EXPECT_NE(pool.intern(first->toUpperCase()), first);  // case matters
    }
    EXPECT_EQ(pool.getCount(), 4);
    const String* global = swfcore::intern_global_string("stage");
    EXPECT_EQ(swfcore::intern_global_string("stage"), global);
    EXPECT_NE(pool.intern("stage"), global);
}

}  // namespace
