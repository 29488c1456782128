/*
 * Loads one texture and draws it in 2D, either fitted to the screen or at a given point. The
 * constructor does all the setup: it loads the texture, records its full size as the source
 * rectangle and works out the destination once, from the render target's size at that moment. The
 * draw methods only read these, and do nothing when no texture was loaded.
 */
#include "Sprite/SimpleSprite.h"

#include "Game/Game.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace {

// The tallest screen on which a picture that fits is first shrunk by the
// ratios.
constexpr int kShrinkMaxHeight = 1080;

// True when the ratio has a fractional part to three decimals.
bool HasFraction(float ratio)
{
    // Works in thousandths: 1.25 gives 1250 and a remainder of 250, so true; 2.0004 gives 2000 and
    // counts as whole.
    return static_cast<int>(ratio * 1000.0f) % 1000 != 0;
}

}  // namespace

CSimpleSprite::CSimpleSprite(const char* /*name*/, const char* textureFileName, const tessel::core::recti& destination)
    : m_destination(destination)
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game ? game->GetVideoDriver() : nullptr;
    if (driver == nullptr || driver->getTextureManager() == nullptr || textureFileName == nullptr) {
        return;
    }
    // The option is set on the driver, not on this texture, so it is switched on again before the
    // null check can return.
    driver->setOption(tessel::video::EDO_MIPMAPS, false);
    m_texture = driver->getTextureManager()->getTexture(textureFileName);
    driver->setOption(tessel::video::EDO_MIPMAPS, true);
    if (!m_texture) {
        return;
    }
    m_texture->setMinFilter(tessel::video::ETF_NEAREST);
    m_texture->setMagFilter(tessel::video::ETF_NEAREST);
    const tessel::core::dimension2di size = m_texture->getSize();
    m_source = tessel::core::recti(0, 0, size.Width, size.Height);
    const tessel::core::recti area = driver->getCurrentRenderTargetArea();
    // Replaces the caller's rectangle, which stays only when no texture was loaded.
    m_destination = FitToScreen(tessel::core::dimension2di(area.getWidth(), area.getHeight()), size);
}

// Defaulted here because the header only forward-declares ITexture, and releasing the pointer
// needs the complete type.
CSimpleSprite::~CSimpleSprite() = default;

tessel::core::recti CSimpleSprite::FitToScreen(const tessel::core::dimension2di& screen,
                                               const tessel::core::dimension2di& texture)
{
    const float screenWidth = static_cast<float>(screen.Width);
    const float screenHeight = static_cast<float>(screen.Height);
    float width = static_cast<float>(texture.Width);
    float height = static_cast<float>(texture.Height);
    // Both sizes are divisors below; an empty picture gets an empty rectangle.
    if (width <= 0.0f || height <= 0.0f) {
        return tessel::core::recti(0, 0, 0, 0);
    }
    const float sx = screenWidth / width;
    const float sy = screenHeight / height;
    // When the shrinking below is skipped, the larger ratio covers the screen and the other
    // direction overflows: 640x480 on 1280x720 has ratios 2 and 1.5, becomes 1280x960 and starts
    // at y = -120.
    const float scale = sx >= sy ? sx : sy;
    if (HasFraction(sx) && HasFraction(sy) && width <= screenWidth && height <= screenHeight &&
        screen.Height <= kShrinkMaxHeight) {
        width /= sx;
        height /= sy;
    }
    width *= scale;
    height *= scale;
    const float x = static_cast<float>(static_cast<int>((screenWidth - width) / 2.0f));
    const float y = static_cast<float>(static_cast<int>((screenHeight - height) / 2.0f));
    return tessel::core::recti(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width + x),
                               static_cast<int>(height + y));
}

void CSimpleSprite::Draw()
{
    if (!m_texture) {
        return;
    }
    m_texture->getDriver()->draw2DImage(m_texture.get(), m_destination, m_source);
}

void CSimpleSprite::DrawAt(int x, int y)
{
    if (!m_texture) {
        return;
    }
    m_texture->getDriver()->draw2DImage(m_texture.get(), tessel::core::vector2di(x, y));
}

void CSimpleSprite::DrawAt(int x, int y, float scale)
{
    if (!m_texture) {
        return;
    }
    const tessel::core::dimension2di size = m_texture->getSize();
    // The scaled size is cut to whole pixels: 33 at scale 0.5 gives 16.
    const tessel::core::recti destination(x, y, x + static_cast<int>(static_cast<float>(size.Width) * scale),
                                          y + static_cast<int>(static_cast<float>(size.Height) * scale));
    m_texture->getDriver()->draw2DImage(m_texture.get(), destination, m_source);
}
