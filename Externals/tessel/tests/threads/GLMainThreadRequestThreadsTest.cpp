/*
 * Checks where work given to CGLMainThreadRequest runs and what its result says. A thread with a
 * context runs the work itself; one without hands it to the graphics queue, which the test's main
 * thread drains by hand. The result is true when the work has finished by the time the call
 * returns, and false when it was only posted or the wait ran out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "GLRecordingDispatch.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/opengl/CGLMainThreadRequest.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/core/Thread.h"
#include "zkf/task/TaskManager.h"

namespace {

using tessel::video::CGLMainThreadRequest;

// Which threads hold a GL context, as the framework would answer.
thread_local bool tHasContext = false;
bool hasContext()
{
    return tHasContext;
}

class GLMainThreadRequestThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tHasContext = true;
        driver = new tessel::video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(),
                                                   tesseltest::recordingLookup);
        driver->setContextQuery(&hasContext);
    }
    void TearDown() override
    {
        // Leftover requests run while the driver and this thread's context flag are still in
        // place.
        pumpAll();
        driver = nullptr;
        tHasContext = false;
    }
    static void pumpAll()
    {
        while (tessel::getEngineTaskManager(tessel::EETK_GRAPHICS).RunOneTask()) {}
    }

    boost::intrusive_ptr<tessel::video::CWin32GLDriver> driver;
};

TEST_F(GLMainThreadRequestThreadsTest, ThreadsWithAContextRunTheWorkThemselves)
{
    std::thread::id ranOn;
    std::thread loader([&] {
        tHasContext = true;
        EXPECT_TRUE(CGLMainThreadRequest::run(
            *driver, [&] { ranOn = std::this_thread::get_id(); }, true, 0));
        // The main thread is blocked in join and pumps nothing, so the id can only have been set
        // by the loader itself.
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    });
    loader.join();
}

TEST_F(GLMainThreadRequestThreadsTest, OtherThreadsHandTheWorkToTheMainThread)
{
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> finished{false};
    std::thread::id waitedOn;
    std::thread::id postedOn;
    std::thread loader([&] {
        EXPECT_TRUE(CGLMainThreadRequest::run(
            *driver, [&] { waitedOn = std::this_thread::get_id(); }, true, 0));
        // Without waiting, the call may return before the work has run, so the id is read only
        // after the join and another pump.
        EXPECT_FALSE(CGLMainThreadRequest::run(
            *driver, [&] { postedOn = std::this_thread::get_id(); }, false, 0));
        finished = true;
    });
    // The loader's first call blocks until its work has run, so the main thread must pump before
    // it joins or neither would move on.
    while (!finished.load()) {
        if (!tessel::getEngineTaskManager(tessel::EETK_GRAPHICS).RunOneTask()) {
            zkf::Thread::Yield();
        }
    }
    loader.join();
    pumpAll();
    EXPECT_EQ(waitedOn, mainThread);
    EXPECT_EQ(postedOn, mainThread);
}

TEST_F(GLMainThreadRequestThreadsTest, AWaitThatTimesOutLeavesTheRequestValidUntilItRan)
{
    auto target = std::make_shared<int>(7);
    // Tells whether a copy of the target is still alive without keeping it alive.
    std::weak_ptr<int> watch = target;
    std::atomic<int> seen{0};
    std::thread loader([&, target = std::move(target)]() mutable {
        // Nobody pumps yet: the wait gives up, the request stays queued.
        EXPECT_FALSE(CGLMainThreadRequest::run(
            *driver, [&seen, target] { seen = *target; }, true, 1));
        // Drops the loader's own copy, so after the join only the queued request can keep the
        // target alive.
        target.reset();
    });
    loader.join();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(seen.load(), 0);
    pumpAll();
    EXPECT_EQ(seen.load(), 7);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
