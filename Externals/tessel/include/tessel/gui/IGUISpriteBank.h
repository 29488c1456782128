#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

// Animated sprites the skin and the elements draw icons from.
class IGUISpriteBank : public virtual IReferenceCounted {
public:
    virtual u32 getSpriteCount() const = 0;
    // Draws the frame of sprite `index` that belongs to the time elapsed
    // since `startTime`, centred on `position` when asked.
    virtual void draw2DSprite(u32 index, const core::vector2di& position, const core::recti* clip, video::SColor color,
                              u32 startTime, u32 currentTime, bool loop = true, bool center = false) = 0;
};

}  // namespace tessel::gui
