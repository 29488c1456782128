#pragma once

#include "zkf/app/SessionStats.h"

#include <cstdint>
#include <memory>

namespace zkf {

class App;
class EventRecorder;
struct CreationSettings;

// Native handles of the windows and OpenGL contexts, pointer-sized slots.
// On X11 the windows are X Window ids and the contexts GLXContext values; the
// display connection stands where a module instance would.
struct NativeHandles {
    void* window = nullptr;
    void* secondWindow = nullptr;
    void* display = nullptr;
    void* mainContext = nullptr;
    void* mainSurface = nullptr;
    void* secondSurface = nullptr;
    void* extraContext = nullptr;
};

// What the application needs of the operating system. The base behaves as a
// machine without windows; the platform folder builds the implementation. Created by
// the App constructor, which owns it.
class Platform {
public:
    // Platform flags.
    static constexpr int KEEP_WORKING_DIR = 1;
    static constexpr int HOME_IN_WORKING_DIR = 2;
    static constexpr int TEMP_IN_WORKING_DIR = 4;

    Platform(App* app, int flags);
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // The process's platform; null when none exists.
    static Platform* GetInstance();
    // Builds this build's platform (the desktop one). Defined by the upper
    // platform folder, so that the application names no window system.
    static std::unique_ptr<Platform> CreateForProcess(App* app, int flags);

    virtual const char* GetDeviceName() const { return "null"; }
    virtual void SwapBuffers(int window) { (void)window; }
    // Replaces the application's remote controller; an empty host is
    // "127.0.0.1".
    virtual void StartRemoteController(const char* host, int port);
    virtual bool IsRotationNative() const { return false; }
    virtual bool OnOrientationChanged(int orientation)
    {
        (void)orientation;
        return true;
    }

    // Device-service hooks without meaning on the desktop; the application
    // forwards its own hooks of the same kind here.
    virtual void OnFlag(int32_t flag, int32_t value) { (void)flag, (void)value; }
    virtual bool Query() { return false; }
    virtual const char* GetText() { return ""; }

    // False when the window or its OpenGL context could not be made.
    virtual bool CreateWindow(CreationSettings& settings);
    // Once per frame, after the session statistics step.
    virtual void Pump() {}
    virtual void Quit() {}

    // Makes the main context current with window 0 or 1; false when that
    // window does not exist.
    virtual bool MakeMainContextCurrent(int window);
    // Makes `context` current with the main window; null releases the
    // current context.
    virtual bool MakeContextCurrent(void* context);
    virtual void* GetCurrentContext() const { return nullptr; }
    // 0 x 0 for a window that does not exist.
    virtual void GetRawWindowSize(int32_t& width, int32_t& height, int window) const;
    // 0 when the window exists, -1 when not or for a bad index.
    virtual int32_t GetWindowStatus(int window) const;
    // Gives the main window a drawing area of width x height without
    // recreating it (its OpenGL context survives); the window's top-left
    // corner stays where it is. False when there is no window or a size is
    // below 1, which changes nothing.
    virtual bool SetClientSize(int32_t width, int32_t height)
    {
        (void)width, (void)height;
        return false;
    }

    App* GetApp() const { return mApp; }
    SessionStats& GetSessionStats() { return mSessionStats; }
    EventRecorder* GetStartupMacro() const { return mStartupMacro; }
    // Takes ownership; deletes the player it replaces.
    void SetStartupMacro(EventRecorder* recorder);

protected:
    App* mApp;

private:
    SessionStats mSessionStats;
    EventRecorder* mStartupMacro = nullptr;
};

}  // namespace zkf
