#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

// A font of the engine GUI: measures and draws wide text.
class IGUIFont : public virtual IReferenceCounted {
public:
    // Draws `text` in `position` (its upper-left corner, or centred in it per
    // axis), clipped to `clip` when one is given.
    virtual void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter = false,
                      bool vcenter = false, const core::recti* clip = nullptr) = 0;
    // The pixel size of `text`.
    virtual core::dimension2di getDimension(const wchar_t* text) const = 0;
};

}  // namespace tessel::gui
