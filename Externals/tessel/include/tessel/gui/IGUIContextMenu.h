#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A pop-up menu (a menu bar is one too). Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUIContextMenu : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
