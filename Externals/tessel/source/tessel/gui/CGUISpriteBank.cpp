/*
 * Draws animated sprites from a list of textures. A sprite is a row of frames, and a frame names a
 * texture and a source rectangle by index. A draw turns the elapsed time into a frame, resolves
 * both indices and hands the driver one image. The indices are checked at draw time, so a frame
 * whose texture or rectangle is absent draws nothing.
 */
#include "tessel/gui/CGUISpriteBank.h"

#include <algorithm>

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

CGUISpriteBank::CGUISpriteBank(IGUIEnvironment* environment)
    : Environment(environment), Driver(environment != nullptr ? environment->getVideoDriver() : nullptr)
{
}

CGUISpriteBank::~CGUISpriteBank()
{
    // Textures first: the driver's texture manager takes them back.
    Textures.clear();
    Driver = nullptr;
}

boost::intrusive_ptr<video::ITexture> CGUISpriteBank::getTexture(u32 index) const
{
    return index < Textures.size() ? Textures[index] : nullptr;
}

void CGUISpriteBank::addTexture(video::ITexture* texture)
{
    Textures.emplace_back(texture);
}

void CGUISpriteBank::setTexture(u32 index, video::ITexture* texture)
{
    // Setting index 5 in a bank of two grows it to six; slots 2 to 4 stay null, and draws skip
    // them.
    if (Textures.size() <= index) {
        Textures.resize(static_cast<size_t>(index) + 1);
    }
    Textures[index] = texture;
}

void CGUISpriteBank::draw2DSprite(u32 index, const core::vector2di& position, const core::recti* clip,
                                  const video::SColor& color, u32 startTime, u32 currentTime, bool loop, bool center)
{
    if (index >= Sprites.size() || Sprites[index].Frames.empty() || !Driver) {
        return;
    }
    const SGUISprite& sprite = Sprites[index];
    size_t frame = 0;
    if (sprite.frameTime != 0) {
        // Unsigned, so a timer that wrapped since startTime still gives the right span. With
        // frameTime 100 and 250 elapsed, step is 2: of two frames, a loop shows frame 0 and a
        // single run stays on frame 1.
        const size_t step = (currentTime - startTime) / sprite.frameTime;
        frame = loop ? step % sprite.Frames.size() : std::min(step, sprite.Frames.size() - 1);
    }
    const SGUISpriteFrame& shown = sprite.Frames[frame];
    if (shown.textureNumber >= Textures.size() || !Textures[shown.textureNumber] ||
        shown.rectNumber >= Rectangles.size()) {
        return;
    }
    const core::recti& source = Rectangles[shown.rectNumber];
    core::vector2di at = position;
    if (center) {
        at.X -= source.getWidth() / 2;
        at.Y -= source.getHeight() / 2;
    }
    Driver->draw2DImage(Textures[shown.textureNumber].get(), at, source, clip, color, true);
}

}  // namespace tessel::gui
