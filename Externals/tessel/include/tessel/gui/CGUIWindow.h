#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIWindow.h"

namespace zkf {
class CoreEvent;
}

namespace tessel::gui {

class CGUIButton;

// The frame every movable window of the GUI shares: its title-bar and corner
// buttons, dragging with the left button inside the parent, and the skin's
// background with the caption. The window and the dialogs each keep one and
// hand it their mouse events and their drawing.
class CGUIWindowFrame {
public:
    // Where the caption sits in the title bar: the window's place (the skin's
    // text distances) or the dialogs' (two pixels in, and clear of the close
    // button and five pixels more).
    enum ECaptionPlace { ECP_WINDOW, ECP_DIALOG };
    // What a mouse event did to the drag; ED_NONE leaves the event to the
    // owner.
    enum EDragStep { ED_NONE, ED_STARTED, ED_STOPPED, ED_MOVED };

    // The pointer must be `followInset` pixels or more inside the parent's
    // edges for a drag to follow it: 1 lets it reach the pixels next to the
    // border, 2 stops it there.
    explicit CGUIWindowFrame(s32 followInset) : m_FollowInset(followInset) {}

    // A button of `owner` made through its environment (built directly
    // without one): an internal part that keeps to the top right corner when
    // the owner is resized.
    static boost::intrusive_ptr<CGUIButton> addButton(IGUIElement* owner, const core::recti& rectangle,
                                                      const wchar_t* text, const wchar_t* toolTip);
    // A title-bar button at `rectangle`: no tab stop, its tool tip the skin's
    // default text `toolTipText` (or `fallback`), and the skin's `icon` in the
    // window symbol colour when the skin has a sprite bank.
    static boost::intrusive_ptr<CGUIButton> addTitleBarButton(IGUIElement* owner, const core::recti& rectangle,
                                                              int toolTipText, const wchar_t* fallback, int icon);
    // The close button at the title bar's right end.
    static boost::intrusive_ptr<CGUIButton> addCloseButton(IGUIElement* owner);
    // A dialog's OK (row 0) or Cancel (row 1) button at the right below the
    // title bar, with the skin's default text or "OK" and "Cancel".
    static boost::intrusive_ptr<CGUIButton> addAnswerButton(IGUIElement* owner, int row);
    // A `width` x `height` rectangle centred in `parent`, in its coordinates.
    static core::recti centredIn(const IGUIElement* parent, s32 width, s32 height);
    // The title-bar buttons' side without a skin.
    static constexpr s32 kDefaultButtonWidth = 15;
    // The title-bar buttons' side: the skin's window button width, or
    // kDefaultButtonWidth without a skin.
    static s32 buttonWidth(const IGUIElement* owner);

    // Left press: the drag starts at the pointer. Left release: it stops.
    // A move while dragging moves `owner` by the pointer's step, unless the
    // pointer is too near or beyond the parent's edges (then it is only
    // consumed). Every other event is ED_NONE.
    EDragStep onMouse(IGUIElement& owner, const zkf::CoreEvent& event);
    void stopDragging() { m_Dragging = false; }
    bool isDragging() const { return m_Dragging; }

    // The skin's window background with title bar and `owner`'s caption;
    // nothing without a skin. The owner draws its children afterwards.
    static void draw(const IGUIElement& owner, ECaptionPlace place);

private:
    core::vector2di m_DragPoint{0, 0};
    bool m_Dragging = false;
    s32 m_FollowInset;
};

// The engine GUI's movable window: the skin's background with a title bar,
// the caption, and the close button at the top right (restore and minimize
// beside it, hidden). The left button drags it inside its parent; a click on
// the close button asks the parent with GUI_ELEMENT_CLOSED and removes the
// window unless the parent consumes it.
class CGUIWindow : public IGUIWindow {
public:
    // The window's button width without a skin.
    static constexpr s32 kDefaultButtonWidth = CGUIWindowFrame::kDefaultButtonWidth;

    // Makes its three buttons through the environment.
    CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIWindow() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;

    boost::intrusive_ptr<IGUIButton> getCloseButton() const override;
    boost::intrusive_ptr<IGUIButton> getMinimizeButton() const override;
    boost::intrusive_ptr<IGUIButton> getMaximizeButton() const override;

    bool isDragging() const { return m_Frame.isDragging(); }

private:
    CGUIWindowFrame m_Frame{1};
    boost::intrusive_ptr<CGUIButton> m_CloseButton;
    boost::intrusive_ptr<CGUIButton> m_MinimizeButton;
    boost::intrusive_ptr<CGUIButton> m_RestoreButton;
};

}  // namespace tessel::gui
