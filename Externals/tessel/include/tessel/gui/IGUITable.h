#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A table of rows and columns. Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUITable : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
