#include "zkf/app/Platform.h"

#include "zkf/app/App.h"
#include "zkf/app/Properties.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/remote/RemoteController.h"

namespace zkf {

namespace {
Platform* sPlatform = nullptr;
}  // namespace

Platform::Platform(App* app, int flags)
    : mApp(app), mSessionStats(EventManager::GetInstance(), *Properties::GetInstance())
{
    (void)flags;
    sPlatform = this;
}

Platform::~Platform()
{
    delete mStartupMacro;
    if (sPlatform == this)
        sPlatform = nullptr;
}

Platform* Platform::GetInstance()
{
    return sPlatform;
}

void Platform::StartRemoteController(const char* host, int port)
{
    EventManager* events = mApp->GetEventManager();
    if (!events)
        return;
    mApp->SetRemoteController(std::make_unique<RemoteController>(*events, host, port));
}

bool Platform::CreateWindow(CreationSettings& settings)
{
    // No windows here: only a request for none succeeds.
    return !settings.createWindow;
}

bool Platform::MakeMainContextCurrent(int window)
{
    (void)window;
    return false;
}

bool Platform::MakeContextCurrent(void* context)
{
    (void)context;
    return false;
}

void Platform::GetRawWindowSize(int32_t& width, int32_t& height, int window) const
{
    (void)window;
    width = 0;
    height = 0;
}

int32_t Platform::GetWindowStatus(int window) const
{
    (void)window;
    return -1;
}

void Platform::SetStartupMacro(EventRecorder* recorder)
{
    if (recorder == mStartupMacro)
        return;
    delete mStartupMacro;
    mStartupMacro = recorder;
}

}  // namespace zkf
