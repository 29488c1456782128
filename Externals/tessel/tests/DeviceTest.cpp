/*
 * Drives a device on a framework application that has no window, checking which driver it picks,
 * which services it builds, how it reports resizes, pumps tasks and comes apart. A second group
 * checks how the operating system helper reads processor speed and memory from text and files. The
 * fixture makes the framework globals, the application and a recording logger, and the device
 * tests build on them. Much of what is compared is shared by the whole process, such as the usage
 * count, the singleton instances and the last window size, so a device must be released before the
 * next test counts again. Events posted by a step reach receivers when DispatchEvents runs, so
 * tests step first and dispatch second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/CDeviceResizeEvent.h"
#include "tessel/CDeviceTaskPump.h"
#include "tessel/CEngineObjectFactory.h"
#include "tessel/CLogEvent.h"
#include "tessel/COSOperator.h"
#include "tessel/CZkfDevice.h"
#include "tessel/CZkfDeviceCursorControl.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/SSharedString.h"
#include "tessel/createDevice.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CVideoDriverTweakable.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/ITimer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"
#include "zkf/core/ThreadRegistry.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"
#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"

namespace {

using tesseltest::RecordingLogger;

// The framework application without a window.
class HeadlessApp : public zkf::App {
public:
    HeadlessApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// A device whose window size the test sets.
class SizedDevice : public tessel::CZkfDevice {
public:
    using CZkfDevice::CZkfDevice;
    // Zero in either field reads as "no window yet", so a fresh device posts no resize until a
    // test writes both.
    tessel::s32 width = 0;
    tessel::s32 height = 0;

protected:
    // Replaces the window query, so a test changes the size by writing the two fields between
    // calls to run().
    void queryWindowSize(tessel::s32& w, tessel::s32& h) const override
    {
        w = width;
        h = height;
    }
};

// Keeps the resize events the device posts.
class ResizeReceiver : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        // The type check is what makes the static_cast valid; without it an event of another type
        // would be read as a resize.
        if (event.mType == tessel::CDeviceResizeEvent::sType) {
            events.push_back(static_cast<const tessel::CDeviceResizeEvent&>(event));
        }
        return false;
    }
    // Copies, so they can still be examined after the dispatch that delivered them has ended.
    std::vector<tessel::CDeviceResizeEvent> events;
};

// Counts its runs, and optionally its deletions, in integers owned by the test. Tasks made with
// new are passed managed = true so that the pump deletes them after running; a task on the stack
// must keep the default false.
class CountingTask : public zkf::Task {
public:
    CountingTask(int& runs, int* deletions = nullptr, bool managed = false)
        : zkf::Task(managed), mRuns(runs), mDeletions(deletions)
    {
    }
    ~CountingTask() override
    {
        if (mDeletions != nullptr) {
            ++*mDeletions;
        }
    }
    void Run() override { ++mRuns; }

private:
    // A reference into the test's stack frame: a task still queued when the test returns would
    // write to a dead variable if it ran later.
    int& mRuns;
    int* mDeletions;
};

class DeviceTest : public ::testing::Test {
protected:
    // The globals come first and the application second, because tests reach the event manager
    // through the globals while the device is built from the application. Renderer 0 selects the
    // null driver, which needs no window or graphics library; tests that want another driver
    // overwrite it before creating a device.
    void SetUp() override
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(1, mArgv);
        mApp = std::make_unique<HeadlessApp>();
        mApp->GetCreationSettings().renderer = 0;
        mLogger = new RecordingLogger();
    }
    // Undoes SetUp in reverse. Devices are locals of the test bodies, so they are already
    // destroyed when this runs and none is left pointing at the application.
    void TearDown() override
    {
        mLogger = nullptr;
        mApp.reset();
        mGlobals.reset();
    }

    // Needs both the whole text and the level to match, so a message logged at the wrong level
    // counts as absent. It searches everything recorded since the list was last cleared.
    bool logged(const std::string& text, tessel::ELogLevel level) const
    {
        for (const RecordingLogger::Message& message : mLogger->messages) {
            if (message.text == text && message.level == level) {
                return true;
            }
        }
        return false;
    }
    // Constructs the subclass directly, because createDevice gives no way to put in the overridden
    // window query. The raw pointer turns into the first counted reference on return.
    boost::intrusive_ptr<SizedDevice> makeSizedDevice()
    {
        tessel::SCreationParameters parameters;
        return new SizedDevice(mApp.get(), parameters);
    }

    // Writable storage, since argv elements are char* and a string literal may not be bound to
    // one. The array ends in a null pointer, as the argv of main does.
    char mName[16] = "tessel_tests";
    char* mArgv[2] = {mName, nullptr};
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::unique_ptr<HeadlessApp> mApp;
    // The device takes a reference to the installed logger; the test keeps
    // its own so the device never holds the last one.
    boost::intrusive_ptr<RecordingLogger> mLogger;
};

TEST_F(DeviceTest, RendererZeroGivesTheNullDriverAndEveryService)
{
    zkf::EventManager* events = mGlobals->GetEventManager();
    // Taken before the device exists, so the later checks compare against a baseline and don't
    // depend on how many receivers the framework registers itself.
    const int receiversBefore = events->GetReceiverCount();
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(mApp.get());
    ASSERT_TRUE(device);
    EXPECT_EQ(tessel::IDevice::getEngineUsageCount(), 1);
    EXPECT_EQ(device->getReferenceCount(), 1);

    tessel::video::IVideoDriver* driver = device->getVideoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->getDriverType(), 0u);
    EXPECT_STREQ(driver->getDriverName(), "NullDriver");
    EXPECT_STREQ(driver->getVendorName(), "Not available on this driver.");
    EXPECT_STREQ(driver->getRendererName(), "");
    EXPECT_EQ(driver->getDevice(), device.get());
    EXPECT_NE(driver->getTextureManager(), nullptr);

    ASSERT_NE(device->getSceneManager(), nullptr);
    EXPECT_EQ(device->getSceneManager()->getVideoDriver(), driver);
    EXPECT_TRUE(device->getSceneManager()->getRootSceneNode());
    ASSERT_NE(device->getGUIEnvironment(), nullptr);
    EXPECT_EQ(device->getGUIEnvironment()->getOSOperator(), device->getOSOperator());
    ASSERT_NE(device->get2DDrawer(), nullptr);
    EXPECT_EQ(device->get2DDrawer()->getVideoDriver(), driver);
    EXPECT_EQ(driver->get2DDrawer(), device->get2DDrawer());
    EXPECT_EQ(driver->get2DGUIEnvironment(), device->getGUIEnvironment());
    EXPECT_NE(device->getFileSystem(), nullptr);
    EXPECT_NE(device->getNamedObjectCollection(), nullptr);
    EXPECT_NE(device->getTimer(), nullptr);
    EXPECT_EQ(device->getLogger(), mLogger.get());
    EXPECT_EQ(tessel::debugger::CGPUDebugger::getInstance(), device->getGPUDebugger());
    ASSERT_NE(tessel::collada::CColladaResFileManager::getInstance(), nullptr);
    // The null driver's type has none of the three lowest bits.
    EXPECT_FALSE(tessel::collada::CColladaResFileManager::getInstance()->getDriverTypeFlag());
    EXPECT_EQ(tessel::collada::CColladaAnimationStreamingManager::getInstance(),
              device->getAnimationStreamingManager());
    ASSERT_NE(tessel::debugger::CVideoDriverTweakable::getInstance(), nullptr);
    EXPECT_EQ(tessel::debugger::CVideoDriverTweakable::getInstance()->getVideoDriver(), driver);
    EXPECT_EQ(device->getTaskPump(0).getBudget(), 5u);
    EXPECT_EQ(device->getTaskPump(1).getBudget(), 500u);
    EXPECT_NE(device->getTaskPump(0).getThreadId(), 0u);

    EXPECT_TRUE(logged("Tessel Engine version 0.1.0.2", tessel::ELL_INFORMATION));
    EXPECT_TRUE(logged("    Driver : Null", tessel::ELL_INFORMATION));
    EXPECT_TRUE(logged("    Renderer : NullDriver", tessel::ELL_INFORMATION));

    // The GUI environment listens to the input events.
    EXPECT_EQ(events->GetReceiverCount(), receiversBefore + 1);
    // Posting only queues the key event; the GUI environment's count moves when DispatchEvents
    // delivers it.
    mApp->GetInputManager()->GetKeyboard(0)->PostKey(73, true);
    events->DispatchEvents();
    EXPECT_EQ(device->getGUIEnvironment()->getReceivedEventCount(), 1u);

    // The device had a reference count of 1, so this destroys it. The raw driver pointer holds no
    // reference and must not be used from here on. The checks below require every singleton and
    // the receiver registration to be gone, so a later device can start afresh.
    device = nullptr;
    EXPECT_EQ(tessel::IDevice::getEngineUsageCount(), 0);
    EXPECT_EQ(events->GetReceiverCount(), receiversBefore);
    EXPECT_EQ(tessel::debugger::CGPUDebugger::getInstance(), nullptr);
    EXPECT_EQ(tessel::debugger::CVideoDriverTweakable::getInstance(), nullptr);
    EXPECT_EQ(tessel::collada::CColladaResFileManager::getInstance(), nullptr);
    EXPECT_EQ(tessel::collada::CColladaAnimationStreamingManager::getInstance(), nullptr);
    EXPECT_FALSE(tessel::core::CSharedStringHeap::exists());
    // The device held a reference to the logger but never the last one.
    EXPECT_EQ(tessel::os::Printer::getLogger(), mLogger.get());
}

TEST_F(DeviceTest, EventTypesAreRegisteredWithTheirSizes)
{
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(mApp.get());
    ASSERT_TRUE(device);
    zkf::EventTypeInfo info;
    ASSERT_GE(tessel::CDeviceResizeEvent::sType, zkf::USER_EVENT_TYPE_BASE);
    ASSERT_TRUE(mGlobals->GetEventManager()->GetEventTypeInfo(tessel::CDeviceResizeEvent::sType, info));
    EXPECT_EQ(info.name, "tessel::CDeviceResizeEvent");
    // The literal pins the layout of the resize event, so adding or widening a field fails here.
    // The log event is compared with its own sizeof instead, which follows the build.
    EXPECT_EQ(info.size, 20u);
    ASSERT_GE(tessel::CLogEvent::sType, zkf::USER_EVENT_TYPE_BASE);
    ASSERT_TRUE(mGlobals->GetEventManager()->GetEventTypeInfo(tessel::CLogEvent::sType, info));
    EXPECT_EQ(info.name, "tessel::CLogEvent");
    EXPECT_EQ(info.size, sizeof(tessel::CLogEvent));
}

TEST_F(DeviceTest, RendererBitsChooseTheDriverType)
{
    struct Case {
        tessel::s32 bits;
        tessel::u32 type;
    };
    // Bits are not independent. 1 gives type 2 and 2 gives type 8, and adding 4 changes neither,
    // but 1 and 2 together (3) give type 1. 4, 8 or 16 alone also give 1. 32 gives 256 and 64
    // gives 512, yet both together (96) give 0, as does 128. With 32 | 4 the lower bit wins and
    // the result is 1.
    const Case cases[] = {
        {0, 0}, {3, 1},  {2, 8},    {6, 8},    {2 | 16, 8}, {1, 2},  {1 | 4, 2},  {4, 1},
        {8, 1}, {16, 1}, {32, 256}, {64, 512}, {128, 0},    {96, 0}, {32 | 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessel::CZkfDevice::getDriverTypeForRenderer(c.bits), c.type) << c.bits;
    }
}

TEST_F(DeviceTest, WithoutADriverTheDeviceReportsAndIsNotMade)
{
    struct Case {
        tessel::s32 bits;
        const char* message;
    };
    // Follows the bits through the table of the previous test: 8 becomes type 1 and reports
    // OpenGL, 32 becomes 256 and reports Direct3D 9, while 2 (type 8) and 64 (type 512) both end
    // in the unknown type message. Whole strings are compared, so they have to stay letter for
    // letter what the engine logs.
    const Case cases[] = {
        {8, "Could not create OpenGL driver."},
        {32, "DIRECT3D9 Driver was not compiled into this dll. Try another one."},
        {2, "Unable to create video driver of unknown type or type not cimpiled in."},
        {64, "Unable to create video driver of unknown type or type not cimpiled in."},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the count of one assertion belongs to this case alone.
        zktest::AssertRecorder asserts;
        // The last two cases expect the same text; without clearing, the message of the first
        // would satisfy the check of the second.
        mLogger->messages.clear();
        mApp->GetCreationSettings().renderer = c.bits;
        const int receivers = mGlobals->GetEventManager()->GetReceiverCount();
        EXPECT_FALSE(tessel::createDevice(mApp.get())) << c.bits;
        EXPECT_TRUE(logged(c.message, tessel::ELL_ERROR)) << c.bits;
        EXPECT_EQ(asserts.Count(), 1) << c.bits;
        EXPECT_TRUE(asserts.Saw("[Tessel: Error] - Video driver failed to initialize\nSolutions:\n1. Update"));
        // A failed creation has to undo what it had already set up: the usage count, the event
        // receiver and the tweakable group must all be as they were before the call.
        EXPECT_EQ(tessel::IDevice::getEngineUsageCount(), 0);
        EXPECT_EQ(mGlobals->GetEventManager()->GetReceiverCount(), receivers);
        EXPECT_EQ(tessel::debugger::CVideoDriverTweakable::getInstance(), nullptr);
    }
}

TEST_F(DeviceTest, FirstRunPostsOneResizeFromZeroAndTinySizesAreIgnored)
{
    ResizeReceiver receiver;
    boost::intrusive_ptr<SizedDevice> device = makeSizedDevice();
    zkf::EventManager* events = mGlobals->GetEventManager();
    // The receiver is a local object and the event manager keeps its address, so it has to be
    // removed before the test ends.
    events->AddEventReceiver(&receiver, 100, {tessel::CDeviceResizeEvent::sType});
    // One frame: run() compares the window size and posts the event, then the dispatch hands it to
    // the receiver. Leaving out the dispatch would make every count below lag behind.
    auto step = [&](tessel::s32 width, tessel::s32 height) {
        device->width = width;
        device->height = height;
        EXPECT_TRUE(device->run());
        events->DispatchEvents();
    };

    // No window yet: nothing happens.
    step(0, 0);
    // One side of zero is enough to count as no window.
    step(640, 0);
    EXPECT_TRUE(receiver.events.empty());

    // The first usable size is reported as a change from 0 x 0, and the driver's screen size has
    // followed by the time the step returns.
    step(640, 480);
    ASSERT_EQ(receiver.events.size(), 1u);
    EXPECT_EQ(receiver.events[0].previousWidth, 0);
    EXPECT_EQ(receiver.events[0].previousHeight, 0);
    EXPECT_EQ(receiver.events[0].width, 640);
    EXPECT_EQ(receiver.events[0].height, 480);
    EXPECT_TRUE(logged("Resizing window (640 480)", tessel::ELL_INFORMATION));
    EXPECT_EQ(device->getVideoDriver()->getScreenSize(), tessel::core::vector2di(640, 480));

    // An unchanged size posts nothing, so the count stays at 1.
    step(640, 480);
    EXPECT_EQ(receiver.events.size(), 1u);

    // A single tiny side is enough to drop the resize: the height of 500 would be fine, the width
    // of 1 is not. The attempt is logged but no event is posted.
    step(1, 500);
    EXPECT_EQ(receiver.events.size(), 1u);
    EXPECT_TRUE(logged("Ignoring resize operation to (1 500)", tessel::ELL_INFORMATION));
    tessel::s32 width = 0;
    tessel::s32 height = 0;
    // The ignored size must not be stored, or the next resize would report 1 x 500 as its previous
    // size.
    tessel::CZkfDevice::getLastWindowSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // Compared with the last accepted size, not with the ignored one.
    step(800, 600);
    ASSERT_EQ(receiver.events.size(), 2u);
    EXPECT_EQ(receiver.events[1].previousWidth, 640);
    EXPECT_EQ(receiver.events[1].previousHeight, 480);
    EXPECT_EQ(receiver.events[1].width, 800);
    EXPECT_EQ(receiver.events[1].height, 600);
    // Every run() counts as a frame, whether or not it resized anything: two without a window, two
    // at 640 x 480, the ignored one and 800 x 600 make six.
    EXPECT_EQ(device->getFrameCount(), 6);
    events->RemoveEventReceiver(&receiver);
}

TEST_F(DeviceTest, ANewEngineIsToldTheWindowSizeAgain)
{
    ResizeReceiver receiver;
    zkf::EventManager* events = mGlobals->GetEventManager();
    // The last window size is read through a static function and so isn't tied to one device. If
    // it outlived the first engine, the second device would see 320 x 200 as unchanged, post
    // nothing and leave its new driver at the wrong size.
    for (int round = 0; round < 2; ++round) {
        boost::intrusive_ptr<SizedDevice> device = makeSizedDevice();
        // Added once and kept for both rounds, since the event manager belongs to the fixture and
        // outlives each device.
        if (round == 0) {
            events->AddEventReceiver(&receiver, 100, {tessel::CDeviceResizeEvent::sType});
        }
        device->width = 320;
        device->height = 200;
        device->run();
        events->DispatchEvents();
        ASSERT_EQ(receiver.events.size(), size_t(round + 1));
        // A previous width of 0 in the second round shows that the stored size was reset and not
        // carried over.
        EXPECT_EQ(receiver.events.back().previousWidth, 0);
        EXPECT_EQ(device->getVideoDriver()->getScreenSize(), tessel::core::vector2di(320, 200));
    }
    events->RemoveEventReceiver(&receiver);
}

// Textures named by file open through the device's file system; a driver
// kept past its device is left without it.
TEST_F(DeviceTest, TheDriversTexturesReadThroughTheDevicesFileSystem)
{
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(mApp.get());
    ASSERT_TRUE(device);
    // A counted reference, unlike the raw pointers in the other tests, because the driver has to
    // survive the device it came from.
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = device->getVideoDriver();
    ASSERT_TRUE(driver);
    ASSERT_NE(driver->getTextureManager(), nullptr);
    ASSERT_NE(device->getFileSystem(), nullptr);
    EXPECT_EQ(driver->getTextureManager()->getFileSystem(), device->getFileSystem());

    device = nullptr;
    EXPECT_EQ(driver->getTextureManager()->getFileSystem(), nullptr);
}

TEST_F(DeviceTest, ChangedDriverOptionsNotifyTheTweakableGroup)
{
    boost::intrusive_ptr<SizedDevice> device = makeSizedDevice();
    tessel::debugger::CVideoDriverTweakable* group = tessel::debugger::CVideoDriverTweakable::getInstance();
    ASSERT_NE(group, nullptr);
    // A first step without any change must not notify, so the count below can be put down to the
    // option alone.
    device->run();
    EXPECT_EQ(group->getNotificationCount(), 0u);
    device->getVideoDriver()->setOption(tessel::video::EDO_DYNAMIC_BATCHING, true);
    // Two steps after one change give one notification: the group takes over the new options when
    // it reports them, so the second step finds no difference.
    device->run();
    device->run();
    EXPECT_EQ(group->getNotificationCount(), 1u);
    EXPECT_EQ(group->getValues(), device->getVideoDriver()->getOptions());
}

TEST_F(DeviceTest, TaskPumpRunsAtLeastOneTaskAndAnswersFalseWhenEmpty)
{
    zkf::TaskManager manager;
    // A budget of 0 ends every call after the first task it ran.
    tessel::CDeviceTaskPump pump(&manager, 0);
    EXPECT_FALSE(pump.update());

    int runs = 0;
    int deletions = 0;
    // Lives on the stack and is unmanaged, so the pump must run it without deleting it.
    CountingTask kept(runs);
    manager.PushTask(new CountingTask(runs, &deletions, true));
    manager.PushTask(&kept);
    // True means that work may remain. With two tasks queued and no budget, the first call runs
    // one task and stops.
    EXPECT_TRUE(pump.update());
    EXPECT_EQ(runs, 1);
    // This runs the last task but still answers true, because the budget ends the call before it
    // looks at the queue again. The next call finds nothing and answers false.
    EXPECT_TRUE(pump.update());
    EXPECT_EQ(runs, 2);
    // Both tasks have run but only the managed one was deleted.
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(pump.update());
    EXPECT_EQ(runs, 2);

    // With a budget every queued task runs in one call, which then finds the
    // queue empty.
    tessel::CDeviceTaskPump patient(&manager, 60u * 1000u * 1000u);
    for (int i = 0; i < 3; ++i) {
        manager.PushTask(new CountingTask(runs, &deletions, true));
    }
    // Three more tasks take the runs from 2 to 5 and the deletions from 1 to 4. The answer is
    // false because the call went on until the queue was empty.
    EXPECT_FALSE(patient.update());
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(deletions, 4);

    zkf::TaskManager other;
    tessel::CDeviceTaskPump stranger(&other, 5);
    // Pumps accept each other when they serve the same task manager, whatever their budgets;
    // another manager or a null pointer is refused.
    EXPECT_TRUE(pump.accepts(&patient));
    EXPECT_FALSE(pump.accepts(&stranger));
    EXPECT_FALSE(pump.accepts(nullptr));
}

TEST_F(DeviceTest, DevicePumpsRunEngineTasksInItsStepAndThroughTheRegistry)
{
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(mApp.get());
    ASSERT_TRUE(device);
    int runs = 0;
    // One task in each of two queues, so a count of 2 after a single step shows that both pumps
    // were driven.
    tessel::getEngineTaskManager(tessel::EETK_GRAPHICS).PushTask(new CountingTask(runs, nullptr, true));
    tessel::getEngineTaskManager(tessel::EETK_MAIN).PushTask(new CountingTask(runs, nullptr, true));
    device->run();
    EXPECT_EQ(runs, 2);

    // Code waiting on this thread drives the pumps through the registry.
    tessel::getEngineTaskManager(tessel::EETK_MAIN).PushTask(new CountingTask(runs, nullptr, true));
    zkf::ThreadRegistry::GetInstance()->UpdateHandlers();
    EXPECT_EQ(runs, 3);

    // The device must take its pumps out of the registry as it goes. The task pushed next stays
    // queued when the handlers are updated, so the count remains 3.
    device = nullptr;
    tessel::getEngineTaskManager(tessel::EETK_MAIN).PushTask(new CountingTask(runs, nullptr, true));
    zkf::ThreadRegistry::GetInstance()->UpdateHandlers();
    EXPECT_EQ(runs, 3);
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_MAIN);
    // The engine's queue outlives the device, so the waiting task has to be drained here while the
    // counter it refers to still exists. Reaching 4 also proves that it had been kept and not
    // dropped.
    while (queue.RunOneTask()) {}
    EXPECT_EQ(runs, 4);
}

TEST_F(DeviceTest, SleepWithPauseLeavesAStoppedTimerAsItWas)
{
    boost::intrusive_ptr<SizedDevice> device = makeSizedDevice();
    tessel::ITimer* timer = device->getTimer();
    ASSERT_NE(timer, nullptr);
    ASSERT_FALSE(timer->isStopped());
    // The pause has to be balanced: a timer that was running before the sleep is running after it.
    device->sleep(0, true);
    EXPECT_FALSE(timer->isStopped());

    timer->stop();
    // The opposite case: a timer stopped by the caller must not be started again when the sleep
    // ends.
    device->sleep(0, true);
    EXPECT_TRUE(timer->isStopped());
    // One start undoes the one stop: the sleep added none of its own.
    timer->start();
    EXPECT_FALSE(timer->isStopped());
}

TEST_F(DeviceTest, ASecondDeviceSharesTheEngineServices)
{
    // The engine debugger exists once: the second device's is refused.
    zktest::AssertRecorder asserts;
    boost::intrusive_ptr<tessel::IDevice> first = tessel::createDevice(mApp.get());
    ASSERT_TRUE(first);
    ASSERT_TRUE(tessel::core::CSharedStringHeap::exists());
    // Needs the heap, which exists once the first device has been made; that is why its existence
    // is asserted just before.
    tessel::core::SSharedString shared("shared by both");
    ASSERT_FALSE(shared.isNull());

    boost::intrusive_ptr<tessel::IDevice> second = tessel::createDevice(mApp.get());
    ASSERT_TRUE(second);
    EXPECT_EQ(tessel::IDevice::getEngineUsageCount(), 2);
    // Finding an equal string after the second creation shows that the heap was shared and not
    // replaced.
    EXPECT_EQ(tessel::core::SSharedString("shared by both", false), shared);

    // The device that came first may go first. The heap depends on the usage count, now 1, and not
    // on the device that was there when it was made.
    first = nullptr;
    EXPECT_EQ(tessel::IDevice::getEngineUsageCount(), 1);
    EXPECT_EQ(tessel::core::SSharedString("shared by both", false), shared);
    // Has to let go before the last device does, since the heap holding the string is taken down
    // with it.
    shared.reset();
    second = nullptr;
    EXPECT_EQ(tessel::IDevice::getEngineUsageCount(), 0);
    EXPECT_FALSE(tessel::core::CSharedStringHeap::exists());
}

// Records when the objects the factory makes are built and destroyed, and
// what else of the device still stands at that moment.
std::vector<std::string>* sOrder = nullptr;

// Lists the singletons that exist at the moment of the call. Each name brings its own leading
// space, so the result can be appended straight to an entry and is empty when none is left.
std::string standing()
{
    std::string text;
    text += tessel::debugger::CGPUDebugger::getInstance() != nullptr ? " debugger" : "";
    text += tessel::collada::CColladaResFileManager::getInstance() != nullptr ? " resfiles" : "";
    text += tessel::collada::CColladaAnimationStreamingManager::getInstance() != nullptr ? " streaming" : "";
    return text;
}

// A derived destructor runs before that of its base, so the entry is written while the scene
// manager itself is still whole. The list pointer is used unchecked and must be set for as long as
// such an object lives.
class RecordingSceneManager : public tessel::scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;
    ~RecordingSceneManager() override { sOrder->push_back("~scene" + standing()); }
};

class RecordingGUIEnvironment : public tessel::gui::CGUIEnvironment {
public:
    using CGUIEnvironment::CGUIEnvironment;
    ~RecordingGUIEnvironment() override { sOrder->push_back("~gui" + standing()); }
};

class Recording2DDrawer : public tessel::video::C2DDrawer {
public:
    using C2DDrawer::C2DDrawer;
    ~Recording2DDrawer() override { sOrder->push_back("~drawer" + standing()); }
};

// Notes each creation and hands out the recording subclasses. The file system is the exception:
// the base class makes it, so its creation appears in the list but its destruction doesn't.
class RecordingFactory : public tessel::CEngineObjectFactory {
public:
    boost::intrusive_ptr<tessel::io::IFileSystem> createFileSystem(zkf::Fs* fs) override
    {
        sOrder->push_back("filesystem");
        return CEngineObjectFactory::createFileSystem(fs);
    }
    boost::intrusive_ptr<tessel::scene::CSceneManager> createSceneManager(tessel::video::IVideoDriver* driver,
                                                                          tessel::io::IFileSystem* fs) override
    {
        sOrder->push_back("scene");
        return new RecordingSceneManager(driver, fs);
    }
    boost::intrusive_ptr<tessel::gui::CGUIEnvironment> createGUIEnvironment(tessel::io::IFileSystem* fs,
                                                                            tessel::video::IVideoDriver* driver,
                                                                            tessel::COSOperator* os) override
    {
        sOrder->push_back("gui");
        return new RecordingGUIEnvironment(fs, driver, os);
    }
    boost::intrusive_ptr<tessel::video::C2DDrawer> create2DDrawer(tessel::video::IVideoDriver* driver) override
    {
        sOrder->push_back("drawer");
        return new Recording2DDrawer(driver);
    }
};

TEST_F(DeviceTest, MembersAreBuiltAndTornDownInOrder)
{
    std::vector<std::string> order;
    sOrder = &order;
    RecordingFactory factory;
    // Has to be in place before createDevice, which asks it for the objects. The factory is a
    // local, so the global pointer is cleared again before the test ends.
    tessel::CEngineObjectFactory::setInstance(&factory);
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(mApp.get());
    ASSERT_TRUE(device);
    device = nullptr;
    tessel::CEngineObjectFactory::setInstance(nullptr);
    // Cleared after the device is gone, because the recording destructors write through it.
    sOrder = nullptr;

    // Creations are bare names; a destruction adds whatever standing() found. "~scene resfiles
    // streaming" therefore says that the debugger had already gone, and the bare "~gui" that the
    // other two had followed by then.
    const std::vector<std::string> expected = {
        "filesystem",
        "drawer",
        "scene",
        "gui",
        // The debugger goes first, then the scene, the resource files and the
        // streaming, then the GUI and the rest.
        "~scene resfiles streaming",
        "~gui",
        "~drawer",
    };
    EXPECT_EQ(order, expected);
}

TEST_F(DeviceTest, CursorControlReadsTheFrameworkMouse)
{
    // Set before the device is made; these sizes are the divisors of the relative position checked
    // below.
    mApp->GetCreationSettings().width = 200;
    mApp->GetCreationSettings().height = 100;
    boost::intrusive_ptr<SizedDevice> device = makeSizedDevice();
    tessel::CZkfDevice::CCursorControl* cursor = device->getCursorControl();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isVisible());
    // Hiding has no effect here: the cursor still reports itself visible.
    cursor->setVisible(false);
    EXPECT_TRUE(cursor->isVisible());

    mApp->GetInputManager()->GetMouse(0)->SetCursor(0, true, 50, -20);
    EXPECT_EQ(cursor->getPosition(), tessel::core::vector2di(50, -20));
    // The position divided by the window size: 50 / 200 = 0.25 and -20 / 100 = -0.2. A pointer
    // outside the window keeps its negative value and isn't clamped.
    EXPECT_EQ(cursor->getRelativePosition(), tessel::core::vector2df(0.25f, -0.2f));
    // The window owns the pointer: setting it changes nothing.
    cursor->setPosition(0.5f, 0.5f);
    cursor->setPosition(tessel::core::vector2di(1, 2));
    EXPECT_EQ(cursor->getPosition(), tessel::core::vector2di(50, -20));
}

TEST_F(DeviceTest, NullDriverMakesClientDataObjectsAndDrawsNothing)
{
    mApp->GetCreationSettings().width = 320;
    mApp->GetCreationSettings().height = 240;
    // Made without a device. No size is passed either, so 320 x 240 has to come from the
    // application's creation settings.
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    EXPECT_EQ(driver->getScreenSize(), tessel::core::vector2di(320, 240));
    EXPECT_FALSE(driver->flush(tessel::video::EFF_FLUSH_COMMANDS));
    EXPECT_FALSE(driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH));

    tessel::video::STextureDesc textureDesc;
    boost::intrusive_ptr<tessel::video::ITexture> texture = driver->createTexture("null texture", textureDesc);
    EXPECT_TRUE(texture);
    tessel::video::SBufferDesc bufferDesc;
    boost::intrusive_ptr<tessel::video::IBuffer> buffer = driver->createBuffer(bufferDesc);
    EXPECT_TRUE(buffer);

    // The new size replaces the one from the settings, with no device or window involved.
    driver->onResize(tessel::core::dimension2di(100, 50));
    EXPECT_EQ(driver->getScreenSize(), tessel::core::vector2di(100, 50));
}

TEST(OSOperatorTest, VersionClipboardAndHostFigures)
{
    boost::intrusive_ptr<tessel::COSOperator> os = new tessel::COSOperator("linux - ZKF");
    EXPECT_EQ(std::wstring(os->getOperatingSystemVersion()), L"linux - ZKF");

    EXPECT_EQ(os->getTextFromClipboard(), nullptr);
    // Empty and null text are ignored, so the clipboard still answers null, not an empty string.
    os->copyToClipboard("");
    os->copyToClipboard(nullptr);
    EXPECT_EQ(os->getTextFromClipboard(), nullptr);
    os->copyToClipboard("copied");
    // An empty copy doesn't clear what was there: "copied" survives it.
    os->copyToClipboard("");
    ASSERT_NE(os->getTextFromClipboard(), nullptr);
    EXPECT_STREQ(os->getTextFromClipboard(), "copied");

    tessel::u32 total = 0;
    tessel::u32 available = 0;
    // Either figure may be left out by passing null; the call still succeeds.
    EXPECT_TRUE(os->getSystemMemory(nullptr, nullptr));
    EXPECT_TRUE(os->getSystemMemory(&total, &available));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);

    // Whatever the machine reports, a null pointer gets the same answer.
    tessel::u32 speed = 0;
    EXPECT_EQ(os->getProcessorSpeedMHz(nullptr), os->getProcessorSpeedMHz(&speed));
}

TEST(OSOperatorTest, ProcessorSpeedComesFromTheFirstCpuMhzLine)
{
    struct Case {
        const char* text;
        bool found;
        tessel::u32 speed;
    };
    // The first usable line wins and its fraction is cut off: 2394.454 gives 2394 and the second
    // processor's 800 is not looked at. A last line without a newline still counts. Words,
    // negative numbers and a missing colon are failures, not a speed of 0.
    const Case cases[] = {
        {"processor\t: 0\nmodel name\t: test\ncpu MHz\t\t: 2394.454\ncache size\t: 1 KB\n"
         "processor\t: 1\ncpu MHz\t\t: 800.000\n",
         true, 2394},
        {"cpu MHz\t\t: 1000", true, 1000},
        {"processor\t: 0\nbogomips\t: 4800.00\n", false, 0},
        {"cpu MHz\t\t: fast\n", false, 0},
        {"cpu MHz\t\t: -5\n", false, 0},
        {"cpu MHz without a colon\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // A marker value: when parsing fails it must still be 7, which shows that the output is
        // written on success only.
        tessel::u32 speed = 7;
        EXPECT_EQ(tessel::COSOperator::parseProcessorSpeed(c.text, &speed), c.found) << c.text;
        EXPECT_EQ(speed, c.found ? c.speed : 7u) << c.text;
        EXPECT_EQ(tessel::COSOperator::parseProcessorSpeed(c.text, nullptr), c.found) << c.text;
    }
}

TEST(OSOperatorTest, HostFallbacksReadTheFilesUnderTheSystemRoot)
{
    struct Case {
        const char* name;
        const char* cpuInfo;       // null: no file
        const char* maxFrequency;  // null: no file
        bool found;
        tessel::u32 speed;
    };
    // The cpuinfo line takes precedence, so 1800.5 gives 1800 even though a clock file is present.
    // Otherwise the highest clock is read, in kilohertz, and divided by 1000: 2400000 gives 2400.
    // If neither yields a number the call fails.
    const Case cases[] = {
        {"cpuinfo line wins", "cpu MHz\t\t: 1800.5\n", "2400000\n", true, 1800},
        {"no MHz line: highest clock", "processor\t: 0\nBogoMIPS\t: 50.00\n", "2400000\n", true, 2400},
        {"no cpuinfo: highest clock", nullptr, "1500000", true, 1500},
        {"neither file", nullptr, nullptr, false, 0},
        {"no MHz line, no clock file", "processor\t: 0\n", nullptr, false, 0},
        {"clock file not a number", nullptr, "fast\n", false, 0},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so a file written for one can't stand in for one that the
        // next case leaves out.
        zktest::TempFolder root("osoperator");
        // Each parent is made before its child. The folders exist in every case, so what a null
        // entry tests is a missing file in an existing folder.
        root.MakeDir("proc");
        root.MakeDir("sys");
        root.MakeDir("sys/devices");
        root.MakeDir("sys/devices/system");
        root.MakeDir("sys/devices/system/cpu");
        root.MakeDir("sys/devices/system/cpu/cpu0");
        root.MakeDir("sys/devices/system/cpu/cpu0/cpufreq");
        if (c.cpuInfo != nullptr) {
            root.Write("proc/cpuinfo", c.cpuInfo);
        }
        if (c.maxFrequency != nullptr) {
            root.Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", c.maxFrequency);
        }
        boost::intrusive_ptr<tessel::COSOperator> os = new tessel::COSOperator("test");
        // Makes the lookup read below the temporary folder, so the result doesn't depend on the
        // machine running the test.
        os->setSystemRoot(root.Path().c_str());
        tessel::u32 speed = 7;
        EXPECT_EQ(os->getProcessorSpeedMHz(&speed), c.found) << c.name;
        EXPECT_EQ(speed, c.found ? c.speed : 7u) << c.name;
        EXPECT_EQ(os->getProcessorSpeedMHz(nullptr), c.found) << c.name;
    }
}

TEST(OSOperatorTest, AvailableMemoryCountsWhatTheKernelCanReclaim)
{
    zktest::TempFolder root("osoperator");
    root.MakeDir("proc");
    boost::intrusive_ptr<tessel::COSOperator> os = new tessel::COSOperator("test");
    os->setSystemRoot(root.Path().c_str());

    // Without the statistics file the free memory stands in.
    tessel::u32 total = 0;
    tessel::u32 available = 0;
    EXPECT_TRUE(os->getSystemMemory(&total, &available));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);

    root.Write("proc/meminfo",
               "MemTotal:       16000000 kB\nMemFree:          100000 kB\n"
               "MemAvailable:    1234567 kB\nBuffers:           1000 kB\n");
    EXPECT_TRUE(os->getSystemMemory(&total, &available));
    // The value is that of MemAvailable, in kilobytes as written, and not the 100000 of MemFree.
    EXPECT_EQ(available, 1234567u);
    EXPECT_TRUE(os->getSystemMemory(nullptr, nullptr));

    struct Case {
        const char* text;
        bool found;
        tessel::u64 kilobytes;
    };
    // The number needs its label, a colon and digits; MemFree is no substitute at this level. The
    // 23-digit value doesn't fit in 64 bits and must be refused, not wrapped or cut to the largest
    // number.
    const Case cases[] = {
        {"MemAvailable:    42 kB\n", true, 42},
        {"MemTotal: 5 kB\nMemFree: 3 kB\n", false, 0},
        {"MemAvailable: lots\n", false, 0},
        {"MemAvailable 42 kB\n", false, 0},
        {"MemAvailable: 99999999999999999999999 kB\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at 7 so that a failed parse can be seen to leave the output alone.
        tessel::u64 kilobytes = 7;
        EXPECT_EQ(tessel::COSOperator::parseAvailableMemory(c.text, &kilobytes), c.found) << c.text;
        EXPECT_EQ(kilobytes, c.found ? c.kilobytes : 7u) << c.text;
    }
}

}  // namespace
