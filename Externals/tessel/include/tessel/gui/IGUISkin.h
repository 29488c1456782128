#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/gui/EGUIElementTypes.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

class IGUIElement;
class IGUIFont;
class IGUISpriteBank;

// The skin kinds.
enum ESkinType : int {
    EGST_WINDOWS_CLASSIC = 0,
    EGST_WINDOWS_METALLIC = 1,
    EGST_BURNING_SKIN = 2,
    EGST_UNKNOWN = 255,
};

// The skin-kind names of GUI files, null-terminated.
inline constexpr const char* GUISkinTypeNames[] = {"windowsClassic", "windowsMetallic", "burning", nullptr};

// The attribute names of a skin's colours, sizes, texts and icons, by
// number, null-terminated.
inline constexpr const char* GUISkinColorNames[] = {
    "3DDarkShadow",      "3DShadow",      "3DFace",         "3DHighlight",     "3DLight",
    "ActiveBorder",      "ActiveCaption", "AppWorkspace",   "ButtonText",      "GrayText",
    "Highlight",         "HighlightText", "InactiveBorder", "InactiveCaption", "ToolTip",
    "ToolTipBackground", "ScrollBar",     "Window",         "WindowSymbol",    "Icon",
    "IconHighlight",     nullptr};
inline constexpr const char* GUISkinSizeNames[] = {"ScrollBarSize",
                                                   "MenuHeight",
                                                   "WindowButtonWidth",
                                                   "CheckBoxWidth",
                                                   "MessageBoxWidth",
                                                   "MessageBoxHeight",
                                                   "ButtonWidth",
                                                   "ButtonHeight",
                                                   "TextDistanceX",
                                                   "TextDistanceY",
                                                   nullptr};
inline constexpr const char* GUISkinTextNames[] = {
    "MessageBoxOkay",       "MessageBoxCancel",     "MessageBoxYes",       "MessageBoxNo", "WindowButtonClose",
    "WindowButtonMaximize", "WindowButtonMinimize", "WindowButtonRestore", nullptr};
inline constexpr const char* GUISkinIconNames[] = {
    "windowMaximize", "windowRestore",   "windowClose",        "windowMinimize", "windowResize",    "cursorUp",
    "cursorDown",     "cursorLeft",      "cursorRight",        "menuMore",       "checkBoxChecked", "dropDown",
    "smallCursorUp",  "smallCursorDown", "radioButtonChecked", "moreLeft",       "moreRight",       "moreUp",
    "moreDown",       "expand",          "collapse",           "file",           "directory",       nullptr};
inline const char* const* getSkinTypeNames()
{
    return GUISkinTypeNames;
}
inline const char* const* getSkinColorNames()
{
    return GUISkinColorNames;
}
inline const char* const* getSkinSizeNames()
{
    return GUISkinSizeNames;
}
inline const char* const* getSkinTextNames()
{
    return GUISkinTextNames;
}
inline const char* const* getSkinIconNames()
{
    return GUISkinIconNames;
}

// The look of the engine GUI: its fonts, colours and sizes by number.
class IGUISkin : public virtual io::IAttributeExchangingObject {
public:
    // The font that 2D text draws with when none is given.
    static constexpr int kDefaultTextFont = 3;
    // Fonts, colours and sizes the environment and its elements ask for.
    static constexpr int kDefaultFont = 0;
    static constexpr int kToolTipFont = 4;
    static constexpr int kButtonTextColor = 8;
    static constexpr int kToolTipTextColor = 14;
    static constexpr int kToolTipBackgroundColor = 15;
    static constexpr int kTextDistanceX = 8;
    static constexpr int kTextDistanceY = 9;
    static constexpr int kWindowButtonWidth = 2;
    // Colours the panes are filled with.
    static constexpr int kShadowColor = 1;
    static constexpr int kFaceColor = 2;
    static constexpr int kHighlightColor = 3;
    static constexpr int kDisabledTextColor = 9;
    static constexpr int kWindowSymbolColor = 18;
    // A table's selected row and its texts.
    static constexpr int kHighlightBackgroundColor = 10;
    static constexpr int kHighlightTextColor = 11;
    // What the button, the window and the scroll bar take from the skin.
    static constexpr int kButtonFont = 1;
    static constexpr int kWindowFont = 2;
    static constexpr int kWindowBorderColor = 5;
    static constexpr int kWindowCaptionColor = 6;
    static constexpr int kScrollBarColor = 16;
    static constexpr int kScrollBarWidth = 0;
    static constexpr int kCloseText = 4;
    static constexpr int kMinimizeText = 6;
    static constexpr int kRestoreText = 7;
    static constexpr int kIconWindowRestore = 1;
    static constexpr int kIconWindowClose = 2;
    static constexpr int kIconWindowMinimize = 3;
    static constexpr int kIconCursorUp = 5;
    static constexpr int kIconCursorDown = 6;
    static constexpr int kIconCursorLeft = 7;
    static constexpr int kIconCursorRight = 8;
    // What the panes, the check box and the tab bodies take from the skin.
    static constexpr int kDarkShadowColor = 0;
    static constexpr int kLightColor = 4;
    static constexpr int kWindowColor = 17;
    static constexpr int kCheckBoxWidth = 3;
    static constexpr int kButtonHeight = 7;
    static constexpr int kIconCheckBoxChecked = 10;
    static constexpr int kMenuFont = 3;
    // The height of menu bars and tool bars.
    static constexpr int kMenuHeight = 1;

    // The number of colours and sizes a skin answers.
    static constexpr int kColorCount = 21;
    static constexpr int kSizeCount = 10;
    // The number of default texts and icons a skin answers.
    static constexpr int kDefaultTextCount = 8;
    static constexpr int kIconCount = 23;
    static constexpr int kFontCount = 5;

    // Operations in the skin's declared order. The bodies here belong to a
    // skin without settings of its own (test stand-ins): it answers opaque
    // white, size 0 and empty texts, ignores setters and draws nothing.
    // Colour `which` (0 to 20).
    virtual video::SColor getColor(int /*which*/) const { return video::SColor(0xFFFFFFFF); }
    virtual void setColor(int /*which*/, video::SColor /*color*/) {}
    // Size `which` (0 to 9) in pixels.
    virtual int getSize(int /*which*/) const { return 0; }
    // Default text `which` (0 to 7: "OK", "Cancel", "Yes", "No", "Close",
    // "Maximize", "Minimize", "Restore").
    virtual const wchar_t* getDefaultText(int /*which*/) const { return L""; }
    virtual void setDefaultText(int /*which*/, const wchar_t* /*text*/) {}
    virtual void setSize(int /*which*/, int /*size*/) {}
    // The font of number `which`, or null.
    virtual IGUIFont* getFont(int which) const = 0;
    virtual void setFont(IGUIFont* /*font*/, int /*which*/) {}
    virtual IGUISpriteBank* getSpriteBank() const { return nullptr; }
    virtual void setSpriteBank(IGUISpriteBank* /*bank*/) {}
    // The sprite of the skin's sprite bank that draws icon `which`.
    virtual u32 getIcon(int which) const { return which >= 0 ? static_cast<u32>(which) : 0; }
    virtual void setIcon(int /*which*/, u32 /*sprite*/) {}

    // ---- drawing; `element` is the element drawn for and may be null, and
    // a null clip means no clipping ----
    virtual void draw3DButtonPaneStandard(IGUIElement* /*element*/, const core::recti& /*rectangle*/,
                                          const core::recti* /*clip*/ = nullptr)
    {
    }
    virtual void draw3DButtonPanePressed(IGUIElement* /*element*/, const core::recti& /*rectangle*/,
                                         const core::recti* /*clip*/ = nullptr)
    {
    }
    virtual void draw3DSunkenPane(IGUIElement* /*element*/, video::SColor /*backgroundColor*/, bool /*flat*/,
                                  bool /*fillBackground*/, const core::recti& /*rectangle*/,
                                  const core::recti* /*clip*/ = nullptr)
    {
    }
    // Answers the title bar's rectangle, also when it is not drawn.
    virtual core::recti draw3DWindowBackground(IGUIElement* /*element*/, bool /*drawTitleBar*/,
                                               video::SColor /*titleBarColor*/, const core::recti& rectangle,
                                               const core::recti* /*clip*/ = nullptr)
    {
        return rectangle;
    }
    virtual void draw3DMenuPane(IGUIElement* /*element*/, const core::recti& /*rectangle*/,
                                const core::recti* /*clip*/ = nullptr)
    {
    }
    virtual void draw3DToolBar(IGUIElement* /*element*/, const core::recti& /*rectangle*/,
                               const core::recti* /*clip*/ = nullptr)
    {
    }
    // `alignment` EGUIA_UPPERLEFT puts the tab row at the top, any other
    // value at the bottom.
    virtual void draw3DTabButton(IGUIElement* /*element*/, bool /*active*/, const core::recti& /*rectangle*/,
                                 const core::recti* /*clip*/ = nullptr,
                                 EElementAlignment /*alignment*/ = EGUIA_UPPERLEFT)
    {
    }
    // A `tabHeight` of -1 takes the "ButtonHeight" size.
    virtual void draw3DTabBody(IGUIElement* /*element*/, bool /*border*/, bool /*background*/,
                               const core::recti& /*rectangle*/, const core::recti* /*clip*/ = nullptr,
                               s32 /*tabHeight*/ = -1, EElementAlignment /*alignment*/ = EGUIA_UPPERLEFT)
    {
    }
    // Draws icon `icon` from the sprite bank, centred on `position`, at the
    // frame of the time elapsed since `startTime`.
    virtual void drawIcon(IGUIElement* /*element*/, int /*icon*/, const core::vector2di& /*position*/,
                          u32 /*startTime*/ = 0, u32 /*currentTime*/ = 0, bool /*loop*/ = false,
                          const core::recti* /*clip*/ = nullptr)
    {
    }
    virtual void draw2DRectangle(IGUIElement* /*element*/, video::SColor /*color*/, const core::recti& /*rectangle*/,
                                 const core::recti* /*clip*/ = nullptr)
    {
    }
    // EGST_UNKNOWN for a skin that is none of the kinds.
    virtual int getType() const { return EGST_UNKNOWN; }

    void serializeAttributes(io::IAttributes* /*out*/,
                             io::SAttributeReadWriteOptions* /*options*/ = nullptr) const override
    {
    }
    void deserializeAttributes(io::IAttributes* /*in*/, io::SAttributeReadWriteOptions* /*options*/ = nullptr) override
    {
    }
};

static_assert(sizeof(GUISkinColorNames) / sizeof(GUISkinColorNames[0]) == IGUISkin::kColorCount + 1);
static_assert(sizeof(GUISkinSizeNames) / sizeof(GUISkinSizeNames[0]) == IGUISkin::kSizeCount + 1);
static_assert(sizeof(GUISkinTextNames) / sizeof(GUISkinTextNames[0]) == IGUISkin::kDefaultTextCount + 1);
static_assert(sizeof(GUISkinIconNames) / sizeof(GUISkinIconNames[0]) == IGUISkin::kIconCount + 1);

}  // namespace tessel::gui
