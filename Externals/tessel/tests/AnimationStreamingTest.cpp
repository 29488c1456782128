// Animation blocks read on demand from files exported with
// "-stream_animations": finding, chaining and releasing blocks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnimationSceneFixtures.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "zkf/core/Assert.h"

namespace {

using namespace tessel;
using collada::CAnimationBlock;
using collada::CColladaAnimationStreamingManager;
using collada::SAnimationBlockRequest;

// Clip 0 "short" in one block; clip 1 "loop" in three blocks of 100 ms.
bdae::Animation streamedAnimation()
{
    bdae::Animation animation = tesseltest::animationOf({{"n", 1}}, 0, 399);
    animation.clips = {{"short", 0, 99}, {"loop", 100, 399}};
    // Cutting at 100 ms gives 0-99 for "short" and 100-199, 200-299 and 300-399 for "loop". Each
    // block carries four words, 16 bytes, with its start in word 2, so a test can tell from the
    // data which block was read.
    animation.blocks = bdae::cutClipBlocks(animation.clips, 100, [](int32_t start, int32_t end) {
        return std::vector<uint32_t>{2, 0, static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
    });
    animation.streamed = true;
    return animation;
}

class AnimationStreamingTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    // The base fixture is complete by now, so the file can be written and opened while the members
    // are still being initialised.
    AnimationStreamingTest() : db(writeAnimation("streamed.bdae", streamedAnimation())) {}

    collada::CColladaDatabase db;
    // Hides the resource file manager of the same name in the base fixture. It is also the object
    // that getInstance answers with during the test.
    CColladaAnimationStreamingManager manager;
};

TEST_F(AnimationStreamingTest, AClipInOneBlockIsItsOwnSuccessorAndNeverReloaded)
{
    EXPECT_EQ(CColladaAnimationStreamingManager::getInstance(), &manager);
    CAnimationBlock* handle = nullptr;
    manager.acquire(SAnimationBlockRequest::make(db, 0, 10.0f), handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getFirstKeyTime(), 0);
    EXPECT_EQ(handle->getLastKeyTime(), 99);
    EXPECT_EQ(handle->getNext(), handle);
    // One use is the handle's and the other comes from the block's link to itself. Release must
    // see through that link, or the block would never be deleted.
    EXPECT_EQ(handle->getUseCount(), 2);
    ASSERT_NE(handle->getData(), nullptr);
    EXPECT_EQ(handle->getData()->getSize(), 16u);
    CAnimationBlock* held = handle;
    // Time 500 is clamped to 99, the end of the clip, so it too stays in the block already held.
    for (const f32 time : {50.0f, 99.0f, 500.0f}) {
        manager.acquire(SAnimationBlockRequest::make(db, 0, time), handle);
        EXPECT_EQ(handle, held);
    }
    EXPECT_EQ(manager.getBlocksMade(), 1u);
    manager.release(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(manager.getBlockCount(), 0u);
}

TEST_F(AnimationStreamingTest, PlayingOnFollowsTheChainAndLoopsToTheFirstBlock)
{
    CAnimationBlock* handle = nullptr;
    // Time 150 falls in the block 100-199. Acquiring it also prepares the next block, which the
    // following request then reaches through the link.
    manager.acquire(SAnimationBlockRequest::make(db, 1, 150.0f), handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getFirstKeyTime(), 100);
    ASSERT_NE(handle->getNext(), nullptr) << "prepared by its first user";
    EXPECT_EQ(handle->getNext()->getFirstKeyTime(), 200);
    CAnimationBlock* second = handle->getNext();
    manager.acquire(SAnimationBlockRequest::make(db, 1, 250.0f), handle);
    EXPECT_EQ(handle, second) << "crossing a boundary follows the link";
    // The block 300-399 is the last of the clip, so its successor is the first block again.
    manager.acquire(SAnimationBlockRequest::make(db, 1, 350.0f), handle);
    ASSERT_NE(handle->getNext(), nullptr);
    EXPECT_EQ(handle->getNext()->getFirstKeyTime(), 100) << "a looping clip starts over";
    manager.release(handle);
    EXPECT_EQ(manager.getBlockCount(), 0u);
}

TEST_F(AnimationStreamingTest, RequestTimesAreClampedIntoTheClip)
{
    struct Case {
        s32 clip;
        f32 time;
        s32 expected;
    };
    // Times are clamped to the clip and lose their fraction: 50 rises to 100, 1.0e9 drops to 399,
    // 250.7 becomes 250 and -3 becomes 0. Clip 7 does not exist, so 120 is checked against the
    // whole range 0-399 and passes unchanged.
    const Case cases[] = {{1, 50.0f, 100}, {1, 1.0e9f, 399}, {1, 250.7f, 250}, {0, -3.0f, 0}, {7, 120.0f, 120}};
    for (const Case& c : cases) {
        EXPECT_EQ(SAnimationBlockRequest::make(db, c.clip, c.time).Time, c.expected) << c.clip << " " << c.time;
    }
    EXPECT_EQ(SAnimationBlockRequest::make(db, 7, 0.0f).Clip, db.getRoot() + collada::res::layout::RootWholeRange)
        << "without that clip, the whole range";
    CAnimationBlock* block = manager.getBlock(SAnimationBlockRequest::make(db, 1, 150.0f));
    ASSERT_NE(block, nullptr);
    SAnimationBlockRequest outside = SAnimationBlockRequest::make(db, 1, 150.0f);
    // Set by hand, because make would have clamped 5000 to 399.
    outside.Time = 5000;
    EXPECT_TRUE(block->serves(outside)) << "any block of the clip serves a time outside it";
    // Now the time is inside the clip but belongs to the block 300-399, so the block 100-199 must
    // refuse it.
    outside.Time = 350;
    EXPECT_FALSE(block->serves(outside));
}

TEST_F(AnimationStreamingTest, ReleasingTheOnlyHandleDeletesTheIdleSuccessorToo)
{
    CAnimationBlock* handle = nullptr;
    manager.acquire(SAnimationBlockRequest::make(db, 1, 120.0f), handle);
    // The two are the block 100-199 in use and its prepared successor 200-299.
    EXPECT_EQ(manager.getBlockCount(), 2u);
    // The single use is the link from the block before it. Releasing the handle drops that link
    // too, so no block remains.
    EXPECT_EQ(handle->getNext()->getUseCount(), 1) << "idle";
    EXPECT_EQ(handle->getNext()->getPrevious(), handle);
    manager.release(handle);
    EXPECT_EQ(manager.getBlockCount(), 0u);
    manager.purge(db);
    EXPECT_EQ(manager.getCacheUsage(), 0);
    EXPECT_EQ(manager.getCacheLimit(), 0);
}

int countStreamingAsserts(const zkf::AssertReport& /*report*/, void* user)
{
    ++*static_cast<int*>(user);
    // Continuing lets getBlock go on past the assert, so the test can check the data it returns.
    return zkf::ASSERT_CONTINUE;
}

TEST_F(AnimationStreamingTest, MissingDataOfAFileNotStreamedIsReportedAndReadAnyway)
{
    // The same file as if exported without streaming: its data should have
    // been set up at load, and is not.
    u8* flags = db.getRoot() + collada::res::layout::RootFlags;
    // Clears the flag in the loaded root and not in the file. A single byte is changed, so the
    // flag has to lie in the first one.
    flags[0] = static_cast<u8>(flags[0] & ~collada::res::layout::RootFlagStreamedAnimations);
    int reports = 0;
    // The hook is installed around this one call and removed before the checks, so the count
    // covers getBlock alone.
    zkf::SetAssertHook(countStreamingAsserts, &reports);
    CAnimationBlock* block = manager.getBlock(SAnimationBlockRequest::make(db, 1, 320.0f));
    zkf::SetAssertHook(nullptr, nullptr);
    EXPECT_EQ(reports, 1);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->getData(), nullptr);
}

// A streamed export keeps every block packed in the package, even one the
// scene asked to store inline: the words read are the ones written.
TEST_F(AnimationStreamingTest, StreamedBlockDataMatchesTheWriter)
{
    CAnimationBlock* handle = nullptr;
    manager.acquire(SAnimationBlockRequest::make(db, 1, 320.0f), handle);
    ASSERT_NE(handle, nullptr);
    // Time 320 lies in the block 300-399, whose words were written as 2, 0, 300, 399.
    EXPECT_EQ(handle->getData()->getWords()[0], 2u);
    EXPECT_EQ(handle->getData()->getWords()[2], 300u);
    manager.release(handle);
}

TEST_F(AnimationStreamingTest, NoBlockWithoutChannels)
{
    // A range but no channels or blocks: getBlock answers null, and acquire leaves the handle
    // null, so callers must be ready for both.
    bdae::Animation empty;
    empty.range = {0, 10};
    const collada::CColladaDatabase none = writeAnimation("none.bdae", empty);
    EXPECT_EQ(manager.getBlock(SAnimationBlockRequest::make(none, 0, 5.0f)), nullptr);
    CAnimationBlock* handle = nullptr;
    manager.acquire(SAnimationBlockRequest::make(none, 0, 5.0f), handle);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
