#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A list of texts, optionally with icons from a sprite bank. Only the element base so far: the environment declares its
// creation with this type, and the element brings its own operations.
class IGUIListBox : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
