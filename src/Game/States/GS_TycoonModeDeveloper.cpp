#include "Game/States/GS_TycoonMode.h"

// The developer overlay's taps and the developer keys: stand-in bodies
// until they land.
void GS_TycoonMode::HandleDebugMenuTouch() {}
void GS_TycoonMode::PressDebugMenuButton(int32_t) {}
void GS_TycoonMode::MoveClockForward() {}
void GS_TycoonMode::RestartGame() {}
void GS_TycoonMode::HandleDeveloperKeys() {}
