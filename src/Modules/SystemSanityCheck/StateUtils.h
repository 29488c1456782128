#pragma once

namespace ZKLegacy::System {
class gxGameState;
}

// Short ways for game code to reach the current state, to open a popup over
// it, to keep the states below a popup alive and to switch the periodic
// profile save.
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

// Popups call these from their own update and render so that the screens
// they were pushed over keep moving and stay on screen. Each goes up to
// twelve levels of ancestors of `state` (the current state when null) and
// takes only the states suspended under a popup (their exit-requested flag
// set), the farthest first, so that the nearest is drawn on top. `dt` is the
// frame time in milliseconds; the states get it truncated. With no state
// given and none suspended, the device's scene is animated or drawn instead,
// so the 3D view never freezes behind a popup. A walk started from inside
// another (a popup below a popup, walking from its own update or render)
// does nothing: the outer walk already reaches every suspended state.
void UpdateStatesBelow(ZKLegacy::System::gxGameState* state, float dt);
// Draws nothing while the game is changing states.
void RenderStatesBelow(ZKLegacy::System::gxGameState* state);

// The names other screens use for the same walks.
inline void UpdateBackgroundStates(ZKLegacy::System::gxGameState* state, float dt)
{
    UpdateStatesBelow(state, dt);
}
inline void RenderBackgroundStates(ZKLegacy::System::gxGameState* state)
{
    RenderStatesBelow(state);
}
inline void UpdateStatesBelowPopup(ZKLegacy::System::gxGameState* state, float dt)
{
    UpdateStatesBelow(state, dt);
}
inline void RenderStatesBelowPopup(ZKLegacy::System::gxGameState* state)
{
    RenderStatesBelow(state);
}

}  // namespace StateUtils
