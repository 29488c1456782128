#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/rect.h"

namespace tessel::video {
class ITexture;
}

// One texture drawn in 2D with the game's video driver: the loading screen's
// full-screen pictures and the icons of the reward labels. A picture that
// does not match the screen gets a centred destination that covers it.
class CSimpleSprite {
public:
    // `name` only tells sprites apart while debugging; it is not kept. The
    // texture is loaded without mipmaps.
    CSimpleSprite(const char* name, const char* textureFileName, const tessel::core::recti& destination);
    virtual ~CSimpleSprite();

    CSimpleSprite(const CSimpleSprite&) = delete;
    CSimpleSprite& operator=(const CSimpleSprite&) = delete;

    // The whole texture into the destination rectangle, without clipping,
    // vertex colours or the alpha channel. Nothing without a texture.
    void Draw();
    // The whole texture with its upper-left corner at (x, y).
    void DrawAt(int x, int y);
    // The same, `scale` times its size (the labels' icons on screens of
    // another width than the one they were drawn for).
    void DrawAt(int x, int y, float scale);

    bool IsValid() const { return m_texture != nullptr; }
    tessel::video::ITexture* GetTexture() const { return m_texture.get(); }
    const tessel::core::recti& GetDestination() const { return m_destination; }
    const tessel::core::recti& GetSource() const { return m_source; }

    // The destination that covers a `screen` with a picture of `texture`
    // size, centred: scaled by the larger ratio, after shrinking by the
    // ratios first when neither is a whole number (to three decimals) and
    // the picture fits on a screen no taller than 1080.
    static tessel::core::recti FitToScreen(const tessel::core::dimension2di& screen,
                                           const tessel::core::dimension2di& texture);

private:
    boost::intrusive_ptr<tessel::video::ITexture> m_texture;
    tessel::core::recti m_destination;
    tessel::core::recti m_source;
};
