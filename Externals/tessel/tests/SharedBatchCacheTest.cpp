#include <gtest/gtest.h>

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "tessel/video/CBatcher.h"
#include "tessel/video/CSharedBatchCache.h"
#include "tessel/video/IShaderProgram.h"

namespace tessel::video {
namespace {

class SharedBatchCacheTest : public ::testing::Test {
protected:
    SharedBatchCacheTest() : m_program(new tesseltest::CPlaceholderProgram(1, {}, 0)) {}

    // One batch whose batcher only the batch list holds besides the test.
    std::vector<SSharedBatch> makeBatches()
    {
        SSharedBatch batch;
        batch.batcher = new CBatcher(*m_program);
        return {batch};
    }

    boost::intrusive_ptr<IShaderProgram> m_program;
    CSharedBatchCache m_cache;
};

TEST_F(SharedBatchCacheTest, EqualKeysShareOneEntryUntilTheLastRelease)
{
    const SBatchKey key{7, {1, 2}, {0x55}};
    std::vector<SSharedBatch> found;
    EXPECT_FALSE(m_cache.acquire(key, found));

    std::vector<SSharedBatch> batches = makeBatches();
    boost::intrusive_ptr<IBatcher> batcher = batches[0].batcher;
    m_cache.registerBatches(key, batches);
    batches.clear();
    EXPECT_EQ(m_cache.getUseCount(key), 1u);

    ASSERT_TRUE(m_cache.acquire(SBatchKey{7, {1, 2}, {0x55}}, found));
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].batcher, batcher);
    EXPECT_EQ(m_cache.getUseCount(key), 2u);
    found.clear();

    m_cache.release(key);
    EXPECT_EQ(m_cache.getUseCount(key), 1u);
    EXPECT_EQ(batcher->getReferenceCount(), 2);
    m_cache.release(key);
    EXPECT_EQ(m_cache.getUseCount(key), 0u);
    EXPECT_EQ(m_cache.getEntryCount(), 0u);
    // The cache let go of the batches.
    EXPECT_EQ(batcher->getReferenceCount(), 1);
    EXPECT_FALSE(m_cache.acquire(key, found));
}

// Two instances that each build and register: the second gets the first
// list and one more use, so both releases balance.
TEST_F(SharedBatchCacheTest, ASecondRegisterTakesAUseOfTheFirstList)
{
    const SBatchKey key{3, {9}, {}};
    std::vector<SSharedBatch> first = makeBatches();
    std::vector<SSharedBatch> second = makeBatches();
    EXPECT_EQ(m_cache.registerBatches(key, first)[0].batcher, first[0].batcher);
    const std::vector<SSharedBatch> handed = m_cache.registerBatches(key, second);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].batcher, first[0].batcher);
    EXPECT_EQ(second[0].batcher->getReferenceCount(), 1);
    EXPECT_EQ(m_cache.getUseCount(key), 2u);
    m_cache.release(key);
    std::vector<SSharedBatch> found;
    EXPECT_TRUE(m_cache.acquire(key, found));
    m_cache.release(key);
    m_cache.release(key);
    EXPECT_EQ(m_cache.getEntryCount(), 0u);
}

TEST_F(SharedBatchCacheTest, KeysDifferingInAnyFieldAreDifferentEntries)
{
    // Each pair hashes alike (same XOR) but differs.
    const SBatchKey keys[] = {
        {1, {2, 4}, {8}}, {1, {4, 2}, {8}}, {1, {2, 12}, {0}}, {1, {2, 4, 0}, {8}}, {1, {2}, {4, 8}},
    };
    for (const SBatchKey& key : keys) {
        EXPECT_EQ(key.hash(), keys[0].hash());
        m_cache.registerBatches(key, makeBatches());
    }
    EXPECT_EQ(m_cache.getEntryCount(), 5u);
    for (const SBatchKey& key : keys) {
        EXPECT_EQ(m_cache.getUseCount(key), 1u);
    }
    // Growing the table keeps every entry.
    for (u32 i = 0; i < 100; ++i) {
        m_cache.registerBatches(SBatchKey{100 + i, {i}, {}}, {});
    }
    for (const SBatchKey& key : keys) {
        EXPECT_EQ(m_cache.getUseCount(key), 1u);
        m_cache.release(key);
    }
    EXPECT_EQ(m_cache.getEntryCount(), 100u);
}

}  // namespace
}  // namespace tessel::video
