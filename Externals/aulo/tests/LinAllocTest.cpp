/*
 * Checks a block that is planned first and handed out afterwards: Reserve adds up aligned sizes,
 * Allocate asks the memory handlers for the sum, and Take cuts slices with the same sizes and
 * alignments in the same order. The handlers are global to MemoryImpl, so the fixture resets them
 * after each test.
 */
#include "aulo/core/LinAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "zkf/mem/MemoryImpl.h"

namespace {

size_t sRequested = 0;

void* RecordRequest(size_t size, uint32_t)
{
    sRequested = size;
    // calloc may answer null for zero bytes, which would look like a refused allocation.
    return calloc(1, size != 0 ? size : 1);
}

void* Refuse(size_t, uint32_t)
{
    return nullptr;
}

void FreeBlock(void* block)
{
    free(block);
}

class LinAllocTest : public ::testing::Test {
protected:
    void TearDown() override { MemoryImpl::SetHandlers(nullptr, nullptr); }
};

TEST_F(LinAllocTest, TotalsAlignEachPieceAndTheBlock)
{
    struct Piece {
        uint64_t size;
        uint32_t alignment;
    };
    struct Case {
        const char* name;
        std::initializer_list<Piece> pieces;
        uint64_t reserved;
        size_t requested;
    };
    // In the first row 10 is rounded up to 16 for the second piece, and 16 + 8 = 24. Alignment 16
    // asks for 8 bytes beyond the total, so 19 becomes 27; alignment 8 asks for none.
    const Case cases[] = {
        {"10 at 4 then 8 at 8", {{10, 4}, {8, 8}}, 24, 24},
        {"one byte at 16 asks 8 more", {{1, 16}}, 1, 9},
        {"16 at 16 then 3 at 8", {{16, 16}, {3, 8}}, 19, 27},
        {"nothing", {}, 0, 0},
    };
    MemoryImpl::SetHandlers(RecordRequest, FreeBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aulo::LinAlloc block;
        for (const Piece& piece : c.pieces) {
            block.Reserve(piece.size, piece.alignment);
        }
        EXPECT_EQ(block.GetTotal(), c.reserved);
        ASSERT_TRUE(block.Allocate());
        // For the empty row this needs a real request of zero bytes, since the row before left 27
        // here.
        EXPECT_EQ(sRequested, c.requested);
        for (const Piece& piece : c.pieces) {
            void* slice = block.Take(piece.size, piece.alignment);
            ASSERT_NE(slice, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(slice) % piece.alignment, 0u);
        }
    }
}

TEST_F(LinAllocTest, TakingMoreThanReservedAnswersNone)
{
    aulo::LinAlloc block;
    block.Reserve(10, 4);
    block.Reserve(8, 8);
    ASSERT_TRUE(block.Allocate());
    EXPECT_NE(block.Take(10, 4), nullptr);
    // The slice would start at 16 and end at 25, one past the 24 reserved.
    EXPECT_EQ(block.Take(9, 8), nullptr);
}

TEST_F(LinAllocTest, FailedAllocationTakesNothing)
{
    MemoryImpl::SetHandlers(Refuse, FreeBlock);
    aulo::LinAlloc block;
    block.Reserve(16, 8);
    EXPECT_FALSE(block.Allocate());
    EXPECT_EQ(block.Take(16, 8), nullptr);
}

TEST_F(LinAllocTest, HugeReservationsFailInsteadOfWrapping)
{
    // A count read from a file times an entry size: the sum must not wrap
    // round to something small that Take would then overrun.
    aulo::LinAlloc block;
    // This product still fits in 64 bits; adding the next size is what would wrap.
    block.Reserve(uint64_t(0xFFFFFFFF) * 16, 16);
    block.Reserve(~uint64_t(0), 8);
    block.Reserve(64, 8);
    EXPECT_FALSE(block.Allocate());
    EXPECT_EQ(block.Take(64, 8), nullptr);
}

}  // namespace
