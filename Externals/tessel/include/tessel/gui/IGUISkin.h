#pragma once

#include "tessel/IReferenceCounted.h"

namespace tessel::gui {

class IGUIFont;

// The look of the engine GUI; so far its fonts by number.
class IGUISkin : public virtual IReferenceCounted {
public:
    // The font that 2D text draws with when none is given.
    static constexpr int kDefaultTextFont = 3;

    // The font of number `which`, or null.
    virtual IGUIFont* getFont(int which) const = 0;
};

}  // namespace tessel::gui
