#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUISpinBox.h"

namespace tessel::gui {

// The engine GUI's spin box: an edit box with a "+" and a "-" button at its
// right edge. The value is not kept apart: it is read back from the edit
// box's text, which every change rewrites in the number format and clamps.
class CGUISpinBox : public IGUISpinBox {
public:
    // The text goes into the edit box as it is, neither formatted nor
    // clamped.
    CGUISpinBox(const wchar_t* text, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::recti& rectangle);
    ~CGUISpinBox() override;

    boost::intrusive_ptr<IGUIEditBox> getValueEdit() const override { return m_ValueEdit; }
    void setValue(f32 value) override;
    f32 getValue() const override;
    void setRange(f32 min, f32 max) override;
    f32 getMin() const override { return m_Min; }
    f32 getMax() const override { return m_Max; }
    void setStep(f32 step) override { m_Step = step; }
    // A negative count writes six decimals ("%f").
    void setDecimalPlaces(s32 places) override;
    f32 getStep() const override { return m_Step; }
    // Brings the value into the range. A limit whose text reads back outside
    // the range is written once and left so.
    virtual void clampValue();

    bool OnEvent(const zkf::CoreEvent& event) override;
    void setText(const char* text) override;
    void setText(const wchar_t* text) override;
    const wchar_t* getText() const override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    s32 getDecimalPlaces() const { return m_DecimalPlaces; }
    const std::wstring& getNumberFormat() const { return m_NumberFormat; }
    IGUIButton* getIncreaseButton() const { return m_IncreaseButton.get(); }
    IGUIButton* getDecreaseButton() const { return m_DecreaseButton.get(); }

private:
    boost::intrusive_ptr<IGUIEditBox> m_ValueEdit;
    boost::intrusive_ptr<IGUIButton> m_IncreaseButton;
    boost::intrusive_ptr<IGUIButton> m_DecreaseButton;
    f32 m_Step = 1.0f;
    f32 m_Min;
    f32 m_Max;
    std::wstring m_NumberFormat = L"%f";
    s32 m_DecimalPlaces = -1;
    // Set while clampValue writes a limit: the write's own clamp stops there.
    bool m_Clamping = false;
};

}  // namespace tessel::gui
