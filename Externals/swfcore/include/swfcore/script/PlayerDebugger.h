#pragma once

namespace swfcore {

// The per-Player record of the player's debugger module: asked for its
// report at the end of every collection cycle. Until a debugger can be
// connected, sending and resetting do nothing.
class PlayerDebugger {
public:
    PlayerDebugger() = default;
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    void sendReport() {}
    void reset() {}
};

}  // namespace swfcore
