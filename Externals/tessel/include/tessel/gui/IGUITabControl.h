#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A row of tabs over one page per tab. Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUITabControl : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
