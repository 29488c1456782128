#pragma once

// Window tests of element layout read exact pixel colours: they draw with a
// classic skin (flat faces) whose colours are opaque, so no pixel depends on
// blending over what lies below.

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"

namespace gltest {

// Colours 0 to 20, opaque: dark shadow, shadow, face, highlight, light,
// active border, active caption, app workspace, button text, gray text,
// highlight, highlight text, inactive border, inactive caption, tooltip,
// tooltip background, scroll bar, window, window symbol, icon, icon highlight.
inline constexpr tessel::u32 kOpaqueSkinColors[tessel::gui::IGUISkin::kColorCount] = {
    0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFE0E0E0, 0xFFD0D0D0, 0xFF102060, 0xFFFFFFFF,
    0xFF707070, 0xFF000000, 0xFF808080, 0xFF203080, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFD0D0D0,
    0xFF000000, 0xFFFFFFE0, 0xFFD8D8D8, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFC0C0C0};

// Makes such a skin the environment's current one and answers it.
inline tessel::gui::IGUISkin* useOpaqueClassicSkin(tessel::gui::CGUIEnvironment& environment)
{
    const boost::intrusive_ptr<tessel::gui::IGUISkin> skin = environment.createSkin(tessel::gui::EGST_WINDOWS_CLASSIC);
    for (int i = 0; i < tessel::gui::IGUISkin::kColorCount; ++i) {
        skin->setColor(i, tessel::video::SColor(kOpaqueSkinColors[i]));
    }
    environment.setSkin(skin.get());
    return environment.getSkin();
}

}  // namespace gltest
