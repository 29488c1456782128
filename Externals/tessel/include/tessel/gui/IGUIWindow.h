#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A movable window with a title bar (the message box is one too). Only the element base so far: the environment
// declares its creation with this type, and the element brings its own operations.
class IGUIWindow : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
