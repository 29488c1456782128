#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class ITexture;
}

namespace tessel::gui {

// One frame of a sprite: which texture, and which source rectangle on it.
struct SGUISpriteFrame {
    u32 textureNumber = 0;
    u32 rectNumber = 0;
};

// An animation of frames, shown `frameTime` milliseconds each (0: the first
// frame only).
struct SGUISprite {
    std::vector<SGUISpriteFrame> Frames;
    u32 frameTime = 0;
};

// Small images for the GUI: textures, source rectangles on them, and sprites
// made of frames that name one of each. The bitmap fonts keep their glyphs
// in one; the skin draws its icons from one.
class IGUISpriteBank : public virtual IReferenceCounted {
public:
    // The lists themselves: whoever fills the bank appends to them.
    virtual std::vector<core::recti>& getPositions() = 0;
    virtual std::vector<SGUISprite>& getSprites() = 0;

    virtual u32 getTextureCount() const = 0;
    // The texture of entry `index`; null past the list or for an empty entry.
    virtual boost::intrusive_ptr<video::ITexture> getTexture(u32 index) const = 0;
    // Appends an entry, also an empty one.
    virtual void addTexture(video::ITexture* texture) = 0;
    // Grows the list with empty entries up to `index` and replaces that
    // entry.
    virtual void setTexture(u32 index, video::ITexture* texture) = 0;

    // Draws the frame of sprite `index` that belongs to the time elapsed
    // since `startTime`, at `position` or centred on it.
    virtual void draw2DSprite(u32 index, const core::vector2di& position, const core::recti* clip,
                              const video::SColor& color, u32 startTime, u32 currentTime, bool loop = true,
                              bool center = false) = 0;
};

}  // namespace tessel::gui
