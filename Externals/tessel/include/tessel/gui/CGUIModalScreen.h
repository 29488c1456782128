#pragma once

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// Makes the elements in it modal: an element without a look of its own that
// covers its parent, takes every input event that reaches it, keeps the
// focus among its children and blinks a frame around them when the user
// clicks beside them. It goes away with its last child.
class CGUIModalScreen : public IGUIElement {
public:
    // How long the frames blink after a refused click, and how long each
    // phase of the blinking lasts, in virtual milliseconds.
    static constexpr u32 kBlinkTime = 300;
    static constexpr u32 kBlinkPhase = 70;

    // Covers the whole of `parent`.
    CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id);
    ~CGUIModalScreen() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void updateLayout() override;
    // The new child gets the focus.
    void addChild(const boost::intrusive_ptr<IGUIElement>& child) override;
    // Removing the last child removes the modal screen from its parent.
    void removeChild(const boost::intrusive_ptr<IGUIElement>& child) override;
    void draw() override;

    // A modal screen is made by the code that needs it and never saved.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The virtual time of the last refused focus change or click.
    u32 getMouseDownTime() const { return m_MouseDownTime; }

private:
    bool holdsOrIs(const IGUIElement* element) const { return element == this || isAncestorOf(element); }

    u32 m_MouseDownTime = 0;
};

}  // namespace tessel::gui
