#pragma once

#include "tessel/gui/IGUITab.h"

namespace tessel::gui {

// One page of a tab control (type name "tab"). Read from a GUI file under a
// tab control, it registers itself there, and a visible page becomes the
// active one.
class CGUITab : public IGUITab {
public:
    CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle, s32 id);

    s32 getNumber() const override { return m_Number; }
    void setDrawBackground(bool draw = true) override { m_DrawBackground = draw; }
    void setBackgroundColor(video::SColor color) override { m_BackColor = color; }
    bool isDrawingBackground() const override { return m_DrawBackground; }
    video::SColor getBackgroundColor() const override { return m_BackColor; }
    void setTextColor(video::SColor color) override { m_TextColor = color; }
    video::SColor getTextColor() const override { return m_TextColor; }
    virtual void setNumber(s32 number) { m_Number = number; }

    void draw() override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    s32 m_Number;
    bool m_DrawBackground = false;
    video::SColor m_BackColor{0};
    video::SColor m_TextColor;
};

}  // namespace tessel::gui
