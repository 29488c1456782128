#pragma once

#include <cstdint>

namespace swfcore {

class Character;
class Player;

// The per-Player record of the player's debugger module: asked for its
// report at the end of every collection cycle and told of the display
// objects that come and go. Until a debugger can be connected, every hook
// does nothing; the record is still registered with the module once its
// Player loads a movie, so that a connected tool can list the players.
class PlayerDebugger {
public:
    // How the player's scripts go on: freely, stepping until a hook meets
    // the step's condition, or held at the next hook until the tool resumes.
    enum class RunState : int32_t { Running = 0, StepOver = 1, StepInto = 2, StepOut = 3, Paused = 4 };

    PlayerDebugger() = default;
    // Leaves the module's table.
    ~PlayerDebugger();
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    // Stores the Player and registers with the module (when it exists);
    // attaching again keeps one entry.
    void attach(Player* player);
    Player* getPlayer() const { return mPlayer; }
    // Set by the module while the record is in its table.
    bool isRegistered() const { return mRegistered; }
    void setRegistered(bool registered) { mRegistered = registered; }
    // Registered while a tool is connected to the module.
    bool isConnected() const;

    RunState getRunState() const { return mRunState; }
    // Only records the state: a player stops at the next hook that runs.
    void setRunState(RunState state) { mRunState = state; }

    void sendReport() {}
    void reset() {}

    // Display lists report each object they take in and let go, for the
    // debugger's view of the display tree.
    void onDisplayObjectAdded(Character* /*object*/) {}
    void onDisplayObjectRemoved(Character* /*object*/) {}
    // The host tells which object holds a cursor's focus (null: none).
    void sendFocus(Character* /*object*/) {}

    // The script trace functions hand every traced line here, for the
    // connected tool; until the module sends it, an observer set here
    // (null: none) receives it.
    using TraceObserver = void (*)(void* user, const char* text);
    void setTraceObserver(TraceObserver observer, void* user)
    {
        mTraceObserver = observer;
        mTraceUser = user;
    }
    void sendTrace(const char* text)
    {
        if (mTraceObserver != nullptr) {
            mTraceObserver(mTraceUser, text);
        }
    }

private:
    TraceObserver mTraceObserver = nullptr;
    void* mTraceUser = nullptr;
    Player* mPlayer = nullptr;
    RunState mRunState = RunState::Running;
    bool mRegistered = false;
};

}  // namespace swfcore
