#include "tessel/gui/CGUISkin.h"

#include "tessel/gui/IGUIElement.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/IVideoDriver.h"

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

constexpr const wchar_t* kDefaultTexts[IGUISkin::kDefaultTextCount] = {
    L"OK", L"Cancel", L"Yes", L"No", L"Close", L"Maximize", L"Minimize", L"Restore",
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
    for (int i = 0; i < kDefaultTextCount; ++i) {
        m_Texts[i] = kDefaultTexts[i];
    }
    // The built-in font's bank carries the icons after its glyphs, from
    // sprite 225 on; "windowResize" is the one out of kind order.
    static constexpr u32 kDefaultIcons[kIconCount] = {225, 226, 227, 228, 242, 229, 230, 231, 232, 232, 233, 234,
                                                      235, 236, 237, 238, 239, 240, 241, 243, 244, 245, 246};
    for (int i = 0; i < kIconCount; ++i) {
        m_Icons[i] = kDefaultIcons[i];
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

const wchar_t* CGUISkin::getDefaultText(int which) const
{
    return which >= 0 && which < kDefaultTextCount ? m_Texts[which].c_str() : L"";
}

void CGUISkin::setDefaultText(int which, const wchar_t* text)
{
    if (which >= 0 && which < kDefaultTextCount) {
        m_Texts[which] = text != nullptr ? text : L"";
    }
}

u32 CGUISkin::getIcon(int which) const
{
    return which >= 0 && which < kIconCount ? m_Icons[which] : 0;
}

void CGUISkin::setIcon(int which, u32 sprite)
{
    if (which >= 0 && which < kIconCount) {
        m_Icons[which] = sprite;
    }
}

void CGUISkin::draw3DButtonPaneStandard(IGUIElement* element, const core::recti& rectangle, const core::recti* clip)
{
    draw2DRectangle(element, getColor(kFaceColor), rectangle, clip);
}

void CGUISkin::draw3DButtonPanePressed(IGUIElement* element, const core::recti& rectangle, const core::recti* clip)
{
    draw2DRectangle(element, getColor(kShadowColor), rectangle, clip);
}

core::recti CGUISkin::draw3DWindowBackground(IGUIElement* element, bool drawTitleBar, video::SColor titleBarColor,
                                             const core::recti& rectangle, const core::recti* clip)
{
    // The title bar holds the window's buttons, which sit three pixels
    // below the top and are a window button wide and high.
    const core::vector2di& upper = rectangle.UpperLeftCorner;
    const core::recti titleBar(upper.X + 2, upper.Y + 2, rectangle.LowerRightCorner.X - 2,
                               upper.Y + 2 + getSize(kWindowButtonWidth) + 4);
    draw2DRectangle(element, getColor(kFaceColor), rectangle, clip);
    if (drawTitleBar) {
        draw2DRectangle(element, titleBarColor, titleBar, clip);
    }
    return titleBar;
}

void CGUISkin::draw3DSunkenPane(IGUIElement* element, video::SColor backgroundColor, bool flat, bool fillBackground,
                                const core::recti& rectangle, const core::recti* clip)
{
    if (fillBackground) {
        draw2DRectangle(element, backgroundColor, rectangle, clip);
    }
    const s32 left = rectangle.UpperLeftCorner.X;
    const s32 top = rectangle.UpperLeftCorner.Y;
    const s32 right = rectangle.LowerRightCorner.X;
    const s32 bottom = rectangle.LowerRightCorner.Y;
    if (right - left < 1 || bottom - top < 1) {
        return;
    }
    const video::SColor shadow = getColor(kShadowColor);
    const video::SColor light = flat ? shadow : getColor(kHighlightColor);
    draw2DRectangle(element, shadow, core::recti(left, top, right, top + 1), clip);
    draw2DRectangle(element, shadow, core::recti(left, top + 1, left + 1, bottom), clip);
    draw2DRectangle(element, light, core::recti(left + 1, bottom - 1, right, bottom), clip);
    draw2DRectangle(element, light, core::recti(right - 1, top + 1, right, bottom - 1), clip);
}

void CGUISkin::draw2DRectangle(IGUIElement* /*element*/, video::SColor color, const core::recti& rectangle,
                               const core::recti* clip)
{
    if (m_Driver != nullptr) {
        m_Driver->draw2DRectangle(rectangle, color, clip);
    }
}

void CGUISkin::drawIcon(IGUIElement* element, int icon, const core::vector2di& position, u32 startTime, u32 currentTime,
                        bool loop, const core::recti* clip)
{
    if (!m_SpriteBank) {
        return;
    }
    const bool enabled = element == nullptr || element->isEnabled();
    const video::SColor color = getColor(enabled ? kWindowSymbolColor : kDisabledTextColor);
    m_SpriteBank->draw2DSprite(getIcon(icon), position, clip, color, startTime, currentTime, loop, true);
}

void CGUISkin::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* /*options*/) const
{
    if (out == nullptr) {
        return;
    }
    for (int i = 0; i < kColorCount; ++i) {
        out->addColor(GUISkinColorNames[i], m_Colors[i]);
    }
    for (int i = 0; i < kSizeCount; ++i) {
        out->addInt(GUISkinSizeNames[i], m_Sizes[i]);
    }
    for (int i = 0; i < kDefaultTextCount; ++i) {
        out->addStringW(GUISkinTextNames[i], m_Texts[i].c_str());
    }
    for (int i = 0; i < kIconCount; ++i) {
        out->addInt(GUISkinIconNames[i], static_cast<s32>(m_Icons[i]));
    }
}

void CGUISkin::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    if (in == nullptr) {
        return;
    }
    for (int i = 0; i < kColorCount; ++i) {
        if (in->existsAttribute(GUISkinColorNames[i])) {
            m_Colors[i] = in->getColor(GUISkinColorNames[i]);
        }
    }
    for (int i = 0; i < kSizeCount; ++i) {
        if (in->existsAttribute(GUISkinSizeNames[i])) {
            m_Sizes[i] = in->getInt(GUISkinSizeNames[i]);
        }
    }
    for (int i = 0; i < kDefaultTextCount; ++i) {
        if (in->existsAttribute(GUISkinTextNames[i])) {
            m_Texts[i] = in->getStringW(GUISkinTextNames[i]);
        }
    }
    for (int i = 0; i < kIconCount; ++i) {
        if (in->existsAttribute(GUISkinIconNames[i])) {
            m_Icons[i] = static_cast<u32>(in->getInt(GUISkinIconNames[i]));
        }
    }
}

}  // namespace tessel::gui
