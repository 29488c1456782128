#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

class IGUIEditBox;

// A number input: an edit box showing the value in a chosen number of
// decimals and two buttons adding or taking one step, within a range.
class IGUISpinBox : public IGUIElement {
public:
    IGUISpinBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_SPIN_BOX, environment, parent, id, rectangle)
    {
    }

    virtual boost::intrusive_ptr<IGUIEditBox> getValueEdit() const = 0;
    // Writes the value in the number format and keeps it in the range.
    virtual void setValue(f32 value) = 0;
    // The number the text starts with; 0 when it starts with none.
    virtual f32 getValue() const = 0;
    virtual void setRange(f32 min, f32 max) = 0;
    virtual f32 getMin() const = 0;
    virtual f32 getMax() const = 0;
    virtual void setStep(f32 step) = 0;
    // Digits after the decimal point; -1 writes six.
    virtual void setDecimalPlaces(s32 places) = 0;
    virtual f32 getStep() const = 0;
};

}  // namespace tessel::gui
