/*
 * Shows a message with a row of answer buttons in a window and reports the chosen answer to the
 * parent. The flags decide which buttons exist; syncScrollBars() builds or updates the text and
 * the buttons from them, and runs from the constructor and after deserializing. A click on a
 * button answers at once, while a key only presses its button and answers when it is released.
 * Both ways end in answer(), which notifies the parent and then removes the box.
 */
#include "tessel/gui/CGUIMessageBox.h"

#include <cmath>
#include <iterator>

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/IAttributes.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The skin's sizes and texts the layout reads, by number.
constexpr int kButtonWidthSize = 6;
constexpr int kButtonHeightSize = 7;

// The answer buttons in row order: their flag and their skin text.
struct SAnswerButton {
    s32 flag;
    int text;
};
// syncScrollBars() walks this table in step with its own array of button members, so the two must
// keep the same order.
constexpr SAnswerButton kAnswerButtons[] = {{EMBF_OK, 0}, {EMBF_CANCEL, 1}, {EMBF_YES, 2}, {EMBF_NO, 3}};

}  // namespace

// The box takes the focus before syncScrollBars() runs, because that method hands the focus on to
// the first answer button only if the box itself has it. A null text becomes an empty message.
CGUIMessageBox::CGUIMessageBox(IGUIEnvironment* environment, const wchar_t* caption, const wchar_t* text, s32 flags,
                               IGUIElement* parent, s32 id, const core::recti& rectangle)
    : CGUIWindow(environment, parent, id, rectangle), m_Flags(flags), m_MessageText(text != nullptr ? text : L"")
{
    m_Type = EGUIET_MESSAGE_BOX;
    if (m_Environment != nullptr) {
        m_Environment->setFocus(nullptr);
    }
    // Only the close button stays in the title bar.
    if (const boost::intrusive_ptr<IGUIButton> restore = getMaximizeButton()) {
        restore->remove();
    }
    if (const boost::intrusive_ptr<IGUIButton> minimize = getMinimizeButton()) {
        minimize->remove();
    }
    if (caption != nullptr) {
        setText(caption);
    }
    if (m_Environment != nullptr) {
        m_Environment->setFocus(this);
    }
    syncScrollBars();
}

CGUIMessageBox::~CGUIMessageBox() = default;

// Lays out the message and the answer buttons and fits the box's height to the text; it handles no
// scroll bars. It can be run again: existing controls are moved, new ones created and unwanted
// ones removed.
void CGUIMessageBox::syncScrollBars()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    const s32 buttonHeight = skin->getSize(kButtonHeightSize);
    const s32 buttonWidth = skin->getSize(kButtonWidthSize);
    const s32 windowButton = skin->getSize(IGUISkin::kWindowButtonWidth);
    const s32 title = windowButton + 2;
    s32 width = m_ClipRect.getWidth();
    const s32 height = m_ClipRect.getHeight();

    // Half a button's width stays free on both sides: with a width of 300 and buttons 80 wide, the
    // text runs from 40 to 260.
    core::recti message(buttonWidth / 2, title + buttonHeight / 2, width - buttonWidth + buttonWidth / 2, 0);
    // A provisional height. The text needs its width before it can be wrapped and measured; the
    // measured height replaces this one below.
    message.LowerRightCorner.Y = message.UpperLeftCorner.Y + height - 3 * buttonHeight;
    if (!m_StaticText) {
        m_StaticText = m_Environment->addStaticText(m_MessageText.c_str(), message, false, false, this, -1, false);
        m_StaticText->setWordWrap(true);
        m_StaticText->setSubElement(true);
    } else {
        m_StaticText->setRelativePosition(message);
        m_StaticText->setText(m_MessageText.c_str());
    }
    const s32 textHeight = m_StaticText->getTextHeight();
    message.LowerRightCorner.Y = message.UpperLeftCorner.Y + textHeight;
    m_StaticText->setRelativePosition(message);

    // Two and a half button heights cover the button itself and three half-height gaps: above the
    // text, below it and under the buttons. With a button height of 30, a title of 17 and a text
    // of 40, the box is 75 + 40 + 17 = 132 high.
    const s32 boxHeight = static_cast<s32>(std::floor(static_cast<f32>(buttonHeight) * 2.5f)) + textHeight + title;
    const s32 parentHeight = m_Parent != nullptr ? m_Parent->getAbsolutePosition().getHeight() : 0;
    core::recti box = m_RelativeRect;
    // Centres the box vertically in the parent: 132 high in a parent of 600, it runs from 234 to
    // 366. The horizontal position is kept.
    box.UpperLeftCorner.Y = (parentHeight - boxHeight) / 2;
    box.LowerRightCorner.Y = box.UpperLeftCorner.Y + boxHeight;
    setRelativePosition(box);

    s32 count = 0;
    for (const SAnswerButton& answerButton : kAnswerButtons) {
        count += (m_Flags & answerButton.flag) != 0 ? 1 : 0;
    }
    const s32 step = buttonWidth + windowButton;
    // Read again because setRelativePosition() above may have changed the clip rectangle.
    width = m_ClipRect.getWidth();
    // The row counts one gap per button, the last included. At a width of 300, two buttons with a
    // step of 95 start at 55 and 150.
    core::recti place((width - count * step) / 2, title + buttonHeight / 2 + buttonHeight / 2 + textHeight, 0, 0);
    place.LowerRightCorner = place.UpperLeftCorner + core::vector2di(buttonWidth, buttonHeight);

    boost::intrusive_ptr<IGUIButton>* const buttons[] = {&m_OkButton, &m_CancelButton, &m_YesButton, &m_NoButton};
    boost::intrusive_ptr<IGUIButton> candidate;
    for (size_t i = 0; i < std::size(kAnswerButtons); ++i) {
        boost::intrusive_ptr<IGUIButton>& button = *buttons[i];
        if ((m_Flags & kAnswerButtons[i].flag) == 0) {
            // A flag may have been cleared by deserializing. The pointer is reset too, because the
            // key handling takes a non-null pointer to mean that the answer is offered.
            if (button) {
                button->remove();
                button = nullptr;
            }
            continue;
        }
        if (!button) {
            button = m_Environment->addButton(place, this, -1, nullptr, nullptr);
            button->setSubElement(true);
        } else {
            button->setRelativePosition(place);
        }
        button->setText(skin->getDefaultText(kAnswerButtons[i].text));
        place += core::vector2di(step, 0);
        // The first button present in row order gets the focus.
        if (!candidate) {
            candidate = button;
        }
    }
    // Focus held by another element is left where it is.
    if (candidate && m_Environment->hasFocus(this)) {
        m_Environment->setFocus(candidate);
    }
}

bool CGUIMessageBox::answer(int kind)
{
    // The parent's reference may be the last: the box must outlive its own
    // handler, and the caller's handler after it.
    const boost::intrusive_ptr<IGUIElement> self(this);
    // The parent is told first, while the box is still attached to it.
    notifyParent(kind);
    remove();
    return true;
}

// Only shows the button as pressed and notes that a key press is pending; the answer is given when
// the key is released. Returns false, changing nothing, if the box has no such button.
bool CGUIMessageBox::pressByKey(const boost::intrusive_ptr<IGUIButton>& button)
{
    if (!button) {
        return false;
    }
    button->setPressed(true);
    m_Pressed = true;
    return true;
}

bool CGUIMessageBox::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return CGUIWindow::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // A missing button is a null pointer, so a null caller would match it in the comparisons
        // below and must be turned away first.
        if (gui.EventType != GUI_BUTTON_CLICKED || gui.Caller == nullptr) {
            return CGUIWindow::OnEvent(event);
        }
        // The clicked button goes with the box; both outlive this handler.
        const boost::intrusive_ptr<IGUIElement> sender(gui.Caller);
        if (gui.Caller == m_OkButton.get()) {
            return answer(GUI_MESSAGE_BOX_OK);
        }
        // Closing the window counts as cancelling, even without a Cancel button.
        if (gui.Caller == m_CancelButton.get() || gui.Caller == getCloseButton().get()) {
            return answer(GUI_MESSAGE_BOX_CANCEL);
        }
        if (gui.Caller == m_YesButton.get()) {
            return answer(GUI_MESSAGE_BOX_YES);
        }
        if (gui.Caller == m_NoButton.get()) {
            return answer(GUI_MESSAGE_BOX_NO);
        }
        return CGUIWindow::OnEvent(event);
    }
    if (event.mType == zkf::IET_KEY_PRESSED) {
        switch (static_cast<const zkf::KeyEvent&>(event).mKeyCode) {
        case kKeyN:
            pressByKey(m_NoButton);
            break;
        case kKeyY:
            pressByKey(m_YesButton);
            break;
        case kKeyEnter:
            pressByKey(m_OkButton);
            break;
        case kKeyEscape:
            // Escape during a pending press takes it back. After Enter down and Escape down,
            // m_Pressed is false, so releasing either key gives no answer.
            if (m_Pressed) {
                for (const boost::intrusive_ptr<IGUIButton>& button : {m_OkButton, m_YesButton, m_NoButton}) {
                    if (button) {
                        button->setPressed(false);
                    }
                }
                m_Pressed = false;
                break;
            }
            // Without a Cancel button the close button stands in. m_Pressed is set even if that
            // button is hidden, so the release of Escape still cancels.
            if (!pressByKey(m_CancelButton)) {
                const boost::intrusive_ptr<IGUIButton> close = getCloseButton();
                if (close && close->isVisible()) {
                    close->setPressed(true);
                }
                m_Pressed = true;
            }
            break;
        default:
            break;
        }
        return CGUIWindow::OnEvent(event);
    }
    // A release counts only while a press is pending, so a key already held down when the box
    // appeared does not answer it by being let go.
    if (event.mType == zkf::IET_KEY_RELEASED && m_Pressed) {
        switch (static_cast<const zkf::KeyEvent&>(event).mKeyCode) {
        case kKeyEnter:
            if (m_OkButton) {
                return answer(GUI_MESSAGE_BOX_OK);
            }
            break;
        case kKeyEscape:
            if (m_CancelButton || getCloseButton()) {
                return answer(GUI_MESSAGE_BOX_CANCEL);
            }
            break;
        case kKeyY:
            if (m_YesButton) {
                return answer(GUI_MESSAGE_BOX_YES);
            }
            break;
        case kKeyN:
            if (m_NoButton) {
                return answer(GUI_MESSAGE_BOX_NO);
            }
            break;
        default:
            break;
        }
    }
    return CGUIWindow::OnEvent(event);
}

// The flags are written as one boolean per answer, which deserializeAttributes() puts together
// again under the same names.
void CGUIMessageBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    CGUIWindow::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addBool("OkayButton", (m_Flags & EMBF_OK) != 0);
    out->addBool("CancelButton", (m_Flags & EMBF_CANCEL) != 0);
    out->addBool("YesButton", (m_Flags & EMBF_YES) != 0);
    out->addBool("NoButton", (m_Flags & EMBF_NO) != 0);
    out->addStringW("MessageText", m_MessageText.c_str());
}

void CGUIMessageBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in != nullptr) {
        m_Flags = (in->getBool("OkayButton") ? EMBF_OK : 0) | (in->getBool("CancelButton") ? EMBF_CANCEL : 0) |
                  (in->getBool("YesButton") ? EMBF_YES : 0) | (in->getBool("NoButton") ? EMBF_NO : 0);
        m_MessageText = in->getStringW("MessageText");
    }
    // The base class restores its own attributes before the layout runs, since the layout starts
    // from the window's rectangle.
    CGUIWindow::deserializeAttributes(in, options);
    syncScrollBars();
}

}  // namespace tessel::gui
