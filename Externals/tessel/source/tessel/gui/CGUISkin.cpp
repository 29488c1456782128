#include "tessel/gui/CGUISkin.h"

namespace tessel::gui {

namespace {

// Colours 0 to 20 per kind (A8R8G8B8): dark shadow, shadow, face, highlight,
// light highlight, active border, active caption, app workspace, button
// text, disabled text, highlight, highlighted text, inactive border,
// inactive caption, tooltip text, tooltip background, scroll bar, window,
// window symbol, icon, highlighted icon.
constexpr u32 kSkinColors[3][IGUISkin::kColorCount] = {
    {0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFE0E0E0, 0xFFFFFFFF, 0xFF102060, 0xFFFFFFFF,
     0xFF707070, 0xFF000000, 0xFF808080, 0xFF203080, 0xFFFFFFFF, 0xFFA0A0A0, 0xFFD0D0D0,
     0xFF000000, 0xFFFFFFE0, 0xFFD8D8D8, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFC0C0C0},
    {0xFF303848, 0xFF687890, 0xFFB8C4D4, 0xFFDCE4EE, 0xFFF8FBFF, 0xFF284878, 0xFFF0F4FF,
     0xFF5C6878, 0xFF101418, 0xFF7C8898, 0xFF3C6CB4, 0xFFFFFFFF, 0xFF98A4B4, 0xFFC8D0DC,
     0xFF101418, 0xFFF4F6E8, 0xFFC8D0DC, 0xFFF4F7FA, 0xFF101418, 0xFFFFFFFF, 0xFFB8C4D4},
    {0xFF101010, 0xFF383028, 0xFF605040, 0xFF907860, 0xFFC0A080, 0xFFFF8000, 0xFFFFE0C0,
     0xFF282018, 0xFFFFE8D0, 0xFF806850, 0xFFC06000, 0xFFFFFFFF, 0xFF604020, 0xFF907050,
     0xFFFFFFFF, 0xFF402810, 0xFF403020, 0xFF302418, 0xFFFFD0A0, 0xFFFFE0C0, 0xFFFFA040},
};

// Sizes 0 to 9: scroll bar width, menu height, window button width, check
// box width, message box width, message box height, button width, button
// height, text distances x and y.
constexpr int kSkinSizes[3][IGUISkin::kSizeCount] = {
    {14, 18, 15, 16, 500, 200, 80, 30, 2, 0},
    {14, 18, 15, 16, 500, 200, 80, 30, 3, 1},
    {16, 20, 15, 16, 520, 220, 84, 32, 3, 1},
};

int tableOf(int type)
{
    return type >= EGST_WINDOWS_CLASSIC && type <= EGST_BURNING_SKIN ? type : EGST_WINDOWS_CLASSIC;
}

}  // namespace

CGUISkin::CGUISkin(int type, video::IVideoDriver* driver) : m_Type(type), m_Driver(driver)
{
    const int table = tableOf(type);
    for (int i = 0; i < kColorCount; ++i) {
        m_Colors[i] = video::SColor(kSkinColors[table][i]);
    }
    for (int i = 0; i < kSizeCount; ++i) {
        m_Sizes[i] = kSkinSizes[table][i];
    }
}

CGUISkin::~CGUISkin() = default;

IGUIFont* CGUISkin::getFont(int which) const
{
    if (which > 0 && which < kFontCount && m_Fonts[which]) {
        return m_Fonts[which].get();
    }
    return m_Fonts[0].get();
}

void CGUISkin::setFont(IGUIFont* font, int which)
{
    if (which >= 0 && which < kFontCount) {
        m_Fonts[which] = font;
    }
}

video::SColor CGUISkin::getColor(int which) const
{
    return which >= 0 && which < kColorCount ? m_Colors[which] : video::SColor(0xFF000000);
}

void CGUISkin::setColor(int which, video::SColor color)
{
    if (which >= 0 && which < kColorCount) {
        m_Colors[which] = color;
    }
}

int CGUISkin::getSize(int which) const
{
    return which >= 0 && which < kSizeCount ? m_Sizes[which] : 0;
}

void CGUISkin::setSize(int which, int size)
{
    if (which >= 0 && which < kSizeCount) {
        m_Sizes[which] = size;
    }
}

}  // namespace tessel::gui
