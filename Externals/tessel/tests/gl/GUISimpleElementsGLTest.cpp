#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kSimpleWindowSize = 128;
const SColor kLightClear(255, 200, 200, 200);

// The image and the fader drawn by the device's environment over a light
// clear colour, read back from the window.
class GUISimpleElementsGLTest : public gltest::GLWindowTest {
protected:
    GUISimpleElementsGLTest() { window.size = kSimpleWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
    }
    void TearDown() override
    {
        if (environment != nullptr) {
            environment->clear();
        }
        gltest::GLWindowTest::TearDown();
    }

    boost::intrusive_ptr<CImage> drawGUI()
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(kLightClear);
        driver->clearBuffers(3);
        driver->begin2DMode();
        environment->drawAll();
        driver->end2DMode();
        boost::intrusive_ptr<CImage> image = driver->captureScreen(recti());
        driver->endScene();
        return image;
    }
    static SColor pixel(const CImage& image, int x, int y)
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        return SColor(255, p[0], p[1], p[2]);
    }
    static bool near(SColor a, SColor b, u32 tolerance)
    {
        const auto close = [tolerance](u32 x, u32 y) { return (x > y ? x - y : y - x) <= tolerance; };
        return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
    }
    void expectColour(const CImage& image, int x, int y, SColor expected, const char* what, u32 tolerance = 1)
    {
        const SColor got = pixel(image, x, y);
        EXPECT_TRUE(near(got, expected, tolerance))
            << what << " at " << x << "," << y << ": " << std::hex << got.color << " not " << expected.color;
    }
    // A texture of one opaque colour.
    boost::intrusive_ptr<video::ITexture> solidTexture(const char* name, s32 width, s32 height, SColor colour)
    {
        video::STextureDesc desc;
        desc.width = width;
        desc.height = height;
        boost::intrusive_ptr<video::ITexture> texture = driver->createTexture(name, desc);
        auto* glTexture = static_cast<video::CCommonGLDriver::CTexture*>(texture.get());
        auto* data = new u8[glTexture->getDataSize()];
        // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
        const u8 texel[4] = {static_cast<u8>(colour.getAlpha()), static_cast<u8>(colour.getRed()),
                             static_cast<u8>(colour.getGreen()), static_cast<u8>(colour.getBlue())};
        for (u32 i = 0; i < glTexture->getDataSize(); i += 4) {
            std::memcpy(data + i, texel, 4);
        }
        glTexture->setData(data, true, false);
        glTexture->markLevelDirty(0, false);
        texture->setMinFilter(video::ETF_NEAREST);
        texture->setMagFilter(video::ETF_NEAREST);
        return texture;
    }

    zktest::TempFolder folder{"gui_simple_gl"};
    std::string effects = folder / "DefaultEffects.bdae";
    gui::CGUIEnvironment* environment = nullptr;
};

TEST_F(GUISimpleElementsGLTest, ATextureCoversItsOwnSizeUnscaledAndTheRectangleScaled)
{
    const SColor red(255, 250, 0, 0);
    const auto texture = solidTexture("gui image red", 64, 32, red);
    ASSERT_TRUE(texture);
    // A 100 x 100 image at (10, 10).
    const auto image = environment->addImage(recti(10, 10, 110, 110));
    image->setImage(texture.get());
    boost::intrusive_ptr<CImage> shot = drawGUI();
    ASSERT_TRUE(shot);
    expectColour(*shot, 10, 10, red, "unscaled, upper left");
    expectColour(*shot, 73, 41, red, "unscaled, lower right texel");
    expectColour(*shot, 74, 20, kLightClear, "unscaled, right of the texture");
    expectColour(*shot, 20, 42, kLightClear, "unscaled, below the texture");
    expectColour(*shot, 109, 109, kLightClear, "unscaled, the rectangle's corner");

    image->setScaleImage(true);
    shot = drawGUI();
    ASSERT_TRUE(shot);
    for (const auto& at : {std::pair{10, 10}, std::pair{74, 20}, std::pair{20, 42}, std::pair{109, 109}}) {
        expectColour(*shot, at.first, at.second, red, "scaled");
    }
    expectColour(*shot, 110, 110, kLightClear, "scaled, outside");
}

TEST_F(GUISimpleElementsGLTest, AFadeOutIsHalfwayAtHalfItsTimeAndThenCovers)
{
    const recti covered(0, 0, 64, 64);
    const auto fader = environment->addInOutFader(&covered);
    os::Timer::setTime(5000);
    fader->fadeOut(1000);
    os::Timer::setTime(5500);
    boost::intrusive_ptr<CImage> shot = drawGUI();
    ASSERT_TRUE(shot);
    // Black at alpha 127 over the light grey.
    const u32 half = 200 - 200 * 127 / 255;
    expectColour(*shot, 30, 30, SColor(255, half, half, half), "half way", 2);
    expectColour(*shot, 100, 100, kLightClear, "outside");
    for (const u32 time : {7000u, 9000u}) {
        os::Timer::setTime(time);
        shot = drawGUI();
        ASSERT_TRUE(shot);
        expectColour(*shot, 30, 30, SColor(255, 0, 0, 0), "covered");
    }
}

}  // namespace
