#pragma once

#include <cstdint>
#include <memory>

namespace zkf {

class App;
class DebugDisplay;
class EventManager;
class FileStreamManager;
class Fs;
class InputManager;
class Properties;
class ThreadManager;

// The process-wide managers every part of the framework reaches. One per
// process, created by Main before the game's application and deleted after
// it. Built in member order; the framework debugger's event receiver is
// registered with the event manager last (priority 300, every type) and
// unregistered first.
class AppGlobals {
public:
    static constexpr int DEBUGGER_PRIORITY = 300;

    AppGlobals();
    virtual ~AppGlobals();
    AppGlobals(const AppGlobals&) = delete;
    AppGlobals& operator=(const AppGlobals&) = delete;

    // Null outside Main (or outside a test's own instance).
    static AppGlobals* GetInstance();

    ThreadManager* GetThreadManager() const { return mThreadManager.get(); }
    Properties* GetProperties() const { return mProperties.get(); }
    DebugDisplay* GetDebugDisplay() const { return mDebugDisplay.get(); }
    Fs* GetFs() const { return mFs.get(); }
    InputManager* GetInputManager() const { return mInputManager.get(); }
    EventManager* GetEventManager() const { return mEventManager.get(); }
    FileStreamManager* GetFileStreamManager() const { return mFileStreamManager.get(); }

    int32_t GetArgc() const { return mArgc; }
    char** GetArgv() const { return mArgv; }
    // The vector is not copied: it must outlive the globals.
    void SetArguments(int32_t argc, char** argv)
    {
        mArgc = argc;
        mArgv = argv;
    }

    App* GetApp() const { return mApp; }
    void SetApp(App* app) { mApp = app; }

private:
    std::unique_ptr<ThreadManager> mThreadManager;
    std::unique_ptr<Properties> mProperties;
    std::unique_ptr<DebugDisplay> mDebugDisplay;
    std::unique_ptr<Fs> mFs;
    std::unique_ptr<InputManager> mInputManager;
    std::unique_ptr<EventManager> mEventManager;
    std::unique_ptr<FileStreamManager> mFileStreamManager;
    int32_t mArgc = 0;
    char** mArgv = nullptr;
    App* mApp = nullptr;
};

}  // namespace zkf
