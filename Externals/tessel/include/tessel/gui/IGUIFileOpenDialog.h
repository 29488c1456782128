#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A dialog choosing a file to open. Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUIFileOpenDialog : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
