/*
 * Connects the engine to a zkf application. The constructor builds the file system, cursor control
 * and video driver, then the 2D drawer, scene manager and GUI environment, in that order because
 * later objects take earlier ones as arguments. The application's renderer bits choose the driver.
 * Afterwards runImpl polls the window size and passes a change on to the driver and, as an event,
 * to the event manager. The last accepted size is shared by the devices of the process. A device
 * can exist without an application or without a driver, so the methods check for both.
 */
#include "tessel/CZkfDevice.h"

#include <atomic>

#include "tessel/CDeviceResizeEvent.h"
#include "tessel/CEngineObjectFactory.h"
#include "tessel/COSOperator.h"
#include "tessel/CZkfDeviceCursorControl.h"
#include "tessel/collada/CColladaDefaultEffectDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/debugger/CVideoDriverTweakable.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/ITimer.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"

namespace tessel {

namespace {

// The engine driver types the renderer bits choose.
constexpr u32 kDriverNull = 0;
constexpr u32 kDriverOpenGL = 1;
constexpr u32 kDriverDirect3D9 = 256;

// Fixed report texts. Callers and tests match them word for word, so they
// keep the wording they were first written with, even where it quotes the
// expressions of another platform.
// The driver report names the source file and line it always named.
constexpr const char kDriverReportFile[] = "..\\source\\tessel\\CZkfDevice";
constexpr int kDriverReportLine = 456;
constexpr const char* kDriverFailedText =
    "[Tessel: Error] - Video driver failed to initialize\n"
    "Solutions:\n"
    "1. Update your video driver\n"
    "2. Launch the application in admin mode\n"
    "3. Compile the application on your workstation\n"
    "4. Use a nVidia GPU if it's not the case\n";

// Answer "ignore always" silences the report for the rest of the process.
std::atomic<bool> sDriverReportSilenced{false};

// The last window size runImpl accepted. 0 by 0 means none yet, so the first usable size counts as
// a change.
s32 sLastWidth = 0;
s32 sLastHeight = 0;

// The rotation the device wants for a framework orientation.
u32 rotationForOrientation(s32 orientation)
{
    // The mapping does not follow numeric order: 4 gives 3 but 8 gives 1. Any other value, such as
    // 1 or 6, means no rotation.
    switch (orientation) {
    case 2:
        return 2;
    case 4:
        return 3;
    case 8:
        return 1;
    default:
        return 0;
    }
}

// Clamps negatives to 0; a plain cast would turn -1 into 4294967295.
u32 toUnsigned(s32 value)
{
    return value > 0 ? static_cast<u32>(value) : 0;
}

}  // namespace

CZkfDevice::CZkfDevice(zkf::App* application, const SCreationParameters& parameters)
    : IDevice(parameters), m_Application(application)
{
    if (getEngineUsageCount() == 1) {
        // A new engine's driver has not been told the window size yet, even
        // when an earlier engine saw the same size.
        sLastWidth = 0;
        sLastHeight = 0;
    }
    m_OSOperator = new COSOperator("linux - ZKF");
    CEngineObjectFactory& factory = CEngineObjectFactory::getInstance();
    m_FileSystem = factory.createFileSystem(application != nullptr ? application->GetFs() : nullptr);

    zkf::Mouse* mouse = nullptr;
    u32 width = 0;
    u32 height = 0;
    if (application != nullptr) {
        if (zkf::InputManager* input = application->GetInputManager()) {
            mouse = input->GetMouse(0);
        }
        const zkf::CreationSettings& settings = application->GetCreationSettings();
        width = toUnsigned(settings.width);
        height = toUnsigned(settings.height);
        // One unset side is enough to take both from the window: a set width of 800 with an unset
        // height is replaced as well.
        if (settings.width == zkf::CREATION_UNSET || settings.height == zkf::CREATION_UNSET) {
            // The game left the size to the device profile: the window has it.
            s32 windowWidth = 0;
            s32 windowHeight = 0;
            application->GetWindowSize(windowWidth, windowHeight);
            width = toUnsigned(windowWidth);
            height = toUnsigned(windowHeight);
        }
    }
    m_CursorControl = new CCursorControl(mouse, this, width, height);

    createVideoDriver();
    // Without a driver, construction ends here: no 2D drawer, scene manager or GUI environment is
    // created, and callers have to allow for that.
    if (!m_VideoDriver) {
        return;
    }
    // The default renderers come from the engine's own effect file.
    m_VideoDriver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
        &collada::CColladaDefaultEffectDatabase::open);
    // Textures named by file (pictures drawn in 2D, icons) open through the
    // device's file system, as every other resource does.
    if (video::CTextureManager* textures = m_VideoDriver->getTextureManager()) {
        textures->setFileSystem(m_FileSystem.get());
    }
    // Has to come after the driver check, because applyScreenRotation uses the driver without
    // testing it.
    applyScreenRotation();
    m_2DDrawer = factory.create2DDrawer(m_VideoDriver.get());
    m_SceneManager = factory.createSceneManager(m_VideoDriver.get(), m_FileSystem.get());
    m_GUIEnvironment = factory.createGUIEnvironment(m_FileSystem.get(), m_VideoDriver.get(), m_OSOperator.get());
    // Immediate 2D text takes its default font from the environment's skin.
    m_VideoDriver->set2DGUIEnvironment(m_GUIEnvironment.get());
    zkf::EventManager* events = zkf::EventManager::GetInstance();
    if (m_GUIEnvironment && events != nullptr) {
        events->AddEventReceiver(&m_GUIEnvironment->getEventReceiver(), gui::CGUIEnvironment::kReceiverPriority,
                                 gui::CGUIEnvironment::kInputEventTypes,
                                 ZKF_ASIZEOF(gui::CGUIEnvironment::kInputEventTypes));
    }
    // True when any of the type's low three bits is set: 1 gives true, while 0, 8 and 256 give
    // false.
    m_ResFileManager->setDriverTypeFlag((m_VideoDriver->getDriverType() & 7) != 0);
    debugger::createDriverTweakable(m_VideoDriver.get());
}

CZkfDevice::~CZkfDevice()
{
    // The driver may outlive the device; its textures must not reach the
    // file system the device releases.
    video::CTextureManager* textures = m_VideoDriver ? m_VideoDriver->getTextureManager() : nullptr;
    // A file system that someone else has set on the textures since then is left in place.
    if (textures != nullptr && textures->getFileSystem() == m_FileSystem.get()) {
        textures->setFileSystem(nullptr);
    }
    debugger::CVideoDriverTweakable* tweakable = debugger::CVideoDriverTweakable::getInstance();
    // The tweakable is a single shared instance, so it is destroyed only while it still refers to
    // this device's driver; one made for another driver survives.
    if (tweakable != nullptr && m_VideoDriver && tweakable->getVideoDriver() == m_VideoDriver.get()) {
        debugger::destroyDriverTweakable();
    }
}

// The order of the tests decides mixed bits. 3 must come first, or its bit 2 would give 8. Bits 2
// and 1 then win over 4, 8 and 16, so 5 gives 2 while 20 gives OpenGL. 32 and 64 must match
// exactly: 96 falls through to the null driver, as 0 does.
u32 CZkfDevice::getDriverTypeForRenderer(s32 rendererBits)
{
    if (rendererBits == 3) {
        return 1;
    }
    if ((rendererBits & 2) != 0) {
        return 8;
    }
    if ((rendererBits & 1) != 0) {
        return 2;
    }
    if ((rendererBits & (4 | 8 | 16)) != 0) {
        return kDriverOpenGL;
    }
    if (rendererBits == 32) {
        return kDriverDirect3D9;
    }
    if (rendererBits == 64) {
        return 512;
    }
    return kDriverNull;
}

// No application counts as renderer 0 and gets the null driver. Types 2, 8 and 512 reach the
// default case, which logs and leaves m_VideoDriver empty.
void CZkfDevice::createVideoDriver()
{
    const s32 renderer = m_Application != nullptr ? m_Application->GetCreationSettings().renderer : 0;
    switch (getDriverTypeForRenderer(renderer)) {
    case kDriverNull:
        m_VideoDriver = video::createNullDriver(this);
        break;
    case kDriverOpenGL:
        m_VideoDriver = video::createOpenGLDriver(this, m_Application);
        if (!m_VideoDriver) {
            os::Printer::log("Could not create OpenGL driver.", ELL_ERROR);
        }
        break;
    case kDriverDirect3D9:
        os::Printer::log("DIRECT3D9 Driver was not compiled into this dll. Try another one.", ELL_ERROR);
        break;
    default:
        os::Printer::log("Unable to create video driver of unknown type or type not cimpiled in.", ELL_ERROR);
        break;
    }
    // Relaxed ordering is enough, since the flag guards no other data.
    if (m_VideoDriver || sDriverReportSilenced.load(std::memory_order_relaxed) || !zkf::AreAssertsEnabled()) {
        return;
    }
    zkf::detail::OnAssertResult(zkf::Assert(kDriverReportFile, kDriverReportLine, "%s", kDriverFailedText),
                                sDriverReportSilenced);
}

void CZkfDevice::applyScreenRotation()
{
    // Stays 0 when there is no application or when the application reports its rotation as native.
    u32 rotation = 0;
    if (m_Application != nullptr && !m_Application->IsRotationNative()) {
        rotation = rotationForOrientation(m_Application->GetCreationSettings().orientation);
    }
    if (m_VideoDriver->getScreenRotation() != rotation) {
        m_VideoDriver->setScreenRotation(rotation);
    }
}

void CZkfDevice::yield()
{
    zkf::Thread::Yield();
}

void CZkfDevice::sleep(u32 milliseconds, bool pauseTimer)
{
    // A missing timer counts as stopped. Only a running timer is paused, so one the caller had
    // already stopped is not started by the sleep.
    const bool stopped = !m_Timer || m_Timer->isStopped();
    const bool pause = pauseTimer && !stopped;
    if (pause) {
        m_Timer->stop();
    }
    zkf::Thread::Sleep(milliseconds);
    if (pause) {
        m_Timer->start();
    }
}

const zkf::NativeHandles& CZkfDevice::getNativeHandles() const
{
    // Gives the returned reference something lasting to refer to when there is no application.
    static const zkf::NativeHandles none;
    return m_Application != nullptr ? m_Application->GetNativeHandles() : none;
}

CZkfDevice::CCursorControl* CZkfDevice::getCursorControl() const
{
    // The cast is unchecked and relies on m_CursorControl holding the CCursorControl the
    // constructor made; storing another type there would break it.
    return static_cast<CCursorControl*>(m_CursorControl.get());
}

void CZkfDevice::getLastWindowSize(s32& width, s32& height)
{
    width = sLastWidth;
    height = sLastHeight;
}

void CZkfDevice::queryWindowSize(s32& width, s32& height) const
{
    // Zeroed first so that a device without an application reports 0 by 0, which runImpl takes as
    // no size.
    width = 0;
    height = 0;
    if (m_Application != nullptr) {
        m_Application->GetWindowSize(width, height);
    }
}

bool CZkfDevice::runImpl()
{
    s32 width = 0;
    s32 height = 0;
    queryWindowSize(width, height);
    // A size with a zero side is skipped without a log. One with a side of 1 is logged but not
    // stored, so going from 800x600 to 1x600 and back sends no resize.
    if (width != 0 && height != 0 && (width != sLastWidth || height != sLastHeight)) {
        if (width < 2 || height < 2) {
            os::Printer::logf(ELL_INFORMATION, "Ignoring resize operation to (%d %d)", width, height);
        } else {
            os::Printer::logf(ELL_INFORMATION, "Resizing window (%d %d)", width, height);
            // The driver is told before the event is posted, so it already has the new size when
            // receivers learn of it.
            if (m_VideoDriver) {
                m_VideoDriver->onResize(core::dimension2di(width, height));
            }
            CDeviceResizeEvent event;
            event.previousWidth = sLastWidth;
            event.previousHeight = sLastHeight;
            event.width = width;
            event.height = height;
            if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
                events->PostEvent(event);
            }
            // Stored only after the event has copied the old size; the first event of a new engine
            // therefore reports a previous size of 0 by 0.
            sLastWidth = width;
            sLastHeight = height;
        }
    }
    // Resizes are tracked and posted even without a driver; only the tweakable needs one.
    if (!m_VideoDriver) {
        return true;
    }
    debugger::syncDriverTweakable(m_VideoDriver.get());
    return true;
}

}  // namespace tessel
