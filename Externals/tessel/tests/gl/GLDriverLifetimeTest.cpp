// Buffers and textures of the OpenGL driver that outlive it, as those of a
// scene released after its device do: the driver deletes their GL objects
// while its context still exists and lets go of them, so releasing them
// later, or running a deletion they queued for the main thread, never
// reaches the freed driver (the address sanitizer checks that).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "zkf/task/TaskManager.h"

namespace gldriverlifetime {

using tessel::u32;
using tessel::u8;
namespace video = tessel::video;
using GLBuffer = video::CCommonGLDriver::CBuffer;
using GLTexture = video::CCommonGLDriver::CTexture;

enum class EKind { Buffer, Texture };

struct SCase {
    const char* name;
    EKind kind;
    // The last reference goes on a thread without a GL context while the
    // driver lives: the GL objects are then left to a deletion queued for
    // the main thread, which runs only after the driver has gone.
    bool releasedOnALoader;
};

const SCase kCases[] = {
    {"Buffer", EKind::Buffer, false},
    {"Texture", EKind::Texture, false},
    {"QueuedBufferDeletion", EKind::Buffer, true},
    {"QueuedTextureDeletion", EKind::Texture, true},
};

class GLDriverLifetimeTest : public gltest::GLWindowTest, public ::testing::WithParamInterface<SCase> {
protected:
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        // Whatever earlier tests left behind.
        while (queue.RunOneTask()) {}
    }

    // A vertex buffer with GL storage.
    boost::intrusive_ptr<GLBuffer> makeBoundBuffer()
    {
        constexpr u32 kSize = 64;
        auto* bytes = new u8[kSize]();
        boost::intrusive_ptr<video::IBuffer> made =
            driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_DYNAMIC, kSize, bytes));
        boost::intrusive_ptr<GLBuffer> buffer(static_cast<GLBuffer*>(made.get()));
        buffer->bind(0, 0);
        return buffer;
    }

    // A 4 x 4 texture with GL storage, set on unit 0 of the main context.
    boost::intrusive_ptr<GLTexture> makeBoundTexture()
    {
        video::STextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        boost::intrusive_ptr<video::ITexture> made = driver->createTexture("outliving", desc);
        boost::intrusive_ptr<GLTexture> texture(static_cast<GLTexture*>(made.get()));
        if (!texture) {
            return nullptr;
        }
        texture->setData(new u8[texture->getDataSize()](), true, false);
        texture->markLevelDirty(0, false);
        driver->setTexture(0, texture.get(), video::ETT_2D);
        return texture;
    }

    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
};

TEST_P(GLDriverLifetimeTest, TheDriverGoesFirstThenWhatItMade)
{
    const SCase& c = GetParam();
    boost::intrusive_ptr<GLBuffer> buffer;
    boost::intrusive_ptr<GLTexture> texture;
    if (c.kind == EKind::Buffer) {
        buffer = makeBoundBuffer();
        ASSERT_TRUE(buffer);
        ASSERT_TRUE(buffer->isBound());
        ASSERT_NE(buffer->getGLName(0), 0u);
    } else {
        texture = makeBoundTexture();
        ASSERT_TRUE(texture);
        ASSERT_NE(texture->getGLName(), 0u);
    }
    if (c.releasedOnALoader) {
        std::thread loader([&] {
            buffer = nullptr;
            texture = nullptr;
        });
        loader.join();
        ASSERT_EQ(queue.GetSize(), 1);
    }

    // The driver first...
    driver = nullptr;
    device = nullptr;
    if (buffer) {
        EXPECT_EQ(buffer->getDriver(), nullptr);
        EXPECT_FALSE(buffer->isBound());
        EXPECT_EQ(buffer->getGLName(0), 0u);
        EXPECT_NE(buffer->getClientData(), nullptr);
    }
    if (texture) {
        EXPECT_EQ(texture->getDriver(), nullptr);
        EXPECT_EQ(texture->getGLName(), 0u);
        EXPECT_NE(texture->getClientData(), nullptr);
    }

    // ...then the scene that still held its objects, and the main thread
    // pumping what was queued for the driver.
    buffer = nullptr;
    texture = nullptr;
    while (queue.RunOneTask()) {}
    EXPECT_EQ(queue.GetSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GLDriverLifetimeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.name); });

}  // namespace gldriverlifetime
