/*
 * Tests the part of CTexture that does not depend on a real GL texture, using a small subclass
 * whose bind merely records its flags and dirty bits. Covered are locks that find no client data,
 * stamps of use, binds handed from a loader to the main thread, and the task that deletes a GL
 * name and corrects the memory counters. Work posted from another thread stays in the graphics
 * queue until the test thread runs it, so the state before and after can both be checked. The
 * context query is swapped to choose between the direct and the queued path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FileTestFolder.h"
#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "TestImageLoaders.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CTextureMemoryBudget.h"
#include "tessel/video/opengl/CGLTextureDeletionTask.h"
#include "tessel/video/opengl/CTexture.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/task/TaskManager.h"

namespace {

using tessel::s32;
using tessel::u16;
using tessel::u32;
using tessel::u8;
using tesseltest::GLStub;
namespace video = tessel::video;

// The two constant queries are plain functions because the driver is given a function pointer.
// They answer the same for all threads, so a test switches the whole process between having and
// lacking GL.
bool glTextureAlways()
{
    return true;
}

bool glTextureNever()
{
    return false;
}

// The smallest GL texture: binding only records what it was asked and what
// the texture's dirty word held then; the GL texture class comes later.
class CTestGLTexture : public video::CTexture {
public:
    CTestGLTexture(video::IVideoDriver* driver, const video::STextureDesc& desc) : video::CTexture("test", driver, desc)
    {
    }

    // One entry is added for each bind, so the size tells how often the texture was bound as well
    // as with which flags.
    std::vector<u32> bindFlags;
    std::vector<u16> dirtyAtBind;

protected:
    // Takes the dirty word before changing it, since the tests need the bits that were waiting
    // when the bind began. The name 5 is just a nonzero value to recognise later. EF_LOADED is not
    // set here, so a test that finds it knows it came from the code around this method.
    bool bindImpl(u32 flags, u32 /*argument*/) override
    {
        bindFlags.push_back(flags);
        dirtyAtBind.push_back(getDirtyFlags());
        m_glName = 5;
        setFlags(EF_BOUND, true);
        clearDirty(ED_UPLOAD);
        return true;
    }
    bool unbindImpl(u32 /*flags*/, u32 /*argument*/) override { return false; }
    void unmapImpl() override {}
    // Stands in for mapped GL memory by returning the client data, so a lock gives the same
    // pointer as getClientData once that data exists.
    void* getMappedData() override { return getData(0, 0); }
    void generateMipmapsImpl() override {}
};

// Counts the driver's reports of use; the stamp stays the driver's.
class CCountingBudget : public video::CTextureMemoryBudget {
public:
    CCountingBudget() : video::CTextureMemoryBudget(1u << 20, nullptr) {}
    // Does not call the base method, so a load frame seen in the test cannot have been written
    // here.
    void used(video::ITexture* /*texture*/) override { ++uses; }
    u32 uses = 0;
};

class GLTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLStub::get().reset();
        // The driver is not initialised. These tests need its context query, texture manager and
        // memory counters, and the recording dispatch receives the calls.
        driver =
            new video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
        driver->setContextQuery(&glTextureAlways);
    }
    void TearDown() override
    {
        driver = nullptr;
        GLStub::get().reset();
    }

    // A bound 2 x 2 A8R8G8B8 texture without client data: a lock maps it.
    boost::intrusive_ptr<CTestGLTexture> makeBoundTexture()
    {
        // Format and mipmap setting stay at their defaults; 2 * 2 pixels of 4 bytes give the 16
        // bytes compared in the lock tests.
        video::STextureDesc desc;
        desc.width = 2;
        desc.height = 2;
        boost::intrusive_ptr<CTestGLTexture> texture = new CTestGLTexture(driver.get(), desc);
        texture->bind(0, 0);
        return texture;
    }
    // Counts one particular warning by text, hint and level, so other messages, such as one about
    // an unreadable source, do not disturb the result.
    size_t warnings() const
    {
        size_t count = 0;
        for (const auto& message : log.messages) {
            const bool reallocated = message.text == "CTexture::mapImpl" && message.hint == "reallocating client data";
            count += reallocated && message.level == tessel::ELL_WARNING ? 1 : 0;
        }
        return count;
    }

    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<video::CWin32GLDriver> driver;
};

// With no client data and no source to load from, the lock has to create a buffer. It must be
// zeroed, belong to the texture, and remain after the unlock, so a second lock finds it and gives
// no second warning.
TEST_F(GLTextureTest, ALockWithoutClientDataOrLoaderAllocatesAndWarnsOnce)
{
    boost::intrusive_ptr<CTestGLTexture> texture = makeBoundTexture();
    ASSERT_EQ(texture->getClientData(), nullptr);
    ASSERT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    const u8* texels = static_cast<const u8*>(texture->lock(3, 0, 0));
    ASSERT_NE(texels, nullptr);
    // The lock returns the new client data itself, not a copy, so what is written through it stays
    // with the texture.
    EXPECT_EQ(texels, texture->getClientData());
    EXPECT_EQ(std::vector<u8>(texels, texels + 16), std::vector<u8>(16, 0));
    EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_LOCKED_LEVEL0);
    EXPECT_TRUE(texture->getFlags() & video::ITexture::EF_OWNS_DATA);
    EXPECT_EQ(texture->getLockDepth(), 1u);
    EXPECT_EQ(warnings(), 1u);
    texture->unlock();
    EXPECT_FALSE(texture->getFlags() & video::ITexture::EF_LOCKED_LEVEL0);

    // The data is there now: the next lock goes straight to it.
    ASSERT_NE(texture->lock(1, 0, 0), nullptr);
    texture->unlock();
    EXPECT_EQ(warnings(), 1u);
}

TEST_F(GLTextureTest, ALockLoadsFromTheSourceWhenTheManagerLoadsOnLock)
{
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&folder.fs()));
    video::CTextureManager& manager = *driver->getTextureManager();
    // The load needs three things in place: a file system to open the name, a loader that knows
    // the format, and the flag that permits loading inside a lock.
    manager.setFileSystem(fileSystem.get());
    manager.addImageLoader(new tesseltest::TestImageLoader('A'));
    manager.setFlag(video::CTextureManager::ETMO_LOAD_ON_LOCK, true);
    // This option belongs to the manager and so affects other textures. Whatever the load does
    // with it, the old value must be back afterwards.
    const bool keptBefore = manager.getFlag(video::CTextureManager::ETMO_KEEP_CLIENT_DATA);
    folder.write("locked.txa", tesseltest::makeTestImage('A', 2, 2, video::EPF_A8R8G8B8, 1, 0x37));

    boost::intrusive_ptr<CTestGLTexture> texture = makeBoundTexture();
    texture->setSourceInfo("locked.txa", 0, -1);
    const u8* texels = static_cast<const u8*>(texture->lock(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    // The file's fill byte proves that the pixels were read; a freshly allocated buffer would hold
    // zeroes, as in the test before.
    EXPECT_EQ(std::vector<u8>(texels, texels + 16), std::vector<u8>(16, 0x37));
    texture->unlock();
    EXPECT_EQ(warnings(), 0u);
    EXPECT_EQ(manager.getFlag(video::CTextureManager::ETMO_KEEP_CLIENT_DATA), keptBefore);

    // A source that cannot be read still leaves the lock something to write.
    boost::intrusive_ptr<CTestGLTexture> missing = makeBoundTexture();
    missing->setSourceInfo("missing.txa", 0, -1);
    EXPECT_NE(missing->lock(1, 0, 0), nullptr);
    missing->unlock();
    // The fallback is the blank allocation with its warning. The count goes from 0 to 1 because
    // the successful load above gave none.
    EXPECT_EQ(warnings(), 1u);
}

TEST_F(GLTextureTest, MarkUsedStampsAndTellsTheProvider)
{
    boost::intrusive_ptr<CTestGLTexture> texture = makeBoundTexture();
    // With no provider set, the stamp must still be written and nothing be told.
    texture->markUsed(41);
    EXPECT_EQ(texture->getLoadFrame(), 41u);

    boost::intrusive_ptr<CCountingBudget> budget(new CCountingBudget);
    texture->setMemoryProvider(budget);
    texture->markUsed(42);
    texture->markUsed(43);
    EXPECT_EQ(texture->getLoadFrame(), 43u);
    // Two reports for frames 42 and 43; the use at 41 came before the provider was set.
    EXPECT_EQ(budget->uses, 2u);
    // Detached while both objects are alive, because the local pointer to the budget is released
    // before the one to the texture.
    texture->setMemoryProvider(nullptr);
}

// The request flags must survive the wait in the queue. They are kept as bits in the dirty word
// from the request until the bind, and the test looks at them at three points: while waiting,
// inside the bind and after it.
TEST_F(GLTextureTest, BindsFromAThreadWithoutGLRunOnTheMainThread)
{
    using T = video::CTexture;
    // The answer is no for the test thread too, yet the queued bind still runs when that thread
    // drains the queue.
    driver->setContextQuery(&glTextureNever);
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    video::STextureDesc desc;
    struct SCase {
        const char* name;
        u32 flags;
        u16 dirty;
    };
    const SCase cases[] = {
        {"plain", 0, 0},
        {"discard", T::EMTB_DISCARD, video::ITexture::ED_DISCARD_AT_BIND},
        {"loaded", T::EMTB_LOADED, video::ITexture::ED_LOADED_AT_BIND},
        {"both", T::EMTB_DISCARD | T::EMTB_LOADED,
         video::ITexture::ED_DISCARD_AT_BIND | video::ITexture::ED_LOADED_AT_BIND},
    };
    for (const SCase& c : cases) {
        boost::intrusive_ptr<CTestGLTexture> texture = new CTestGLTexture(driver.get(), desc);
        // Starts as true, so the false checked below can only come from the call: the bind was
        // queued and not done.
        bool answered = true;
        std::thread loader([&] { answered = texture->bindOnMainThread(c.flags, 0); });
        loader.join();
        EXPECT_FALSE(answered) << c.name;
        EXPECT_TRUE(texture->bindFlags.empty()) << c.name;
        const u16 bindBits = video::ITexture::ED_DISCARD_AT_BIND | video::ITexture::ED_LOADED_AT_BIND;
        EXPECT_EQ(texture->getDirtyFlags() & bindBits, c.dirty) << c.name;
        while (queue.RunOneTask()) {}
        // Comparing with a one-element list checks both that the flags arrived unchanged and that
        // the bind ran once.
        EXPECT_EQ(texture->bindFlags, std::vector<u32>{c.flags}) << c.name;
        EXPECT_EQ(texture->dirtyAtBind.at(0) & bindBits, c.dirty) << c.name;
        EXPECT_EQ(texture->getDirtyFlags() & bindBits, 0) << c.name;
        EXPECT_EQ(texture->getGLName(), 5u) << c.name;
        // bindImpl above sets just EF_BOUND, so the loaded flag is derived from EMTB_LOADED
        // outside it.
        EXPECT_EQ((c.flags & T::EMTB_LOADED) != 0, (texture->getFlags() & video::ITexture::EF_LOADED) != 0) << c.name;
    }

    // With EMTB_WAIT the requester blocks until the main thread ran the
    // bind, which does not see the wait bit.
    boost::intrusive_ptr<CTestGLTexture> waited = new CTestGLTexture(driver.get(), desc);
    // Written by the loader and read by the test thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        EXPECT_TRUE(waited->bindOnMainThread(T::EMTB_WAIT | T::EMTB_DISCARD, 0));
        done = true;
    });
    // The test thread must run tasks before it joins. The loader is blocked until its bind has run
    // here, so joining first would leave both threads waiting for each other.
    while (!done) {
        queue.RunOneTask();
        std::this_thread::yield();
    }
    loader.join();
    EXPECT_EQ(waited->bindFlags, std::vector<u32>{T::EMTB_DISCARD});

    // A thread that may call GL binds at once.
    driver->setContextQuery(&glTextureAlways);
    boost::intrusive_ptr<CTestGLTexture> direct = new CTestGLTexture(driver.get(), desc);
    // True means that the bind is finished on return; nothing was queued, and the record already
    // has its entry.
    EXPECT_TRUE(direct->bindOnMainThread(0, 0));
    EXPECT_EQ(direct->bindFlags.size(), 1u);
}

// The byte counts travel with the task, so the counters change when the name is deleted and not
// when the deletion is posted. The first row gives 1000 - 300 = 700 and 1000 - 200 = 800. In the
// second a requested size of -1 sends the 300 bytes to counter 4 and leaves counter 3 at 1000.
TEST_F(GLTextureTest, DeletionTakesTheBytesOffTheCountersAndDeletesTheName)
{
    constexpr u32 kTextureMemory = 1u << 2 | 1u << 3 | 1u << 4;
    struct SCase {
        const char* name;
        u32 actual;
        s32 requested;
        u32 actualMask;
        u32 expectedActual;
        u32 requestedMask;
        u32 expectedRequested;
    };
    // Counters 2 (textures actual), 3 (requested) and 4 (debug) start at
    // 1000 each.
    const SCase cases[] = {
        {"texture", 300, 200, 1u << 2, 700, 1u << 3, 800},
        {"debug texture", 300, -1, 1u << 4, 700, 1u << 3, 1000},
    };
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    for (const SCase& c : cases) {
        for (u32 counter = 2; counter <= 4; ++counter) {
            // Adds the difference to 1000, because a counter can be changed but not set. After the
            // first row counter 2 stands at 700, so 300 is added for the second.
            driver->addVideoMemory(counter, 1000 - static_cast<s32>(driver->getVideoMemory(1u << counter)));
        }
        GLStub::get().calls.clear();
        // Off the main thread the deletion waits for the main thread.
        std::thread releaser([&] { video::CGLTextureDeletionTask::post(driver.get(), 9, c.actual, c.requested); });
        releaser.join();
        EXPECT_TRUE(GLStub::get().calls.empty()) << c.name;
        // The three counters together still hold 3 * 1000, which shows that posting took nothing
        // off.
        EXPECT_EQ(driver->getVideoMemory(kTextureMemory), 3000u) << c.name;
        while (queue.RunOneTask()) {}
        EXPECT_EQ(GLStub::get().calls, std::vector<std::string>{"glDeleteTextures(1,p)"}) << c.name;
        EXPECT_EQ(driver->getVideoMemory(c.actualMask), c.expectedActual) << c.name;
        EXPECT_EQ(driver->getVideoMemory(c.requestedMask), c.expectedRequested) << c.name;

        // On the main thread it runs at once.
        GLStub::get().calls.clear();
        // Zero sizes keep the counters out of this step; it checks just that no queue run is
        // needed on the main thread.
        video::CGLTextureDeletionTask::post(driver.get(), 9, 0, 0);
        EXPECT_EQ(GLStub::get().count("glDeleteTextures("), 1u) << c.name;
    }
}

}  // namespace
