/*
 * Draws the stock look of GUI elements (button faces, panes, window frames, title bars, tool bars,
 * tabs and icons) from tables of colours, sizes, texts, fonts and icon sprites. The constructor
 * copies one of two built-in sets into the members, and setters or a loaded attribute set can then
 * replace entries; the draw methods read the tables on each call, so a change shows at the next
 * draw. The public draw methods check the driver for null and then compose their shapes from a few
 * private helpers that use it unchecked. The skin type picks between flat faces, gradients and the
 * separate burning shapes.
 */
#include "tessel/gui/CGUISkin.h"

#include "tessel/gui/IGUIElement.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

namespace {

// Colours by kind (A8R8G8B8), as named in GUISkinColorNames: the first set
// for the classic and metallic styles, the second for "burning" and any
// type above it.
constexpr u32 kSkinColors[2][IGUISkin::kColorCount] = {
    {0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65730E10, 0xC8FFFFFF,
     0x65646464, 0xF00A0A0A, 0xF0828282, 0x656B2408, 0xF0FFFFFF, 0x65A5A5A5, 0x65D2D2D2,
     0xC8000000, 0xC8E1FFFF, 0x65E6E6E6, 0x65FFFFFF, 0xC80A0A0A, 0xC8FFFFFF, 0xC86B2408},
    {0x60827976, 0x50F1E8E4, 0xC0D9D2CB, 0x40DCCCC7, 0x803A312E, 0x80404040, 0xF0D0D0D0,
     0xC0646464, 0xD0161616, 0x3C141414, 0x6C606060, 0xD0E0E0E0, 0xF0A5A5A5, 0xF0D2D2D2,
     0xF033200F, 0xC0D9D2CB, 0xF0E0E0E0, 0xF0F0F0F0, 0xD0161616, 0xD0161616, 0xD0606060},
};

// Sizes by kind, as named in GUISkinSizeNames, in the same two sets.
constexpr s32 kSkinSizes[2][IGUISkin::kSizeCount] = {
    {14, 30, 15, 18, 500, 200, 80, 30, 2, 0},
    {14, 48, 15, 18, 500, 200, 80, 30, 3, 2},
};

constexpr const wchar_t* kDefaultTexts[IGUISkin::kDefaultTextCount] = {
    L"OK", L"Cancel", L"Yes", L"No", L"Close", L"Maximize", L"Minimize", L"Restore",
};

// The built-in font's bank carries the icons after its glyphs, from sprite
// 225 on; "windowResize" and "menuMore" are the ones out of kind order.
constexpr u32 kDefaultIcons[IGUISkin::kIconCount] = {225, 226, 227, 228, 242, 229, 230, 231, 232, 232, 233, 234,
                                                     235, 236, 237, 238, 239, 240, 241, 243, 244, 245, 246};

constexpr video::SColor kOpaqueWhite(0xFFFFFFFFu);
constexpr video::SColor kOpaqueBlack(0xFF000000u);

}  // namespace

// Gradients are on for exactly the metallic and burning types, while the second colour and size
// set applies from the burning type upwards. A type above burning thus gets the burning colours
// with flat faces, and it takes the non-burning branches of the draw methods.
CGUISkin::CGUISkin(int type, video::IVideoDriver* driver)
    : m_Driver(driver), m_UseGradient(type == EGST_WINDOWS_METALLIC || type == EGST_BURNING_SKIN), m_Type(type)
{
    // The values are copied rather than referenced, so each skin can be changed without touching
    // the constant tables or another skin.
    const int set = type >= EGST_BURNING_SKIN ? 1 : 0;
    for (int i = 0; i < kColorCount; ++i) {
        m_Colors[i] = video::SColor(kSkinColors[set][i]);
    }
    for (int i = 0; i < kSizeCount; ++i) {
        m_Sizes[i] = kSkinSizes[set][i];
    }
    for (int i = 0; i < kDefaultTextCount; ++i) {
        m_Texts[i] = kDefaultTexts[i];
    }
    for (int i = 0; i < kIconCount; ++i) {
        m_Icons[i] = kDefaultIcons[i];
    }
}

CGUISkin::~CGUISkin() = default;

// An index out of range gives colour 0, which is fully transparent black in A8R8G8B8. The draw
// methods read their colours through here too.
video::SColor CGUISkin::getColor(int which) const
{
    return which >= 0 && which < kColorCount ? m_Colors[which] : video::SColor(0u);
}

// Ignores an index out of range. No cache needs a reset here: drawButtonFace compares the current
// colours with those it last blended.
void CGUISkin::setColor(int which, video::SColor color)
{
    if (which >= 0 && which < kColorCount) {
        m_Colors[which] = color;
    }
}

// Returns 0 for an index out of range, which a caller cannot tell from a size that was set to 0.
int CGUISkin::getSize(int which) const
{
    return which >= 0 && which < kSizeCount ? m_Sizes[which] : 0;
}

// An index out of range falls back to the text in slot 0, so the result is never null. The pointer
// leads into the stored string: setDefaultText or deserializeAttributes may invalidate it, so copy
// the text if it has to outlive such a call.
const wchar_t* CGUISkin::getDefaultText(int which) const
{
    return which >= 0 && which < kDefaultTextCount ? m_Texts[which].c_str() : m_Texts[0].c_str();
}

void CGUISkin::setDefaultText(int which, const wchar_t* text)
{
    if (which >= 0 && which < kDefaultTextCount) {
        // Null is stored as an empty text, because a string object must not be assigned from a
        // null pointer.
        m_Texts[which] = text != nullptr ? text : L"";
    }
}

void CGUISkin::setSize(int which, int size)
{
    if (which >= 0 && which < kSizeCount) {
        m_Sizes[which] = size;
    }
}

// Slot 0 is the default font: an empty slot and an index out of range both lead to it. The result
// is null while slot 0 itself is empty, so callers have to allow for that.
IGUIFont* CGUISkin::getFont(int which) const
{
    if (which > 0 && which < kFontCount && m_Fonts[which]) {
        return m_Fonts[which].get();
    }
    return m_Fonts[0].get();
}

// Setting null in a slot above 0 makes getFont fall back to slot 0 for that kind again.
void CGUISkin::setFont(IGUIFont* font, int which)
{
    if (which >= 0 && which < kFontCount) {
        m_Fonts[which] = font;
    }
}

// Translates an icon kind into a sprite number of the bank. With the defaults, kind 12 gives
// sprite 235 and kind 13 gives 236. An unknown kind gives 0, which is itself a possible sprite
// number.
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

// Uses the driver without a check, as do gradient, drawButtonFace and drawPaneFrame. A new public
// method has to test m_Driver before it calls one of them.
void CGUISkin::fill(video::SColor color, const core::recti& rectangle, const core::recti* clip)
{
    m_Driver->draw2DRectangle(rectangle, color, clip);
}

// The four corner colours go to the driver in the order given. In the calls below, equal values
// for a and b with another pair for c and d shade along one axis, and equal a and c with equal b
// and d along the other.
void CGUISkin::gradient(const core::recti& rectangle, video::SColor a, video::SColor b, video::SColor c,
                        video::SColor d, const core::recti* clip)
{
    m_Driver->draw2DRectangle(rectangle, a, b, c, d, clip);
}

// Fills the inside of a button, flat or as a gradient from the face colour to a blend of it with
// the dark shadow.
void CGUISkin::drawButtonFace(const core::recti& rectangle, const core::recti* clip)
{
    const video::SColor face = getColor(kFaceColor);
    if (!m_UseGradient) {
        fill(face, rectangle, clip);
        return;
    }
    const video::SColor dark = getColor(kDarkShadowColor);
    // The blend is kept between calls together with the two colours it was made from, and made
    // anew when either differs. This comparison is what keeps the cache right after setColor or
    // deserializeAttributes, which do not touch it.
    if (face != m_ShadedFrom || dark != m_ShadedToward) {
        m_ShadedFrom = face;
        m_ShadedToward = dark;
        m_Shaded = face.getInterpolated(dark, 0.4f);
    }
    gradient(rectangle, face, face, m_Shaded, m_Shaded, clip);
}

// Draws the raised edge shared by windows and menus. The order settles the corners: the dark right
// and bottom strips come after the light top and left ones and cover their ends. For (0,0)-(20,10)
// the dark strips start at x 19 and y 9, with the softer shadow one unit further in at x 18 and y
// 8. That leaves (1,1)-(18,8) for the body, which is the rectangle the callers fill.
void CGUISkin::drawPaneFrame(const core::recti& r, const core::recti* clip)
{
    const s32 x1 = r.UpperLeftCorner.X;
    const s32 y1 = r.UpperLeftCorner.Y;
    const s32 x2 = r.LowerRightCorner.X;
    const s32 y2 = r.LowerRightCorner.Y;
    fill(getColor(kHighlightColor), core::recti(x1, y1, x2, y1 + 1), clip);
    fill(getColor(kHighlightColor), core::recti(x1, y1, x1 + 1, y2), clip);
    fill(getColor(kDarkShadowColor), core::recti(x2 - 1, y1, x2, y2), clip);
    fill(getColor(kShadowColor), core::recti(x2 - 2, y1 + 1, x2 - 1, y2 - 1), clip);
    fill(getColor(kDarkShadowColor), core::recti(x1, y2 - 1, x2, y2), clip);
    fill(getColor(kShadowColor), core::recti(x1 + 1, y2 - 2, x2 - 1, y2 - 1), clip);
}

void CGUISkin::draw3DButtonPaneStandard(IGUIElement* element, const core::recti& rectangle, const core::recti* clip)
{
    if (m_Driver == nullptr) {
        return;
    }
    core::recti r = rectangle;
    // The burning style draws a sunken pane instead, one unit larger on each side, so it reaches
    // outside the rectangle passed in.
    if (m_Type == EGST_BURNING_SKIN) {
        r.UpperLeftCorner -= core::vector2di(1, 1);
        r.LowerRightCorner += core::vector2di(1, 1);
        draw3DSunkenPane(element, getColor(kWindowColor).getInterpolated(kOpaqueWhite, 0.9f), false, true, r, clip);
        return;
    }
    // The bevel comes from stacked fills, each leaving a one-unit strip of an earlier one showing.
    // For (0,0)-(20,10) they are dark shadow over the whole, highlight to (19,9), shadow from
    // (1,1) to (19,9) and the face from (1,1) to (18,8). The light edge ends up at the top and
    // left, the dark ones at the bottom and right. Reordering the fills would bury the strips.
    fill(getColor(kDarkShadowColor), r, clip);
    r.LowerRightCorner -= core::vector2di(1, 1);
    fill(getColor(kHighlightColor), r, clip);
    r.UpperLeftCorner += core::vector2di(1, 1);
    fill(getColor(kShadowColor), r, clip);
    r.LowerRightCorner -= core::vector2di(1, 1);
    drawButtonFace(r, clip);
}

// Reverses the light of the standard pane: highlight stays at the bottom and right, the dark
// colours at the top and left. The upper left corner moves in twice and the lower right once, so
// for (0,0)-(20,10) the face covers (2,2)-(19,9). That is one unit further right and down than the
// raised face, which makes the button seem to sink.
void CGUISkin::draw3DButtonPanePressed(IGUIElement* /*element*/, const core::recti& rectangle, const core::recti* clip)
{
    if (m_Driver == nullptr) {
        return;
    }
    core::recti r = rectangle;
    fill(getColor(kHighlightColor), r, clip);
    r.LowerRightCorner -= core::vector2di(1, 1);
    fill(getColor(kDarkShadowColor), r, clip);
    r.UpperLeftCorner += core::vector2di(1, 1);
    fill(getColor(kShadowColor), r, clip);
    r.UpperLeftCorner += core::vector2di(1, 1);
    drawButtonFace(r, clip);
}

void CGUISkin::draw3DSunkenPane(IGUIElement* /*element*/, video::SColor backgroundColor, bool flat, bool fillBackground,
                                const core::recti& rectangle, const core::recti* clip)
{
    if (m_Driver == nullptr) {
        return;
    }
    core::recti r = rectangle;
    // The flat form has a single one-unit border, dark at the top and left and light at the bottom
    // and right. It is drawn as four strips, so the inside stays untouched when no background is
    // wanted.
    if (flat) {
        if (fillBackground) {
            fill(backgroundColor, r, clip);
        }
        const s32 x1 = r.UpperLeftCorner.X;
        const s32 y1 = r.UpperLeftCorner.Y;
        const s32 x2 = r.LowerRightCorner.X;
        const s32 y2 = r.LowerRightCorner.Y;
        fill(getColor(kShadowColor), core::recti(x1, y1, x2, y1 + 1), clip);
        fill(getColor(kShadowColor), core::recti(x1, y1, x1 + 1, y2), clip);
        fill(getColor(kHighlightColor), core::recti(x2 - 1, y1, x2, y2), clip);
        fill(getColor(kHighlightColor), core::recti(x1, y2 - 1, x2, y2), clip);
        return;
    }
    if (fillBackground) {
        fill(getColor(kHighlightColor), r, clip);
    }
    // Shrinking alternately from the lower right and the upper left builds a border two units
    // deep. For (0,0)-(20,10) the shadow fills (0,0)-(19,9), the light colour (1,1)-(19,9), the
    // dark shadow (1,1)-(18,8) and the background (2,2)-(18,8).
    r.LowerRightCorner -= core::vector2di(1, 1);
    fill(getColor(kShadowColor), r, clip);
    r.UpperLeftCorner += core::vector2di(1, 1);
    fill(getColor(kLightColor), r, clip);
    r.LowerRightCorner -= core::vector2di(1, 1);
    fill(getColor(kDarkShadowColor), r, clip);
    r.UpperLeftCorner += core::vector2di(1, 1);
    fill(backgroundColor, r, clip);
}

// Draws frame and body and returns the title bar's rectangle, which is computed and returned even
// when the bar itself is not drawn, so a caller can place things by it. Without a driver the whole
// rectangle comes back instead.
core::recti CGUISkin::draw3DWindowBackground(IGUIElement* /*element*/, bool drawTitleBar, video::SColor titleBarColor,
                                             const core::recti& rectangle, const core::recti* clip)
{
    if (m_Driver == nullptr) {
        return rectangle;
    }
    drawPaneFrame(rectangle, clip);
    const s32 x1 = rectangle.UpperLeftCorner.X;
    const s32 y1 = rectangle.UpperLeftCorner.Y;
    const s32 x2 = rectangle.LowerRightCorner.X;
    const s32 y2 = rectangle.LowerRightCorner.Y;
    const core::recti body(x1 + 1, y1 + 1, x2 - 2, y2 - 2);
    const video::SColor face = getColor(kFaceColor);
    if (!m_UseGradient) {
        fill(face, body, clip);
    } else if (m_Type == EGST_BURNING_SKIN) {
        const video::SColor light = getColor(kWindowColor).getInterpolated(kOpaqueWhite, 0.9f);
        const video::SColor lighter = getColor(kWindowColor).getInterpolated(kOpaqueWhite, 0.8f);
        gradient(body, light, light, lighter, lighter, clip);
    } else {
        // Just the last corner takes the shadow colour, so the metallic body darkens towards one
        // corner instead of along an edge.
        gradient(body, face, face, face, getColor(kShadowColor), clip);
    }

    // The bar is inset by two units and is the window button width plus 2 high. For a window
    // (0,0)-(200,100) and a button width of 15 it is (2,2)-(198,19).
    const core::recti titleBar(x1 + 2, y1 + 2, x2 - 2, y1 + 2 + getSize(kWindowButtonWidth) + 2);
    if (!drawTitleBar) {
        return titleBar;
    }
    if (m_Type == EGST_BURNING_SKIN) {
        const video::SColor faded = titleBarColor.getInterpolated(kOpaqueWhite, 0.8f);
        gradient(titleBar, titleBarColor, titleBarColor, faded, faded, clip);
    } else {
        // The bar is shaded even when m_UseGradient is off, so the classic style has a gradient
        // here too.
        const video::SColor darker = titleBarColor.getInterpolated(kOpaqueBlack, 0.2f);
        gradient(titleBar, titleBarColor, darker, titleBarColor, darker, clip);
    }
    return titleBar;
}

void CGUISkin::draw3DMenuPane(IGUIElement* element, const core::recti& rectangle, const core::recti* clip)
{
    if (m_Driver == nullptr) {
        return;
    }
    if (m_Type == EGST_BURNING_SKIN) {
        core::recti r = rectangle;
        // The top is raised by 3, and the button pane then grows the rectangle by 1 on each side.
        // A menu spanning y 10 to 50 is therefore drawn from 6 to 51.
        r.UpperLeftCorner.Y -= 3;
        draw3DButtonPaneStandard(element, r, clip);
        return;
    }
    drawPaneFrame(rectangle, clip);
    const core::recti body(rectangle.UpperLeftCorner.X + 1, rectangle.UpperLeftCorner.Y + 1,
                           rectangle.LowerRightCorner.X - 2, rectangle.LowerRightCorner.Y - 2);
    const video::SColor face = getColor(kFaceColor);
    if (m_UseGradient) {
        const video::SColor shadow = getColor(kShadowColor);
        gradient(body, face, face, shadow, shadow, clip);
    } else {
        fill(face, body, clip);
    }
}

void CGUISkin::draw3DToolBar(IGUIElement* /*element*/, const core::recti& rectangle, const core::recti* clip)
{
    if (m_Driver == nullptr) {
        return;
    }
    const s32 x1 = rectangle.UpperLeftCorner.X;
    const s32 y1 = rectangle.UpperLeftCorner.Y;
    const s32 x2 = rectangle.LowerRightCorner.X;
    const s32 y2 = rectangle.LowerRightCorner.Y;
    // The shadow line takes the lowest unit of the bar, and r stops just above it.
    fill(getColor(kShadowColor), core::recti(x1, y2 - 1, x2, y2), clip);
    core::recti r(x1, y1, x2, y2 - 1);
    video::SColor face = getColor(kFaceColor);
    video::SColor shadow = getColor(kShadowColor);
    if (!m_UseGradient) {
        fill(face, r, clip);
    } else if (m_Type == EGST_BURNING_SKIN) {
        // The burning style's tool bar is nearly opaque whatever the colours.
        face.color |= 0xF0000000u;
        // These are local copies, so the stored palette keeps its own alpha. Setting the upper
        // four bits turns an alpha of 0x60 into 0xF0 and leaves the colour channels alone.
        shadow.color |= 0xF0000000u;
        // Stretches the gradient over the shadow line drawn above, so the burning bar has no
        // separate bottom edge.
        r.LowerRightCorner.Y = y2;
        gradient(r, face, shadow, face, shadow, clip);
    } else {
        gradient(r, face, face, shadow, shadow, clip);
    }
}

// Draws a tab that is open towards its body: with EGUIA_UPPERLEFT the tab sits above and has no
// bottom edge, with any other alignment it is mirrored and has no top edge. The active flag has no
// effect here; both states look alike.
void CGUISkin::draw3DTabButton(IGUIElement* /*element*/, bool /*active*/, const core::recti& rectangle,
                               const core::recti* clip, EElementAlignment alignment)
{
    if (m_Driver == nullptr) {
        return;
    }
    const s32 x1 = rectangle.UpperLeftCorner.X;
    const s32 y1 = rectangle.UpperLeftCorner.Y;
    const s32 x2 = rectangle.LowerRightCorner.X;
    const s32 y2 = rectangle.LowerRightCorner.Y;
    if (alignment == EGUIA_UPPERLEFT) {
        fill(getColor(kHighlightColor), core::recti(x1 + 1, y1, x2 - 2, y1 + 1), clip);
        fill(getColor(kHighlightColor), core::recti(x1, y1 + 1, x1 + 1, y2), clip);
        fill(getColor(kFaceColor), core::recti(x1 + 1, y1 + 1, x2 - 2, y2), clip);
        fill(getColor(kShadowColor), core::recti(x2 - 2, y1 + 1, x2 - 1, y2), clip);
        // Starting one unit lower than the shadow strip beside it cuts the corner, which makes the
        // tab look rounded.
        fill(getColor(kDarkShadowColor), core::recti(x2 - 1, y1 + 2, x2, y2), clip);
        return;
    }
    fill(getColor(kHighlightColor), core::recti(x1 + 1, y2 - 1, x2 - 2, y2), clip);
    fill(getColor(kHighlightColor), core::recti(x1, y1, x1 + 1, y2 - 1), clip);
    // In the mirrored form the face and the right-hand strips begin one unit above the rectangle,
    // overlapping the body's edge so that no line parts the two.
    fill(getColor(kFaceColor), core::recti(x1 + 1, y1 - 1, x2 - 2, y2 - 1), clip);
    fill(getColor(kShadowColor), core::recti(x2 - 2, y1 - 1, x2 - 1, y2 - 1), clip);
    fill(getColor(kDarkShadowColor), core::recti(x2 - 1, y1 - 1, x2, y2 - 2), clip);
}

void CGUISkin::draw3DTabBody(IGUIElement* /*element*/, bool border, bool background, const core::recti& rectangle,
                             const core::recti* clip, s32 tabHeight, EElementAlignment alignment)
{
    if (m_Driver == nullptr) {
        return;
    }
    // A tab height of -1 stands for the skin's button height; any other value is used as it is.
    const s32 h = tabHeight == -1 ? getSize(kButtonHeight) : tabHeight;
    const s32 x1 = rectangle.UpperLeftCorner.X;
    const s32 y1 = rectangle.UpperLeftCorner.Y;
    const s32 x2 = rectangle.LowerRightCorner.X;
    const s32 y2 = rectangle.LowerRightCorner.Y;
    const bool top = alignment == EGUIA_UPPERLEFT;
    if (border) {
        if (top) {
            fill(getColor(kHighlightColor), core::recti(x1, y1 + h + 2, x1 + 1, y2), clip);
            fill(getColor(kShadowColor), core::recti(x2 - 1, y1 + h + 2, x2, y2), clip);
            fill(getColor(kShadowColor), core::recti(x1, y2 - 1, x2, y2), clip);
        } else {
            fill(getColor(kHighlightColor), core::recti(x1, y1, x1 + 1, y2 - h - 2), clip);
            fill(getColor(kShadowColor), core::recti(x2 - 1, y1, x2, y2 - h - 2), clip);
            fill(getColor(kHighlightColor), core::recti(x1, y1, x2, y1 + 1), clip);
        }
    }
    if (!background) {
        return;
    }
    // Leaves out the tab strip plus two units. With tabs on top, a height of 30 and a rectangle
    // (0,0)-(100,200), the area is (1,32)-(99,199), which lies inside the side and bottom lines.
    const core::recti area =
        top ? core::recti(x1 + 1, y1 + h + 2, x2 - 1, y2 - 1) : core::recti(x1 + 1, y1 - 1, x2 - 1, y2 - h - 2);
    const video::SColor face = getColor(kFaceColor);
    if (m_UseGradient) {
        const video::SColor shadow = getColor(kShadowColor);
        gradient(area, face, face, shadow, shadow, clip);
    } else {
        fill(face, area, clip);
    }
}

// The icon is a kind and not a sprite number; m_Icons maps it. Nothing is drawn without a driver
// or sprite bank, or for an unknown kind. The two times and the loop flag are passed on to the
// bank for animated sprites.
void CGUISkin::drawIcon(IGUIElement* /*element*/, int icon, const core::vector2di& position, u32 startTime,
                        u32 currentTime, bool loop, const core::recti* clip)
{
    if (m_Driver == nullptr || !m_SpriteBank || icon < 0 || icon >= kIconCount) {
        return;
    }
    m_SpriteBank->draw2DSprite(m_Icons[icon], position, clip, kOpaqueBlack, startTime, currentTime, loop, true);
}

void CGUISkin::draw2DRectangle(IGUIElement* /*element*/, video::SColor color, const core::recti& rectangle,
                               const core::recti* clip)
{
    if (m_Driver != nullptr) {
        fill(color, rectangle, clip);
    }
}

// Writes the four tables under the names from the parallel name arrays, so index and name must
// keep matching. Fonts, the sprite bank and the skin type are not written, so a reader has to set
// those up separately.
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

// Assigns every entry of the four tables, whether or not the set holds its name; what a missing
// name yields is up to the attribute set. To change a few entries, use the setters.
void CGUISkin::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    if (in == nullptr) {
        return;
    }
    for (int i = 0; i < kColorCount; ++i) {
        m_Colors[i] = in->getColor(GUISkinColorNames[i]);
    }
    for (int i = 0; i < kSizeCount; ++i) {
        m_Sizes[i] = in->getInt(GUISkinSizeNames[i]);
    }
    for (int i = 0; i < kDefaultTextCount; ++i) {
        m_Texts[i] = in->getStringW(GUISkinTextNames[i]);
    }
    for (int i = 0; i < kIconCount; ++i) {
        m_Icons[i] = static_cast<u32>(in->getInt(GUISkinIconNames[i]));
    }
}

}  // namespace tessel::gui
