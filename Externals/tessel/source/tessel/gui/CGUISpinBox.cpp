/*
 * A number field made of an edit box and two small buttons. The edit box's text is the sole store
 * of the value: reading parses it and writing formats it, so the value is no more precise than the
 * chosen decimals. A button click reads the value, adds or subtracts the step, writes it back,
 * clamps it to the range and tells the parent. Typed text is clamped when Enter is pressed.
 */
#include "tessel/gui/CGUISpinBox.h"

#include <cstdlib>
#include <cwchar>
#include <limits>

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"

namespace tessel::gui {

namespace {

// The buttons' width without a skin.
constexpr s32 kButtonWidth = 16;
// The longest value text, without its terminating zero.
constexpr size_t kValueTextLength = 99;
// Icons of the skin's sprite bank: "smallCursorUp" and "smallCursorDown".
constexpr int kIconSmallCursorUp = 12;
constexpr int kIconSmallCursorDown = 13;

}  // namespace

CGUISpinBox::CGUISpinBox(const wchar_t* text, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::recti& rectangle)
    : IGUISpinBox(environment, parent, id, rectangle),
      m_Min(std::numeric_limits<f32>::lowest()),
      m_Max(std::numeric_limits<f32>::max())
{
    // Without an environment no child elements can be made. The members that use the edit box
    // allow for it being absent.
    if (environment == nullptr) {
        return;
    }
    const s32 width = rectangle.getWidth();
    const s32 height = rectangle.getHeight();
    IGUISkin* skin = environment->getSkin();
    const s32 buttonWidth = skin != nullptr ? skin->getSize(IGUISkin::kScrollBarWidth) : kButtonWidth;

    // The buttons share the right edge, one above the other. For a 100 by 21 box with buttons 14
    // wide, increase gets (86,0)-(100,10), decrease (86,11)-(100,21), and the edit box below
    // (0,0)-(85,21).
    m_DecreaseButton = environment->addButton(core::recti(width - buttonWidth, height / 2 + 1, width, height), this, -1,
                                              nullptr, nullptr);
    m_IncreaseButton =
        environment->addButton(core::recti(width - buttonWidth, 0, width, height / 2), this, -1, nullptr, nullptr);
    const struct {
        IGUIButton* button;
        EElementAlignment top;
        EElementAlignment bottom;
        int icon;
        const wchar_t* text;
    } buttons[] = {
        {m_DecreaseButton.get(), EGUIA_CENTER, EGUIA_LOWERRIGHT, kIconSmallCursorDown, L"-"},
        {m_IncreaseButton.get(), EGUIA_UPPERLEFT, EGUIA_CENTER, kIconSmallCursorUp, L"+"},
    };
    IGUISpriteBank* sprites = skin != nullptr ? skin->getSpriteBank() : nullptr;
    for (const auto& b : buttons) {
        if (b.button == nullptr) {
            continue;
        }
        b.button->setSubElement(true);
        b.button->setTabStop(false);
        // Both buttons follow the right edge, and each has one edge tied to the centre, so they
        // keep sharing the height when the box is resized.
        b.button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, b.top, b.bottom);
        // A sprite bank can only have come from a skin, so the skin needs no check of its own in
        // this branch.
        if (sprites != nullptr) {
            const s32 sprite = static_cast<s32>(skin->getIcon(b.icon));
            const video::SColor color = skin->getColor(IGUISkin::kWindowSymbolColor);
            b.button->setSpriteBank(sprites);
            b.button->setSprite(EGBS_BUTTON_UP, sprite, color);
            b.button->setSprite(EGBS_BUTTON_DOWN, sprite, color);
        } else {
            b.button->setText(b.text);
        }
    }

    m_ValueEdit = environment->addEditBox(text, core::recti(0, 0, width - buttonWidth - 1, height), true, this, -1);
    if (m_ValueEdit) {
        m_ValueEdit->setSubElement(true);
        m_ValueEdit->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    }
}

CGUISpinBox::~CGUISpinBox() = default;

void CGUISpinBox::setValue(f32 value)
{
    if (!m_ValueEdit) {
        return;
    }
    // A format asking for more digits than the text holds falls back to
    // six decimals, so the text always reads back as the value.
    wchar_t buffer[kValueTextLength + 1];
    // The call gives a negative result when the text does not fit. With 98 decimals the value 1
    // would need 100 characters, one more than the limit, and the fallback is used.
    const int written = std::swprintf(buffer, kValueTextLength + 1, m_NumberFormat.c_str(), static_cast<double>(value));
    if (written < 0 || static_cast<size_t>(written) > kValueTextLength) {
        std::swprintf(buffer, kValueTextLength + 1, L"%f", static_cast<double>(value));
    }
    // The text has to be set before clamping, because clampValue reads the value back from it.
    m_ValueEdit->setText(buffer);
    clampValue();
}

// Parses whatever the edit box holds at the moment, even half-typed text that is out of range.
// "12abc" gives 12, and a text with no leading number gives 0.
f32 CGUISpinBox::getValue() const
{
    const wchar_t* text = m_ValueEdit ? m_ValueEdit->getText() : nullptr;
    if (text == nullptr) {
        return 0.0f;
    }
    // Only the leading number counts: anything outside ASCII ends it.
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        narrow.push_back(*text > 0 && *text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return static_cast<f32>(std::strtod(narrow.c_str(), nullptr));
}

void CGUISpinBox::setRange(f32 min, f32 max)
{
    m_Min = min;
    m_Max = max;
    clampValue();
}

// Any negative count is stored as -1 and means plain "%f", that is six decimals. Writing the value
// back applies the new format at once and rounds what is stored: with 2 places, 2.346 becomes
// "2.35" and is read as 2.35 from then on.
void CGUISpinBox::setDecimalPlaces(s32 places)
{
    m_DecimalPlaces = places < 0 ? -1 : places;
    m_NumberFormat = m_DecimalPlaces < 0 ? L"%f" : L"%." + std::to_wstring(m_DecimalPlaces) + L"f";
    setValue(getValue());
}

void CGUISpinBox::clampValue()
{
    // setValue calls back into this method, and the flag ends that after one rewrite. Without it,
    // a minimum of 0.24 shown with one decimal would be written as "0.2", read as too small and
    // written again without end.
    if (m_Clamping) {
        return;
    }
    const f32 value = getValue();
    m_Clamping = true;
    if (value < m_Min) {
        setValue(m_Min);
    } else if (value > m_Max) {
        setValue(m_Max);
    }
    m_Clamping = false;
}

bool CGUISpinBox::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled() || !GUIEvent::isGUIEvent(event)) {
        return IGUISpinBox::OnEvent(event);
    }
    const auto& gui = static_cast<const GUIEvent&>(event);
    bool changed = false;
    // The null check on the caller matters because a button that could not be created is null as
    // well and would match.
    if (gui.EventType == EGEK_BUTTON_CLICKED && gui.Caller != nullptr) {
        if (gui.Caller == m_IncreaseButton.get()) {
            setValue(getValue() + m_Step);
            changed = true;
        } else if (gui.Caller == m_DecreaseButton.get()) {
            setValue(getValue() - m_Step);
            changed = true;
        }
    } else if (gui.EventType == EGEK_EDIT_BOX_ENTER && gui.Caller != nullptr && gui.Caller == m_ValueEdit.get()) {
        clampValue();
        // Enter counts as a change even if the number is the same, so the parent is told each
        // time.
        changed = true;
    }
    if (!changed) {
        return IGUISpinBox::OnEvent(event);
    }
    notifyParent(EGEK_SPIN_BOX_CHANGED);
    return true;
}

// The text goes in raw and is then read and formatted as a number: with 2 places, "7 apples" ends
// up as "7.00".
void CGUISpinBox::setText(const char* text)
{
    if (m_ValueEdit) {
        m_ValueEdit->setText(text);
    }
    setValue(getValue());
    clampValue();
}

void CGUISpinBox::setText(const wchar_t* text)
{
    if (m_ValueEdit) {
        m_ValueEdit->setText(text);
    }
    setValue(getValue());
    clampValue();
}

const wchar_t* CGUISpinBox::getText() const
{
    return m_ValueEdit ? m_ValueEdit->getText() : IGUISpinBox::getText();
}

void CGUISpinBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUISpinBox::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    // The value lives in the edit box, which a GUI file does not keep.
    out->setStringW("Caption", getText());
    out->addFloat("Min", getMin());
    out->addFloat("Max", getMax());
    out->addFloat("Step", getStep());
    out->addInt("DecimalPlaces", m_DecimalPlaces);
}

void CGUISpinBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUISpinBox::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // Both limits are read before either is applied, so the value is never clamped against one new
    // and one old limit.
    const f32 max = in->getFloat("Max");
    const f32 min = in->getFloat("Min");
    setRange(min, max);
    setStep(in->getFloat("Step"));
    // Coming last, this formats the value with the loaded number of places and clamps it to the
    // range set above.
    setDecimalPlaces(in->getInt("DecimalPlaces"));
}

}  // namespace tessel::gui
