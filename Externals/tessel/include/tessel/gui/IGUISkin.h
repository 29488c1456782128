#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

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

// The look of the engine GUI: its fonts, colours and sizes by number.
class IGUISkin : public virtual IReferenceCounted {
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

    // The number of colours and sizes a skin answers.
    static constexpr int kColorCount = 21;
    static constexpr int kSizeCount = 10;

    // The font of number `which`, or null.
    virtual IGUIFont* getFont(int which) const = 0;
    // A skin without fonts of its own ignores this.
    virtual void setFont(IGUIFont* /*font*/, int /*which*/) {}
    virtual IGUISpriteBank* getSpriteBank() const { return nullptr; }
    virtual void setSpriteBank(IGUISpriteBank* /*bank*/) {}
    // EGST_UNKNOWN for a skin that is none of the kinds.
    virtual int getType() const { return EGST_UNKNOWN; }
    // Colour `which` (0 to 20); a skin without colours answers opaque white.
    virtual video::SColor getColor(int /*which*/) const { return video::SColor(0xFFFFFFFF); }
    // Size `which` (0 to 9) in pixels; 0 for a skin without sizes.
    virtual int getSize(int /*which*/) const { return 0; }
};

}  // namespace tessel::gui
