#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"
#include "tessel/gui/IGUITab.h"

namespace tessel::gui {

// A row of tab buttons over one page per tab; a click on a button shows its
// page and tells the parent with EGEK_TAB_CHANGED.
class IGUITabControl : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    // Null without a skin.
    virtual boost::intrusive_ptr<IGUITab> addTab(const wchar_t* caption, s32 id = -1) = 0;
    // Empty entries count.
    virtual s32 getTabCount() const = 0;
    // Possibly empty; null out of range.
    virtual boost::intrusive_ptr<IGUITab> getTab(s32 index) const = 0;
    virtual bool setActiveTab(IGUITab* tab) = 0;
    // False out of range; tells the parent only of a change.
    virtual bool setActiveTab(s32 index) = 0;
    virtual s32 getActiveTab() const = 0;
    // Negative heights are taken as 0, and the scroll buttons get twice the
    // height as their room until the next alignment places them.
    virtual void setTabHeight(s32 height) = 0;
    virtual s32 getTabHeight() const = 0;
    // EGUIA_UPPERLEFT puts the row at the top, EGUIA_LOWERRIGHT at the bottom.
    virtual void setTabVerticalAlignment(EElementAlignment alignment) = 0;
    virtual EElementAlignment getTabVerticalAlignment() const = 0;
    // The pixels added to each caption's width; negative taken as 0.
    virtual void setCaptionPadding(s32 padding) = 0;
    virtual s32 getCaptionPadding() const = 0;
};

}  // namespace tessel::gui
