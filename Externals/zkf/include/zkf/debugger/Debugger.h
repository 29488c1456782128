#pragma once

#include <cstdint>

namespace zkf::debugger {

// The framework debugger: the in-process end of the desktop debugger tool.
// Networking runs between Start (or a return to the foreground) and Stop (or
// a move to the background); each frame Update steps it and publishes the
// debugger's own allocation totals as performance counters. The framework
// globals forward the system events to it.
class Debugger {
public:
    // Created on first use, lives for the process.
    static Debugger* GetInstance();

    // A return to the foreground resumes networking once started; a move to
    // the background stops it.
    void OnForeground();
    void OnBackground();

    // Once, after window creation, with the creation settings' renderer.
    void Start(int32_t renderer);
    void Stop();
    bool IsStarted() const { return mStarted; }
    bool IsNetworking() const { return mNetworking; }
    int32_t GetRenderer() const { return mRenderer; }

    // One step per frame on the main thread.
    void Update();
    uint64_t GetUpdateCount() const { return mUpdateCount; }

    // Starts the desktop tool named by ZK_DEBUGGER_TOOL (an argument vector,
    // no shell). False, with the reason printed, when there is none or it
    // cannot be started.
    bool LaunchTool();
    int32_t GetToolLaunchCount() const { return mToolLaunches; }

    // Whether a desktop tool is connected.
    bool IsConnected() const { return mConnected; }

private:
    Debugger() = default;

    bool mStarted = false;
    bool mNetworking = false;
    bool mConnected = false;
    int32_t mRenderer = 0;
    int32_t mToolLaunches = 0;
    // A launched tool not yet reaped.
    int mToolPid = 0;
    uint64_t mUpdateCount = 0;
};

}  // namespace zkf::debugger
