#include "Game/States/GS_WorldMap.h"

#include "Game/Flash/FlashManager.h"
#include "Game/States/GS_TownTycoon.h"
#include "Modules/aulo/AuloSoundManager.h"

GS_WorldMap::GS_WorldMap() : TapPoppedState("GS_WorldMap", kMovie, kScreen) {}

GS_WorldMap::~GS_WorldMap() = default;

void GS_WorldMap::Resume()
{
    TapPoppedState::Resume();
    FlashManager* flash = FlashManager::GetInstance();
    if (m_ReturnedFromTycoon == 0) {
        flash->SetVisible(kCloudsMovie, kClouds, false);
        return;
    }
    flash->SetVisible(kCloudsMovie, kClouds, true);
    flash->GotoLabel(kCloudsMovie, kClouds, "outro", true);
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_clouds_out");
    }
}

void GS_WorldMap::Update(int64_t dt)
{
    FlashManager* flash = FlashManager::GetInstance();
    if (flash->IsVisible(kCloudsMovie, kClouds) && !flash->IsPlaying(kCloudsMovie, kClouds)) {
        flash->SetVisible(kCloudsMovie, kClouds, false);
    }
    TapPoppedState::Update(dt);
}

void GS_WorldMap::OnTap()
{
    // The town builder that pushed the map parts its clouds as it comes back.
    if (auto* town = dynamic_cast<GS_TownTycoon*>(GetParentState())) {
        town->m_CloudsOutPending = true;
    }
    PopSelf();
}
