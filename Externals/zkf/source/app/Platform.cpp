/*
 * Supplies the platform behaviour for a program without windows, together with the parts that need
 * no window system: the remote controller link and ownership of the startup macro. Window and
 * context requests report failure or a zero size, and the application's methods pass those answers
 * on. The canvas adapter forwards the remote controller's drawing and coordinate requests to the
 * application.
 */
#include "zkf/app/Platform.h"

#include "zkf/app/App.h"
#include "zkf/app/Properties.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/remote/Canvas.h"
#include "zkf/remote/RemoteController.h"

#include <cstdlib>
#include <cstring>

namespace zkf {

namespace {

// The remote controller's canvas draws on the application's windows.
class AppCanvasWindows : public CanvasWindows {
public:
    explicit AppCanvasWindows(App& app) : mApp(app) {}
    bool MakeContextCurrent(int window) override { return mApp.MakeContextCurrent(window); }
    void GetPlatformWindowSize(int window, int32_t& width, int32_t& height) const override
    {
        mApp.GetRawWindowSize(width, height, window);
    }
    void SwapBuffers(int window) override { mApp.SwapBuffers(window); }
    void PointToNormalized(int16_t x, int16_t y, float& outX, float& outY) const override
    {
        PointS device;
        device.x = x;
        device.y = y;
        // Rotation is left out, so the point is divided by the raw window size as it stands.
        const PointF point = mApp.ToNormalizedPoint(device, false);
        outX = point.x;
        outY = point.y;
    }

private:
    // A plain reference, so the application has to outlive the canvas; its destructor releases the
    // controller before anything the adapter reaches through it.
    App& mApp;
};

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
    // A newer platform may have taken over the pointer, and then it must stay.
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
    // The setting that opens the debugger to every interface opens this
    // link too; otherwise only this machine may drive the program.
    const char* listen = std::getenv("ZK_DEBUGGER_LISTEN");
    // Only the exact word "any" counts; an unset variable or any other value keeps the link local.
    const bool anyInterface = listen && std::strcmp(listen, "any") == 0;
    auto controller = std::make_unique<RemoteController>(*events, host, port, anyInterface);
    controller->GetCanvas().SetWindows(std::make_unique<AppCanvasWindows>(*mApp));
    mApp->SetRemoteController(std::move(controller));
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
    // With a zero size, the application's normalizing methods return a default point instead of
    // dividing.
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
    // Setting the same recorder again must do nothing, because the code below would delete it and
    // then keep the dangling pointer.
    if (recorder == mStartupMacro)
        return;
    // The platform owns the recorder it is given. Passing null deletes the current one, which is
    // how the application drops a finished macro.
    delete mStartupMacro;
    mStartupMacro = recorder;
}

}  // namespace zkf
