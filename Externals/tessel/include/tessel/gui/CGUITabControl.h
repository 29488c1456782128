#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUITab.h"
#include "tessel/gui/IGUITabControl.h"

namespace tessel::gui {

class IGUIButton;
class IGUIFont;

// The tab control (type name "tabControl"): a row of tab buttons at its top
// or bottom and one page shown at a time. Each button is as wide as its
// caption plus the caption padding; when they do not fit, two arrow buttons
// at the row's end scroll the row by one tab.
class CGUITabControl : public IGUITabControl {
public:
    CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle,
                   bool fillBackground = true, bool border = true, s32 id = -1);
    ~CGUITabControl() override;

    static constexpr s32 kMaxTabs = 4096;
    // Taller tab rows are taken as this tall.
    static constexpr s32 kMaxTabHeight = 32767;

    boost::intrusive_ptr<IGUITab> addTab(const wchar_t* caption, s32 id = -1) override;
    s32 getTabCount() const override { return static_cast<s32>(m_Tabs.size()); }
    boost::intrusive_ptr<IGUITab> getTab(s32 index) const override;
    bool setActiveTab(IGUITab* tab) override;
    bool setActiveTab(s32 index) override;
    s32 getActiveTab() const override { return m_ActiveTab; }
    void setTabHeight(s32 height) override;
    s32 getTabHeight() const override { return m_TabHeight; }
    void setTabVerticalAlignment(EElementAlignment alignment) override;
    EElementAlignment getTabVerticalAlignment() const override { return m_VerticalAlignment; }
    void setCaptionPadding(s32 padding) override;
    s32 getCaptionPadding() const override { return m_CaptionPadding; }
    // Stores `tab` at its number (a new one at the end), moving a former
    // holder of that number to the end. A number of kMaxTabs or more is
    // reported and taken as a new one, so a hostile file cannot make the
    // control reserve room for billions of pages.
    virtual void adoptTab(CGUITab* tab);

    bool OnEvent(const zkf::CoreEvent& event) override;
    // The position update, then the scroll buttons.
    void updateLayout() override;
    // Drops the child from the tabs too, renumbering the others.
    void removeChild(const boost::intrusive_ptr<IGUIElement>& child) override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Whether the buttons from `startIndex` on overflow the row (less the
    // scroll buttons' room when `withScrollControl`).
    bool tabsOverflow(s32 startIndex, bool withScrollControl) const;
    // Activates the tab whose button holds `point`; false when none does.
    bool selectTab(const core::vector2di& point);
    void updateScrollButtons();
    void scrollLeft();
    void scrollRight();

    bool areScrollButtonsShown() const { return m_ShowScrollButtons; }
    s32 getFirstShownTab() const { return m_FirstShownTab; }
    s32 getScrollButtonSpace() const { return m_ScrollButtonSpace; }
    IGUIButton* getPrevTabsButton() const { return m_PrevTabsButton.get(); }
    IGUIButton* getNextTabsButton() const { return m_NextTabsButton.get(); }

private:
    boost::intrusive_ptr<IGUIButton> makeScrollButton(int icon);
    // The width of the button of entry `index` (caption and padding).
    s32 buttonWidth(IGUIFont* font, s32 index) const;
    void drawCaption(IGUIFont* font, s32 index, const core::recti& rectangle);

    std::vector<boost::intrusive_ptr<CGUITab>> m_Tabs;
    s32 m_ActiveTab = -1;
    bool m_Border;
    bool m_FillBackground;
    bool m_ShowScrollButtons = false;
    s32 m_TabHeight = 32;
    EElementAlignment m_VerticalAlignment = EGUIA_UPPERLEFT;
    boost::intrusive_ptr<IGUIButton> m_PrevTabsButton;
    boost::intrusive_ptr<IGUIButton> m_NextTabsButton;
    s32 m_ScrollButtonSpace = 0;
    s32 m_FirstShownTab = 0;
    s32 m_CaptionPadding = 20;
};

}  // namespace tessel::gui
