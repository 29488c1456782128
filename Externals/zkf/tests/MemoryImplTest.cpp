/*
 * Checks aligned allocation through MemoryImpl, first with no handlers installed by the test and
 * then with ones that record or refuse requests. Handlers stay installed between calls, so the
 * fixture clears them after each test.
 */
#include "zkf/mem/MemoryImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

uint32_t sLastFlags = 0;

void* RecordFlags(size_t size, uint32_t flags)
{
    sLastFlags = flags;
    // calloc may return null for zero bytes, which would look like a failed allocation, so at
    // least one byte is requested.
    return calloc(1, size != 0 ? size : 1);
}

void* RefuseEverything(size_t, uint32_t)
{
    return nullptr;
}

void FreeToHeap(void* block)
{
    free(block);
}

class MemoryImplTest : public ::testing::Test {
protected:
    void TearDown() override { MemoryImpl::SetHandlers(nullptr, nullptr); }
};

TEST_F(MemoryImplTest, AlignedBlocksAreZeroedAndAligned)
{
    struct Case {
        size_t size;
        size_t alignment;
    };
    // Alignment 0 makes no demand, and a block of size 0 must still be non-null.
    const Case cases[] = {{0, 0}, {1, 0}, {100, 8}, {100, 16}, {3, 32}, {64, 64}, {1000, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes at " << c.alignment);
        auto* block = static_cast<unsigned char*>(MemoryImpl::AllocAligned(c.size, c.alignment, __FILE__, "test", 1));
        ASSERT_NE(block, nullptr);
        if (c.alignment != 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
        }
        for (size_t i = 0; i < c.size; ++i) {
            ASSERT_EQ(block[i], 0) << i;
        }
        MemoryImpl::Free(block);
    }
}

TEST_F(MemoryImplTest, AlignmentThatIsNoPowerOfTwoIsRefused)
{
    // 24 is 16 + 8, two bits set, so it is no power of two.
    EXPECT_EQ(MemoryImpl::AllocAligned(16, 24, __FILE__, "test", 1), nullptr);
}

TEST_F(MemoryImplTest, AlignmentReachesTheInstalledHandler)
{
    MemoryImpl::SetHandlers(RecordFlags, FreeToHeap);
    MemoryImpl::Free(MemoryImpl::AllocAligned(8, 0, __FILE__, "test", 1));
    EXPECT_EQ(MemoryImpl::AlignmentOf(sLastFlags), 0u);
    // A handler that ignores the request may still hand out a suitable block.
    void* block = MemoryImpl::AllocAligned(8, 256, __FILE__, "test", 1);
    EXPECT_EQ(MemoryImpl::AlignmentOf(sLastFlags), 256u);
    // RecordFlags ignores the alignment, so its block may miss a multiple of 256. Null is accepted
    // then, and Free has to cope with it.
    if (block) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 256, 0u);
    }
    MemoryImpl::Free(block);
}

TEST_F(MemoryImplTest, FailingHandlerFailsAlignedAllocations)
{
    MemoryImpl::SetHandlers(RefuseEverything, FreeToHeap);
    EXPECT_EQ(MemoryImpl::AllocAligned(8, 0, __FILE__, "test", 1), nullptr);
    EXPECT_EQ(MemoryImpl::AllocAligned(8, 64, __FILE__, "test", 1), nullptr);
}

}  // namespace
