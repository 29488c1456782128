#pragma once

#include "zkf/app/CreationSettings.h"
#include "zkf/app/Platform.h"
#include "zkf/core/SpinLock.h"
#include "zkf/event/EventReceiver.h"

#include <cstdint>
#include <memory>

namespace zkf {

class EventManager;
class Fs;
class InputManager;
class RemoteController;

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
};
struct PointS {
    int16_t x = 0;
    int16_t y = 0;
};

// Base of the game's application object: holds the creation settings, owns
// the platform, runs the main loop and does the framework's share of every
// frame. Needs the framework globals; registers itself and the input manager
// with the event manager at priority 200.
//
// Threads: main thread, except the OpenGL-context operations, which worker
// threads may call.
class App : public EventReceiver {
public:
    static constexpr int RECEIVER_PRIORITY = 200;
    static constexpr uint32_t ALL_ORIENTATIONS = 15;

    explicit App(int platformFlags = 0);
    ~App() override;

    static App* GetInstance();

    virtual void SetCreationSettings(const CreationSettings& settings) { mSettings = settings; }
    virtual void SetNativeHandles(const NativeHandles& handles) { mNativeHandles = handles; }
    // Creates the window through the platform; false when that fails.
    virtual bool Init(CreationSettings& settings);
    virtual void Quit();
    virtual void MainLoop();
    virtual int Run();
    // Deletes the object.
    virtual void Destroy();
    virtual void Update();
    // Override points for the game; nothing here gives them a meaning.
    virtual bool OnHook(int32_t a, int32_t b, int32_t c);
    virtual void OnTextHook(const char* text);
    virtual void OnIdleHook() {}
    virtual void OnPlatformFlag(int32_t flag, int32_t value) { mPlatform->OnFlag(flag, value); }
    virtual bool PlatformQuery() { return mPlatform->Query(); }
    virtual const char* PlatformText() { return mPlatform->GetText(); }
    virtual void OnStateHook() {}
    virtual void OnPromotionClosed() {}

    // Before Run: starts the thread manager for this thread and calls Init.
    bool Prepare();

    EventManager* GetEventManager() const { return mEventManager; }
    InputManager* GetInputManager() const { return mInputManager; }
    Fs* GetFs() const { return mFs; }
    Platform* GetPlatform() const { return mPlatform.get(); }
    CreationSettings& GetCreationSettings() { return mSettings; }
    const NativeHandles& GetNativeHandles() const { return mNativeHandles; }
    NativeHandles& GetNativeHandlesForPlatform() { return mNativeHandles; }
    bool IsRunning() const { return mRunning; }
    // Ends the main loop after the current frame.
    void RequestQuit() { mRunning = false; }
    bool IsRunnable() const { return true; }
    const char* GetDeviceName() const { return mPlatform->GetDeviceName(); }
    uint64_t GetFrameCount() const { return mFrameCount; }

    int32_t GetOrientation() const { return mOrientation; }
    bool SetOrientation(int32_t orientation);
    bool IsOrientationSupported(int32_t orientation) const
    {
        return (static_cast<uint32_t>(orientation) & mSupportedOrientations) != 0;
    }
    void SetSupportedOrientations(uint32_t mask) { mSupportedOrientations = mask; }
    uint32_t GetSupportedOrientations() const { return mSupportedOrientations; }
    bool IsRotationNative() const { return mPlatform->IsRotationNative(); }

    void GetRawWindowSize(int32_t& width, int32_t& height, int window = 0) const;
    void GetWindowSize(int32_t& width, int32_t& height, bool raw = false) const;
    int32_t GetWindowStatus(int window) const { return mPlatform->GetWindowStatus(window); }
    // The drawing surface of `window`: 0 for the window SDL gives us, -1 for
    // any other (SDL 1.2 has a single window).
    virtual int32_t GetWindowSurface(int window) const { return window == 0 ? 0 : -1; }

    PointF ScreenToNormalized(PointS device) const;
    PointS NormalizedToScreen(PointF normalized) const;
    PointS ToDevicePoint(PointF logical, bool oriented) const;
    PointF ToLogicalPoint(PointS device, bool oriented) const;
    PointF ToNormalizedPoint(PointS device, bool oriented) const;

    // Makes the main context current here and makes this the main thread.
    void BindMainContext();
    bool MakeContextCurrent(int window);
    bool IsContextCurrent() const;
    // Makes a free extra context current on the calling thread.
    bool AcquireExtraContext();
    // Releases the calling thread's extra context.
    bool ReleaseExtraContext();
    int32_t GetExtraContextsInUse() const { return mExtraContextsInUse; }
    void SwapBuffers(int window = 0) { mPlatform->SwapBuffers(window); }

    RemoteController* GetRemoteController() const { return mRemoteController.get(); }
    // Takes ownership; replaces the current one.
    void SetRemoteController(std::unique_ptr<RemoteController> controller);

protected:
    bool mRunning = false;

private:
    // The last part of Init, once the window exists: reads -functionalTest
    // and loads the start-up macros the arguments name.
    void ReadOptions();
    void RecordLaunchProperties();

    EventManager* mEventManager;
    InputManager* mInputManager;
    Fs* mFs;
    int32_t mOrientation = 0;
    uint32_t mSupportedOrientations = ALL_ORIENTATIONS;
    float mScale = 1.0f;
    NativeHandles mNativeHandles;
    int32_t mExtraContextsInUse = 0;
    SpinLock mExtraContextLock;
    CreationSettings mSettings;
    std::unique_ptr<RemoteController> mRemoteController;
    std::unique_ptr<Platform> mPlatform;
    bool mFirstFrame = true;
    uint64_t mLastSample = 0;
    uint64_t mLastFrame = 0;
    int32_t mThreadsAll = 0;
    int32_t mThreadsZkf = 0;
    uint64_t mResidentSize = 0;
    uint64_t mVirtualSize = 0;
    uint64_t mFreeMemory = 0;
    uint64_t mFrameCount = 0;
};

}  // namespace zkf
