/*
 * Drops the last reference to a bound GL buffer on a thread without a context and checks that the
 * GL delete waits for the main thread. The recording stub shows no delete after the loader ends;
 * draining the graphics queue then produces the delete, the unbind and the driver's updated
 * bookkeeping.
 */
#include <gtest/gtest.h>

#include <thread>

#include "GLRecordingDispatch.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/task/TaskManager.h"

namespace {

// Starts false on each new thread, so the loader has no context while the main thread sets its own
// copy to true.
thread_local bool tBufferThreadHasContext = false;
bool bufferThreadHasContext()
{
    return tBufferThreadHasContext;
}

TEST(GLBufferThreadsTest, ALoaderThreadsLastReleaseDeletesOnTheMainThread)
{
    tesseltest::GLStub::get().reset();
    tBufferThreadHasContext = true;
    boost::intrusive_ptr<tessel::video::CWin32GLDriver> driver =
        new tessel::video::CWin32GLDriver(nullptr, tesseltest::makeRecordingDispatch(), tesseltest::recordingLookup);
    driver->setContextQuery(&bufferThreadHasContext);
    tessel::u8* bytes = new tessel::u8[32]();
    boost::intrusive_ptr<tessel::video::IBuffer> buffer =
        driver->createBuffer(tessel::video::SBufferDesc(0, tessel::video::EBU_STATIC, 32, bytes));
    buffer->bind(0, 0);
    ASSERT_TRUE(buffer->isBound());
    EXPECT_EQ(driver->getBoundBuffer(0), 1u);
    EXPECT_EQ(driver->getVideoMemory(1), 32u);

    // Moving the reference into the closure leaves the main thread's pointer null, so clearing it
    // here is the final release.
    std::thread loader([held = std::move(buffer)]() mutable { held = nullptr; });
    loader.join();
    EXPECT_EQ(tesseltest::GLStub::get().count("glDeleteBuffers("), 0u);

    while (tessel::getEngineTaskManager(tessel::EETK_GRAPHICS).RunOneTask()) {}
    EXPECT_EQ(tesseltest::GLStub::get().count("glDeleteBuffers(1,p)"), 1u);
    // 34962 is GL_ARRAY_BUFFER; the deleted buffer was still bound there.
    EXPECT_EQ(tesseltest::GLStub::get().count("glBindBuffer(34962,0)"), 1u);
    EXPECT_EQ(driver->getBoundBuffer(0), 0u);
    EXPECT_EQ(driver->getVideoMemory(1), 0u);
    driver = nullptr;
    tBufferThreadHasContext = false;
    tesseltest::GLStub::get().reset();
}

}  // namespace
