/*
 * Builds and owns the framework's shared services and publishes them through one global pointer.
 * Construction goes from the thread manager up to the file stream manager, and destruction takes
 * exactly the reverse order. The pointer is set after the services exist and cleared after they
 * are gone, so GetInstance returns null while the first instance is being constructed but still
 * finds it during teardown.
 */
#include "zkf/app/AppGlobals.h"

#include "app/DebuggerEventReceiver.h"
#include "zkf/app/Properties.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debug/DebugDisplay.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/InputManagerImpl.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace zkf {

namespace {
AppGlobals* sGlobals = nullptr;
// Stateless, and like the debugger it serves it lives for the process.
DebuggerEventReceiver sDebuggerReceiver;
}  // namespace

AppGlobals::AppGlobals()
{
    ZKF_ASSERT(sGlobals == 0);
    mThreadManager = std::make_unique<ThreadManager>();
    mProperties = std::make_unique<Properties>();
    mDebugDisplay = std::make_unique<DebugDisplay>();
    mFs = std::make_unique<Fs>();
    mInputManager = std::make_unique<InputManager>();
    // The input manager marks simulated touches on the debug display.
    if (InputManagerImpl* input = mInputManager->GetImpl())
        input->SetMarkerDrawer(&DebugDisplay::DrawMarker, mDebugDisplay.get());
    mEventManager = std::make_unique<EventManager>();
    mFileStreamManager = std::make_unique<FileStreamManager>();
    mEventManager->AddEventReceiver(&sDebuggerReceiver, DEBUGGER_PRIORITY);
    if (!sGlobals)
        sGlobals = this;
}

AppGlobals::~AppGlobals()
{
    // The event manager was given this receiver's address, so the registration is withdrawn while
    // the manager still exists.
    mEventManager->RemoveEventReceiver(&sDebuggerReceiver);
    mFileStreamManager.reset();
    mEventManager.reset();
    // The input manager's marker drawer holds a pointer to the debug display, so it has to go
    // first.
    mInputManager.reset();
    mFs.reset();
    mDebugDisplay.reset();
    mProperties.reset();
    mThreadManager.reset();
    if (sGlobals == this)
        sGlobals = nullptr;
}

AppGlobals* AppGlobals::GetInstance()
{
    return sGlobals;
}

}  // namespace zkf
