/*
 * Tests the GUI button on its own, under a recording parent. One parameterised test plays scripts
 * of mouse and key events and compares what the button consumed, its pressed state and its focus
 * after each step, then the clicks the parent heard. The remaining tests cover creation through
 * the environment, drawing of panes and sprites, images, attributes and the disabled state. The
 * environment, the parent and the driver come from the shared element fixture, whose parent and
 * driver keep lists of what reached them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/STextureDesc.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// One scripted event and what the button does with it.
struct ButtonStep {
    enum What { Press, Release, KeyDown, KeyUp } what;
    int button;  // the mouse button, or the key code
    // Only the mouse steps read the position; key steps carry 0, 0.
    int x, y;
    bool consumed;
    bool pressedAfter;
    bool focusedAfter;
};

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits only.
struct ButtonScript {
    const char* name;
    bool pushButton;
    bool withParent;
    std::vector<ButtonStep> steps;
    // Without a parent nobody is there to hear a click, so such a script expects 0 even though the
    // button toggles.
    int clicks;  // GUI_BUTTON_CLICKED heard by the parent
};

constexpr int kLeft = zkf::MOUSE_BUTTON_LEFT;
constexpr int kRight = zkf::MOUSE_BUTTON_RIGHT;
// The button covers (10, 10)-(60, 40).
constexpr int kIn = 20;
// Used for both x and y: 100 lies beyond the right edge 60 and the lower edge 40, just as 20 lies
// inside both ranges.
constexpr int kOut = 100;

// The last three values of a step are consumed, pressed and focused. A normal button is pressed
// while held; a push button changes only on release, so two clicks read false, true, true, false.
// A release outside is still consumed but sends no click. Key events are handed straight to the
// button, which therefore acts on them without having the focus. After Escape the release of Enter
// finds nothing to finish and is not consumed.
const ButtonScript kButtonScripts[] = {
    {"AReleaseOutsideSendsNoClick",
     false,
     true,
     {{ButtonStep::Press, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Release, kLeft, kOut, kOut, true, false, true}},
     0},
    {"APressAndReleaseInsideClicksOnce",
     false,
     true,
     {{ButtonStep::Press, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Release, kLeft, kIn, kIn, true, false, true}},
     1},
    {"APushButtonClickedTwiceClicksTwice",
     true,
     true,
     {{ButtonStep::Press, kLeft, kIn, kIn, true, false, true},
      {ButtonStep::Release, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Press, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Release, kLeft, kIn, kIn, true, false, true}},
     2},
    {"APressOutsideWhileFocusedOnlyDropsTheFocus",
     false,
     true,
     {{ButtonStep::Press, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Press, kLeft, kOut, kOut, false, false, false}},
     0},
    {"EnterPressedAndReleasedClicksOnce",
     false,
     true,
     {{ButtonStep::KeyDown, gui::kKeyEnter, 0, 0, true, true, false},
      {ButtonStep::KeyUp, gui::kKeyEnter, 0, 0, true, false, false}},
     1},
    {"EscapeBetweenCancelsTheClick",
     false,
     true,
     {{ButtonStep::KeyDown, gui::kKeyEnter, 0, 0, true, true, false},
      {ButtonStep::KeyDown, gui::kKeyEscape, 0, 0, true, false, false},
      {ButtonStep::KeyUp, gui::kKeyEnter, 0, 0, false, false, false}},
     0},
    {"SpaceWorksAsEnter",
     false,
     true,
     {{ButtonStep::KeyDown, gui::kKeySpace, 0, 0, true, true, false},
      {ButtonStep::KeyUp, gui::kKeySpace, 0, 0, true, false, false}},
     1},
    {"APushButtonWithoutParentTogglesSilently",
     true,
     false,
     {{ButtonStep::Press, kLeft, kIn, kIn, true, false, true},
      {ButtonStep::Release, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Press, kLeft, kIn, kIn, true, true, true},
      {ButtonStep::Release, kLeft, kIn, kIn, true, false, true}},
     0},
    {"TheRightButtonGoesToTheParent",
     false,
     true,
     {{ButtonStep::Press, kRight, kIn, kIn, false, false, false},
      {ButtonStep::Release, kRight, kIn, kIn, false, false, false}},
     0},
};

// The element fixture is already a test class, so the parameter comes in through
// WithParamInterface and not through TestWithParam, which would bring a second test base.
class GUIButtonScript : public guitest::ElementTest, public ::testing::WithParamInterface<ButtonScript> {};

// State carries over from step to step, so the checks stand inside the loop: a wrong state is
// reported at the step that caused it, not at the end of the script.
TEST_P(GUIButtonScript, Runs)
{
    const ButtonScript& script = GetParam();
    boost::intrusive_ptr<gui::CGUIButton> button(
        new gui::CGUIButton(environment.get(), script.withParent ? parent.get() : nullptr, -1, recti(10, 10, 60, 40)));
    button->setIsPushButton(script.pushButton);
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const ButtonStep& step = script.steps[i];
        // Adds the step's index to a failure, since the steps have no names.
        SCOPED_TRACE(i);
        bool consumed = false;
        switch (step.what) {
        case ButtonStep::Press:
            consumed = mouse(button.get(), zkf::IET_MOUSE_BTN_DOWN, step.button, step.x, step.y);
            break;
        case ButtonStep::Release:
            consumed = mouse(button.get(), zkf::IET_MOUSE_BTN_UP, step.button, step.x, step.y);
            break;
        case ButtonStep::KeyDown:
            consumed = key(button.get(), zkf::IET_KEY_PRESSED, step.button);
            break;
        case ButtonStep::KeyUp:
            consumed = key(button.get(), zkf::IET_KEY_RELEASED, step.button);
            break;
        }
        EXPECT_EQ(consumed, step.consumed);
        EXPECT_EQ(button->isPressed(), step.pressedAfter);
        EXPECT_EQ(environment->hasFocus(button.get()), step.focusedAfter);
    }
    // As many equal records as clicks are expected. Each holds the sender too, so a click sent in
    // another element's name would not pass, and an expected count of 0 makes an empty list that
    // any stray click breaks.
    const std::vector<guitest::SHeard> clicks(static_cast<size_t>(script.clicks),
                                              guitest::SHeard{gui::GUI_BUTTON_CLICKED, button.get()});
    std::vector<guitest::SHeard> heard;
    // The parent may hear other kinds of events during a script; these are left out before the
    // comparison.
    for (const guitest::SHeard& h : parent->heard) {
        if (h.kind == gui::GUI_BUTTON_CLICKED) {
            heard.push_back(h);
        }
    }
    EXPECT_EQ(heard, clicks);
}

// Names each instance after its script instead of its index, so a failure shows which script it
// was.
INSTANTIATE_TEST_SUITE_P(Scripts, GUIButtonScript, ::testing::ValuesIn(kButtonScripts),
                         [](const ::testing::TestParamInfo<ButtonScript>& info) { return info.param.name; });

class GUIButtonTest : public guitest::ElementTest {
protected:
    // Only the size is set; the rest of the description keeps its defaults, as the tests need a
    // texture's identity and its extent but not its pixels.
    boost::intrusive_ptr<video::ITexture> makeTexture(const char* name, s32 width, s32 height)
    {
        video::STextureDesc desc;
        desc.width = width;
        desc.height = height;
        return driver->createTexture(name, desc);
    }
};

// The first button is given every argument and the second only a place and a parent, so the second
// shows the defaults.
TEST_F(GUIButtonTest, TheEnvironmentMakesATabStopWithItsTexts)
{
    const auto first = environment->addButton(recti(1, 2, 30, 20), parent.get(), 7, L"OK", L"tip");
    const auto second = environment->addButton(recti(1, 22, 30, 40), parent.get());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->getType(), gui::EGUIET_BUTTON);
    EXPECT_STREQ(first->getTypeName(), "button");
    EXPECT_EQ(first->getParent(), parent.get());
    EXPECT_EQ(first->getID(), 7);
    EXPECT_EQ(std::wstring(first->getText()), L"OK");
    EXPECT_EQ(first->getToolTipText(), L"tip");
    EXPECT_EQ(std::wstring(second->getText()), L"");
    EXPECT_TRUE(first->isTabStop());
    // Tab order is handed out in the order of creation, one number after the other.
    EXPECT_EQ(second->getTabOrder(), first->getTabOrder() + 1);
    // Under the root without a parent.
    EXPECT_EQ(environment->addButton(recti(0, 0, 5, 5))->getParent(), environment.get());

    // addButton returns the general element type, and the questions below exist only on the button
    // class. The type was compared above.
    auto* button = static_cast<gui::CGUIButton*>(first.get());
    EXPECT_FALSE(button->isPressed());
    EXPECT_FALSE(button->isPushButton());
    EXPECT_FALSE(button->isAlphaChannelUsed());
    EXPECT_TRUE(button->isDrawingBorder());
    EXPECT_EQ(button->getClickTime(), 0u);
    // An index of -1 stands for no sprite, and a new button has none in any state.
    for (int state = 0; state < gui::EGBS_COUNT; ++state) {
        EXPECT_EQ(button->getSprite(state).index, -1);
    }
}

TEST_F(GUIButtonTest, SpritesNeedABankAndFollowThePressedState)
{
    // The button is 51 by 31, so integer halves put its centre at 10 + 25 = 35 and 10 + 15 = 25,
    // where the sprites are expected.
    boost::intrusive_ptr<gui::CGUIButton> button(
        new gui::CGUIButton(environment.get(), parent.get(), -1, recti(10, 10, 61, 41)));
    // Without a bank the call has no effect, so the index stays -1 and the same call has to be
    // made again once the bank is set.
    button->setSprite(gui::EGBS_BUTTON_UP, 4, video::SColor(0xFF0000FFu), true);
    EXPECT_EQ(button->getSprite(gui::EGBS_BUTTON_UP).index, -1);

    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    button->setSpriteBank(bank.get());
    button->setSprite(gui::EGBS_BUTTON_UP, 4, video::SColor(0xFF0000FFu), true);
    button->setSprite(gui::EGBS_BUTTON_DOWN, 5, video::SColor(0xFF00FF00u));
    button->setSprite(gui::EGBS_BUTTON_FOCUSED, 6, video::SColor(0xFFFF0000u));
    EXPECT_EQ(button->getSprite(gui::EGBS_BUTTON_FOCUSED).index, 6);

    button->draw();
    // Moving the clock here and again after the press keeps three moments apart: the first draw,
    // the click and the second draw. A sprite timed from the wrong one would show up in the
    // recorded text.
    advance(40);
    button->setPressed(true);
    const u32 clickTime = os::Timer::getTime();
    EXPECT_EQ(button->getClickTime(), clickTime);
    advance(25);
    button->setPressed(true);  // no change, no new click time
    EXPECT_EQ(button->getClickTime(), clickTime);
    button->draw();
    // Centred on (35, 25); only the up and down entries are drawn.
    const std::vector<std::string> expected = {
        "4 at 35,25 colour " + std::to_string(0xFF0000FFu) + " from 0 to 10000 loop centred",
        "5 at 35,25 colour " + std::to_string(0xFF00FF00u) + " from " + std::to_string(clickTime) + " to " +
            std::to_string(clickTime + 25) + " centred",
    };
    EXPECT_EQ(bank->draws, expected);
    // The raised and the pressed pane of the environment's metallic skin:
    // three edge fills and a face shading from "3DFace" towards
    // "3DDarkShadow".
    gui::IGUISkin* skin = environment->getSkin();
    // These colours are asked of the skin, so the expected panes follow it; the shaded end of the
    // face is the one colour given as a number.
    const u32 darkShadow = skin->getColor(gui::IGUISkin::kDarkShadowColor).color;
    const u32 shadow = skin->getColor(gui::IGUISkin::kShadowColor).color;
    const u32 face = skin->getColor(gui::IGUISkin::kFaceColor).color;
    const u32 highlight = skin->getColor(gui::IGUISkin::kHighlightColor).color;
    const u32 shaded = 0x65727272;
    // The first four fills are the raised pane, the next four the pressed one. Pressing swaps the
    // colours of the two outer fills and moves the face by one pixel to the right and down, from
    // (11, 11)-(59, 39) to (12, 12)-(60, 40).
    const std::vector<guitest::SFill> panes = {
        {recti(10, 10, 61, 41), darkShadow}, {recti(10, 10, 60, 40), highlight},
        {recti(11, 11, 60, 40), shadow},     guitest::gradientFill(recti(11, 11, 59, 39), face, face, shaded, shaded),
        {recti(10, 10, 61, 41), highlight},  {recti(10, 10, 60, 40), darkShadow},
        {recti(11, 11, 60, 40), shadow},     guitest::gradientFill(recti(12, 12, 60, 40), face, face, shaded, shaded)};
    EXPECT_EQ(driver->fills, panes);
    driver->fills.clear();
    // Without the border the pane is not painted at all, the face included. The list is emptied
    // first because it still holds the fills of the two draws above.
    button->setDrawBorder(false);
    button->draw();
    EXPECT_TRUE(driver->fills.empty());
}

// setImage fills the pressed image only while there is none. The first call therefore sets both,
// with the texture's full 16 by 8 as the rectangle, and the second changes the normal image alone.
TEST_F(GUIButtonTest, AnImageWithoutPressedImageBecomesBoth)
{
    boost::intrusive_ptr<gui::CGUIButton> button(
        new gui::CGUIButton(environment.get(), parent.get(), -1, recti(10, 10, 60, 40)));
    const auto image = makeTexture("image", 16, 8);
    const auto other = makeTexture("other", 4, 4);
    button->setImage(image.get());
    EXPECT_EQ(button->getImage(), image.get());
    EXPECT_EQ(button->getPressedImage(), image.get());
    EXPECT_EQ(button->getImageRect(), recti(0, 0, 16, 8));
    EXPECT_EQ(button->getPressedImageRect(), recti(0, 0, 16, 8));
    // A pressed image of its own stays.
    button->setImage(other.get(), recti(1, 1, 3, 3));
    EXPECT_EQ(button->getPressedImage(), image.get());
    EXPECT_EQ(button->getImageRect(), recti(1, 1, 3, 3));
    // A null texture keeps the rectangle.
    button->setImage(nullptr);
    // Clearing one image does not touch the other, so both are cleared, and each keeps the
    // rectangle it had last.
    button->setPressedImage(nullptr);
    EXPECT_EQ(button->getImage(), nullptr);
    EXPECT_EQ(button->getImageRect(), recti(1, 1, 3, 3));
    EXPECT_EQ(button->getPressedImageRect(), recti(0, 0, 16, 8));
}

// Every setting is moved away from its default before writing, so a value that was not written or
// not read back shows as a difference in the copy.
TEST_F(GUIButtonTest, TheEightAttributesRoundTrip)
{
    const auto image = makeTexture("image", 16, 8);
    const auto pressed = makeTexture("pressed", 12, 12);
    boost::intrusive_ptr<gui::CGUIButton> button(
        new gui::CGUIButton(environment.get(), parent.get(), 3, recti(10, 10, 60, 40)));
    button->setIsPushButton(true);
    button->setPressed(true);
    button->setImage(image.get(), recti(2, 1, 14, 7));
    button->setPressedImage(pressed.get(), recti(0, 0, 6, 6));
    button->setDrawBorder(false);
    button->setUseAlphaChannel(true);

    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(driver.get()));
    button->serializeAttributes(attributes.get());
    const char* const names[] = {"PushButton",   "Pressed",          "Image",  "ImageRect",
                                 "PressedImage", "PressedImageRect", "Border", "UseAlphaChannel"};
    // The button's own attributes follow 17 others, so they take the indexes 17 to 24, in the
    // order of this list.
    ASSERT_EQ(attributes->getAttributeCount(), 17 + 8);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_STREQ(attributes->getAttributeName(static_cast<s32>(17 + i)), names[i]);
    }

    // The copy starts with the id -1 and an empty rectangle, so the id 3 and the position checked
    // below can only have come from the attributes.
    boost::intrusive_ptr<gui::CGUIButton> copy(new gui::CGUIButton(environment.get(), parent.get(), -1, recti()));
    copy->deserializeAttributes(attributes.get());
    EXPECT_TRUE(copy->isPushButton());
    EXPECT_TRUE(copy->isPressed());
    EXPECT_EQ(copy->getClickTime(), 0u);  // read, not clicked
    EXPECT_EQ(copy->getImage(), image.get());
    EXPECT_EQ(copy->getImageRect(), recti(2, 1, 14, 7));
    EXPECT_EQ(copy->getPressedImage(), pressed.get());
    EXPECT_EQ(copy->getPressedImageRect(), recti(0, 0, 6, 6));
    EXPECT_FALSE(copy->isDrawingBorder());
    EXPECT_TRUE(copy->isAlphaChannelUsed());
    EXPECT_EQ(copy->getID(), 3);
    EXPECT_EQ(copy->getRelativePosition(), recti(10, 10, 60, 40));

    // Without "PushButton" the button reads unpressed whatever "Pressed" says;
    // an empty rectangle takes the texture's whole area.
    attributes->setBool("PushButton", false);
    // The same copy is read into again. It is a pressed push button by now, so the checks below
    // show that reading resets the state and does not merely leave it alone.
    attributes->setRect("ImageRect", recti());
    copy->deserializeAttributes(attributes.get());
    EXPECT_FALSE(copy->isPushButton());
    EXPECT_FALSE(copy->isPressed());
    EXPECT_EQ(copy->getImageRect(), recti(0, 0, 16, 8));

    // A normal button does not write "Pressed".
    boost::intrusive_ptr<io::CAttributes> plain(new io::CAttributes(driver.get()));
    copy->serializeAttributes(plain.get());
    EXPECT_FALSE(plain->existsAttribute("Pressed"));
    // One attribute fewer than before: 17 + 7, as "Pressed" is left out.
    EXPECT_EQ(plain->getAttributeCount(), 17 + 7);
}

// Neither event is consumed or changes the button. The mouse press lies inside it, so only the
// disabled state can be the reason.
TEST_F(GUIButtonTest, ADisabledButtonPassesEverythingOn)
{
    boost::intrusive_ptr<gui::CGUIButton> button(
        new gui::CGUIButton(environment.get(), parent.get(), -1, recti(10, 10, 60, 40)));
    button->setEnabled(false);
    EXPECT_FALSE(mouse(button.get(), zkf::IET_MOUSE_BTN_DOWN, kLeft, kIn, kIn));
    EXPECT_FALSE(key(button.get(), zkf::IET_KEY_PRESSED, gui::kKeyEnter));
    EXPECT_FALSE(button->isPressed());
    // Passing on means the parent saw both events, the mouse press and the key.
    EXPECT_EQ(parent->inputEvents, 2);
}

}  // namespace
