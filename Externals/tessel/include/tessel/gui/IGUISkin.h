#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

class IGUIFont;

// The look of the engine GUI: its fonts, colours and sizes by number.
class IGUISkin : public virtual IReferenceCounted {
public:
    // The font that 2D text draws with when none is given.
    static constexpr int kDefaultTextFont = 3;
    // Fonts, colours and sizes the environment and its elements ask for.
    static constexpr int kDefaultFont = 0;
    static constexpr int kToolTipFont = 4;
    static constexpr int kButtonTextColor = 8;
    static constexpr int kToolTipTextColor = 14;
    static constexpr int kToolTipBackgroundColor = 15;
    static constexpr int kTextDistanceX = 8;
    static constexpr int kTextDistanceY = 9;

    // The font of number `which`, or null.
    virtual IGUIFont* getFont(int which) const = 0;
    // Colour `which` (0 to 20); a skin without colours answers opaque white.
    virtual video::SColor getColor(int /*which*/) const { return video::SColor(0xFFFFFFFF); }
    // Size `which` (0 to 9) in pixels; 0 for a skin without sizes.
    virtual int getSize(int /*which*/) const { return 0; }
};

}  // namespace tessel::gui
