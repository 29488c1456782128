#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUISpriteBank.h"
#include "tessel/gui/IGUIElement.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using core::recti;
using core::vector2di;

struct SkinFilledRect {
    recti rectangle;
    u32 color;
    bool operator==(const SkinFilledRect& other) const { return rectangle == other.rectangle && color == other.color; }
};

std::ostream& operator<<(std::ostream& out, const SkinFilledRect& r)
{
    return out << "(" << r.rectangle.UpperLeftCorner.X << "," << r.rectangle.UpperLeftCorner.Y << ")-("
               << r.rectangle.LowerRightCorner.X << "," << r.rectangle.LowerRightCorner.Y << ") " << std::hex
               << r.color;
}

// Writes down the rectangles it is asked to fill and the clips they came with.
class SkinRectDriver : public video::CNullDriver {
public:
    SkinRectDriver() : video::CNullDriver(nullptr) {}
    void draw2DRectangle(const recti& rectangle, video::SColor color, const recti* clip) override
    {
        filled.push_back({rectangle, color.color});
        clips.push_back(clip);
    }
    std::vector<SkinFilledRect> filled;
    std::vector<const recti*> clips;
};

// An empty bank of its own lists that writes down each sprite asked for.
class SkinSpriteRecorder : public gui::CGUISpriteBank {
public:
    SkinSpriteRecorder() : CGUISpriteBank(nullptr) {}
    void draw2DSprite(u32 index, const vector2di& position, const recti* clip, const video::SColor& color,
                      u32 startTime, u32 currentTime, bool loop, bool center) override
    {
        draws.push_back(std::to_string(index) + " at " + std::to_string(position.X) + "," + std::to_string(position.Y) +
                        (clip != nullptr ? " clipped" : "") + " colour " + std::to_string(color.color) + " " +
                        std::to_string(startTime) + "-" + std::to_string(currentTime) + (loop ? " loop" : "") +
                        (center ? " centred" : ""));
    }
    std::vector<std::string> draws;
};

// The classic kind's colours of the panes.
constexpr u32 kSkinShadow = 0xFF808080;
constexpr u32 kSkinFace = 0xFFC0C0C0;
constexpr u32 kSkinHighlight = 0xFFE0E0E0;
constexpr u32 kSkinTitle = 0xFF123456;

struct SkinPaneCase {
    const char* name;
    std::function<void(gui::CGUISkin&, const recti*)> draw;
    std::vector<SkinFilledRect> expected;
};

const SkinPaneCase kSkinPaneCases[] = {
    {"standard button",
     [](gui::CGUISkin& s, const recti* c) {
         s.draw3DButtonPaneStandard(nullptr, {10, 10, 50, 30}, c);
     },
     {{{10, 10, 50, 30}, kSkinFace}}},
    {"pressed button",
     [](gui::CGUISkin& s, const recti* c) {
         s.draw3DButtonPanePressed(nullptr, {10, 10, 50, 30}, c);
     },
     {{{10, 10, 50, 30}, kSkinShadow}}},
    // The title bar holds 15-pixel window buttons three pixels below the top.
    {"window with title bar",
     [](gui::CGUISkin& s, const recti* c) {
         EXPECT_EQ(s.draw3DWindowBackground(nullptr, true, video::SColor(kSkinTitle), {10, 10, 110, 80}, c),
                   recti(12, 12, 108, 31));
     },
     {{{10, 10, 110, 80}, kSkinFace}, {{12, 12, 108, 31}, kSkinTitle}}},
    {"window without title bar",
     [](gui::CGUISkin& s, const recti* c) {
         EXPECT_EQ(s.draw3DWindowBackground(nullptr, false, video::SColor(kSkinTitle), {0, 0, 40, 40}, c),
                   recti(2, 2, 38, 21));
     },
     {{{0, 0, 40, 40}, kSkinFace}}},
    {"filled sunken pane",
     [](gui::CGUISkin& s, const recti* c) {
         s.draw3DSunkenPane(nullptr, video::SColor(kSkinTitle), false, true, {0, 0, 40, 20}, c);
     },
     {{{0, 0, 40, 20}, kSkinTitle},
      {{0, 0, 40, 1}, kSkinShadow},
      {{0, 1, 1, 20}, kSkinShadow},
      {{1, 19, 40, 20}, kSkinHighlight},
      {{39, 1, 40, 19}, kSkinHighlight}}},
    {"flat sunken frame",
     [](gui::CGUISkin& s, const recti* c) {
         s.draw3DSunkenPane(nullptr, video::SColor(kSkinTitle), true, false, {0, 0, 40, 20}, c);
     },
     {{{0, 0, 40, 1}, kSkinShadow},
      {{0, 1, 1, 20}, kSkinShadow},
      {{1, 19, 40, 20}, kSkinShadow},
      {{39, 1, 40, 19}, kSkinShadow}}},
    // An empty pane has no edges to draw.
    {"empty sunken pane",
     [](gui::CGUISkin& s, const recti* c) {
         s.draw3DSunkenPane(nullptr, video::SColor(kSkinTitle), false, false, {5, 5, 5, 9}, c);
     },
     {}},
    {"rectangle",
     [](gui::CGUISkin& s, const recti* c) {
         s.draw2DRectangle(nullptr, video::SColor(kSkinTitle), {1, 2, 3, 4}, c);
     },
     {{{1, 2, 3, 4}, kSkinTitle}}},
};

TEST(GUISkinDrawingTest, PanesAreFilledRectanglesInTheSkinsColours)
{
    const recti clip(0, 0, 100, 100);
    for (const SkinPaneCase& pane : kSkinPaneCases) {
        boost::intrusive_ptr<SkinRectDriver> driver(new SkinRectDriver());
        boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, driver.get()));
        pane.draw(*skin, &clip);
        EXPECT_EQ(driver->filled, pane.expected) << pane.name;
        for (const recti* passed : driver->clips) {
            EXPECT_EQ(passed, &clip) << pane.name;
        }
    }
    // Without a driver nothing is drawn, and nothing breaks.
    boost::intrusive_ptr<gui::CGUISkin> bare(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, nullptr));
    for (const SkinPaneCase& pane : kSkinPaneCases) {
        pane.draw(*bare, nullptr);
    }
}

TEST(GUISkinDrawingTest, IconsComeFromTheSpriteBankInTheSymbolColour)
{
    boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, nullptr));
    const recti clip(0, 0, 10, 10);
    skin->drawIcon(nullptr, 2, vector2di(5, 6), 0, 0, false, &clip);  // no bank: nothing

    boost::intrusive_ptr<SkinSpriteRecorder> bank(new SkinSpriteRecorder());
    skin->setSpriteBank(bank.get());
    boost::intrusive_ptr<gui::IGUIElement> element(
        new gui::IGUIElement(gui::EGUIET_BUTTON, nullptr, nullptr, -1, recti(0, 0, 10, 10)));
    skin->drawIcon(element.get(), 2, vector2di(5, 6), 100, 350, true, &clip);
    element->setEnabled(false);
    skin->setIcon(2, 7);
    skin->drawIcon(element.get(), 2, vector2di(5, 6), 0, 0, false, nullptr);
    const std::vector<std::string> expected = {
        "227 at 5,6 clipped colour " + std::to_string(skin->getColor(18).color) + " 100-350 loop centred",
        "7 at 5,6 colour " + std::to_string(skin->getColor(9).color) + " 0-0 centred",
    };
    EXPECT_EQ(bank->draws, expected);
    // The built-in bank's icon sprites: "windowMaximize", "windowResize",
    // "menuMore" sharing "cursorRight"'s, "checkBoxChecked", "directory".
    EXPECT_EQ(skin->getIcon(0), 225u);
    EXPECT_EQ(skin->getIcon(4), 242u);
    EXPECT_EQ(skin->getIcon(5), 229u);
    EXPECT_EQ(skin->getIcon(9), 232u);
    EXPECT_EQ(skin->getIcon(10), 233u);
    EXPECT_EQ(skin->getIcon(22), 246u);
    EXPECT_EQ(skin->getIcon(23), 0u);
    EXPECT_EQ(skin->getIcon(-1), 0u);
}

TEST(GUISkinDrawingTest, DefaultTextsByNumber)
{
    boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_BURNING_SKIN, nullptr));
    const struct {
        int which;
        const wchar_t* text;
    } texts[] = {{0, L"OK"},       {1, L"Cancel"},   {2, L"Yes"},     {3, L"No"}, {4, L"Close"},
                 {5, L"Maximize"}, {6, L"Minimize"}, {7, L"Restore"}, {8, L""},   {-1, L""}};
    for (const auto& t : texts) {
        EXPECT_EQ(std::wstring(skin->getDefaultText(t.which)), t.text) << t.which;
    }
    skin->setDefaultText(4, L"Shut");
    skin->setDefaultText(9, L"ignored");
    skin->setDefaultText(5, nullptr);
    EXPECT_EQ(std::wstring(skin->getDefaultText(4)), L"Shut");
    EXPECT_EQ(std::wstring(skin->getDefaultText(5)), L"");
}

}  // namespace
