#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A dialog for choosing a colour. It tells its parent only how it closed
// (GUI_DIALOG_CONFIRMED or GUI_DIALOG_CANCELLED) and has no operations of
// its own: no colour is read from it or given to it.
class IGUIColorSelectDialog : public IGUIElement {
public:
    using IGUIElement::IGUIElement;
};

}  // namespace tessel::gui
