/*
 * Exercises how texture data is dropped to stay within a memory budget and brought back later. A
 * budget lists textures by byte size and evicts those unused for three frames, the manager frees
 * their data and storage, and getUsableTexture queues a reload and hands out a small proxy until
 * it has run. Time advances only through os::Timer::tick, and queued work runs only when a test
 * takes tasks from the background or graphics queue. Those queues are reached through a global
 * function and outlive a single test, so leftovers have to be drained. The state checked between
 * two steps depends on this order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "TestImageLoaders.h"
#include "TestTextureDriver.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CTextureMemoryBudget.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/task/TaskManager.h"

using namespace tessel;
using namespace tessel::video;
using tesseltest::makeTestImage;

namespace {

// A texture whose bind always reaches its storage, so that eviction has
// storage to give back.
class StoredTexture : public CNullTexture {
public:
    using CNullTexture::CNullTexture;

protected:
    // Reports success without creating anything. Clearing the upload bit makes the texture look as
    // if its data had reached the storage.
    bool bindImpl(u32 /*bindFlags*/, u32 /*argument*/) override
    {
        setFlags(EF_BOUND, true);
        clearDirty(ED_UPLOAD);
        return true;
    }
    // Clears the failure mark together with the bound one, so a later bind starts afresh.
    bool unbindImpl(u32 /*flags*/, u32 /*argument*/) override
    {
        setFlags(EF_BOUND | EF_BIND_FAILED, false);
        return true;
    }
};

class StoringDriver : public tesseltest::TestTextureDriver {
public:
    StoringDriver()
    {
        // Switches on the whole range of features, both ends included, which relies on the enum
        // values being consecutive.
        for (u32 feature = EVDF_TEXTURE_1D; feature <= EVDF_TEXTURE_NPOT; ++feature) {
            setFeature(feature, true);
        }
    }
    // The new texture is converted to an intrusive_ptr on return, which takes the first reference.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override
    {
        ++created;
        return new StoredTexture(name, this, desc);
    }
};

struct StreamingFixture {
    // The two drains throw away tasks that earlier tests left in the shared queues; otherwise
    // tests that expect exactly one task would count them too.
    StreamingFixture() : fileSystem(new io::CFileSystem(&folder.fs())), driver(new StoringDriver)
    {
        driver->textures.setFileSystem(fileSystem.get());
        driver->textures.addImageLoader(loader);
        drain(EETK_BACKGROUND);
        drain(EETK_GRAPHICS);
    }
    CTextureManager& manager() { return driver->textures; }
    // Runs tasks on the calling thread until the queue is empty, including tasks that were queued
    // by those it ran, and returns how many there were.
    static int drain(E_ENGINE_TASK_KIND kind)
    {
        int ran = 0;
        while (getEngineTaskManager(kind).RunOneTask()) {
            ++ran;
        }
        return ran;
    }

    // Members are built in this order: the folder must exist before the file system that is given
    // its fs(), and it is destroyed last.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<StoringDriver> driver;
    boost::intrusive_ptr<tesseltest::TestImageLoader> loader{new tesseltest::TestImageLoader('A')};
};

// With the default L8 format a pixel is one byte and the height stays at its default, so the width
// is also the size in bytes: lineDesc(60) counts as 60 in a budget.
STextureDesc lineDesc(s32 width, u32 format = EPF_L8)
{
    STextureDesc desc;
    desc.width = width;
    desc.pixelFormat = format;
    return desc;
}

bool streamingLogHas(const tesseltest::RecordingLogger& log, const std::string& text)
{
    for (const auto& message : log.messages) {
        if (message.text == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(TextureStreaming, ShrinkDescriptionKeepsTheSmallestLevelsOfAtLeastOneBlock)
{
    struct Case {
        s32 size;
        u32 format;
        u32 keep;
        s32 shrunk;
        u32 levels;
    };
    // DXT1 has 4x4 blocks, so two levels would start too small at 2x2 and the result is 4, 2, 1.
    // The 2 bpp PVRTC block is 8 wide, which gives 8, 4, 2, 1. Uncompressed, two levels are simply
    // 2 and 1. Asking for 9 levels of a 16x16 image keeps the five it has.
    const Case cases[] = {
        {1024, EPF_COMPRESSED_RGB_S3TC_DXT1, 2, 4, 3},
        {16, EPF_COMPRESSED_RGB_PVRTC_2BPP, 2, 8, 4},
        {16, EPF_A8R8G8B8, 2, 2, 2},
        {16, EPF_A8R8G8B8, 9, 16, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        STextureDesc desc = lineDesc(c.size, c.format);
        desc.height = c.size;
        // Changes desc in place and returns the number of levels left, so the sizes are read after
        // it.
        EXPECT_EQ(CTextureManager::shrinkDescription(desc, c.keep), c.levels);
        EXPECT_EQ(desc.width, c.shrunk);
        EXPECT_EQ(desc.height, c.shrunk);
        EXPECT_EQ(desc.depth, 1);
    }
}

TEST(TextureMemoryBudget, ListsWhatFitsAndEvictsOnlyTexturesUnusedForThreeFrames)
{
    boost::intrusive_ptr<StoringDriver> driver(new StoringDriver);
    // Of 100 bytes the first texture takes 60, which leaves 40 and makes the one of 50 not fit.
    boost::intrusive_ptr<CTextureMemoryBudget> budget(new CTextureMemoryBudget(100, &driver->textures));
    boost::intrusive_ptr<ITexture> sixty = driver->createTexture("sixty", lineDesc(60));
    boost::intrusive_ptr<ITexture> fifty = driver->createTexture("fifty", lineDesc(50));
    sixty->setMemoryProvider(budget);
    // The lock gives the texture client data and the bind gives it storage, so that eviction has
    // both to release.
    sixty->lock(1, 0, 0);
    sixty->unlock();
    sixty->bind(0, 0);

    EXPECT_TRUE(budget->registerTexture(sixty.get()));
    // A texture that is already listed is not added again, and its bytes are not counted twice.
    EXPECT_FALSE(budget->registerTexture(sixty.get()));
    EXPECT_FALSE(budget->registerTexture(fifty.get()));
    EXPECT_EQ(budget->getBytesInUse(), 60u);

    os::Timer::tick();
    os::Timer::tick();
    // Used two frames ago: nothing is evicted.
    EXPECT_FALSE(budget->makeRoom(50));
    EXPECT_EQ(budget->getTextureCount(), 1u);
    // The third tick makes the texture three frames old, the first age at which it may go.
    os::Timer::tick();
    EXPECT_TRUE(budget->makeRoom(50));
    EXPECT_EQ(budget->getBytesInUse(), 0u);
    // The manager was told: the texture's data is gone, and its storage
    // once the engine queue has run (this is not the main thread).
    EXPECT_EQ(sixty->getClientData(), nullptr);
    while (getEngineTaskManager(EETK_GRAPHICS).RunOneTask()) {}
    EXPECT_FALSE(sixty->getFlags() & ITexture::EF_BOUND);

    // Making room did not list the second texture by itself; it has to be registered now that 100
    // bytes are free.
    EXPECT_TRUE(budget->registerTexture(fifty.get()));
    budget->touchTexture(fifty.get());
    EXPECT_EQ(fifty->getLoadFrame(), os::Timer::getTickCount());
    EXPECT_TRUE(budget->unregisterTexture(fifty.get()));
    EXPECT_FALSE(budget->unregisterTexture(fifty.get()));

    STextureDesc cube;
    cube.type = ETT_CUBE_MAP;
    cube.width = 16;
    cube.height = 16;
    boost::intrusive_ptr<ITexture> cubeMap = driver->createTexture("cube", cube);
    // Six faces of 16 * 16 pixels at four bytes each.
    EXPECT_EQ(CTextureMemoryBudget::getTextureSize(cubeMap.get()), 6u * 1024u);
}

TEST(TextureMemoryBudget, EvictsTheLeastRecentlyUsedFirstAndTheEarlierListedAmongEquals)
{
    boost::intrusive_ptr<StoringDriver> driver(new StoringDriver);
    boost::intrusive_ptr<CTextureMemoryBudget> budget(new CTextureMemoryBudget(40, &driver->textures));
    std::vector<boost::intrusive_ptr<ITexture>> textures;
    for (const char* name : {"a", "b", "c", "d"}) {
        boost::intrusive_ptr<ITexture> texture = driver->createTexture(name, lineDesc(10));
        // Without the provider the texture would not know the budget it is listed in.
        texture->setMemoryProvider(budget);
        texture->lock(1, 0, 0);
        texture->unlock();
        texture->bind(0, 0);
        ASSERT_TRUE(budget->registerTexture(texture.get()));
        textures.push_back(texture);
    }
    // All four listed in one frame; in the next, "a" is used through the
    // budget and "b" is stamped on the texture itself (a load), which counts
    // as well. "c" and "d" go first, in listing order, then "a" and "b".
    os::Timer::tick();
    budget->touchTexture(textures[0].get());
    textures[1]->setLoadFrame(os::Timer::getTickCount());
    // After three more ticks even the two textures used last are old enough, so only the order of
    // use decides who goes first.
    for (int frame = 0; frame < 3; ++frame) {
        os::Timer::tick();
    }
    const char* const expected[] = {"c", "d", "a", "b"};
    std::string evicted;
    // The room asked for grows as textures leave: 10 with 40 bytes in use, then 20 with 30, 30
    // with 20 and 40 with 10. Each call can therefore be met by evicting one texture of 10.
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        // Exactly one texture more than the free room.
        ASSERT_TRUE(budget->makeRoom(10 + budget->getBudget() - budget->getBytesInUse()));
        evicted += name;
        std::string gone;
        for (const auto& texture : textures) {
            if (texture->getClientData() == nullptr) {
                gone += texture->getName();
            }
        }
        std::sort(gone.begin(), gone.end());
        // The names gone are gathered in creation order and the expected ones in eviction order,
        // so both are sorted before they are compared.
        std::string want = evicted;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(gone, want);
    }
    EXPECT_EQ(budget->getTextureCount(), 0u);
    EXPECT_EQ(budget->getBytesInUse(), 0u);
    // Runs the storage releases that the evictions posted, so that they do not stay in the shared
    // queue for a later test.
    while (getEngineTaskManager(EETK_GRAPHICS).RunOneTask()) {}
}

TEST(TextureMemoryBudget, ADestroyedTextureLeavesTheList)
{
    boost::intrusive_ptr<StoringDriver> driver(new StoringDriver);
    // No manager is needed, because 40 bytes fit into 100 and nothing has to be evicted.
    boost::intrusive_ptr<CTextureMemoryBudget> budget(new CTextureMemoryBudget(100, nullptr));
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", lineDesc(40));
    texture->setMemoryProvider(budget);
    EXPECT_TRUE(budget->acquire(texture.get()));
    // This resets the pointer, not the texture: the last reference goes and the destructor has to
    // take the entry out of the budget, which would otherwise keep a dangling pointer.
    texture.reset();
    EXPECT_EQ(budget->getTextureCount(), 0u);
    EXPECT_EQ(budget->getBytesInUse(), 0u);
}

TEST(TextureStreaming, AnEvictedTextureQueuesOneLoadAndDrawsItsProxyMeanwhile)
{
    // Once this is initialised on the test's thread, evict releases storage directly: the bound
    // flag is checked right after it, with no drain of the graphics queue.
    zkf::ThreadManager threads;
    threads.Init();
    StreamingFixture fixture;
    // Seven levels from 64x64 to 1x1. The first byte of a level is 0x30 plus its number, so level
    // 4, the 4x4 one, starts with 0x34.
    fixture.folder.write("big.txa", makeTestImage('A', 64, 64, EPF_COMPRESSED_RGB_S3TC_DXT1, 7, 0x30));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("big.txa");
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->getFlags() & ITexture::EF_LOADED);
    EXPECT_EQ(fixture.manager().getUsableTexture(texture.get()), texture);

    fixture.manager().evict(texture.get(), false);
    EXPECT_FALSE(texture->getFlags() & (ITexture::EF_LOADED | ITexture::EF_BOUND));
    // Changed after the eviction, so the proxy can only have this wrap if it takes it over from
    // the texture.
    texture->setWrap(0, ETW_CLAMP);

    tesseltest::RecordingLogger log;
    log.level = ELL_DEBUG;
    boost::intrusive_ptr<ITexture> proxy = fixture.manager().getUsableTexture(texture.get());
    ASSERT_TRUE(proxy);
    ASSERT_NE(proxy, texture);
    // A second request while the load is pending returns the same proxy and queues nothing more,
    // which the single background task below confirms.
    EXPECT_EQ(fixture.manager().getUsableTexture(texture.get()), proxy);
    EXPECT_EQ(proxy->getSize(), core::dimension2di(4, 4));
    EXPECT_EQ(proxy->getLevelCount(), 3u);
    EXPECT_EQ(proxy->getWrap(0), ETW_CLAMP);
    // The proxy holds the file's three smallest levels.
    EXPECT_EQ(static_cast<const u8*>(proxy->getData(0, 0))[0], 0x34);
    EXPECT_TRUE(streamingLogHas(log, "- TASK: creating loading task for texture: big.txa"));
    // Asking for a usable texture only queues the load; the data arrives when the background queue
    // runs.
    EXPECT_EQ(texture->getClientData(), nullptr);

    EXPECT_EQ(StreamingFixture::drain(EETK_BACKGROUND), 1);
    EXPECT_TRUE(texture->getFlags() & ITexture::EF_LOADED);
    EXPECT_EQ(fixture.manager().getUsableTexture(texture.get()), texture);
    threads.Shutdown();
}

TEST(TextureStreaming, EvictionOffTheMainThreadOnlyPostsTheRelease)
{
    StreamingFixture fixture;
    fixture.folder.write("t.txa", makeTestImage('A', 4, 4));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("t.txa");
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->getFlags() & ITexture::EF_BOUND);
    // A thread of its own makes sure that the eviction does not happen on the main thread.
    std::thread worker([&] { fixture.manager().evict(texture.get(), true); });
    // Joined before the checks, so the texture is not read while the worker still changes it.
    worker.join();
    EXPECT_EQ(texture->getClientData(), nullptr);
    // The client data is gone at once, but the storage stays bound until the posted task runs.
    EXPECT_TRUE(texture->getFlags() & ITexture::EF_BOUND);
    EXPECT_EQ(StreamingFixture::drain(EETK_GRAPHICS), 1);
    EXPECT_FALSE(texture->getFlags() & (ITexture::EF_BOUND | ITexture::EF_LOADED));
}

TEST(TextureStreaming, ALoadTheBudgetRefusesOrThatFailsIsRetriedLater)
{
    StreamingFixture fixture;
    fixture.folder.write("t.txa", makeTestImage('A', 4, 4));
    boost::intrusive_ptr<ITexture> texture = fixture.manager().getTexture("t.txa");
    ASSERT_TRUE(texture);
    fixture.manager().evict(texture.get(), false);

    // A texture used this frame fills the whole budget.
    STextureDesc whole;
    // At four bytes per pixel 4096x4096 takes 64 MiB.
    whole.width = 4096;
    whole.height = 4096;
    boost::intrusive_ptr<ITexture> filler = fixture.driver->createTexture("filler", whole);
    ASSERT_TRUE(fixture.manager().getMemoryBudget()->registerTexture(filler.get()));
    {
        tesseltest::RecordingLogger log;
        log.level = ELL_DEBUG;
        // Called directly instead of through the queue, so the result can be checked on the next
        // line.
        fixture.manager().runLoadingRequest(texture, true, true);
        EXPECT_TRUE(streamingLogHas(log, "- TASK: not enough memory to load texture: t.txa"));
        // The pending mark must be cleared after a refusal, or the texture would seem to be
        // loading for good and not be requested again.
        EXPECT_FALSE(texture->getDirtyFlags() & ITexture::ED_LOAD_PENDING);
    }
    fixture.manager().getMemoryBudget()->unregisterTexture(filler.get());

    // Without its file the load fails and nothing is marked loaded.
    fixture.folder.write("t.txa", "");
    {
        tesseltest::RecordingLogger log;
        fixture.manager().runLoadingRequest(texture, true, true);
        EXPECT_TRUE(streamingLogHas(log, "loading t.txa: corrupt header"));
        EXPECT_FALSE(texture->getFlags() & ITexture::EF_LOADED);
    }
    // The first 24 bytes get past the header check but do not hold the full pixel data, so the
    // load fails at a later step than with the empty file.
    fixture.folder.write("t.txa", makeTestImage('A', 4, 4).substr(0, 24));
    {
        tesseltest::RecordingLogger log;
        fixture.manager().runLoadingRequest(texture, true, true);
        EXPECT_TRUE(streamingLogHas(log, "loading t.txa: failed to load data"));
        EXPECT_FALSE(texture->getFlags() & ITexture::EF_LOADED);
        EXPECT_FALSE(texture->getDirtyFlags() & ITexture::ED_LOAD_PENDING);
    }
    // With the complete file back, the same texture object loads, so neither the refusal nor the
    // failures left it stuck.
    fixture.folder.write("t.txa", makeTestImage('A', 4, 4));
    fixture.manager().runLoadingRequest(texture, true, true);
    EXPECT_TRUE(texture->getFlags() & ITexture::EF_LOADED);
}
