#include <gtest/gtest.h>

#include <thread>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/task/TaskManager.h"

namespace glforcecommit {

namespace video = tessel::video;

video::STextureDesc smallTexture()
{
    video::STextureDesc desc;
    desc.type = video::ETT_2D;
    desc.width = 8;
    desc.height = 8;
    return desc;
}

// A texture of no driver that tells when it is released.
class CWatchedTexture : public video::CNullTexture {
public:
    explicit CWatchedTexture(bool& released)
        : video::CNullTexture("watched", nullptr, smallTexture()), m_released(released)
    {
    }
    ~CWatchedTexture() override { m_released = true; }

private:
    bool& m_released;
};

class GLForceCommitQueueTest : public gltest::GLWindowTest {
protected:
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        ASSERT_TRUE(driver->getOption(video::EDO_FORCE_COMMIT_TEXTURES));
        // Whatever earlier tests left behind.
        while (queue.RunOneTask()) {}
    }

    // Asks for `texture` to be committed from a thread other than the main
    // one, which only queues the request.
    void requestFromALoader(video::ITexture* texture)
    {
        std::thread loader([&] { driver->forceCommitTexture(texture); });
        loader.join();
    }

    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
};

TEST_F(GLForceCommitQueueTest, AQueuedTextureRequestRunsWhenTheMainThreadPumpsTheQueue)
{
    bool released = false;
    requestFromALoader(boost::intrusive_ptr<video::ITexture>(new CWatchedTexture(released)).get());
    ASSERT_EQ(queue.GetSize(), 1);
    // The request keeps the texture until it has run.
    EXPECT_FALSE(released);
    while (queue.RunOneTask()) {}
    EXPECT_TRUE(released);
}

// A device destroyed with texture work still queued for the main thread:
// the driver drops the requests while it can still release their textures,
// and the tasks left in the process-wide queue do nothing when run.
TEST_F(GLForceCommitQueueTest, RequestsLeftQueuedAreDroppedWithTheirDriver)
{
    bool released = false;
    requestFromALoader(boost::intrusive_ptr<video::ITexture>(new CWatchedTexture(released)).get());
    requestFromALoader(driver->createTexture("queued", smallTexture()).get());
    ASSERT_EQ(queue.GetSize(), 2);
    driver = nullptr;
    device = nullptr;
    EXPECT_TRUE(released);
    while (queue.RunOneTask()) {}
    EXPECT_EQ(queue.GetSize(), 0);
}

}  // namespace glforcecommit
