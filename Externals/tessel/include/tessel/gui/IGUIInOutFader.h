#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A full-screen fade in or out. Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUIInOutFader : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
