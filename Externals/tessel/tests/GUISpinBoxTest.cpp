/*
 * Drives a spin box through its text, its two buttons, its edit field and saved GUI files, and
 * checks the shown text, the value and the notices that reach the parent. The fixture replaces the
 * base environment with one that has a file system over a temporary folder, then hangs the boxes
 * under a parent that records events. Most steps send a button's click straight to the box, while
 * one test goes through mouse dispatch. Several tests rest on the value being read back from the
 * shown text, so formatting can change it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUISpinBox.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace {

using namespace tessel;
using gui::CGUISpinBox;
using guitest::recti;

// The element tests' environment with a file system over a temporary folder.
class GUISpinBoxTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        // The parent belongs to the environment about to be replaced, so it is released first and
        // made again on the new one.
        parent = nullptr;
        environment = new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr);
        parent = new guitest::RecordingParent(environment.get(), environment.get(), recti(0, 0, 400, 300));
    }

    CGUISpinBox& spin(const wchar_t* text, const recti& rectangle = recti(10, 10, 110, 40))
    {
        // Keeping the pointer in boxes keeps the returned reference valid until the fixture ends;
        // growth of the vector moves pointers, not boxes.
        boxes.push_back(environment->addSpinBox(text, rectangle, parent.get(), -1));
        return static_cast<CGUISpinBox&>(*boxes.back());
    }
    static std::wstring text(const gui::IGUIElement& element) { return element.getText(); }
    // The button's click as the button tells its parent.
    static bool click(CGUISpinBox& box, gui::IGUIButton* button)
    {
        // Skips hit testing and the button's own press handling. The result is the box's answer:
        // true when it used the click for a step.
        GUIEvent event;
        event.Caller = button;
        event.EventType = gui::EGEK_BUTTON_CLICKED;
        return box.OnEvent(event);
    }

    // Must stay above fileSystem, whose initialiser uses it; members are initialised in the order
    // they are declared.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
    std::vector<boost::intrusive_ptr<gui::IGUISpinBox>> boxes;
};

TEST_F(GUISpinBoxTest, TheTextIsShownAsGivenUntilAValueIsSet)
{
    CGUISpinBox& box = spin(L"not a number");
    EXPECT_EQ(box.getType(), gui::EGUIET_SPIN_BOX);
    EXPECT_EQ(text(box), L"not a number");
    EXPECT_EQ(box.getValue(), 0.0f);
    // The same words now go through setText, which parses and reformats: no number gives 0, and
    // "2.5 apples" below gives its leading 2.5.
    box.setText(L"not a number");
    EXPECT_EQ(text(box), L"0.000000");
    box.setText(L"2.5 apples");
    EXPECT_EQ(text(box), L"2.500000");
    EXPECT_EQ(box.getStep(), 1.0f);
    // The default minimum is the most negative float; numeric_limits::min() would be the smallest
    // positive one.
    EXPECT_EQ(box.getMin(), std::numeric_limits<f32>::lowest());
    EXPECT_EQ(box.getMax(), std::numeric_limits<f32>::max());
}

TEST_F(GUISpinBoxTest, DecimalPlacesChooseTheFormat)
{
    CGUISpinBox& box = spin(L"0");
    box.setValue(1.5f);
    const struct {
        // The rows build on each other. With 0 places 1.5 is shown as "2", and as the text is the
        // value, the half is gone: the next row shows 2.000000, not 1.500000. Negative places mean
        // six decimals and are stored as -1, even for -7.
        s32 places;
        const wchar_t* shown;
    } cases[] = {{2, L"1.50"}, {0, L"2"}, {-1, L"2.000000"}, {3, L"2.000"}, {-7, L"2.000000"}};
    for (const auto& c : cases) {
        box.setDecimalPlaces(c.places);
        EXPECT_EQ(text(box), c.shown) << c.places;
    }
    EXPECT_EQ(box.getDecimalPlaces(), -1);
    // More digits than the text holds fall back to six decimals.
    box.setValue(1.25f);
    box.setDecimalPlaces(200);
    EXPECT_EQ(text(box), L"1.250000");
    EXPECT_EQ(box.getValue(), 1.25f);
    box.setDecimalPlaces(90);
    // The "1", the point and 90 decimals make 92 characters, which still fit.
    EXPECT_EQ(std::wstring(text(box)).size(), 92u);
    EXPECT_EQ(box.getValue(), 1.25f);
}

TEST_F(GUISpinBoxTest, StepsAndReturnClampToTheRangeAndTellTheParent)
{
    CGUISpinBox& box = spin(L"9");
    box.setRange(0.0f, 10.0f);
    box.setStep(3.0f);
    // 9 lies within the new range, so the text is left as typed and not reformatted.
    EXPECT_EQ(text(box), L"9");
    // 9 + 3 = 12 is cut to the maximum, 10. The step down then starts from 10, not 12, and gives
    // 7.
    EXPECT_TRUE(click(box, box.getIncreaseButton()));
    EXPECT_EQ(text(box), L"10.000000");
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::EGEK_SPIN_BOX_CHANGED});
    EXPECT_EQ(parent->heard.back().caller, &box);
    EXPECT_TRUE(click(box, box.getDecreaseButton()));
    EXPECT_EQ(text(box), L"7.000000");

    // Typing a number above the maximum and Return.
    gui::IGUIEditBox& edit = *box.getValueEdit();
    edit.setText(L"");
    for (const wchar_t c : std::wstring(L"25")) {
        zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
        key.mKeyCode = 20;
        key.mCharacter = static_cast<uint16_t>(c);
        EXPECT_TRUE(edit.OnEvent(key));
    }
    // Typing alone does not clamp; 25 stays until Return commits it.
    EXPECT_EQ(text(box), L"25");
    zkf::KeyEvent enter(zkf::IET_KEY_PRESSED);
    enter.mKeyCode = gui::kKeyEnter;
    EXPECT_TRUE(edit.OnEvent(enter));
    EXPECT_EQ(text(box), L"10.000000");
    // Two clicks and one Return; typing and setText on the edit field sent none.
    EXPECT_EQ(parent->notices().size(), 3u);

    // A minimum above the value raises it at once.
    box.setRange(12.0f, 20.0f);
    EXPECT_EQ(text(box), L"12.000000");

    // Other GUI events go on to the parent; a disabled box changes nothing.
    GUIEvent other;
    other.Caller = box.getValueEdit().get();
    other.EventType = gui::EGEK_CHECK_BOX_CHANGED;
    EXPECT_FALSE(box.OnEvent(other));
    box.setEnabled(false);
    // A disabled box does not use the click but lets it travel on, which is why the parent's last
    // notice is the raw button click.
    EXPECT_FALSE(click(box, box.getIncreaseButton()));
    EXPECT_EQ(text(box), L"12.000000");
    EXPECT_EQ(parent->notices().back(), gui::EGEK_BUTTON_CLICKED);
}

TEST_F(GUISpinBoxTest, AClickOnTheButtonThroughTheEnvironmentSteps)
{
    CGUISpinBox& box = spin(L"1", recti(10, 10, 110, 40));
    box.setStep(0.5f);
    // The "+" button's upper half of the right edge.
    const auto bounds = box.getIncreaseButton()->getAbsolutePosition();
    const int x = bounds.getCenter().X;
    const int y = bounds.getCenter().Y;
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, x, y);
    // A click needs press and release on the same button. The parent hears only the box's change
    // notice, so the box kept the button's own click to itself.
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y);
    EXPECT_EQ(text(box), L"1.500000");
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::EGEK_SPIN_BOX_CHANGED});
}

TEST_F(GUISpinBoxTest, ButtonsAreTheSkinsScrollBarWidthOr16WithoutASkin)
{
    for (const bool skinned : {true, false}) {
        SCOPED_TRACE(skinned);
        if (!skinned) {
            // The skin stays removed for the rest of the test, so the skinned pass has to come
            // first.
            environment->setSkin(nullptr);
        }
        CGUISpinBox& box = spin(L"0", recti(10, 10, 110, 40));
        // With 16 in a box of 100 by 30, the buttons start at 84 and the edit field ends at 83,
        // one pixel short of them. Row 15 is left free between the buttons.
        const s32 width = skinned ? environment->getSkin()->getSize(gui::IGUISkin::kScrollBarWidth) : 16;
        EXPECT_EQ(box.getIncreaseButton()->getRelativePosition(), recti(100 - width, 0, 100, 15));
        EXPECT_EQ(box.getDecreaseButton()->getRelativePosition(), recti(100 - width, 16, 100, 30));
        EXPECT_EQ(box.getValueEdit()->getRelativePosition(), recti(0, 0, 100 - width - 1, 30));
        for (gui::IGUIElement* part : {static_cast<gui::IGUIElement*>(box.getIncreaseButton()),
                                       static_cast<gui::IGUIElement*>(box.getDecreaseButton()),
                                       static_cast<gui::IGUIElement*>(box.getValueEdit().get())}) {
            EXPECT_TRUE(part->isInternalPart());
            EXPECT_EQ(part->getParent(), &box);
        }
        EXPECT_FALSE(box.getIncreaseButton()->isTabStop());
        const auto* plus = static_cast<gui::CGUIButton*>(box.getIncreaseButton());
        const auto* minus = static_cast<gui::CGUIButton*>(box.getDecreaseButton());
        // With a sprite bank the buttons carry icons 12 and 13, without one the signs as text. The
        // check after this pins the text form when there is no skin.
        if (plus->getSpriteBank() == nullptr) {
            EXPECT_EQ(text(*plus), L"+");
            EXPECT_EQ(text(*minus), L"-");
        } else {
            EXPECT_EQ(plus->getSprite(gui::EGBS_BUTTON_UP).index,
                      static_cast<s32>(environment->getSkin()->getIcon(12)));
            EXPECT_EQ(minus->getSprite(gui::EGBS_BUTTON_DOWN).index,
                      static_cast<s32>(environment->getSkin()->getIcon(13)));
        }
        if (!skinned) {
            EXPECT_EQ(text(*plus), L"+");
        }
    }
}

TEST_F(GUISpinBoxTest, ALimitThatDoesNotReadBackInsideTheRangeIsWrittenOnce)
{
    const struct {
        f32 min;
        f32 max;
        const wchar_t* start;
        const wchar_t* shown;
    } cases[] = {
        // 0.04 with one decimal reads 0.0, below the minimum.
        {0.04f, 10.0f, L"0", L"0.0"},
        // 9.96 reads 10.0, above the maximum.
        {0.0f, 9.96f, L"50", L"10.0"},
    };
    for (const auto& c : cases) {
        CGUISpinBox& box = spin(c.start);
        // Set before the range, so that the limit written by the clamp is already rounded to one
        // decimal.
        box.setDecimalPlaces(1);
        box.setRange(c.min, c.max);
        EXPECT_EQ(text(box), c.shown);
        // No expectation follows: these calls only have to return. Clamping until the text reads
        // back inside the range would never end here.
        box.setValue(c.max + 5.0f);
        box.clampValue();
    }
}

TEST_F(GUISpinBoxTest, RangeStepAndDecimalsRoundTripThroughAGUIFile)
{
    const auto window = environment->addWindow(recti(0, 0, 300, 200), false, L"w", parent.get(), 1);
    auto& box = static_cast<CGUISpinBox&>(
        *boxes.emplace_back(environment->addSpinBox(L"0", recti(10, 30, 110, 60), window.get(), 3)));
    // All these numbers are exact in binary and fit two decimals, so the comparisons after loading
    // can ask for equality.
    box.setRange(-2.5f, 7.25f);
    box.setStep(0.25f);
    box.setDecimalPlaces(2);
    box.setValue(3.5f);
    environment->addEditBox(L"edit", recti(10, 70, 110, 100), true, window.get(), 4);
    ASSERT_TRUE(environment->saveGUI("spin.xml", window.get()));

    // A second parent keeps the original box out of the search for id 3.
    boost::intrusive_ptr<guitest::RecordingParent> holder(
        new guitest::RecordingParent(environment.get(), environment.get(), recti(0, 0, 400, 300)));
    ASSERT_TRUE(environment->loadGUI("spin.xml", holder.get()));
    auto* copy = dynamic_cast<CGUISpinBox*>(holder->findChildById(3, true).get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMin(), -2.5f);
    EXPECT_EQ(copy->getMax(), 7.25f);
    EXPECT_EQ(copy->getStep(), 0.25f);
    EXPECT_EQ(copy->getDecimalPlaces(), 2);
    EXPECT_EQ(text(*copy), L"3.50");
    // The parts are made by the spin box, not read from the file.
    EXPECT_EQ(copy->getChildren().size(), 3u);
    // An edit box that stands on its own must still be saved, unlike the one inside the spin box.
    const auto edit = holder->findChildById(4, true);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->getType(), gui::EGUIET_EDIT_BOX);
    EXPECT_EQ(text(*edit), L"edit");
}

TEST_F(GUISpinBoxTest, TwoHundredDecimalsFromAGUIFileReadBackAsTheValue)
{
    folder.write("places.xml",
                 "<?xml version=\"1.0\"?>\n<tessel_gui><element type=\"spinBox\"><attributes>"
                 "<string name=\"Caption\" value=\"1.5\" /><rect name=\"Rect\" value=\"10, 10, 110, 40\" />"
                 "<bool name=\"Visible\" value=\"true\" /><bool name=\"Enabled\" value=\"true\" />"
                 "<float name=\"Min\" value=\"-10\" /><float name=\"Max\" value=\"10\" />"
                 "<float name=\"Step\" value=\"0.5\" /><int name=\"DecimalPlaces\" value=\"200\" />"
                 "</attributes></element></tessel_gui>\n");
    ASSERT_TRUE(environment->loadGUI("places.xml", parent.get()));
    ASSERT_EQ(parent->getChildren().size(), 1u);
    auto* box = dynamic_cast<CGUISpinBox*>(parent->getChildren().front().get());
    ASSERT_NE(box, nullptr);
    // The 200 is kept as the setting although the text falls back to six decimals.
    EXPECT_EQ(box->getDecimalPlaces(), 200);
    EXPECT_EQ(text(*box), L"1.500000");
    EXPECT_EQ(box->getValue(), 1.5f);
    EXPECT_EQ(box->getStep(), 0.5f);
}

}  // namespace
