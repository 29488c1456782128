#pragma once

namespace ZKLegacy::System {
class gxGameState;
}

// Short ways for game code to reach the current state, to open a popup over
// it and to switch the periodic profile save.
namespace StateUtils {

// The state stack's current state, or null.
ZKLegacy::System::gxGameState* GetCurrentState();
// Asks `state` (the current state when null) to leave; nothing without a
// state or for a state that is not one of the game's.
void RequestExit(ZKLegacy::System::gxGameState* state);
// Asks the current state to leave and pushes `state`.
void PushOverCurrent(ZKLegacy::System::gxGameState* state);
// Whether the profile is saved when due (the loading screen turns it off).
void SetPeriodicSaveEnabled(bool enabled);

}  // namespace StateUtils
