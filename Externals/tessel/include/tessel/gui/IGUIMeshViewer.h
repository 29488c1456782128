#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// An element showing a mesh. Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUIMeshViewer : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
