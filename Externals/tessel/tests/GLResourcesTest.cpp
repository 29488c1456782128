/*
 * Checks which GL calls the driver makes for queries and fences, without a real GL behind it. Each
 * test builds a driver for a chosen version and extension string, lets it act on queries or syncs,
 * and compares the calls recorded by the shared GLStub. That record outlives a single test, so it
 * is reset before and after each one.
 */
#include <gtest/gtest.h>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/video/opengl/CGLQuery.h"
#include "tessel/video/opengl/CGLSync.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLResourceValues.h"

namespace {

using tesseltest::GLStub;
namespace video = tessel::video;

class GLResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { GLStub::get().reset(); }
    void TearDown() override { GLStub::get().reset(); }

    // A driver of `version` with `extensions` and its entry points loaded.
    boost::intrusive_ptr<video::CWin32GLDriver> makeDriver(tessel::u32 version, const char* extensions)
    {
        boost::intrusive_ptr<video::CWin32GLDriver> driver =
            new video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
        driver->setGLVersion(version);
        driver->scanExtensions(extensions);
        driver->loadEntryPoints(tesseltest::recordingLookup);
        // Drops whatever creating and loading the driver recorded, so a test can compare the whole
        // list with its own calls.
        GLStub::get().calls.clear();
        return driver;
    }
    // The GL driver's syncs are CGLSync.
    static boost::intrusive_ptr<video::CGLSync> makeSync(video::CWin32GLDriver& driver, tessel::u32 argument)
    {
        return static_cast<video::CGLSync*>(driver.createSync(argument).get());
    }
    const std::vector<std::string>& calls() const { return GLStub::get().calls; }

    tesseltest::RecordingLogger log;
};

TEST_F(GLResourcesTest, QueriesUseTheirTypesTarget)
{
    boost::intrusive_ptr<video::CWin32GLDriver> driver = makeDriver(405, "");
    for (tessel::u8 type = 0; type < 6; ++type) {
        boost::intrusive_ptr<video::IQuery> query = driver->createQuery(type);
        EXPECT_EQ(query->getType(), type);
        driver->beginQuery(query.get());
        driver->endQuery(query.get());
        EXPECT_EQ(query->getResult(), 0u);
        EXPECT_FALSE(query->isResultAvailable());
    }
    EXPECT_EQ(GLStub::get().count("glGenQueries("), 6u);
    EXPECT_EQ(GLStub::get().count("glBeginQuery(" + std::to_string(video::gl::TIME_ELAPSED) + ","), 1u);
    EXPECT_EQ(GLStub::get().count("glEndQuery(" + std::to_string(video::gl::TIME_ELAPSED) + ")"), 1u);
    EXPECT_EQ(GLStub::get().count("glBeginQuery(" + std::to_string(video::gl::SAMPLES_PASSED) + ","), 1u);
    // Each of the 6 queries is read twice, once by getResult and once by isResultAvailable, which
    // makes 12 reads.
    EXPECT_EQ(GLStub::get().count("glGetQueryObjectuiv("), 12u);
}

TEST_F(GLResourcesTest, SyncObjectsFenceAndWait)
{
    boost::intrusive_ptr<video::CWin32GLDriver> driver = makeDriver(405, "");
    boost::intrusive_ptr<video::CGLSync> sync = makeSync(*driver, 9);
    EXPECT_EQ(sync->getArgument(), 9u);
    // No fence has been inserted yet, so there is nothing to wait for and the wait succeeds at
    // once.
    EXPECT_TRUE(sync->wait(0));
    driver->insertFence(sync.get());
    EXPECT_EQ(calls(), std::vector<std::string>{"glFenceSync(37143,0)"});
    // The stub answers 0 for the fence handle, so nothing is held.
    EXPECT_FALSE(sync->hasFence());
}

TEST_F(GLResourcesTest, FencesWithoutSyncObjects)
{
    boost::intrusive_ptr<video::CWin32GLDriver> nv = makeDriver(201, "GL_NV_fence");
    boost::intrusive_ptr<video::CGLSync> sync = makeSync(*nv, 0);
    nv->insertFence(sync.get());
    // The fence name has to be generated before it can be set, so the order of the two calls is
    // checked too.
    EXPECT_EQ(calls(), (std::vector<std::string>{"glGenFences(1,p)", "glSetFenceWithCondition(0,34034)"}));

    boost::intrusive_ptr<video::CWin32GLDriver> apple = makeDriver(201, "GL_APPLE_fence");
    boost::intrusive_ptr<video::CGLSync> other = makeSync(*apple, 0);
    apple->insertFence(other.get());
    // makeDriver emptied the list again, so the calls of the first driver's fence are gone and the
    // exact comparison still holds.
    EXPECT_EQ(calls(), (std::vector<std::string>{"glGenFences(1,p)", "glSetFence(0)"}));
}

}  // namespace
