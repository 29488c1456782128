#pragma once

#include "tessel/gui/IGUIToolBar.h"

namespace tessel::gui {

// The tool bar (type name "toolbar"): a strip as wide as its parent, placed
// below the full-width strips already at the parent's top (a menu bar), on
// the skin's tool-bar face; its buttons go from left to right. A press on its
// empty parts is consumed.
class CGUIToolBar : public IGUIToolBar {
public:
    CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    boost::intrusive_ptr<IGUIButton> addButton(s32 id = -1, const wchar_t* text = nullptr,
                                               const wchar_t* tooltip = nullptr, video::ITexture* image = nullptr,
                                               video::ITexture* pressedImage = nullptr, bool isPushButton = false,
                                               bool useAlphaChannel = false) override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    // Keeps the bar spanning its parent; its top and height stay.
    void updateLayout() override;
    void draw() override;

    // Where the next button goes.
    s32 getButtonX() const { return m_ButtonX; }

private:
    s32 m_ButtonX = 5;
};

}  // namespace tessel::gui
