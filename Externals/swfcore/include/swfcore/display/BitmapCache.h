#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class Character;

// The cached rendering of one display object: a render-target texture that
// holds what the object draws in its own space, the own-space rectangle it
// covers and the texture's corners in strip order. The object is drawn
// again only after its cache was invalidated.
class BitmapCache {
public:
    // Redraws the object into the texture when its cache is dirty. Each side
    // of the texture is the smallest power of two that holds the bounds at
    // the display scale, but no more than the driver's largest texture: a
    // larger object is drawn scaled down into it.
    void update(Character& character);
    // Draws the texture over the cache bounds with the object's world
    // transforms; `withMask` draws it through the mask's cached texture.
    void draw(Character& character, bool withMask);

    BitmapInfo* getTexture() const { return mTexture.get(); }
    const Rect& getBounds() const { return mBounds; }
    // x and y of the four corners: (0, 0), (w, 0), (0, h), (w, h).
    const float* getQuad() const { return mQuad; }

private:
    StrongRef<BitmapInfo> mTexture;
    Rect mBounds;
    float mQuad[8] = {};
};

}  // namespace swfcore
