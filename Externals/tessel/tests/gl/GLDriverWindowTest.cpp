/*
 * Checks the driver against a real OpenGL context by comparing what it reports or sends with what
 * GL itself holds. Clears are read back with glReadPixels, buffer contents by mapping the GL
 * buffer, and screen captures against a band painted without the driver's knowledge. The driver
 * keeps its own record of GL state, so code here that rebinds a buffer or changes the scissor test
 * or clear colour directly puts them back afterwards. The last test uploads from a second thread
 * with a shared context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "GLTestWindow.h"
#include "tessel/video/CImage.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CWin32GLDriver.h"

namespace {

constexpr int kWindowSize = 128;

class GLDriverWindowTest : public gltest::GLWindowTest {
protected:
    GLDriverWindowTest() { window = {kWindowSize, 1, true}; }

    // Every pixel of the window's back buffer.
    std::vector<unsigned char> readWindow()
    {
        // Starts as zeros: if the read fails, alpha stays 0 and matches none of the expected
        // colours, which have alpha 255.
        std::vector<unsigned char> pixels(kWindowSize * kWindowSize * 4, 0);
        // Rows are written without padding, as the array size assumes, whatever alignment was set
        // before.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL delivers the bottom row first. Callers compare the whole window with a single colour,
        // so the order does not matter to them.
        glReadPixels(0, 0, kWindowSize, kWindowSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Adds one for a pixel that differs in any channel, so 0 means that the whole window has the
    // colour.
    static size_t countOther(const std::vector<unsigned char>& pixels, const unsigned char (&rgba)[4])
    {
        size_t other = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            other += (pixels[i] != rgba[0] || pixels[i + 1] != rgba[1] || pixels[i + 2] != rgba[2] ||
                      pixels[i + 3] != rgba[3])
                         ? 1
                         : 0;
        }
        return other;
    }

    // The bytes GL holds in the buffer's current copy.
    std::vector<unsigned char> readBuffer(const tessel::video::CCommonGLDriver::CBuffer& buffer)
    {
        const tessel::video::gl::SDispatch& entries = driver->gl();
        std::vector<unsigned char> bytes(buffer.getSize(), 0);
        entries.glBindBuffer(GL_ARRAY_BUFFER, buffer.getCurrentGLName());
        const void* mapped = entries.glMapBufferRange(GL_ARRAY_BUFFER, 0, buffer.getSize(), GL_MAP_READ_BIT);
        // If mapping fails the bytes stay zero, and the callers' checks fail because they expect
        // values other than zero.
        if (mapped != nullptr) {
            std::memcpy(bytes.data(), mapped, bytes.size());
            entries.glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        // The buffer was bound past the driver, so GL gets back what the driver has on record.
        // Otherwise a bind the driver skips as already done would leave the wrong buffer in place.
        entries.glBindBuffer(GL_ARRAY_BUFFER, driver->getBoundBuffer(0));
        return bytes;
    }
    boost::intrusive_ptr<tessel::video::CCommonGLDriver::CBuffer> makeBuffer(unsigned size)
    {
        // Byte i holds i modulo 256, so a value read back tells which offset it came from.
        auto* bytes = new tessel::u8[size];
        for (unsigned i = 0; i < size; ++i) {
            bytes[i] = static_cast<tessel::u8>(i);
        }
        boost::intrusive_ptr<tessel::video::IBuffer> buffer =
            driver->createBuffer(tessel::video::SBufferDesc(0, tessel::video::EBU_DYNAMIC, size, bytes));
        // The returned pointer takes its own reference before the local one is released, so the
        // buffer survives the return.
        return static_cast<tessel::video::CCommonGLDriver::CBuffer*>(buffer.get());
    }
};

TEST_F(GLDriverWindowTest, StartsOverMesa)
{
    EXPECT_EQ(driver->getDriverType(), 16u);
    // The two versions use different scales: OpenGL 4.5 is 4 * 100 + 5 = 405, while GLSL 4.50 is
    // 450. These values and the logged lines hold for the Mesa version the test runs on.
    EXPECT_EQ(driver->getGLVersion(), 405u);
    EXPECT_EQ(driver->getGLSLVersion(), 450u);
    EXPECT_TRUE(findLogged("Driver informations:") != nullptr);
    EXPECT_TRUE(findLogged("    Driver : OpenGL 4.5 (Compatibility Profile) Mesa") != nullptr);
    EXPECT_TRUE(findLogged("    GLSL version: 4.50") != nullptr);
    EXPECT_TRUE(findLogged(std::string("    Vendor  ") + driver->getVendorName()) != nullptr);
    for (tessel::u32 feature : {tessel::video::EVDF_FRAMEBUFFER_OBJECT, tessel::video::EVDF_TEXTURE_NPOT,
                                tessel::video::EVDF_FLOAT_TEXTURE, tessel::video::EVDF_QUERY, tessel::video::EVDF_SYNC,
                                tessel::video::EVDF_TRANSFORM_FEEDBACK, tessel::video::EVDF_HW_MAP_BUFFER_RANGE}) {
        EXPECT_TRUE(driver->queryFeature(feature)) << feature;
    }
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // The driver caps the units at 8 however many GL offers: with 32 from GL the expected limit is
    // 8, with 4 it is 4.
    EXPECT_EQ(driver->getLimits().MaxTextureUnits, static_cast<tessel::u32>(std::min(units, 8)));
    EXPECT_LE(driver->getLimits().MaxColorAttachments, 4u);
    EXPECT_TRUE(driver->getOption(tessel::video::EDO_FORCE_COMMIT_TEXTURES));
    EXPECT_TRUE(driver->getOption(tessel::video::EDO_FORCE_COMMIT_SHADERS));
    EXPECT_EQ(driver->getColorFormat(), static_cast<tessel::u32>(tessel::video::EPF_A8R8G8B8));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLDriverWindowTest, AFrameClearsTheWholeWindowAndSwaps)
{
    const unsigned char green[4] = {10, 200, 30, 255};
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(tessel::video::SColor(255, 10, 200, 30));
    driver->clearBuffers(1);
    EXPECT_TRUE(driver->endScene());
    // readWindow asks GL directly and sees only what has reached it, so the recorded clear is
    // committed first.
    driver->commitRenderTarget();
    EXPECT_EQ(countOther(readWindow(), green), 0u);
    // The frame read back is the one the swap presents.
    driver->swapBuffers();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLDriverWindowTest, TheLastOfTwoRecordedClearsWins)
{
    const unsigned char blue[4] = {0, 0, 255, 255};
    ASSERT_TRUE(driver->beginScene());
    // The two colours share no lit channel, so any trace of the red clear shows up in the count.
    driver->setClearColor(tessel::video::SColor(255, 255, 0, 0));
    driver->clearBuffers(1);
    driver->setClearColor(tessel::video::SColor(255, 0, 0, 255));
    driver->clearBuffers(1);
    driver->endScene();
    driver->commitRenderTarget();
    EXPECT_EQ(countOther(readWindow(), blue), 0u);
}

// Rows of `image` from `firstRow` on whose pixels all differ from `rgba`;
// the image is R8G8B8A8.
size_t rowsOtherThan(const tessel::video::CImage& image, tessel::u32 firstRow, tessel::u32 endRow,
                     const unsigned char (&rgba)[4])
{
    size_t other = 0;
    for (tessel::u32 row = firstRow; row < endRow; ++row) {
        const unsigned char* pixel = image.getData() + row * image.getPitch();
        for (tessel::u32 x = 0; x < image.getDimension().Width; ++x, pixel += 4) {
            // Adds one per differing pixel, alpha included, so a wholly wrong row of the window
            // counts 128. `endRow` itself is not looked at.
            other += std::memcmp(pixel, rgba, 4) != 0 ? 1 : 0;
        }
    }
    return other;
}

TEST_F(GLDriverWindowTest, CaptureScreenReadsTheWindowUpright)
{
    const unsigned char green[4] = {10, 200, 30, 255};
    const unsigned char red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(tessel::video::SColor(255, 10, 200, 30));
    driver->clearBuffers(1);
    // The driver's clear has to reach GL before the direct one below, or it would paint over the
    // red band.
    driver->commitRenderTarget();
    // The top 16 rows turn red behind the driver's back (GL counts rows from
    // the bottom), then GL's state is put back.
    glEnable(GL_SCISSOR_TEST);
    // Counted from the bottom, the band is rows 112 to 127, which are rows 0 to 15 of an upright
    // image.
    glScissor(0, kWindowSize - 16, kWindowSize, 16);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The same colour the driver was given above, so its record of the clear colour is true again.
    glClearColor(10 / 255.0f, 200 / 255.0f, 30 / 255.0f, 1.0f);

    // An empty rectangle captures the whole target.
    boost::intrusive_ptr<tessel::video::CImage> whole = driver->captureScreen(tessel::core::recti());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getPixelFormat(), static_cast<tessel::u32>(tessel::video::EPF_R8G8B8A8));
    EXPECT_EQ(whole->getDimension(), tessel::core::dimension2du(kWindowSize, kWindowSize));
    EXPECT_EQ(rowsOtherThan(*whole, 0, 16, red), 0u);
    EXPECT_EQ(rowsOtherThan(*whole, 16, kWindowSize, green), 0u);

    // A rectangle across the edge of the band: 4 red rows, then 6 green.
    boost::intrusive_ptr<tessel::video::CImage> part = driver->captureScreen(tessel::core::recti(5, 12, 25, 22));
    ASSERT_TRUE(part);
    // The right and bottom edges are exclusive: 25 - 5 = 20 columns and 22 - 12 = 10 rows. Rows 12
    // to 15 are the red ones.
    EXPECT_EQ(part->getDimension(), tessel::core::dimension2du(20, 10));
    EXPECT_EQ(rowsOtherThan(*part, 0, 4, red), 0u);
    EXPECT_EQ(rowsOtherThan(*part, 4, 10, green), 0u);
    // A single row is read without a flip.
    boost::intrusive_ptr<tessel::video::CImage> row = driver->captureScreen(tessel::core::recti(0, 15, 3, 16));
    ASSERT_TRUE(row);
    // Row 15 is the last of the band, so a capture one row too low would come back green.
    EXPECT_EQ(rowsOtherThan(*row, 0, 1, red), 0u);
    driver->endScene();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLDriverWindowTest, BufferChangesReachGL)
{
    boost::intrusive_ptr<tessel::video::CCommonGLDriver::CBuffer> buffer = makeBuffer(64);
    buffer->bind(0, 0);
    ASSERT_TRUE(buffer->isBound());
    // Shows that the first bind stored the buffer to its last byte, before part of it is changed.
    EXPECT_EQ(readBuffer(*buffer)[63], 63);
    // Maps 16 bytes from offset 40, so bytes 40 to 55 change. The buffer is bound once more after
    // unmap, before GL's copy is read.
    auto* bytes =
        static_cast<unsigned char*>(buffer->map(tessel::video::EBMA_WRITE, 40, 16, tessel::video::EBMF_RECORD_RANGE));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xEE, 16);
    buffer->unmap();
    buffer->bind(0, 0);
    const std::vector<unsigned char> held = readBuffer(*buffer);
    // Looks at both sides of each border: 39 and 56 keep their values, 40 and 55 are the first and
    // last bytes written.
    EXPECT_EQ(held[39], 39);
    EXPECT_EQ(held[40], 0xEE);
    EXPECT_EQ(held[55], 0xEE);
    EXPECT_EQ(held[56], 56);
    EXPECT_GE(driver->getVideoMemory(1), 64u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLDriverWindowTest, ALoaderWithASharedContextCallsGLItself)
{
    boost::intrusive_ptr<tessel::video::CCommonGLDriver::CBuffer> buffer = makeBuffer(32);
    bool acquired = false;
    // `acquired` is written on the loader and read after join, which orders the two accesses, so
    // it needs no lock. The context is released on the thread that acquired it.
    std::thread loader([&] {
        acquired = app->AcquireExtraContext();
        if (acquired) {
            buffer->bind(0, 0);
            app->ReleaseExtraContext();
        }
    });
    loader.join();
    ASSERT_TRUE(acquired);
    ASSERT_TRUE(buffer->isBound());
    // The loader left GL's binding alone for the main context to redo.
    EXPECT_NE(buffer->getGLFlags() & tessel::video::CBuffer::EGLF_MUST_REBIND, 0);
    // Contexts that share objects see the same buffers, so the main context can read what the
    // loader uploaded.
    EXPECT_EQ(readBuffer(*buffer)[31], 31);
}

}  // namespace
