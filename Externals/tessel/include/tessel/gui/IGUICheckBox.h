#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A box the user checks and unchecks, with a caption to its right.
class IGUICheckBox : public IGUIElement {
public:
    IGUICheckBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_CHECK_BOX, environment, parent, id, rectangle)
    {
    }

    // Sends no event.
    virtual void setChecked(bool checked) = 0;
    virtual bool isChecked() const = 0;
};

}  // namespace tessel::gui
