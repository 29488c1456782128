#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIWindow.h"

namespace tessel::gui {

class CGUIButton;

// The engine GUI's movable window: the skin's background with a title bar,
// the caption, and the close button at the top right (restore and minimize
// beside it, hidden). The left button drags it inside its parent; a click on
// the close button asks the parent with GUI_ELEMENT_CLOSED and removes the
// window unless the parent consumes it.
class CGUIWindow : public IGUIWindow {
public:
    // The window's button width without a skin.
    static constexpr s32 kDefaultButtonWidth = 15;

    // Makes its three buttons through the environment.
    CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIWindow() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;

    boost::intrusive_ptr<IGUIButton> getCloseButton() const override;
    boost::intrusive_ptr<IGUIButton> getMinimizeButton() const override;
    boost::intrusive_ptr<IGUIButton> getMaximizeButton() const override;

    bool isDragging() const { return m_Dragging; }

private:
    boost::intrusive_ptr<CGUIButton> makeButton(const core::recti& rectangle, const wchar_t* toolTip, int icon);

    core::vector2di m_DragStart{0, 0};
    bool m_Dragging = false;
    boost::intrusive_ptr<CGUIButton> m_CloseButton;
    boost::intrusive_ptr<CGUIButton> m_MinimizeButton;
    boost::intrusive_ptr<CGUIButton> m_RestoreButton;
};

}  // namespace tessel::gui
