#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

class IGUIButton;

// A movable window with a title bar and its close, minimize and restore
// buttons (the message box is one too).
class IGUIWindow : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    virtual boost::intrusive_ptr<IGUIButton> getCloseButton() const = 0;
    virtual boost::intrusive_ptr<IGUIButton> getMinimizeButton() const = 0;
    // The restore button.
    virtual boost::intrusive_ptr<IGUIButton> getMaximizeButton() const = 0;
};

}  // namespace tessel::gui
