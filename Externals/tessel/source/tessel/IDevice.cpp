/*
 * Builds and tears down what a device owns and, with the first and last device, the engine state
 * that devices share; a static usage count decides which device is first or last. The constructor
 * starts the shared state, registers the event types, creates the managers, timer and debugger,
 * then registers the two task pumps. Between construction and destruction, run() advances one
 * frame and hands over to the derived class's runImpl(). The destructor detaches the GUI
 * environment and the logger from their outside users before releasing them, and stops the engine
 * last.
 */
#include "tessel/IDevice.h"

#include "tessel/CDeviceResizeEvent.h"
#include "tessel/CLogEvent.h"
#include "tessel/COSOperator.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/CTimer.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/event/EventManager.h"

namespace tessel {

// -1 stands for "no id yet"; registerEventType() also goes back to it before asking an event
// manager for a fresh id.
int CDeviceResizeEvent::sType = -1;
int CLogEvent::sType = -1;

namespace {

// Devices are made and released on one thread, so the count takes no lock.
int sEngineUsageCount = 0;

constexpr uint64_t kFirstPumpBudget = 5;
constexpr uint64_t kSecondPumpBudget = 500;

void startEngine()
{
    // Only the first device builds the shared state. With two devices alive the count is 2, and
    // stopEngine() frees nothing until the second release brings it to 0.
    if (sEngineUsageCount == 0) {
        core::startEngineThreadState();
        if (zkf::ThreadManager* threads = zkf::ThreadManager::GetInstance()) {
            core::registerEngineThreadHandlers(*threads);
        }
        core::CSharedStringHeap::create();
        core::initProcessBufferHeap();
    }
    ++sEngineUsageCount;
}

void stopEngine()
{
    --sEngineUsageCount;
    if (sEngineUsageCount != 0) {
        return;
    }
    core::freeProcessBufferHeap();
    core::CSharedStringHeap::destroy();
    // The thread manager may not outlive the engine, so the handlers go with
    // the last device and the next first device registers them again.
    core::unregisterEngineThreadHandlers();
}

// Registers `name` unless the event manager already knows it under `type`:
// a second device, or a device made again while the framework lives, keeps
// the id (registering a name twice is an error), while a new event manager
// gets the type afresh.
template <class Event>
void registerEventType(zkf::EventManager& events, int& type, const char* name)
{
    zkf::EventTypeInfo info;
    if (type >= zkf::USER_EVENT_TYPE_BASE && events.GetEventTypeInfo(type, info) && info.name == name) {
        return;
    }
    type = -1;
    events.RegisterUserEventType<Event>(type, name);
}

void registerEventTypes()
{
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (events == nullptr) {
        return;
    }
    registerEventType<CDeviceResizeEvent>(*events, CDeviceResizeEvent::sType, "tessel::CDeviceResizeEvent");
    registerEventType<CLogEvent>(*events, CLogEvent::sType, "tessel::CLogEvent");
}

}  // namespace

IDevice::IDevice(const SCreationParameters& parameters)
    : m_CreationParameters(parameters),
      m_FirstTaskPump(&getEngineTaskManager(EETK_GRAPHICS), kFirstPumpBudget),
      m_SecondTaskPump(&getEngineTaskManager(EETK_MAIN), kSecondPumpBudget)
{
    startEngine();
    registerEventTypes();
    m_ResFileManager = new collada::CColladaResFileManager(this);
    m_AnimationStreamingManager = std::make_unique<collada::CColladaAnimationStreamingManager>();
    m_Timer = new CTimer();
    // A logger installed before the device was made is adopted, so the version line below and the
    // device use the same one.
    if (ILogger* installed = os::Printer::getLogger()) {
        m_Logger = installed;
    }
    m_GPUDebugger = std::make_unique<debugger::CGPUDebugger>();
    m_GPUDebugger->setDevice(this);
    os::Printer::log((std::string("Tessel Engine version ") + kVersion).c_str(), ELL_INFORMATION);
    m_FirstTaskPump.registerForCallingThread();
    m_SecondTaskPump.registerForCallingThread();
}

IDevice::~IDevice()
{
    // The debugger was given this device through setDevice(), so it goes first, while the objects
    // reachable through the device still exist.
    m_GPUDebugger.reset();
    m_NamedObjects.reset();
    m_SceneManager = nullptr;
    m_ResFileManager = nullptr;
    m_AnimationStreamingManager.reset();
    if (m_GUIEnvironment) {
        // The driver and the event manager are both told to forget the environment before it is
        // released. The driver is cleared only if it points at this environment, so one set by
        // someone else stays.
        if (m_VideoDriver && m_VideoDriver->get2DGUIEnvironment() == m_GUIEnvironment.get()) {
            m_VideoDriver->set2DGUIEnvironment(nullptr);
        }
        if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
            events->RemoveEventReceiver(&m_GUIEnvironment->getEventReceiver());
        }
        m_GUIEnvironment = nullptr;
    }
    m_CursorControl = nullptr;
    m_2DDrawer = nullptr;
    m_VideoDriver = nullptr;
    m_OSOperator = nullptr;
    m_Timer = nullptr;
    m_FileSystem = nullptr;
    // A count of 1 means that this device holds the last counted reference, and dropping it would
    // leave the printer with a dead pointer. With other holders the printer keeps its logger.
    if (m_Logger && m_Logger->getReferenceCount() == 1 && os::Printer::getLogger() == m_Logger.get()) {
        os::Printer::setLogger(nullptr);
    }
    m_Logger = nullptr;
    m_FirstTaskPump.unregister();
    m_SecondTaskPump.unregister();
    stopEngine();
}

bool IDevice::isFullscreen() const
{
    zkf::App* application = zkf::App::GetInstance();
    return application != nullptr && application->GetCreationSettings().fullscreen;
}

bool IDevice::run()
{
    debugger::CScopedProfileEvent scope(debugger::EPS_RUN);
    // The frame count and the clock move on before the pumps, so tasks run in this frame already
    // see the new tick.
    ++m_FrameCount;
    os::Timer::tick();
    m_FirstTaskPump.update();
    m_SecondTaskPump.update();
    return runImpl();
}

void IDevice::setAnimationStreamingManager(std::unique_ptr<collada::CColladaAnimationStreamingManager> manager)
{
    const bool same = manager != nullptr && manager.get() == m_AnimationStreamingManager.get();
    ZKF_ASSERT_MSG(!same, "the device already holds this animation streaming manager");
    if (same) {
        // Both pointers own the same object; keep the device's.
        (void)manager.release();
        return;
    }
    // The previous manager is destroyed here; passing null is accepted and leaves the device
    // without one.
    m_AnimationStreamingManager = std::move(manager);
}

void IDevice::setNamedObjectCollection(std::unique_ptr<core::CNamedObjectCollection> collection)
{
    m_NamedObjects = std::move(collection);
}

int IDevice::getEngineUsageCount()
{
    return sEngineUsageCount;
}

}  // namespace tessel
