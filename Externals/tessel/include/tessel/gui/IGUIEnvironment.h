#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/rect.h"

namespace tessel {
class COSOperator;
}
namespace tessel::io {
class IFileSystem;
}
namespace tessel::video {
class IVideoDriver;
}

namespace tessel::gui {

class IGUIElement;
class IGUISkin;
class IGUIStaticText;

// The engine GUI of one device: an element tree under a root, the focused
// and hovered elements, the skin, and the creation of elements.
class IGUIEnvironment : public virtual IReferenceCounted {
public:
    // Lays the tree out again when the render target changed size, then
    // draws it and shows a due tooltip.
    virtual void drawAll() = 0;
    // Null (or the root) for no focus. False when the element already has
    // it or the old or new focus refuses the change.
    virtual bool setFocus(const boost::intrusive_ptr<IGUIElement>& element) = 0;
    virtual boost::intrusive_ptr<IGUIElement> getFocus() const = 0;
    // False, and the focus stays, when `element` is not the focus or
    // refuses to lose it.
    virtual bool removeFocus(const boost::intrusive_ptr<IGUIElement>& element) = 0;
    virtual bool hasFocus(const IGUIElement* element) const = 0;
    virtual video::IVideoDriver* getVideoDriver() const = 0;
    virtual io::IFileSystem* getFileSystem() const = 0;
    virtual COSOperator* getOSOperator() const = 0;
    // Empties the tree; fonts and the skin stay.
    virtual void clear() = 0;
    virtual IGUISkin* getSkin() const = 0;
    virtual void setSkin(IGUISkin* skin) = 0;
    // Depth first from `start` (null: the root), the start included.
    virtual boost::intrusive_ptr<IGUIElement> findElementById(s32 id, IGUIElement* start = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIElement> findElementByName(const char* name, IGUIElement* start = nullptr) = 0;
    virtual boost::intrusive_ptr<IGUIElement> getRootElement() = 0;
    // Null `parent`: the root. A null text is not set.
    virtual boost::intrusive_ptr<IGUIStaticText> addStaticText(const wchar_t* text, const core::recti& rectangle,
                                                               bool border = false, bool wordWrap = true,
                                                               IGUIElement* parent = nullptr, s32 id = -1,
                                                               bool fillBackground = false) = 0;
};

}  // namespace tessel::gui
