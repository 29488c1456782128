#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/EMessageBoxFlags.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIStaticText.h"

namespace tessel::gui {

// A window with a word-wrapped message and up to four answer buttons (OK,
// Cancel, Yes, No; E_MESSAGE_BOX_FLAG). It sizes itself to the message,
// stays vertically centred in its parent, and lets Return, Escape, Y and N
// press its buttons. An answer goes to the parent as one GUI event
// (GUI_MESSAGE_BOX_OK, _CANCEL, _YES or _NO) and removes the box; the title
// bar keeps only its close button, which answers Cancel.
class CGUIMessageBox : public CGUIWindow {
public:
    // The framework key codes the box answers to besides Return and Escape.
    static constexpr int kKeyN = 23;
    static constexpr int kKeyY = 34;
    // The skin's size numbers of a new box's width and height
    // ("MessageBoxWidth", "MessageBoxHeight").
    static constexpr int kWidthSize = 4;
    static constexpr int kHeightSize = 5;

    // A null caption leaves the title empty, a null text the message.
    CGUIMessageBox(IGUIEnvironment* environment, const wchar_t* caption, const wchar_t* text, s32 flags,
                   IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIMessageBox() override;

    bool OnEvent(const zkf::CoreEvent& event) override;

    // The element base's attributes, then the four buttons and the message.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // The buttons and the message, then the element base's; lays out again.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Lays the box out from the skin: the message's height sets the box's,
    // which is centred vertically in the parent, and the buttons of the
    // flags are made, moved or removed in a centred row below the message.
    // Nothing happens without a skin.
    void syncScrollBars();

    s32 getFlags() const { return m_Flags; }
    const std::wstring& getMessageText() const { return m_MessageText; }
    boost::intrusive_ptr<IGUIButton> getOkButton() const { return m_OkButton; }
    boost::intrusive_ptr<IGUIButton> getCancelButton() const { return m_CancelButton; }
    boost::intrusive_ptr<IGUIButton> getYesButton() const { return m_YesButton; }
    boost::intrusive_ptr<IGUIButton> getNoButton() const { return m_NoButton; }
    boost::intrusive_ptr<IGUIStaticText> getStaticText() const { return m_StaticText; }

private:
    // Tells the parent and leaves it; true (handled).
    bool answer(int kind);
    // Presses `button` by key when it exists; true when it did.
    bool pressByKey(const boost::intrusive_ptr<IGUIButton>& button);

    boost::intrusive_ptr<IGUIButton> m_OkButton;
    boost::intrusive_ptr<IGUIButton> m_CancelButton;
    boost::intrusive_ptr<IGUIButton> m_YesButton;
    boost::intrusive_ptr<IGUIButton> m_NoButton;
    boost::intrusive_ptr<IGUIStaticText> m_StaticText;
    s32 m_Flags;
    std::wstring m_MessageText;
    // A key pressed one of the buttons and its release is awaited; one flag
    // for all keys.
    bool m_Pressed = false;
};

}  // namespace tessel::gui
