#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"

namespace tessel::video {
class ITexture;
}

namespace tessel::gui {

class IGUIButton;

// A strip across its parent's full width holding buttons from left to right.
class IGUIToolBar : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    // Texts and images may be null; the bar holds the button as a child.
    virtual boost::intrusive_ptr<IGUIButton> addButton(s32 id = -1, const wchar_t* text = nullptr,
                                                       const wchar_t* tooltip = nullptr,
                                                       video::ITexture* image = nullptr,
                                                       video::ITexture* pressedImage = nullptr,
                                                       bool isPushButton = false, bool useAlphaChannel = false) = 0;
};

}  // namespace tessel::gui
