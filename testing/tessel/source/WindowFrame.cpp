/*
 * Draws 2D frames and checks the pixels of what was drawn. Draw2D runs a drawing function inside
 * one scene and gives back the captured screen, whose pixels PixelAt reads and CountNear counts by
 * colour. Over works out the colour a blend should give, and SolidTexture makes a texture of one
 * colour to draw with.
 */
#include "zktest/tessel/WindowFrame.h"

#include <cstring>

#include "tessel/video/CImage.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"

namespace zktest::tessel {

using ::tessel::u32;
using ::tessel::u8;
using ::tessel::video::CImage;
using ::tessel::video::SColor;

boost::intrusive_ptr<CImage> Draw2D(::tessel::video::IVideoDriver* driver, SColor clear,
                                    const std::function<void()>& draw, bool flush)
{
    if (!driver->beginScene()) {
        return nullptr;
    }
    driver->setClearColor(clear);
    driver->clearBuffers(3);
    driver->begin2DMode();
    draw();
    driver->end2DMode();
    if (flush) {
        driver->flush(::tessel::video::EFF_DRAW_PENDING_BATCH | ::tessel::video::EFF_FLUSH_COMMANDS);
    }
    // Captured before endScene, while the scene is still open.
    boost::intrusive_ptr<CImage> image = driver->captureScreen(::tessel::core::recti());
    driver->endScene();
    return image;
}

SColor PixelAt(const CImage& image, int x, int y)
{
    // Four bytes a pixel, red first; the fourth is dropped and the result is opaque. Nothing
    // checks the position, so it must lie inside the image.
    const u8* p = image.getData() + y * image.getPitch() + x * 4;
    return SColor(255, p[0], p[1], p[2]);
}

bool ColoursNear(SColor a, SColor b, u32 tolerance)
{
    // The channels are unsigned, so the smaller is taken from the larger: 3 - 5 would wrap to a
    // huge number.
    const auto close = [tolerance](u32 x, u32 y) { return (x > y ? x - y : y - x) <= tolerance; };
    return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
}

// The lower right corner is outside the area: (0, 0) to (4, 2) looks at 8 pixels.
int CountNear(const CImage& image, const ::tessel::core::recti& area, SColor colour, u32 tolerance)
{
    int count = 0;
    for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y) {
        for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) {
            count += ColoursNear(PixelAt(image, x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// The usual alpha blend on an opaque ground, rounded to the nearest: with alpha 128, 100 over 200
// gives 50.2 + 99.6, so 150.
SColor Over(SColor top, SColor below)
{
    const float a = static_cast<float>(top.getAlpha()) / 255.0f;
    const auto mix = [a](u32 t, u32 b) {
        return static_cast<u32>(static_cast<float>(t) * a + static_cast<float>(b) * (1.0f - a) + 0.5f);
    };
    return SColor(255, mix(top.getRed(), below.getRed()), mix(top.getGreen(), below.getGreen()),
                  mix(top.getBlue(), below.getBlue()));
}

boost::intrusive_ptr<::tessel::video::ITexture> SolidTexture(::tessel::video::IVideoDriver* driver, const char* name,
                                                             ::tessel::s32 width, ::tessel::s32 height, SColor colour)
{
    ::tessel::video::STextureDesc desc;
    desc.width = width;
    desc.height = height;
    boost::intrusive_ptr<::tessel::video::ITexture> texture = driver->createTexture(name, desc);
    auto* glTexture = dynamic_cast<::tessel::video::CCommonGLDriver::CTexture*>(texture.get());
    // Also taken when createTexture gave null, since the cast of a null pointer is null.
    if (glTexture == nullptr) {
        return nullptr;
    }
    auto* data = new u8[glTexture->getDataSize()];
    // A8R8G8B8 texels hold alpha, red, green, blue in memory order.
    const u8 texel[4] = {static_cast<u8>(colour.getAlpha()), static_cast<u8>(colour.getRed()),
                         static_cast<u8>(colour.getGreen()), static_cast<u8>(colour.getBlue())};
    for (u32 i = 0; i < glTexture->getDataSize(); i += 4) {
        std::memcpy(data + i, texel, 4);
    }
    // The texture takes the texels and frees them.
    glTexture->setData(data, true, false);
    glTexture->markLevelDirty(0, false);
    texture->setMinFilter(::tessel::video::ETF_NEAREST);
    texture->setMagFilter(::tessel::video::ETF_NEAREST);
    return texture;
}

}  // namespace zktest::tessel
