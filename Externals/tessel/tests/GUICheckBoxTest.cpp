/*
 * Drives a check box with made-up mouse and key events and checks its state, the notices its
 * recording parent hears and the fills and sprites it draws. A toggle takes two steps: a press
 * arms the box, which isPressed() reports, and a matching release flips it and sends one change
 * notice. The fixture makes a fresh box for each test, but the table of scripts shares one box, so
 * its loop resets the box and the recorded events before each run. The later tests cover focus and
 * timing, a box without a parent, drawing with and without a skin, and a round trip through
 * attributes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUICheckBox.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/CAttributes.h"
#include "tessel/os/Timer.h"

namespace {

using namespace tessel;
using guitest::recti;

// A box at (10, 10)-(110, 30) under the recording parent.
class GUICheckBoxTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        // The base has to run first, since the next statement already uses environment and parent.
        ElementTest::SetUp();
        // The ID 5 and the text "Sound" are read back by the attributes test, so a change here has
        // to be made there too.
        box = environment->addCheckBox(false, recti(10, 10, 110, 30), parent.get(), 5, L"Sound");
    }

public:
    // The scripts below drive the box through these.
    bool press(int x, int y) { return mouse(box.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, x, y); }
    bool release(int x, int y) { return mouse(box.get(), zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y); }
    bool keyDown(int code) { return key(box.get(), zkf::IET_KEY_PRESSED, code); }
    bool keyUp(int code) { return key(box.get(), zkf::IET_KEY_RELEASED, code); }
    // Gives access to isPressed() and getCheckTime() of the concrete class. The cast is unchecked
    // and relies on the box being a CGUICheckBox.
    static gui::CGUICheckBox& boxOf(const boost::intrusive_ptr<gui::IGUICheckBox>& b)
    {
        return static_cast<gui::CGUICheckBox&>(*b);
    }

    // Public because the scripts reach it through a GUICheckBoxTest reference: a test body belongs
    // to a class derived from the fixture and may not use protected members through a reference to
    // the base.
    boost::intrusive_ptr<gui::IGUICheckBox> box;
};

struct SScript {
    const char* what;
    // Gets the fixture as an argument because the lambdas capture nothing.
    std::function<void(GUICheckBoxTest&)> run;
    bool checked;
    // Counts changes in both directions, so a script can end unchecked and still expect two.
    size_t notices;
};

TEST_F(GUICheckBoxTest, OnlyAReleaseThatEndsAPressToggles)
{
    const SScript scripts[] = {
        {"press and release inside",
         [](GUICheckBoxTest& t) {
             EXPECT_TRUE(t.press(15, 15));
             EXPECT_TRUE(t.release(20, 20));
         },
         true, 1},
        {"release outside",
         [](GUICheckBoxTest& t) {
             // The release at (200, 200) is far outside (10, 10)-(110, 30). It is still consumed,
             // but the press ends without a toggle.
             t.press(15, 15);
             EXPECT_TRUE(t.release(200, 200));
         },
         false, 0},
        {"release without a press", [](GUICheckBoxTest& t) { EXPECT_TRUE(t.release(20, 20)); }, false, 0},
        {"Space, Escape, Space released",
         [](GUICheckBoxTest& t) {
             EXPECT_TRUE(t.keyDown(gui::kKeySpace));
             // Escape cancels the press that Space began, so the release of Space finds nothing to
             // end and is not consumed.
             EXPECT_TRUE(t.keyDown(gui::kKeyEscape));
             EXPECT_FALSE(t.keyUp(gui::kKeySpace));
         },
         false, 0},
        {"Return held and released",
         [](GUICheckBoxTest& t) {
             // Three presses in a row act like key repeat. They lead to a single toggle at the
             // first release, and the second release is no longer consumed.
             t.keyDown(gui::kKeyEnter);
             t.keyDown(gui::kKeyEnter);
             t.keyDown(gui::kKeyEnter);
             EXPECT_TRUE(t.keyUp(gui::kKeyEnter));
             EXPECT_FALSE(t.keyUp(gui::kKeyEnter));
         },
         true, 1},
        {"Space twice",
         [](GUICheckBoxTest& t) {
             // Two full pairs take the box from unchecked to checked and back, with one notice
             // each.
             for (int i = 0; i < 2; ++i) {
                 t.keyDown(gui::kKeySpace);
                 t.keyUp(gui::kKeySpace);
             }
         },
         false, 2},
        {"the right button",
         [](GUICheckBoxTest& t) {
             mouse(t.box.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_RIGHT, 15, 15);
             mouse(t.box.get(), zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_RIGHT, 15, 15);
         },
         false, 0},
        {"setChecked", [](GUICheckBoxTest& t) { t.box->setChecked(true); }, true, 0},
        {"disabled",
         [](GUICheckBoxTest& t) {
             t.box->setEnabled(false);
             EXPECT_FALSE(t.press(15, 15));
             EXPECT_FALSE(t.release(15, 15));
             t.keyDown(gui::kKeySpace);
             t.keyUp(gui::kKeySpace);
         },
         false, 0},
    };
    for (const SScript& s : scripts) {
        SCOPED_TRACE(s.what);
        // Reset before heard is cleared, so that nothing sent by the reset could count for the
        // script. Enabling matters after a script that disabled the box.
        box->setChecked(false);
        box->setEnabled(true);
        parent->heard.clear();
        s.run(*this);
        EXPECT_EQ(box->isChecked(), s.checked);
        // Builds a list of s.notices equal entries: 2 expects two change notices, 0 an empty list.
        EXPECT_EQ(parent->notices(), std::vector<int>(s.notices, gui::EGEK_CHECK_BOX_CHANGED));
        for (const guitest::SHeard& h : parent->heard) {
            if (h.kind == gui::EGEK_CHECK_BOX_CHANGED) {
                EXPECT_EQ(h.caller, box.get());
            }
        }
        // A box left armed would let the next script's release toggle it.
        EXPECT_FALSE(boxOf(box).isPressed());
    }
}

TEST_F(GUICheckBoxTest, APressTakesTheFocusAndTheTimeAndFocusLossEndsIt)
{
    EXPECT_TRUE(box->isTabStop());
    // Moves the clock on, so that the time stored by the press can be told from the time at which
    // the box was made.
    advance(250);
    press(15, 15);
    EXPECT_TRUE(environment->hasFocus(box.get()));
    EXPECT_EQ(boxOf(box).getCheckTime(), os::Timer::getTime());
    EXPECT_TRUE(boxOf(box).isPressed());
    // Losing the focus disarms the box, so the release that follows leaves it unchecked although
    // it lies inside.
    environment->removeFocus(box);
    EXPECT_FALSE(boxOf(box).isPressed());
    release(15, 15);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(GUICheckBoxTest, WithoutAParentInputNeverToggles)
{
    boost::intrusive_ptr<gui::CGUICheckBox> orphan(
        new gui::CGUICheckBox(false, environment.get(), nullptr, -1, recti(0, 0, 50, 20)));
    // (5, 5) lies inside the orphan, so these are the same pairs that toggle a box with a parent.
    mouse(orphan.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 5, 5);
    mouse(orphan.get(), zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 5, 5);
    key(orphan.get(), zkf::IET_KEY_PRESSED, gui::kKeySpace);
    key(orphan.get(), zkf::IET_KEY_RELEASED, gui::kKeySpace);
    EXPECT_FALSE(orphan->isChecked());
}

TEST_F(GUICheckBoxTest, TheBoxIsASunkenSquareWithTheCheckMarkAtItsCentre)
{
    gui::IGUISkin* skin = environment->getSkin();
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    skin->setSpriteBank(bank.get());
    // "CheckBoxWidth" 18 in a box 20 high: the square at (10, 11)-(28, 29).
    const u32 caption = skin->getColor(gui::IGUISkin::kWindowCaptionColor).color;
    const u32 face = skin->getColor(gui::IGUISkin::kFaceColor).color;
    box->draw();
    // The outer square comes first and the interior last, two pixels in on each side, which leaves
    // 14 x 14 of the 18 x 18.
    ASSERT_EQ(driver->fills.size(), 5u);
    EXPECT_EQ(driver->fills[0].rectangle, recti(10, 11, 28, 29));
    EXPECT_EQ(driver->fills[4], (guitest::SFill{recti(12, 13, 26, 27), caption}));
    EXPECT_TRUE(bank->draws.empty());

    box->setChecked(true);
    // Arms the box and stores the check time, which the sprite then uses as its start.
    press(15, 15);
    const u32 pressed = os::Timer::getTime();
    advance(40);
    driver->fills.clear();
    box->draw();
    EXPECT_EQ(driver->fills.back().color, face);
    // The centre of (10, 11)-(28, 29) is (19, 20). The sprite runs from the press to the current
    // time, 40 later.
    EXPECT_EQ(bank->draws,
              (std::vector<std::string>{"233 at 19,20 colour " + std::to_string(0xFF000000u) + " from " +
                                        std::to_string(pressed) + " to " + std::to_string(pressed + 40) + " centred"}));

    // Ends the press without a toggle, so that the face colour below comes from the disabled state
    // and not from a held press.
    release(200, 200);
    box->setEnabled(false);
    driver->fills.clear();
    box->draw();
    EXPECT_EQ(driver->fills.back().color, face);

    // Without a skin nothing but the children.
    driver->fills.clear();
    environment->setSkin(nullptr);
    box->draw();
    EXPECT_TRUE(driver->fills.empty());
}

TEST_F(GUICheckBoxTest, AttributesCarryTheState)
{
    box->setChecked(true);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    box->serializeAttributes(attributes.get());
    EXPECT_TRUE(attributes->getBool("Checked"));
    // Starts unchecked, with neither text nor ID given, so the values checked below come from the
    // attributes.
    const auto copy = environment->addCheckBox(false, recti(0, 0, 5, 5), parent.get());
    copy->deserializeAttributes(attributes.get());
    EXPECT_TRUE(copy->isChecked());
    EXPECT_EQ(std::wstring(copy->getText()), L"Sound");
    EXPECT_EQ(copy->getID(), 5);
}

}  // namespace
