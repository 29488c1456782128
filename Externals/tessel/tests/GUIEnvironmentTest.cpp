/*
 * Drives the GUI environment as a device would: input events go into its event receiver, and the
 * tests watch which element is hovered, focused or handed the event. Probe elements log what
 * reaches them and can be told to consume it, which is how refusals are staged. A font and a skin
 * with fixed measures and colours let text and tooltip rectangles be worked out by hand. Time
 * moves when a test advances the injected clock, and a due tooltip or a new screen size takes
 * effect in the next drawAll().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIStaticText.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUICheckBox.h"
#include "tessel/gui/IGUIColorSelectDialog.h"
#include "tessel/gui/IGUIComboBox.h"
#include "tessel/gui/IGUIContextMenu.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIFileOpenDialog.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUIMeshViewer.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISpinBox.h"
#include "tessel/gui/IGUITab.h"
#include "tessel/gui/IGUITabControl.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/gui/IGUIToolBar.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputEvents.h"

namespace {

using namespace tessel;
using core::recti;
using core::vector2di;
using gui::IGUIElement;

std::atomic<uint64_t> gGUIClockMicroseconds{0};

uint64_t GUIClock()
{
    return gGUIClockMicroseconds.load();
}

// Writes down the events it gets: GUI kinds by name, input events by type,
// button and position. Consumes the GUI kinds and input types it is told to.
class ProbeElement : public IGUIElement {
public:
    ProbeElement(gui::IGUIEnvironment* environment, IGUIElement* parent, const recti& rectangle, s32 id = -1)
        : IGUIElement(gui::EGUIET_BUTTON, environment, parent, id, rectangle)
    {
    }

    // Logs first and decides afterwards, so a consumed event is in the log too. What is not
    // consumed goes to the base class, which hands it up to the parent; that is how one event
    // shows up in the logs of both an inner and an outer probe.
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (GUIEvent::isGUIEvent(event)) {
            const auto& gui = static_cast<const GUIEvent&>(event);
            static const char* const kNames[] = {"focusLost", "focused", "hovered", "left"};
            // Only the first four kinds have a name here; the check keeps others from indexing
            // past the array, and they are logged by number, such as "gui 5" for a button click.
            const bool known = gui.EventType >= 0 && gui.EventType < 4;
            log.push_back(known ? kNames[gui.EventType] : "gui " + std::to_string(gui.EventType));
            // For the two focus kinds, consuming the event is the veto: the environment then
            // leaves the focus where it is.
            if (consumedKinds.count(gui.EventType) != 0) {
                return true;
            }
            return IGUIElement::OnEvent(event);
        }
        // The types from button down to wheel are a closed range, 200 to 203, and just those are
        // cast to a mouse event.
        if (event.mType >= zkf::IET_MOUSE_BTN_DOWN && event.mType <= zkf::IET_MOUSE_WHEEL) {
            const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
            log.push_back("mouse " + std::to_string(mouse.mType) + " b" + std::to_string(mouse.mButton) + " " +
                          std::to_string(mouse.mX) + "," + std::to_string(mouse.mY));
        } else {
            log.push_back("input " + std::to_string(event.mType));
        }
        return consumedTypes.count(event.mType) != 0 || IGUIElement::OnEvent(event);
    }

    std::vector<std::string> log;
    std::set<int> consumedKinds;
    std::set<int> consumedTypes;
};

// Every character 8 x 12; draws are written down.
class FixedFont : public gui::IGUIFont {
public:
    void draw(const wchar_t* text, const recti& position, video::SColor color, bool, bool, const recti*) override
    {
        draws.push_back(std::to_string(std::wcslen(text)) + " chars at " + std::to_string(position.UpperLeftCorner.X) +
                        "," + std::to_string(position.UpperLeftCorner.Y) + " colour " + std::to_string(color.color));
    }
    // The width grows by 8 for each character and the height stays at 12, even with a line feed in
    // the text.
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        return core::dimension2di(8 * static_cast<s32>(std::wcslen(text)), 12);
    }
    std::vector<std::string> draws;
};

// Colour n is n; the text distances are 2 x 1.
class FixedSkin : public gui::IGUISkin {
public:
    explicit FixedSkin(gui::IGUIFont* font) : m_Font(font) {}
    gui::IGUIFont* getFont(int which) const override
    {
        return which == kToolTipFont || which == kDefaultFont ? m_Font : nullptr;
    }
    // The number asked for comes back as the colour, so a test can tell from a colour which skin
    // entry was read.
    video::SColor getColor(int which) const override { return video::SColor(static_cast<u32>(which)); }
    int getSize(int which) const override { return which == kTextDistanceX ? 2 : which == kTextDistanceY ? 1 : 0; }

private:
    gui::IGUIFont* m_Font;
};

// Writes down the kinds of the GUI events that reach the application.
class ApplicationReceiver : public zkf::EventReceiver {
public:
    // Notes the event but does not consume it, so adding this receiver leaves the event's outcome
    // unchanged.
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (GUIEvent::isGUIEvent(event)) {
            kinds.push_back(static_cast<const GUIEvent&>(event).EventType);
        }
        return false;
    }
    std::vector<int> kinds;
};

class GUIEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gGUIClockMicroseconds = 7'000'000'000;
        os::Timer::setTimeSource(GUIClock);
        // One start() may not be enough to undo several stops left by earlier tests, hence the
        // loop.
        while (os::Timer::isStopped()) {
            os::Timer::start();
        }
        os::Timer::setSpeed(1.0f);
        os::Timer::setTime(0);
        // Has to come before the environment, whose root takes its 200 x 100 from the driver's
        // current target.
        driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(200, 100)));
        environment = new gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
    }
    // The time source is global state; without the reset it would stay in force for other tests in
    // the same program.
    void TearDown() override { os::Timer::setTimeSource(nullptr); }

    // The engine timer's virtual time after `ms` more milliseconds.
    static void advance(uint64_t ms)
    {
        // The clock counts microseconds and `ms` is milliseconds; the tick then lets the timer
        // take up the new time.
        gGUIClockMicroseconds += ms * 1000;
        os::Timer::tick();
    }

    boost::intrusive_ptr<ProbeElement> probe(const recti& rectangle, IGUIElement* parent = nullptr)
    {
        return new ProbeElement(environment.get(), parent != nullptr ? parent : environment.get(), rectangle);
    }

    bool mouse(int type, int button, int x, int y)
    {
        zkf::MouseEvent event(type);
        event.mButton = button;
        event.mX = static_cast<int16_t>(x);
        event.mY = static_cast<int16_t>(y);
        // Enters where the device's events would, so hover and focus are worked out before an
        // element is reached. Calling OnEvent() on a probe directly skips that.
        return environment->getEventReceiver().OnEvent(event);
    }

    bool key(int code, int modifiers = 0)
    {
        zkf::KeyEvent event(zkf::IET_KEY_PRESSED);
        event.mKeyCode = code;
        event.mModifiers = modifiers;
        return environment->getEventReceiver().OnEvent(event);
    }

    // Members are destroyed in reverse order, so the environment goes before the driver and the
    // event manager.
    zkf::EventManager events;
    boost::intrusive_ptr<video::CNullDriver> driver{new video::CNullDriver(nullptr)};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment;
};

TEST_F(GUIEnvironmentTest, TheRootCoversTheScreen)
{
    EXPECT_EQ(environment->getRootElement(), environment);
    EXPECT_EQ(environment->getAbsolutePosition(), recti(0, 0, 200, 100));
    EXPECT_EQ(environment->getType(), gui::EGUIET_ROOT);
    EXPECT_TRUE(environment->isTabGroup());
    EXPECT_EQ(environment->getEnvironment(), environment.get());
    EXPECT_EQ(environment->getVideoDriver(), driver.get());
    EXPECT_EQ(environment->getID(), 0);
}

TEST_F(GUIEnvironmentTest, OnlyTheLeftButtonMovesTheFocus)
{
    auto element = probe(recti(10, 10, 50, 50));
    struct {
        int button;
        int x, y;
        bool focused;
    } const clicks[] = {
        {1, 20, 20, false},   // right button on the element
        {0, 20, 20, true},    // left button on it
        {2, 150, 80, true},   // middle button on empty screen
        {0, 150, 80, false},  // left button on empty screen: the root, no focus
    };
    // The focus carries over from click to click, so the order of the rows matters: the third one
    // shows that the middle button leaves alone the focus won by the second.
    for (const auto& click : clicks) {
        mouse(zkf::IET_MOUSE_BTN_DOWN, click.button, click.x, click.y);
        EXPECT_EQ(environment->hasFocus(element.get()), click.focused) << click.button << " " << click.x;
    }
    EXPECT_EQ(environment->getFocus(), nullptr);
    EXPECT_EQ(environment->getHovered(), environment.get());
}

TEST_F(GUIEnvironmentTest, AnEventTheFocusRefusesIsNotGivenToTheHoveredElement)
{
    auto focused = probe(recti(10, 10, 50, 50));
    auto hovered = probe(recti(100, 10, 150, 50));
    ASSERT_TRUE(environment->setFocus(focused));
    focused->log.clear();
    // The focus gets the move although the pointer is over the other element, and its refusal is
    // final; `hovered` learns that the pointer has arrived but is not given the move.
    EXPECT_FALSE(mouse(zkf::IET_MOUSE_MOVED, -1, 120, 20));
    EXPECT_EQ(focused->log, std::vector<std::string>{"mouse 202 b-1 120,20"});
    EXPECT_EQ(hovered->log, std::vector<std::string>{"hovered"});

    // Without a focus the hovered element answers.
    ASSERT_TRUE(environment->removeFocus(focused));
    hovered->consumedTypes.insert(zkf::IET_MOUSE_WHEEL);
    EXPECT_TRUE(mouse(zkf::IET_MOUSE_WHEEL, -1, 120, 20));
    EXPECT_EQ(hovered->log.back(), "mouse 203 b-1 120,20");
}

TEST_F(GUIEnvironmentTest, FocusChangesCanBeRefused)
{
    auto a = probe(recti(10, 10, 50, 50));
    auto b = probe(recti(100, 10, 150, 50));
    EXPECT_TRUE(environment->setFocus(a));
    EXPECT_FALSE(environment->setFocus(a));  // already
    a->consumedKinds.insert(gui::GUI_FOCUS_LOST);
    EXPECT_FALSE(environment->setFocus(b));
    EXPECT_FALSE(environment->removeFocus(a));
    EXPECT_EQ(environment->getFocus(), a);
    a->consumedKinds.clear();
    b->consumedKinds.insert(gui::GUI_FOCUSED);
    EXPECT_FALSE(environment->setFocus(b));
    EXPECT_EQ(environment->getFocus(), a);
    // Removing the focus from an element that does not have it keeps it.
    EXPECT_FALSE(environment->removeFocus(b));
    EXPECT_EQ(environment->getFocus(), a);
    EXPECT_TRUE(environment->setFocus(environment->getRootElement()));
    EXPECT_EQ(environment->getFocus(), nullptr);
    // One gain and four attempts to take it away: two blocked by `a`, one blocked by `b` after `a`
    // had already agreed, and the last one, which succeeds. The refusal by `b` gives `a` no second
    // "focused", and removing the focus from `b` sends `a` nothing.
    const std::vector<std::string> expectedA = {"focused", "focusLost", "focusLost", "focusLost", "focusLost"};
    EXPECT_EQ(a->log, expectedA);
}

TEST_F(GUIEnvironmentTest, ATouchIsALeftButtonPress)
{
    auto element = probe(recti(100, 40, 150, 60));
    mouse(zkf::IET_MOUSE_BTN_DOWN, 0, 120, 45);
    const std::vector<std::string> byMouse = element->log;
    const boost::intrusive_ptr<IGUIElement> focusByMouse = environment->getFocus();

    // Starts over with an empty tree and a new probe, so hover and focus events occur again and
    // the two logs can be compared whole.
    environment->clear();
    element = probe(recti(100, 40, 150, 60));
    zkf::TouchEvent touch(zkf::IET_TOUCHPAD_BEGAN);
    touch.mX = 120;
    touch.mY = 45;
    environment->getEventReceiver().OnEvent(touch);
    EXPECT_EQ(element->log, byMouse);
    EXPECT_EQ(element->log.back(), "mouse 200 b0 120,45");
    EXPECT_EQ(environment->getFocus(), element);
    EXPECT_NE(focusByMouse, nullptr);
}

TEST_F(GUIEnvironmentTest, TabWalksTheOrderAndWraps)
{
    std::vector<boost::intrusive_ptr<ProbeElement>> stops;
    // Deliberately not in creation order: the walk goes by tab order, so the indices run 1, 2, 0
    // and back to 1 below.
    const int orders[] = {3, 1, 2};
    for (const int order : orders) {
        stops.push_back(probe(recti(0, 0, 10, 10)));
        stops.back()->setTabStop(true);
        stops.back()->setTabOrder(order);
    }
    // A stop inside another group is not reached from the root's sequence.
    auto group = probe(recti(0, 0, 50, 50));
    group->setTabGroup(true);
    auto inner = probe(recti(0, 0, 10, 10), group.get());
    inner->setTabStop(true);
    // Order 0 would come before the others if the group did not keep it apart.
    inner->setTabOrder(0);

    const size_t expected[] = {1, 2, 0, 1};
    for (const size_t index : expected) {
        EXPECT_TRUE(key(gui::CGUIEnvironment::kTabKey));
        EXPECT_EQ(environment->getFocus(), stops[index]);
    }
    EXPECT_TRUE(key(gui::CGUIEnvironment::kTabKey, zkf::KEY_MODIFIER_SHIFT));  // back from order 1 wraps to 3
    EXPECT_EQ(environment->getFocus(), stops[0]);
    // Other keys go to the focus.
    EXPECT_FALSE(key(30));
    EXPECT_EQ(stops[0]->log.back(), "input 204");
}

TEST_F(GUIEnvironmentTest, AGUIEventPassedUpReachesTheApplicationOnce)
{
    ApplicationReceiver application;
    events.AddEventReceiver(&application, 100);
    auto outer = probe(recti(0, 0, 100, 100));
    auto inner = probe(recti(0, 0, 10, 10), outer.get());
    GUIEvent clicked;
    clicked.Caller = inner.get();
    clicked.EventType = gui::GUI_BUTTON_CLICKED;
    // Handed straight to the element, the event climbs from `inner` over `outer` and the root to
    // the application; false means nobody on the way took it.
    EXPECT_FALSE(inner->OnEvent(clicked));
    EXPECT_EQ(application.kinds, std::vector<int>{gui::GUI_BUTTON_CLICKED});
    EXPECT_EQ(outer->log, std::vector<std::string>{"gui 5"});
    // Input events that climb back to the root are not dispatched again;
    // the focus and hover events nobody took reach the application.
    environment->setFocus(inner);
    EXPECT_FALSE(mouse(zkf::IET_MOUSE_MOVED, -1, 5, 5));
    EXPECT_EQ(inner->log.back(), "mouse 202 b-1 5,5");
    EXPECT_EQ(outer->log.back(), "mouse 202 b-1 5,5");
    const std::vector<int> expected = {gui::GUI_BUTTON_CLICKED, gui::GUI_FOCUSED, gui::GUI_HOVERED};
    EXPECT_EQ(application.kinds, expected);
    events.RemoveEventReceiver(&application);
}

TEST_F(GUIEnvironmentTest, ALargerRenderTargetReLaysOutTheTreeInTheNextDraw)
{
    auto corner = probe(recti(150, 60, 190, 90));
    corner->setAlignment(gui::EGUIA_LOWERRIGHT, gui::EGUIA_LOWERRIGHT, gui::EGUIA_LOWERRIGHT, gui::EGUIA_LOWERRIGHT);
    // Growing the screen by 100 x 40 has no effect until the next draw; then the corner probe
    // keeps its distances of 10 to the right and bottom, 190 becoming 290 and 90 becoming 130.
    driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(300, 140)));
    EXPECT_EQ(corner->getAbsolutePosition(), recti(150, 60, 190, 90));
    environment->drawAll();
    EXPECT_EQ(environment->getAbsolutePosition(), recti(0, 0, 300, 140));
    EXPECT_EQ(environment->getAbsoluteClippingRect(), recti(0, 0, 300, 140));
    EXPECT_EQ(corner->getAbsolutePosition(), recti(250, 100, 290, 130));
}

struct ToolTipCase {
    const char* name;
    const wchar_t* text;
    vector2di pointer;
    recti expected;  // the tooltip's rectangle
};

// An 8 x 12 font plus 2 x 1 each side: "tip" is 28 x 14.
const ToolTipCase kToolTipCases[] = {
    {"AboveThePointer", L"tip", {40, 60}, {40, 45, 68, 57}},
    {"ShiftedDownNearTheTop", L"tip", {40, 5}, {40, 0, 68, 12}},
    {"ShiftedLeftNearTheRight", L"tip", {190, 60}, {172, 45, 200, 57}},
    {"UnchangedWhenWiderThanTheScreen", L"a tooltip wider than the whole screen", {40, 5}, {40, -10, 340, 2}},
};

class GUIEnvironmentToolTip : public GUIEnvironmentTest, public ::testing::WithParamInterface<ToolTipCase> {};

TEST_P(GUIEnvironmentToolTip, AppearsAfterASecondOfRest)
{
    const ToolTipCase& c = GetParam();
    boost::intrusive_ptr<FixedFont> font(new FixedFont());
    environment->setSkin(new FixedSkin(font.get()));
    auto element = probe(recti(0, 0, 200, 100));
    element->setToolTipText(c.text);
    advance(5000);
    mouse(zkf::IET_MOUSE_MOVED, -1, c.pointer.X, c.pointer.Y);
    EXPECT_EQ(environment->getToolTipEnterTime(), os::Timer::getTime());
    // 999 ms is one short of the full second; the boundary itself, at 1000, already shows the tip.
    // It is made inside drawAll(), so a draw has to follow the advance.
    advance(999);
    environment->drawAll();
    EXPECT_EQ(environment->getToolTip(), nullptr);
    advance(1);
    environment->drawAll();
    gui::IGUIStaticText* tip = environment->getToolTip();
    ASSERT_NE(tip, nullptr);
    // The top is 15 above the pointer and the rectangle 12 high, so y = 60 gives 45 to 57; at y =
    // 5 the top of -10 is moved down to 0. To the right, 190 + 28 is 18 past the edge, so the left
    // becomes 172. The long text has 37 characters, 37 * 8 + 4 = 300 wide, more than the 200 of
    // the screen, and is moved on neither axis.
    EXPECT_EQ(tip->getAbsolutePosition(), c.expected);
    EXPECT_TRUE(tip->isInternalPart());
    EXPECT_EQ(std::wstring(tip->getText()), c.text);
    auto* text = static_cast<gui::CGUIStaticText*>(tip);
    // With FixedSkin these values are also the skin entries that were read, 14 for the text and 15
    // for the background.
    EXPECT_EQ(text->getOverrideColor().color, 14u);
    EXPECT_EQ(text->getBackgroundColor().color, 15u);
    EXPECT_EQ(text->getOverrideFont(), font.get());
    // Drawn in the next frame, last.
    font->draws.clear();
    environment->drawAll();
    EXPECT_EQ(font->draws.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GUIEnvironmentToolTip, ::testing::ValuesIn(kToolTipCases),
                         [](const ::testing::TestParamInfo<ToolTipCase>& info) { return info.param.name; });

TEST_F(GUIEnvironmentTest, MovingOnFromAShownTooltipBringsTheNextOneSooner)
{
    boost::intrusive_ptr<FixedFont> font(new FixedFont());
    environment->setSkin(new FixedSkin(font.get()));
    auto left = probe(recti(0, 0, 100, 100));
    auto right = probe(recti(100, 0, 200, 100));
    left->setToolTipText(L"left");
    right->setToolTipText(L"right");
    mouse(zkf::IET_MOUSE_MOVED, -1, 50, 50);
    advance(1000);
    environment->drawAll();
    ASSERT_NE(environment->getToolTip(), nullptr);
    mouse(zkf::IET_MOUSE_MOVED, -1, 150, 50);
    // The move already removes the tip, without waiting for a draw, and takes it out of the tree:
    // two probes are left.
    EXPECT_EQ(environment->getToolTip(), nullptr);
    EXPECT_EQ(environment->getChildren().size(), 2u);
    // Half a second is enough here, against a full one for the first tip.
    advance(500);
    environment->drawAll();
    ASSERT_NE(environment->getToolTip(), nullptr);
    EXPECT_EQ(std::wstring(environment->getToolTip()->getText()), L"right");
    // The move to 150,50 is not in this log: without a focus it went to the newly hovered element.
    EXPECT_EQ(left->log, (std::vector<std::string>{"hovered", "mouse 202 b-1 50,50", "left"}));
}

TEST_F(GUIEnvironmentTest, StaticTextsDrawTheirLinesWithTheSkinsFont)
{
    boost::intrusive_ptr<FixedFont> font(new FixedFont());
    environment->setSkin(new FixedSkin(font.get()));
    const auto shown = environment->addStaticText(L"FPS: \nRAM: ", recti(10, 20, 110, 60), false, false);
    const auto hidden = environment->addStaticText(L"LOAD STEP: ", recti(10, 70, 110, 90), false, false);
    hidden->setVisible(false);
    shown->setOverrideColor(video::SColor(0xFF00FF00));
    EXPECT_FALSE(shown->isWordWrapEnabled());
    // Without word wrap the text is one draw, and the font breaks it at its
    // line feed; its height is one line's.
    EXPECT_EQ(shown->getTextHeight(), 12);
    EXPECT_EQ(hidden->getTextHeight(), 12);
    environment->drawAll();
    // Each line is 5 characters with its trailing space, which with the line feed makes 11. The
    // hidden text adds no draw.
    const std::vector<std::string> expected = {
        "11 chars at 10,20 colour " + std::to_string(0xFF00FF00u),
    };
    EXPECT_EQ(font->draws, expected);
}

TEST_F(GUIEnvironmentTest, ClearEmptiesTheTreeAndFindersSearchIt)
{
    auto a = probe(recti(0, 0, 10, 10));
    auto b = probe(recti(0, 0, 10, 10), a.get());
    b->setID(12);
    b->setName("second");
    environment->setFocus(b);
    EXPECT_EQ(environment->findElementById(12), b);
    EXPECT_EQ(environment->findElementByName("second"), b);
    EXPECT_EQ(environment->findElementByName("Second"), nullptr);
    // The search begins with the root itself, whose id is 0, and reaches `b` two levels down.
    EXPECT_EQ(environment->findElementById(0), environment);
    environment->clear();
    EXPECT_TRUE(environment->getChildren().empty());
    EXPECT_EQ(environment->getFocus(), nullptr);
    // The handles keep `a` and `b` alive after the clear; they are just no longer in the tree, and
    // the finders miss them.
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(environment->findElementById(12), nullptr);
}

TEST_F(GUIEnvironmentTest, SimpleKindsAreMadeUnderTheirParent)
{
    auto parent = probe(recti(0, 0, 50, 50));
    IGUIElement* p = parent.get();
    const recti r(1, 2, 30, 40);

    // The static text is made under its parent, with its switches.
    const auto text = environment->addStaticText(L"caption", r, false, false, p, 3, true);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->getParent(), p);
    EXPECT_EQ(text->getID(), 3);
    EXPECT_EQ(text->getRelativePosition(), r);
    EXPECT_FALSE(text->isWordWrapEnabled());
    EXPECT_EQ(std::wstring(text->getText()), L"caption");
    // With the later arguments left out, word wrap is on, as the next line shows; null text counts
    // as empty.
    EXPECT_EQ(std::wstring(environment->addStaticText(nullptr, r)->getText()), L"");
    EXPECT_TRUE(environment->addStaticText(nullptr, r)->isWordWrapEnabled());

    // Images, check boxes and faders are made under their parent too; an
    // image from a texture takes the texture's size (none: 0 x 0) and a
    // fader without a rectangle covers the screen.
    const struct {
        const char* name;
        boost::intrusive_ptr<IGUIElement> element;
        gui::EElementType type;
        recti rectangle;
        const wchar_t* text;
    } made[] = {
        {"image", environment->addImage(r, p, 3, L"text"), gui::EGUIET_IMAGE, r, L"text"},
        {"texture image", environment->addImage(nullptr, vector2di(4, 5), true, p, 3, L"text"), gui::EGUIET_IMAGE,
         recti(4, 5, 4, 5), L"text"},
        {"check box", environment->addCheckBox(true, r, p, 3, L"text"), gui::EGUIET_CHECK_BOX, r, L"text"},
        {"fader", environment->addInOutFader(nullptr, p, 3), gui::EGUIET_IN_OUT_FADER, recti(0, 0, 200, 100), L""},
        {"fader in a rectangle", environment->addInOutFader(&r, nullptr, 3), gui::EGUIET_IN_OUT_FADER, r, L""},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(m.element);
        EXPECT_EQ(m.element->getType(), m.type);
        // The last row passed no parent and lands under the root; the others are under `p`.
        EXPECT_EQ(m.element->getParent(), m.element == made[4].element ? environment.get() : p);
        EXPECT_EQ(m.element->getID(), 3);
        // The desired rectangle is the one asked for, so the image without a texture can be
        // compared at 0 x 0.
        EXPECT_EQ(m.element->getDesiredRect(), m.rectangle);
        EXPECT_EQ(std::wstring(m.element->getText()), m.text);
    }
}

}  // namespace
