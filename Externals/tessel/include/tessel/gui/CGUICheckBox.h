#pragma once

#include "tessel/gui/IGUICheckBox.h"

namespace tessel::gui {

// The check box (type name "checkBox"): a sunken square at the left edge,
// vertically centred, with the caption to its right. The left button or
// Return or Space toggle it on release, and each toggle by the user tells
// the parent with EGEK_CHECK_BOX_CHANGED; a box without a parent never
// toggles through input.
class CGUICheckBox : public IGUICheckBox {
public:
    CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    void setChecked(bool checked) override { m_Checked = checked; }
    bool isChecked() const override { return m_Checked; }

    bool isPressed() const { return m_Pressed; }
    // Engine time of the last press with the mouse.
    u32 getCheckTime() const { return m_CheckTime; }

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    // Flips the state and tells the parent.
    void toggle();

    bool m_Pressed = false;
    bool m_Checked;
    u32 m_CheckTime = 0;
};

}  // namespace tessel::gui
