/*
 * Prepares an app that has a window but no renderer, builds a tessel device on it and checks that
 * the engine learns the window's size through a single resize event. Each frame runs the device
 * and then dispatches the event manager's queue, which hands resize events to a receiver that
 * keeps them for the checks at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tessel/CDeviceResizeEvent.h"
#include "tessel/CZkfDevice.h"
#include "tessel/CZkfDeviceCursorControl.h"
#include "tessel/createDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Mouse.h"
#include "zktest/XWindows.h"

namespace {

// A window of the device profile's size, without an OpenGL context.
class WindowApp : public zkf::App {
public:
    WindowApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        // Set before the base class's Init, which receives the same settings object.
        settings.createWindow = true;
        settings.renderer = 0;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

class ResizeReceiver : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        // The downcast relies on this type check.
        if (event.mType == tessel::CDeviceResizeEvent::sType) {
            events.push_back(static_cast<const tessel::CDeviceResizeEvent&>(event));
        }
        return false;
    }
    // Held by value, so the checks can read them after dispatch has ended.
    std::vector<tessel::CDeviceResizeEvent> events;
};

TEST(DeviceWindowTest, FirstStepTellsTheEngineTheWindowSize)
{
    zktest::PrepareXlibForThreads();
    char name[] = "tessel_gl_tests";
    char* argv[] = {name, nullptr};
    auto globals = std::make_unique<zkf::AppGlobals>();
    globals->SetArguments(1, argv);
    zkf::SetDeviceProfileName(nullptr);
    auto app = std::make_unique<WindowApp>();
    ASSERT_TRUE(app->Prepare());

    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(app.get());
    ASSERT_TRUE(device);
    ResizeReceiver receiver;
    zkf::EventManager* events = globals->GetEventManager();
    events->AddEventReceiver(&receiver, 100, {tessel::CDeviceResizeEvent::sType});

    // The size was left to the device profile: the cursor takes the window's.
    auto* cursor = static_cast<tessel::CZkfDevice*>(device.get())->getCursorControl();
    // Done before the first run(), so no resize event has been dispatched yet: 320 / 640 gives 0.5
    // and 120 / 480 gives 0.25.
    app->GetInputManager()->GetMouse(0)->SetCursor(0, true, 320, 120);
    EXPECT_EQ(cursor->getRelativePosition(), tessel::core::vector2df(0.5f, 0.25f));

    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(device->run());
        events->DispatchEvents();
    }
    // Three frames but one event: an unchanged size is not reported again.
    ASSERT_EQ(receiver.events.size(), 1u);
    EXPECT_EQ(receiver.events[0].previousWidth, 0);
    EXPECT_EQ(receiver.events[0].previousHeight, 0);
    EXPECT_EQ(receiver.events[0].width, 640);
    EXPECT_EQ(receiver.events[0].height, 480);
    EXPECT_EQ(device->getVideoDriver()->getScreenSize(), tessel::core::vector2di(640, 480));

    // The receiver is a local, so it is unregistered while the manager still exists; then the
    // device goes before the app it was created on, and the globals last.
    events->RemoveEventReceiver(&receiver);
    device = nullptr;
    app.reset();
    globals.reset();
}

}  // namespace
