/*
 * Keeps rectangles, sprites and textures in three separate lists for drawing by sprite index.
 * Callers edit the first two lists in place through references, while textures go in and out
 * through methods.
 */
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUISpriteBank.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::gui {

class IGUIEnvironment;

// The environment's sprite bank: it draws through the environment's video
// driver. Lists only grow.
class CGUISpriteBank : public IGUISpriteBank {
public:
    explicit CGUISpriteBank(IGUIEnvironment* environment);
    ~CGUISpriteBank() override;

    // The live vector, not a copy: growing it invalidates references and iterators to its
    // elements.
    std::vector<core::recti>& getPositions() override { return Rectangles; }
    std::vector<SGUISprite>& getSprites() override { return Sprites; }
    u32 getTextureCount() const override { return static_cast<u32>(Textures.size()); }
    boost::intrusive_ptr<video::ITexture> getTexture(u32 index) const override;
    void addTexture(video::ITexture* texture) override;
    void setTexture(u32 index, video::ITexture* texture) override;
    void draw2DSprite(u32 index, const core::vector2di& position, const core::recti* clip, const video::SColor& color,
                      u32 startTime, u32 currentTime, bool loop = true, bool center = false) override;

    IGUIEnvironment* getEnvironment() const { return Environment; }

private:
    std::vector<SGUISprite> Sprites;
    std::vector<core::recti> Rectangles;
    // Counted references: a listed texture lives at least as long as its entry.
    std::vector<boost::intrusive_ptr<video::ITexture>> Textures;
    // A plain pointer, which does not keep the environment alive, unlike the counted Driver.
    IGUIEnvironment* Environment;
    boost::intrusive_ptr<video::IVideoDriver> Driver;
};

}  // namespace tessel::gui
