#pragma once

#include "tessel/gui/IGUIElement.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace zkf::demo {

// The demo shows a GUI file for a person to try every element in it, so none
// may hold the input for itself: the element factory puts a dialog read from
// a file under a modal screen, which keeps the focus and every click of its
// parent's area. This moves the children of each modal screen below
// `element` up to the screen's parent, in the screen's place among its
// siblings (so the drawing order, and the file written back, stay as they
// were); a screen without children removes itself.
inline void LiftModalScreens(tessel::gui::IGUIElement* element)
{
    using Element = boost::intrusive_ptr<tessel::gui::IGUIElement>;
    // A copy: the list changes while the screens are emptied.
    const std::vector<Element> children = element->getChildren();
    std::vector<Element> order;
    for (const Element& child : children) {
        if (child->getType() != tessel::gui::EGUIET_MODAL_SCREEN) {
            order.push_back(child);
            continue;
        }
        const std::vector<Element> held = child->getChildren();
        for (const Element& inner : held) {
            element->addChild(inner);
            order.push_back(inner);
        }
    }
    for (const Element& child : order) {
        element->raiseChild(child);
        LiftModalScreens(child.get());
    }
    element->updateAbsolutePosition();
}

}  // namespace zkf::demo
