#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIListBox.h"

namespace tessel::gui {

class IGUIFont;
class IGUIScrollBar;

// The engine GUI's list box. Items are one font line high plus 4 pixels
// (the skin's font 0); the icon column is as wide as the widest icon seen.
// Typed letters less than half a second apart select the next item whose
// text starts with them. Main thread only; drawing needs the skin.
class CGUIListBox : public IGUIListBox {
public:
    struct SListBoxItem {
        struct SOverride {
            bool Use = false;
            video::SColor Color{0};
        };
        std::wstring Text;
        s32 Icon = -1;
        SOverride OverrideColors[ELBCOL_COUNT];
    };

    CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
                bool clip = true, bool drawBackground = false, bool moveOverSelect = false);
    ~CGUIListBox() override;

    u32 getItemCount() const override { return static_cast<u32>(m_Items.size()); }
    const wchar_t* getListItem(u32 index) const override;
    s32 addItem(const wchar_t* text, s32 icon) override;
    s32 addItem(const wchar_t* text) override { return addItem(text, -1); }
    void removeItem(u32 index) override;
    s32 getIcon(u32 index) const override;
    void setSpriteBank(IGUISpriteBank* bank) override;
    void clear() override;
    s32 getSelected() const override { return m_Selected; }
    void setSelected(s32 index) override;
    void setAutoScrollEnabled(bool scroll) override { m_AutoScroll = scroll; }
    bool isAutoScrollEnabled() const override { return m_AutoScroll; }
    void setItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind, video::SColor color) override;
    void setItemOverrideColor(u32 index, video::SColor color) override;
    void clearItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) override;
    void clearItemOverrideColor(u32 index) override;
    bool hasItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) const override;
    video::SColor getItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) const override;
    video::SColor getItemDefaultColor(E_LIST_BOX_COLOR kind) const override;
    void setItem(u32 index, const wchar_t* text, s32 icon) override;
    s32 insertItem(u32 index, const wchar_t* text, s32 icon) override;
    void swapItems(u32 index1, u32 index2) override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;
    void updateLayout() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Picks the item under the absolute `y` and tells the parent, unless
    // `onlyHover`.
    void selectAtY(s32 y, bool onlyHover);

    IGUIScrollBar* getScrollBar() const { return m_ScrollBar.get(); }
    IGUISpriteBank* getSpriteBank() const { return m_IconSprites.get(); }
    s32 getItemHeight() const { return m_ItemHeight; }
    s32 getIconColumnWidth() const { return m_IconColumnWidth; }
    const std::wstring& getTypeAheadText() const { return m_TypeAheadText; }
    void setShowSelectionUnfocused(bool show) { m_ShowSelectionUnfocused = show; }

private:
    void updateItemHeight();
    void recalculateScrollPos();
    void updateIconWidth(s32 icon);
    void typeAhead(wchar_t c);
    // The colour of `kind` for the item: its own when it has one, else the
    // skin's.
    video::SColor itemColor(u32 index, E_LIST_BOX_COLOR kind) const;
    // Tells the parent, holding the box alive meanwhile: the parent may drop
    // it (a combo box closes its list when an item is chosen).
    void sendEvent(int kind);
    s32 scrollPos() const;

    std::vector<SListBoxItem> m_Items;
    s32 m_Selected = -1;
    s32 m_ItemHeight = 0;
    s32 m_ContentHeight = 0;
    s32 m_IconColumnWidth = 0;
    boost::intrusive_ptr<IGUIFont> m_Font;
    boost::intrusive_ptr<IGUISpriteBank> m_IconSprites;
    boost::intrusive_ptr<IGUIScrollBar> m_ScrollBar;
    bool m_Selecting = false;
    bool m_DrawBack;
    bool m_MoveOverSelect;
    u32 m_LastClickTime = 0;
    bool m_AutoScroll = true;
    std::wstring m_TypeAheadText;
    u32 m_TypeAheadTime = 0;
    bool m_ShowSelectionUnfocused = true;
};

}  // namespace tessel::gui
