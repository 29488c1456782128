/*
 * Uploads a small checkerboard texture and reads it back from GL to check plain uploads, generated
 * mipmaps and uploads asked for by other threads. makeCheckerboard keeps the expected bytes in
 * `texels` and marks level 0 dirty, bind starts the upload, and readBack fetches a level on the
 * main thread. A bind on a thread without a GL context only takes effect once the main thread runs
 * the graphics task queue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "GLTestWindow.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "zkf/task/TaskManager.h"

namespace {

using tessel::u32;
using tessel::u8;
namespace video = tessel::video;
using GLTexture = video::CCommonGLDriver::CTexture;

constexpr u32 kGLTexture2D = 0x0DE1;

class GLTextureWindowTest : public gltest::GLWindowTest {
protected:
    GLTextureWindowTest() { window = {64, 1, false}; }

    // An 8 x 8 A8R8G8B8 texture of black and white squares of one texel,
    // with its bytes kept in `texels`.
    boost::intrusive_ptr<GLTexture> makeCheckerboard(bool mipmaps)
    {
        video::STextureDesc desc;
        desc.width = 8;
        desc.height = 8;
        desc.hasMipmaps = mipmaps;
        boost::intrusive_ptr<video::ITexture> made = driver->createTexture("checker", desc);
        auto* texture = static_cast<GLTexture*>(made.get());
        texels.assign(8 * 8 * 4, 0);
        for (u32 i = 0; i < 64; ++i) {
            // The parity of column plus row picks the colour: texel 1 is white, texel 9 (column 1,
            // row 1) black. All four bytes are equal, so channel order cannot affect the
            // comparison.
            const u8 value = ((i % 8 + i / 8) & 1) != 0 ? 0xFF : 0x00;
            std::memset(&texels[i * 4], value, 4);
        }
        // With mipmaps only level 0 is supplied. Either size must hold the 256 bytes copied from
        // `texels`.
        u8* data = new u8[mipmaps ? texture->getLevelSize(0) : texture->getDataSize()];
        std::memcpy(data, texels.data(), texels.size());
        texture->setData(data, true, mipmaps);
        texture->markLevelDirty(0, false);
        return texture;
    }
    // The texels GL holds in `level`, read through the driver's table.
    std::vector<u8> readBack(GLTexture* texture, u32 level)
    {
        // glGetTexImage reads whatever texture is bound, so this one is bound first.
        EXPECT_TRUE(driver->setTexture(0, texture, video::ETT_2D));
        const video::SGLFormatRecord& record = driver->getFormatRecord(texture->getPixelFormat());
        const u32 width = 8u >> level;
        // The 0x55 fill is neither black, white nor mid grey, so a read that wrote nothing would
        // fail the tests. Level 3 is 8 >> 3 = 1 texel wide and takes 4 bytes.
        std::vector<u8> bytes(width * width * 4, 0x55);
        driver->gl().glPixelStorei(video::gl::PACK_ALIGNMENT, 1);
        driver->gl().glGetTexImage(kGLTexture2D, static_cast<int>(level), record.Format, record.Type, bytes.data());
        return bytes;
    }

    std::vector<u8> texels;
};

TEST_F(GLTextureWindowTest, ACheckerboardComesBackTexelExact)
{
    boost::intrusive_ptr<GLTexture> texture = makeCheckerboard(false);
    texture->bind(0, 0);
    ASSERT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    EXPECT_EQ(readBack(texture.get(), 0), texels);
    EXPECT_EQ(driver->gl().glGetError(), 0u);
}

TEST_F(GLTextureWindowTest, GeneratedMipmapsAverageTheCheckerboard)
{
    boost::intrusive_ptr<GLTexture> texture = makeCheckerboard(true);
    // Widths 8, 4, 2 and 1 make four levels.
    ASSERT_EQ(texture->getLevelCount(), 4);
    texture->bind(0, 0);
    ASSERT_TRUE(texture->getFlags() & video::ITexture::EF_BOUND);
    // Half the texels are white: every mipmap texel is mid grey.
    for (u8 value : readBack(texture.get(), 3)) {
        // The exact mean of 0 and 255 is 127.5, and each reduction may round it.
        EXPECT_NEAR(value, 0x80, 2);
    }
    EXPECT_EQ(driver->gl().glGetError(), 0u);
}

TEST_F(GLTextureWindowTest, ALoaderUploadsWithItsSharedContextOrThroughTheMainThread)
{
    boost::intrusive_ptr<GLTexture> shared = makeCheckerboard(false);
    bool acquired = false;
    std::thread loader([&] {
        acquired = app->AcquireExtraContext();
        if (acquired) {
            shared->bind(0, 0);
            app->ReleaseExtraContext();
        }
    });
    // The join guarantees that the upload calls have been made before this thread looks at the
    // texture.
    loader.join();
    ASSERT_TRUE(acquired);
    ASSERT_TRUE(shared->getFlags() & video::ITexture::EF_BOUND);
    // GL shows a change made in one shared context to another only after the object is bound there
    // again. The setTexture call in readBack does that and clears the mark.
    EXPECT_TRUE(shared->mustRebind());
    EXPECT_EQ(readBack(shared.get(), 0), texels);
    EXPECT_FALSE(shared->mustRebind());

    boost::intrusive_ptr<GLTexture> handed = makeCheckerboard(false);
    std::thread withoutContext([&] { handed->bind(0, 0); });
    withoutContext.join();
    EXPECT_FALSE(handed->getFlags() & video::ITexture::EF_BOUND);
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);
    // Runs the waiting tasks here, on the thread that has the window's context, until none is
    // left.
    while (queue.RunOneTask()) {}
    ASSERT_TRUE(handed->getFlags() & video::ITexture::EF_BOUND);
    EXPECT_EQ(readBack(handed.get(), 0), texels);
}

}  // namespace
