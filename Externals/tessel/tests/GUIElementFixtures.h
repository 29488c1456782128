#pragma once

// What the tests of the GUI's elements share: an environment on the null
// driver with an injected engine clock, a parent that writes down every GUI
// event it gets, a driver and a sprite bank that write down what they draw,
// and scripted framework events.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUISpriteBank.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIElement.h"
#include "tessel/os/Timer.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputEvents.h"

namespace guitest {

using tessel::s32;
using tessel::u32;
using tessel::core::recti;
using tessel::core::vector2di;

// The engine clock's time source, in microseconds.
inline std::atomic<uint64_t> gElementClock{0};
inline uint64_t ElementClock()
{
    return gElementClock.load();
}

// One GUI event as a recording parent got it.
struct SHeard {
    int kind;
    const tessel::gui::IGUIElement* caller;
    bool operator==(const SHeard& other) const { return kind == other.kind && caller == other.caller; }
};

inline std::ostream& operator<<(std::ostream& out, const SHeard& heard)
{
    return out << "{kind " << heard.kind << ", caller " << static_cast<const void*>(heard.caller) << "}";
}

// Writes down every GUI event it gets and consumes the kinds it is told to;
// it counts the input events that reach it and keeps them, so that an event
// sent straight to an element never reaches the environment's dispatch.
class RecordingParent : public tessel::gui::IGUIElement {
public:
    RecordingParent(tessel::gui::IGUIEnvironment* environment, tessel::gui::IGUIElement* parent, const recti& rectangle)
        : IGUIElement(tessel::gui::EGUIET_UNKNOWN, environment, parent, -1, rectangle)
    {
    }

    bool OnEvent(const zkf::CoreEvent& event) override
    {
        if (!tessel::GUIEvent::isGUIEvent(event)) {
            ++inputEvents;
            return false;
        }
        const auto& gui = static_cast<const tessel::GUIEvent&>(event);
        heard.push_back({gui.EventType, gui.Caller});
        return consumed.count(gui.EventType) != 0;
    }

    // The kinds heard, in order, leaving out the focus and hover kinds.
    std::vector<int> notices() const
    {
        std::vector<int> kinds;
        for (const SHeard& h : heard) {
            if (h.kind > tessel::gui::GUI_LEFT) {
                kinds.push_back(h.kind);
            }
        }
        return kinds;
    }

    std::vector<SHeard> heard;
    std::set<int> consumed;
    int inputEvents = 0;
};

// One filled rectangle; a gradient also carries its other three corner
// colours (lower left, lower right, upper right after `color`'s upper left).
struct SFill {
    recti rectangle;
    u32 color;
    bool gradient = false;
    u32 corners[3] = {0, 0, 0};
    bool operator==(const SFill& other) const
    {
        return rectangle == other.rectangle && color == other.color && gradient == other.gradient &&
               corners[0] == other.corners[0] && corners[1] == other.corners[1] && corners[2] == other.corners[2];
    }
};

// A gradient with corners (a, b, c, d) in the driver's order.
inline SFill gradientFill(const recti& rectangle, u32 a, u32 b, u32 c, u32 d)
{
    return {rectangle, a, true, {b, c, d}};
}

inline std::ostream& operator<<(std::ostream& out, const SFill& f)
{
    out << "(" << f.rectangle.UpperLeftCorner.X << "," << f.rectangle.UpperLeftCorner.Y << ")-("
        << f.rectangle.LowerRightCorner.X << "," << f.rectangle.LowerRightCorner.Y << ") " << std::hex << f.color;
    if (f.gradient) {
        out << "/" << f.corners[0] << "/" << f.corners[1] << "/" << f.corners[2];
    }
    return out << std::dec;
}

// The null driver, writing down the rectangles it is asked to fill; with a
// 2D drawer made for it, gradients reach it as untextured rectangles of four
// colours and are written down too.
class FillRecordingDriver : public tessel::video::CNullDriver {
public:
    FillRecordingDriver() : tessel::video::CNullDriver(nullptr) {}
    void draw2DRectangle(const recti& rectangle, tessel::video::SColor color, const recti* /*clip*/) override
    {
        fills.push_back({rectangle, color.color});
    }
    void draw2DImageImpl(const recti& destination, const recti& source, const tessel::video::SColor* colors,
                         const recti* /*clip*/) override
    {
        if (source == recti(0, 0, 0, 0) && colors != nullptr) {
            fills.push_back(
                gradientFill(destination, colors[0].color, colors[1].color, colors[2].color, colors[3].color));
        }
    }
    std::vector<SFill> fills;
};

// Writes down each sprite drawn: index, position, colour, times and loop.
class RecordingSpriteBank : public tessel::gui::CGUISpriteBank {
public:
    RecordingSpriteBank() : CGUISpriteBank(nullptr) {}
    void draw2DSprite(u32 index, const vector2di& position, const recti* /*clip*/, const tessel::video::SColor& color,
                      u32 startTime, u32 currentTime, bool loop, bool center) override
    {
        draws.push_back(std::to_string(index) + " at " + std::to_string(position.X) + "," + std::to_string(position.Y) +
                        " colour " + std::to_string(color.color) + " from " + std::to_string(startTime) + " to " +
                        std::to_string(currentTime) + (loop ? " loop" : "") + (center ? " centred" : ""));
    }
    std::vector<std::string> draws;
};

// An environment of 400 x 300 over a recording null driver, with a recording
// parent covering it. The engine clock is injected: virtual and real time
// move only through advance().
class ElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gElementClock = 5'000'000'000;
        tessel::os::Timer::setTimeSource(ElementClock);
        while (tessel::os::Timer::isStopped()) {
            tessel::os::Timer::start();
        }
        tessel::os::Timer::setSpeed(1.0f);
        tessel::os::Timer::setTime(10'000);
        tessel::os::Timer::tick();
        driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(driver.get(), tessel::core::dimension2di(400, 300)));
        environment = new tessel::gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
        parent = new RecordingParent(environment.get(), environment.get(), recti(0, 0, 400, 300));
    }
    void TearDown() override
    {
        parent = nullptr;
        environment = nullptr;
        tessel::os::Timer::setTimeSource(nullptr);
    }

    // Virtual and real time move on by `ms` milliseconds.
    static void advance(uint64_t ms)
    {
        gElementClock += ms * 1000;
        tessel::os::Timer::tick();
    }

    // A framework event sent straight to `target`.
    static bool mouse(tessel::gui::IGUIElement* target, int type, int button, int x, int y, float wheel = 0.0f)
    {
        zkf::MouseEvent event(type);
        event.mButton = button;
        event.mX = static_cast<int16_t>(x);
        event.mY = static_cast<int16_t>(y);
        event.mWheelDelta = wheel;
        return target->OnEvent(event);
    }
    static bool key(tessel::gui::IGUIElement* target, int type, int code)
    {
        zkf::KeyEvent event(type);
        event.mKeyCode = code;
        return target->OnEvent(event);
    }
    // A framework event dispatched by the environment, as the device does.
    bool dispatchMouse(int type, int button, int x, int y)
    {
        zkf::MouseEvent event(type);
        event.mButton = button;
        event.mX = static_cast<int16_t>(x);
        event.mY = static_cast<int16_t>(y);
        return environment->getEventReceiver().OnEvent(event);
    }

    zkf::EventManager events;
    boost::intrusive_ptr<FillRecordingDriver> driver{new FillRecordingDriver()};
    boost::intrusive_ptr<tessel::video::C2DDrawer> drawer{new tessel::video::C2DDrawer(driver.get())};
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> environment;
    boost::intrusive_ptr<RecordingParent> parent;
};

}  // namespace guitest
