#include "Game/States/GS_TycoonMode.h"

// Stand-ins until the town characters and the paving vehicle land.
void GS_TycoonMode::LoadTownCharacters() {}
void GS_TycoonMode::AttachTownCharacters() {}
void GS_TycoonMode::DetachTownCharacters() {}
void GS_TycoonMode::ReleaseTownCharacters() {}
void GS_TycoonMode::UpdateConstructionVisuals(int32_t /*expansion*/, float /*progress*/, bool /*showRush*/) {}
void GS_TycoonMode::HideConstructionVisuals() {}
