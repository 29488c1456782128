/*
 * Shows one chosen text beside an arrow button and drops a list of the entries below the box when
 * the button is clicked. The entries and the chosen index are kept by the box itself; the list is
 * filled from them at each opening and let go at closing. A choice comes back through OnEvent,
 * which stores the index, closes the list and then tells the parent. An index of -1 stands for no
 * choice, and setSelected keeps the shown text in step with the index.
 */
#include "tessel/gui/CGUIComboBox.h"

#include <algorithm>
#include <string>

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/IAttributes.h"

namespace tessel::gui {

namespace {

// The arrow button's width without a skin.
constexpr s32 kDefaultButtonWidth = 15;
// The list shows at most this many rows, and at least one.
constexpr s32 kMaxListRows = 5;
// Pixels added to the font height of a list row, as the list box does.
constexpr s32 kRowMargin = 4;

std::string itemName(size_t index)
{
    // Entry 0 is stored as Item0Text. Reading and writing both build the name here, so a changed
    // pattern would no longer find the entries of files already written.
    return "Item" + std::to_string(index) + "Text";
}

}  // namespace

CGUIComboBox::CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIComboBox(environment, parent, id, rectangle)
{
    IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    const s32 w = rectangle.getWidth();
    const s32 h = rectangle.getHeight();
    const s32 b = skin != nullptr ? skin->getSize(IGUISkin::kWindowButtonWidth) : kDefaultButtonWidth;
    // Without an environment neither the button nor the text is made, which is why the other
    // methods test both pointers before using them.
    if (environment != nullptr) {
        m_ListButton = environment->addButton(core::recti(w - b - 2, 2, w - 2, h - 2), this, -1, L"", nullptr);
    }
    if (m_ListButton) {
        if (skin != nullptr && skin->getSpriteBank() != nullptr) {
            m_ListButton->setSpriteBank(skin->getSpriteBank());
            const s32 icon = static_cast<s32>(skin->getIcon(IGUISkin::kIconCursorDown));
            const video::SColor color = skin->getColor(IGUISkin::kWindowSymbolColor);
            m_ListButton->setSprite(EGBS_BUTTON_UP, icon, color, false);
            m_ListButton->setSprite(EGBS_BUTTON_DOWN, icon, color, false);
        }
        m_ListButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
        m_ListButton->setInternalPart(true);
        m_ListButton->setTabStop(false);
    }
    if (environment != nullptr) {
        // The text ends where the button starts. With w 100, h 20 and b 15 the button spans x 83
        // to 98 and the text x 2 to 83; without a button its width counts as 0 and the text runs
        // on to 98.
        const s32 buttonWidth = m_ListButton ? m_ListButton->getRelativePosition().getWidth() : 0;
        m_SelectedText = environment->addStaticText(L"", core::recti(2, 2, w - buttonWidth - 2, h - 2), false, false,
                                                    this, -1, false);
    }
    if (m_SelectedText) {
        m_SelectedText->setInternalPart(true);
        m_SelectedText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
        m_SelectedText->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_CENTER);
        m_SelectedText->enableOverrideColor(true);
    }
    setNotClipped(true);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIComboBox::~CGUIComboBox() = default;

const wchar_t* CGUIComboBox::getItem(u32 index) const
{
    return index < m_Items.size() ? m_Items[index].c_str() : nullptr;
}

u32 CGUIComboBox::addItem(const wchar_t* text)
{
    m_Items.emplace_back(text != nullptr ? text : L"");
    // With nothing chosen, the first entry is taken, not the new one: if the choice was cleared
    // while three entries exist, adding a fourth selects entry 0.
    if (m_Selected == -1) {
        setSelected(0);
    }
    return static_cast<u32>(m_Items.size() - 1);
}

void CGUIComboBox::removeItem(u32 index)
{
    if (index >= m_Items.size()) {
        return;
    }
    // Done before the erase, so the shown text is emptied as well. It leaves m_Selected at -1,
    // which also keeps the shift below from applying.
    if (static_cast<s32>(index) == m_Selected) {
        setSelected(-1);
    }
    m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(index));
    // The same entry stays selected: left where it was, the index would name
    // the next entry, or none past the end, while the box still shows it.
    if (static_cast<s32>(index) < m_Selected) {
        // With entries A, B, C and C chosen at 2, removing A moves the choice to 1, which is still
        // C, so the shown text needs no update.
        --m_Selected;
    }
}

void CGUIComboBox::clear()
{
    m_Items.clear();
    // The value -1 passes the range check even with no entries left, so this resets the index and
    // empties the shown text together.
    setSelected(-1);
}

// Accepts -1 up to the last index and ignores anything else, leaving the former choice in place.
// It sends no event; the parent is told by the list branch of OnEvent alone.
void CGUIComboBox::setSelected(s32 index)
{
    if (index < -1 || index >= static_cast<s32>(m_Items.size())) {
        return;
    }
    m_Selected = index;
    if (m_SelectedText) {
        m_SelectedText->setText(index == -1 ? L"" : m_Items[static_cast<size_t>(index)].c_str());
    }
}

void CGUIComboBox::setTextAlignment(EElementAlignment horizontal, EElementAlignment vertical)
{
    m_HAlign = horizontal;
    m_VAlign = vertical;
    if (m_SelectedText) {
        m_SelectedText->setTextAlignment(horizontal, vertical);
    }
}

// Gives null, not an empty string, while nothing is chosen.
const wchar_t* CGUIComboBox::getText() const
{
    return m_Selected >= 0 ? getItem(static_cast<u32>(m_Selected)) : nullptr;
}

void CGUIComboBox::sendSelectionChangedEvent()
{
    if (m_Parent == nullptr) {
        return;
    }
    // The parent may drop the box while it hears of the change.
    const boost::intrusive_ptr<IGUIElement> self(this);
    notifyParent(EGEK_COMBO_BOX_CHANGED);
}

// Toggles on m_ListBox: a list that exists is closed, otherwise a new one is built. Without a skin
// nothing opens.
void CGUIComboBox::openCloseMenu()
{
    if (m_ListBox) {
        // Closing: the list is unlinked and let go; while it is still running
        // its own handler, it holds itself until that returns.
        const boost::intrusive_ptr<IGUIListBox> list = m_ListBox;
        // The focus moves to the box while the list is still linked. A focus-lost event for the
        // list that names this box as the new element is let through by OnEvent, so closing does
        // not start a second time.
        if (m_Environment != nullptr) {
            m_Environment->setFocus(this);
        }
        list->remove();
        m_ListBox = nullptr;
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    if (m_Parent != nullptr) {
        m_Parent->bringToFront(this);
    }
    // Eight entries give 5 rows and none gives 1, so an empty box still drops a visible list. The
    // size is cut to the maximum before the cast, which keeps a huge count from overflowing s32.
    const s32 rows = std::clamp(static_cast<s32>(std::min<size_t>(m_Items.size(), kMaxListRows)), 1, kMaxListRows);
    s32 height = rows;
    if (IGUIFont* font = skin->getFont(IGUISkin::kDefaultFont)) {
        // With a font 12 pixels high, 5 rows take 5 * (12 + 4) = 80 pixels.
        height = rows * (font->getDimension(L"A").Height + kRowMargin);
    }
    const s32 boxWidth = m_AbsoluteRect.getWidth();
    const s32 boxHeight = m_AbsoluteRect.getHeight();
    boost::intrusive_ptr<CGUIListBox> list(new CGUIListBox(
        m_Environment, this, -1, core::recti(0, boxHeight, boxWidth, boxHeight + height), false, true, true));
    list->setInternalPart(true);
    for (const std::wstring& item : m_Items) {
        list->addItem(item.c_str());
    }
    // Comes after the entries are added, since the index refers to them, and before m_ListBox is
    // set, so an event from the list at this point would not be taken for a user's choice.
    list->setSelected(m_Selected);
    m_ListBox = list;
    m_Environment->setFocus(list);
}

bool CGUIComboBox::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled() || !GUIEvent::isGUIEvent(event)) {
        return IGUIComboBox::OnEvent(event);
    }
    const auto& gui = static_cast<const GUIEvent&>(event);
    switch (gui.EventType) {
    case EGEK_FOCUS_LOST: {
        // The list closes when the focus leaves it for something unrelated. The arrow button is
        // left out because its click toggles: closing here first would make that same click open
        // the list again.
        if (m_ListBox && m_Environment != nullptr &&
            (m_Environment->hasFocus(m_ListBox.get()) || m_ListBox->isMyChild(gui.Caller)) && gui.Element != this &&
            gui.Element != m_ListButton.get() && !m_ListBox->isMyChild(gui.Element)) {
            openCloseMenu();
        }
        break;
    }
    case EGEK_BUTTON_CLICKED:
        // The null test matters when no button exists: a null caller would otherwise equal the
        // null m_ListButton.
        if (gui.Caller != nullptr && gui.Caller == m_ListButton.get()) {
            openCloseMenu();
            return true;
        }
        break;
    case EGEK_LIST_BOX_CHANGED:
    case EGEK_LIST_BOX_SELECTED_AGAIN:
        if (m_ListBox && gui.Caller == m_ListBox.get()) {
            const s32 chosen = m_ListBox->getSelected();
            // The index comes from a list filled at opening; if entries were removed since and it
            // no longer fits, the choice is cleared.
            setSelected(chosen >= 0 && chosen < static_cast<s32>(m_Items.size()) ? chosen : -1);
            openCloseMenu();
            // Sent last, when the new index is stored and the list is gone, so a parent asking for
            // the choice gets the new one, and nothing here touches the members after it.
            sendSelectionChangedEvent();
        }
        return true;
    default:
        break;
    }
    return IGUIComboBox::OnEvent(event);
}

void CGUIComboBox::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin != nullptr) {
        const boost::intrusive_ptr<IGUIElement> focus = m_Environment->getFocus();
        // The colours are set again only when the focus has moved since the last drawing.
        // m_LastFocus serves for this comparison and is not followed as a pointer.
        if (focus.get() != m_LastFocus) {
            m_HasFocus = focus.get() == this || isMyChild(focus.get());
            m_LastFocus = focus.get();
            if (m_SelectedText) {
                m_SelectedText->setBackgroundColor(skin->getColor(IGUISkin::kHighlightBackgroundColor));
                m_SelectedText->setDrawBackground(m_HasFocus);
                m_SelectedText->setOverrideColor(
                    skin->getColor(m_HasFocus ? IGUISkin::kHighlightTextColor : IGUISkin::kButtonTextColor));
            }
        }
        skin->draw3DSunkenPane(this, skin->getColor(IGUISkin::kHighlightColor), true, true, m_AbsoluteRect,
                               &m_ClipRect);
    }
    IGUIElement::draw();
}

void CGUIComboBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIComboBox::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addEnum("HTextAlign", m_HAlign, GUIAlignmentNames);
    out->addEnum("VTextAlign", m_VAlign, GUIAlignmentNames);
    out->addInt("Selected", m_Selected);
    out->addInt("ItemCount", static_cast<s32>(m_Items.size()));
    for (size_t i = 0; i < m_Items.size(); ++i) {
        out->addStringW(itemName(i).c_str(), m_Items[i].c_str());
    }
}

void CGUIComboBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIComboBox::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    const s32 vertical = in->getEnumIndex("VTextAlign", GUIAlignmentNames);
    const s32 horizontal = in->getEnumIndex("HTextAlign", GUIAlignmentNames);
    // A negative index, as for a name not in the table, becomes 0 before the cast.
    setTextAlignment(static_cast<EElementAlignment>(std::max(horizontal, 0)),
                     static_cast<EElementAlignment>(std::max(vertical, 0)));
    clear();
    // A count larger than the entries written stops at the first missing one.
    const s32 count = in->getInt("ItemCount");
    for (s32 i = 0; i < count; ++i) {
        const std::string name = itemName(static_cast<size_t>(i));
        if (!in->existsAttribute(name.c_str())) {
            break;
        }
        addItem(in->getStringW(name.c_str()).c_str());
    }
    // Runs after the entries are read, because the range check needs them. The first addItem has
    // already chosen entry 0, so a stored index out of range leaves that choice standing, while -1
    // clears it.
    setSelected(in->getInt("Selected"));
}

}  // namespace tessel::gui
