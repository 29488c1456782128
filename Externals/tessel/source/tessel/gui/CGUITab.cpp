/*
 * Draws one page of a tab control and saves and loads its number, colours and background flag. The
 * page starts with the skin's button text colour, or opaque black without a skin. On loading, the
 * base attributes come first, then the page's own, and last the page hands itself to a parent tab
 * control, which files it by its number.
 */
#include "tessel/gui/CGUITab.h"

#include "tessel/gui/CGUITabControl.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"

namespace tessel::gui {

CGUITab::CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle, s32 id)
    : IGUITab(EGUIET_TAB, environment, parent, id, rectangle), m_Number(number)
{
    const IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    m_TextColor = skin != nullptr ? skin->getColor(IGUISkin::kButtonTextColor) : video::SColor(0xFF000000u);
}

void CGUITab::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin != nullptr && m_DrawBackground) {
        skin->draw2DRectangle(this, m_BackColor, m_AbsoluteRect, &m_ClipRect);
    }
    IGUITab::draw();
}

void CGUITab::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUITab::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addInt("TabNumber", m_Number);
    out->addBool("DrawBackground", m_DrawBackground);
    out->addColor("BackColor", m_BackColor);
    out->addColor("TextColor", m_TextColor);
}

void CGUITab::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUITab::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // The number has to be in place before adoptTab() below, which picks the page's slot from it.
    setNumber(in->getInt("TabNumber"));
    setDrawBackground(in->getBool("DrawBackground"));
    setBackgroundColor(in->getColor("BackColor"));
    setTextColor(in->getColor("TextColor"));
    if (m_Parent != nullptr && m_Parent->getType() == EGUIET_TAB_CONTROL) {
        auto* control = static_cast<CGUITabControl*>(m_Parent);
        control->adoptTab(this);
        // A page loaded as visible becomes the active one, and setActiveTab() then hides the other
        // pages.
        if (isVisible()) {
            control->setActiveTab(this);
        }
    }
}

}  // namespace tessel::gui
