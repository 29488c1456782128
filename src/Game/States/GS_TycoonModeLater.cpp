#include "Game/States/GS_TycoonMode.h"

// The builder's developer overlays and keys: each body stays empty until
// its behaviour lands.
void GS_TycoonMode::HandleDebugMenuTouch() {}
void GS_TycoonMode::HandleDeveloperKeys() {}
void GS_TycoonMode::DrawTrackDebug() {}
void GS_TycoonMode::DrawExpansionsDebug() {}
void GS_TycoonMode::DrawDebugText() {}
