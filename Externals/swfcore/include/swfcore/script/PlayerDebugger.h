#pragma once

namespace swfcore {

class Character;

// The per-Player record of the player's debugger module: asked for its
// report at the end of every collection cycle and told of the display
// objects that come and go. Until a debugger can be connected, every hook
// does nothing.
class PlayerDebugger {
public:
    PlayerDebugger() = default;
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    void sendReport() {}
    void reset() {}

    // Display lists report each object they take in and let go, for the
    // debugger's view of the display tree.
    void onDisplayObjectAdded(Character* /*object*/) {}
    void onDisplayObjectRemoved(Character* /*object*/) {}
};

}  // namespace swfcore
